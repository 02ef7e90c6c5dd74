// lxconfig: writes a message server's configuration file: the defaults of a new
// configuration, with the few values an installation sets.
#include "core/ServerConfig.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "platform/base/Guid.h"
#include "platform/base/ToolOptions.h"
#include "platform/base/Utf16.h"
#include "platform/base/WinError.h"
#include "server/ServerFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Turns command line arguments into a server configuration and writes it as a read-only record
// file. main starts from a default CServerConfig, puts each option's value into it and returns at
// the first argument it cannot accept. The check that compares two values waits until all
// arguments are read. The stamp, the stream and the file come last, so a usage error leaves no
// file behind.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

// The numbers in this text are literals, while main checks against IPC_MIN_SIZE and IPC_MAX_SIZE;
// a change to those limits has to be repeated here.
constexpr char kUsage[] =
    "usage: lxconfig [--port P] [--address A] [--dir D] [--cache-dir D] [--ipc-dir D]\n"
    "                [--name N] [--avg-mem BYTES] [--max-mem BYTES] [--ipc-size BYTES] FILE\n"
    "       lxconfig --help | --version\n"
    "\n"
    "Writes FILE (read-only) as a message server configuration with the defaults of a new\n"
    "configuration (port 54022, every address, the cache and the IPC buffer in the server's\n"
    "program folder, the computer's name) and a fresh stamp, except for the values given:\n"
    "--port and --address of the listener (an IPv4 address such as 127.0.0.1; empty for\n"
    "every address), --dir for both the cache and the IPC buffer directory (--cache-dir\n"
    "and --ipc-dir for one), --name the server's name on its own messages, --avg-mem and\n"
    "--max-mem the cache's purge threshold and the memory at which the server suspends\n"
    "itself (the purge threshold must not be above it), --ipc-size the size of the IPC\n"
    "buffer (10000 to 100000000 bytes; a server takes it at the start after the first one\n"
    "with this file). Directories must be absolute paths.\n"
    "The server reads the file named by the registry value\n"
    "HKLM\\SOFTWARE\\Tandrel\\Lexvan \"Config path\" (set it with lxreg).\n"
    "Exit status: 0 written, 1 the file could not be written, 2 bad usage.\n";

// Base 0 accepts other notations: "0x10" is 16 and "010" is 8. The result is written only on
// success.
bool ParseNumber(const char* psz, ULONG& rul)
{
    char* pszEnd = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would be
    // mistaken for one.
    errno = 0;
    const unsigned long long ull = std::strtoull(psz, &pszEnd, 0);
    // Refuses text without digits, trailing characters as in "12k", and values above 32 bits. The
    // minus sign needs its own test because strtoull accepts it and wraps the value round.
    if (errno != 0 || pszEnd == psz || *pszEnd != 0 || *psz == '-' || ull > 0xFFFFFFFFull)
        return false;
    rul = static_cast<ULONG>(ull);
    return true;
}

const CToolOptions kOptions("lxconfig", kUsage);

// An IPv4 address in dotted decimal, four numbers 0 to 255 without leading zeros, as the
// server's listener takes it (a leading zero would read as octal elsewhere).
bool IsDottedAddress(const std::string& str)
{
    size_t cParts = 0;
    for (size_t pos = 0; pos <= str.size(); ++cParts) {
        const size_t end = std::min(str.find('.', pos), str.size());
        const std::string part = str.substr(pos, end - pos);
        // The order matters: length and digits are checked before std::stoi, which would throw on
        // text that is not a number.
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0') ||
            part.find_first_not_of("0123456789") != std::string::npos || std::stoi(part) > 255)
            return false;
        pos = end + 1;
    }
    return cParts == 4;
}

} // namespace

int main(int argc, char** argv)
{
    CServerConfig config;
    const char* pszFile = nullptr;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        // A name added here also needs a branch below, because the last else takes whatever
        // remains as --max-mem.
        static constexpr const char* kValueOptions[] = {"--port", "--address", "--dir",     "--cache-dir",
                                                        "--ipc-dir", "--name", "--avg-mem", "--max-mem",
                                                        "--ipc-size"};
        if (std::find(std::begin(kValueOptions), std::end(kValueOptions), arg) == std::end(kValueOptions)) {
            // An argument that gets no status from Answer is taken as FILE.
            if (const std::optional<int> status = kOptions.Answer(arg))
                return *status;
            if (pszFile)
                return kOptions.UsageError("more than one FILE");
            pszFile = argv[i];
            continue;
        }
        if (i + 1 >= argc)
            return kOptions.UsageError(arg + " needs a value");
        // The next argument is the value whatever it looks like: "--name --port" sets the name to
        // "--port".
        const char* pszValue = argv[++i];
        const CLXString lxsValue(Utf8ToUtf16(pszValue));
        const bool blDir = arg == "--dir" || arg == "--cache-dir" || arg == "--ipc-dir";
        // An empty value fails here too, as its first character is the terminator.
        if (blDir && pszValue[0] != '/')
            return kOptions.UsageError(arg + " must be an absolute path");
        if (arg == "--port") {
            if (!ParseNumber(pszValue, config.m_ulPort) || config.m_ulPort == 0 || config.m_ulPort > 65535)
                return kOptions.UsageError("--port must be 1 to 65535");
        } else if (arg == "--address") {
            // The empty value is let through separately, since IsDottedAddress refuses it.
            if (*pszValue != '\0' && !IsDottedAddress(pszValue))
                return kOptions.UsageError("--address '" + std::string(pszValue) +
                                           "' is not an IPv4 address such as 127.0.0.1 (empty for every address)");
            config.m_lxsIPAddress = lxsValue;
        } else if (arg == "--dir") {
            // Options apply in order: "--dir /a --cache-dir /b" leaves the cache in /b, while the
            // reverse order puts both in /a.
            config.m_lxsCacheDir = config.m_lxsIPCDir = lxsValue;
        } else if (arg == "--cache-dir") {
            config.m_lxsCacheDir = lxsValue;
        } else if (arg == "--ipc-dir") {
            config.m_lxsIPCDir = lxsValue;
        } else if (arg == "--name") {
            config.m_lxsServerName = lxsValue;
        } else if (arg == "--avg-mem") {
            if (!ParseNumber(pszValue, config.m_ulAvgMemSize))
                return kOptions.UsageError("--avg-mem must be a number of bytes");
        } else if (arg == "--ipc-size") {
            if (!ParseNumber(pszValue, config.m_ulIPCBufferSize) || config.m_ulIPCBufferSize < IPC_MIN_SIZE ||
                config.m_ulIPCBufferSize > IPC_MAX_SIZE)
                return kOptions.UsageError("--ipc-size must be " + std::to_string(IPC_MIN_SIZE) + " to " +
                                           std::to_string(IPC_MAX_SIZE) + " bytes");
        } else {
            if (!ParseNumber(pszValue, config.m_ulMaxMemSize))
                return kOptions.UsageError("--max-mem must be a number of bytes");
        }
    }
    if (!pszFile)
        return kOptions.UsageError("no FILE");
    // Checked after the loop because the two options may come in either order, and one given alone
    // is compared with the other's default. Equal values pass.
    if (config.m_ulAvgMemSize > config.m_ulMaxMemSize)
        return kOptions.UsageError("the purge threshold --avg-mem " + std::to_string(config.m_ulAvgMemSize) +
                                   " is above the suspension size --max-mem " + std::to_string(config.m_ulMaxMemSize));
    // The stamp has to be set before Write puts the configuration into the stream.
    CoCreateGuid(&config.m_guidStamp);
    CXStream xtrm(XTYPE_CONFIG, 'F', EX_META_VERSION);
    config.Write(xtrm);
    if (!WriteRecordFile(pszFile, xtrm, 0444)) {
        std::fprintf(stderr, "lxconfig: %s: %s\n", pszFile, ErrorWordsWithNumber(GetLastError()).c_str());
        return kExitFailed;
    }
    return kExitOk;
}
