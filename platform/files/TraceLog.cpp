#include "platform/files/TraceLog.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxPath = 1000;   // the path and its NUL; a longer one disables the log
constexpr size_t kMaxText = 1000;   // the formatted text and its NUL; longer text is cut

void WriteLine(int fd, const char* pszFile, int iLine, const char* pszText)
{
    char szLine[16];
    std::snprintf(szLine, sizeof szLine, ":%d>\t\t", iLine);
    iovec parts[] = {{const_cast<char*>("<"), 1},
                     {const_cast<char*>(pszFile), std::strlen(pszFile)},
                     {szLine, std::strlen(szLine)},
                     {const_cast<char*>(pszText), std::strlen(pszText)},
                     {const_cast<char*>("\n"), 1}};
    // One write to a file opened for appending: the line lands whole at the end of the file.
    while (writev(fd, parts, 5) < 0 && errno == EINTR) {
    }
}

// The log's file, opened on first use with its banner written; -1 when there is no log.
int OpenLog()
{
    const char* pszDir = std::getenv("LXLogDir");
    if (!pszDir)
        return -1;
    std::string path = std::string(pszDir) + "Server.log";
    if (path.size() + 1 > kMaxPath)
        return -1;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    WriteLine(fd, __FILE__, 48, "\n\n\n");
    WriteLine(fd, __FILE__, 49, "--------------------------------------");
    WriteLine(fd, __FILE__, 50, "--           Ver: 3.0.0.5           --");
    WriteLine(fd, __FILE__, 51, "--                                  --");
    return fd;
}

} // namespace

void TraceLog(const char* pszFile, int iLine, const char* pszFormat, ...)
{
    static const int s_fd = OpenLog();   // set up once, the banner before any other line
    if (s_fd < 0)
        return;
    char szText[kMaxText];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(szText, sizeof szText, pszFormat, args);
    va_end(args);
    WriteLine(s_fd, pszFile, iLine, szText);
}
