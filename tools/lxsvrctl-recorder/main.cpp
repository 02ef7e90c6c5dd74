// lxsvrctl-recorder: a stand-in for the control program lxsvrctl (and for a server started
// again), for tests and demos. It never reboots or restarts anything: it only records how it
// was started.
//
// It writes to the file named by $LXSVRCTL_RECORD (nothing without it), replacing it in one
// step, one item a line:
//   arg <argument>                 each argument, argv[0] included
//   inherited <LEXVAN_INHERITED_HANDLES or empty>
//   handle <H> fd <FD> open|closed  for a last argument that is a number: the descriptor
//                                  inherited for that handle, and whether it is open
// Then, when the handle's descriptor is open, it waits (at most 60 s) until the process behind
// it has ended and writes the same lines and "ended" (or "timeout") to $LXSVRCTL_RECORD.ended.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {
void WriteFile(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".part";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::rename(temp.c_str(), path.c_str());
}

// The descriptor that LEXVAN_INHERITED_HANDLES gives for the handle, or -1.
int InheritedFd(const std::string& handle)
{
    const char* list = std::getenv("LEXVAN_INHERITED_HANDLES");
    if (!list)
        return -1;
    const std::string text = std::string(",") + list + ",";
    const size_t at = text.find("," + handle + "=");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + handle.size() + 2);
}

bool IsNumber(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    const char* record = std::getenv("LXSVRCTL_RECORD");
    if (!record || !*record)
        return 0;
    std::string text;
    for (int i = 0; i < argc; i++)
        text += std::string("arg ") + argv[i] + "\n";
    const char* inherited = std::getenv("LEXVAN_INHERITED_HANDLES");
    text += std::string("inherited ") + (inherited ? inherited : "") + "\n";
    int fd = -1;
    if (argc > 1 && IsNumber(argv[argc - 1])) {
        fd = InheritedFd(argv[argc - 1]);
        const bool open = fd >= 0 && fcntl(fd, F_GETFD) != -1;
        text += std::string("handle ") + argv[argc - 1] + " fd " + std::to_string(fd) + (open ? " open" : " closed") + "\n";
        if (!open)
            fd = -1;
    }
    WriteFile(record, text);
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        const int n = poll(&p, 1, 60000);
        WriteFile(std::string(record) + ".ended", text + (n > 0 ? "ended\n" : "timeout\n"));
    }
    return 0;
}
