// The program that the process tests start.
//   process_helper echo ARG...          writes its arguments (argv[0] included), the variable
//                                       LEXVAN_INHERITED_HANDLES and whether descriptor 3 is
//                                       open to the file named by $LX_HELPER_OUT, each item
//                                       ended by a NUL
//   process_helper exit N               ends with exit status N
//   process_helper wait-handle H FILE   finds the descriptor of inherited handle H, waits (up
//                                       to 60 s) until the process behind it has ended and
//                                       writes "ended" or "timeout" to FILE
//   process_helper copy                 copies its standard input to its standard output, then
//                                       writes the variable LX_HELPER_TEXT ("(none)" when it
//                                       is not set) to its standard error
//   process_helper hang                 never ends by itself
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {
void WriteFile(const std::string& path, const std::string& text)
{
    // Written beside the target and renamed, so that a reader never sees half of it.
    const std::string temp = path + ".part";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr)
        _exit(90);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::rename(temp.c_str(), path.c_str());
}

// The descriptor that LEXVAN_INHERITED_HANDLES gives for the handle, or -1.
int InheritedFd(const std::string& handle)
{
    const char* list = std::getenv("LEXVAN_INHERITED_HANDLES");
    if (list == nullptr)
        return -1;
    const std::string text = std::string(",") + list + ",";
    const size_t at = text.find("," + handle + "=");
    if (at == std::string::npos)
        return -1;
    return std::atoi(text.c_str() + at + handle.size() + 2);
}
} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "echo") {
        std::string out;
        for (int i = 0; i < argc; ++i)
            out += std::string(argv[i]) + '\0';
        const char* handles = std::getenv("LEXVAN_INHERITED_HANDLES");
        out += std::string(handles != nullptr ? handles : "(none)") + '\0';
        out += std::string(fcntl(3, F_GETFD) >= 0 ? "fd3 open" : "fd3 closed") + '\0';
        const char* path = std::getenv("LX_HELPER_OUT");
        if (path == nullptr)
            return 91;
        WriteFile(path, out);
        return 0;
    }
    if (mode == "copy") {
        char buf[4096];
        for (ssize_t n; (n = read(0, buf, sizeof buf)) > 0;)
            if (write(1, buf, static_cast<size_t>(n)) != n)
                return 92;
        const char* text = std::getenv("LX_HELPER_TEXT");
        std::fputs(text != nullptr ? text : "(none)", stderr);
        return 0;
    }
    if (mode == "hang") {
        for (;;)
            pause();
    }
    if (mode == "exit" && argc == 3)
        return std::atoi(argv[2]);
    if (mode == "wait-handle" && argc == 4) {
        const int fd = InheritedFd(argv[2]);
        if (fd < 0) {
            WriteFile(argv[3], "no handle");
            return 1;
        }
        pollfd pfd{fd, POLLIN, 0};
        WriteFile(argv[3], poll(&pfd, 1, 60000) == 1 ? "ended" : "timeout");
        return 0;
    }
    return 99;
}
