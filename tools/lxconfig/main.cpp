// lxconfig: writes a message server's configuration file: the defaults of a new
// configuration, with the few values an installation sets.
#include "core/ServerConfig.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "platform/Guid.h"
#include "platform/Utf16.h"
#include "platform/WinError.h"
#include "server/ServerFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "usage: lxconfig [--port P] [--address A] [--dir D] [--cache-dir D] [--ipc-dir D]\n"
    "                [--name N] [--avg-mem BYTES] [--max-mem BYTES] FILE\n"
    "       lxconfig --help\n"
    "\n"
    "Writes FILE (read-only) as a message server configuration with the defaults of a new\n"
    "configuration (port 54022, every address, the cache and the IPC buffer in the server's\n"
    "program folder, the computer's name) and a fresh stamp, except for the values given:\n"
    "--port and --address of the listener, --dir for both the cache and the IPC buffer\n"
    "directory (--cache-dir and --ipc-dir for one), --name the server's name on its own\n"
    "messages, --avg-mem and --max-mem the cache's purge threshold and the memory at\n"
    "which the server suspends itself. Directories must be absolute paths.\n"
    "The server reads the file named by the registry value\n"
    "HKLM\\SOFTWARE\\Tandrel\\Lexvan \"Config path\" (set it with lxreg).\n"
    "Exit status: 0 written, 1 the file could not be written, 2 bad usage.\n";

bool ParseNumber(const char* psz, ULONG& rul)
{
    char* pszEnd = nullptr;
    errno = 0;
    const unsigned long long ull = std::strtoull(psz, &pszEnd, 0);
    if (errno != 0 || pszEnd == psz || *pszEnd != 0 || *psz == '-' || ull > 0xFFFFFFFFull)
        return false;
    rul = static_cast<ULONG>(ull);
    return true;
}

int Usage(const char* pszWhy)
{
    std::fprintf(stderr, "lxconfig: %s\n%s", pszWhy, kUsage);
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv)
{
    CServerConfig config;
    const char* pszFile = nullptr;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (arg.rfind("--", 0) != 0) {
            if (pszFile)
                return Usage("more than one FILE");
            pszFile = argv[i];
            continue;
        }
        if (i + 1 >= argc)
            return Usage((arg + " needs a value").c_str());
        const char* pszValue = argv[++i];
        const CLXString lxsValue(Utf8ToUtf16(pszValue));
        const bool blDir = arg == "--dir" || arg == "--cache-dir" || arg == "--ipc-dir";
        if (blDir && pszValue[0] != '/')
            return Usage((arg + " must be an absolute path").c_str());
        if (arg == "--port") {
            if (!ParseNumber(pszValue, config.m_ulPort) || config.m_ulPort == 0 || config.m_ulPort > 65535)
                return Usage("--port must be 1 to 65535");
        } else if (arg == "--address") {
            config.m_lxsIPAddress = lxsValue;
        } else if (arg == "--dir") {
            config.m_lxsCacheDir = config.m_lxsIPCDir = lxsValue;
        } else if (arg == "--cache-dir") {
            config.m_lxsCacheDir = lxsValue;
        } else if (arg == "--ipc-dir") {
            config.m_lxsIPCDir = lxsValue;
        } else if (arg == "--name") {
            config.m_lxsServerName = lxsValue;
        } else if (arg == "--avg-mem") {
            if (!ParseNumber(pszValue, config.m_ulAvgMemSize))
                return Usage("--avg-mem must be a number of bytes");
        } else if (arg == "--max-mem") {
            if (!ParseNumber(pszValue, config.m_ulMaxMemSize))
                return Usage("--max-mem must be a number of bytes");
        } else {
            return Usage(("unknown option " + arg).c_str());
        }
    }
    if (!pszFile)
        return Usage("no FILE");
    CoCreateGuid(&config.m_guidStamp);
    CXStream xtrm(XTYPE_CONFIG, 'F', EX_META_VERSION);
    config.Write(xtrm);
    if (!WriteRecordFile(pszFile, xtrm, 0444)) {
        const DWORD dwError = GetLastError();
        std::fprintf(stderr, "lxconfig: %s: %s (%u)\n", pszFile, ErrorText(dwError).c_str(),
                     static_cast<unsigned>(dwError));
        return kExitFailed;
    }
    return kExitOk;
}
