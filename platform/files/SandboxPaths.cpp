/*
 * Builds paths from environment variables with fixed fallbacks, reading the environment anew on
 * each call, and creates folder chains; the functions that give a path create nothing themselves.
 */
#include "platform/files/SandboxPaths.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string EnvOr(const char* name, const char* fallback)
{
    // A variable set to nothing counts as unset.
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : std::string(fallback);
}
} // namespace

std::string GetLexvanRoot()
{
    return EnvOr("LEXVAN_ROOT", "");
}

std::string GetNamedObjectDir()
{
    std::string root = GetLexvanRoot();
    if (!root.empty())
        return root + "/run";
    // The service's folder, when there is one, is every account's: all processes of the
    // machine meet there, as on Windows in the global namespace.
    struct stat st{};
    if (geteuid() == 0 || (stat("/run/lexvan", &st) == 0 && S_ISDIR(st.st_mode)))
        return "/run/lexvan";
    std::string runtime = EnvOr("XDG_RUNTIME_DIR", "");
    if (!runtime.empty())
        return runtime + "/lexvan";
    return "/tmp/lexvan-" + std::to_string(getuid());
}

std::string GetEventLogPath()
{
    std::string root = GetLexvanRoot();
    if (!root.empty())
        return root + "/log/events.log";
    return "/var/log/lexvan/events.log";
}

std::string GetTempDir()
{
    std::string dir = EnvOr("TMPDIR", "/tmp");
    // EnvOr gives at least /tmp here, so back() has a character to read.
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

bool MakeDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    struct stat st{};
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of('/');
    // For /a/b/c this makes /a, then /a/b; a slash at position 0 ends the recursion.
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(path.substr(0, slash)))
        return false;
    // Another process may make the folder between the check and mkdir, so EEXIST is accepted, but
    // only if a folder stands there.
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return false;
}
