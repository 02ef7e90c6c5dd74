// The diagnostic trace of the server: when the environment variable LXLogDir is set, lines
// are appended to the file named by its value followed directly by "Server.log" (so
// "/var/log/lexvan/" gives /var/log/lexvan/Server.log, "/tmp/x" gives /tmp/xServer.log).
// The first call of a process sets the log up and writes its banner; every call writes one
// whole line "<file:line>\t\ttext\n", so that lines of threads and processes never mix.
#pragma once

void TraceLog(const char* pszFile, int iLine, const char* pszFormat, ...)
    __attribute__((format(printf, 3, 4)));
