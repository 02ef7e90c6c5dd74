// Opens of files by path for the server's own files: one read from front to back, a log that
// processes append to, and a new file with a name of its own. Paths are UTF-8 and separate
// folders with '/'. Failures set the last error to a Windows error number; every
// descriptor is close-on-exec.
#pragma once

#include "platform/files/UniqueFd.h"
#include "platform/base/WinTypes.h"

#include <string>
#include <sys/types.h>

// Opens an existing regular file for reading from front to back, not shared: it holds an
// exclusive advisory lock, as every file open of the system's programs that denies sharing
// (ERROR_SHARING_VIOLATION while another holds one). With blNoFollow a symbolic link at the
// path is refused (ERROR_CANTOPEN). Something that is not a regular file is
// ERROR_ACCESS_DENIED; a missing file ERROR_FILE_NOT_FOUND. A FIFO at the path never holds
// the call up. -1 on failure.
int OpenForSequentialRead(const std::string& strPath, BOOL blNoFollow);

// Opens the file for writing at its end (every write appends, also when other processes
// append to it), making a missing one with createMode less the umask. A symbolic link at the
// path is refused (ERROR_CANTOPEN). Invalid on failure.
CUniqueFd OpenForAppend(const std::string& strPath, mode_t createMode);

// Makes a new, empty file 0600 (less the umask) from rstrTemplate, a path whose last
// cchSuffix characters follow six 'X': those become letters and digits that no file of the
// folder has, and rstrTemplate receives the new path. A template without the six 'X' there is
// ERROR_INVALID_PARAMETER. Invalid on failure.
CUniqueFd CreateUniqueFile(std::string& rstrTemplate, int cchSuffix);
