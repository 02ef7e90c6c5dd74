// lxlog: logs messages to the message server through the IPC buffer of the current
// LEXVAN_ROOT (docs/ipc.md, "Our client").
#include "client/IPCLayout.h"
#include "client/LXClient.h"
#include "core/LogMsg.h"
#include "core/XScrambler.h"
#include "platform/Utf16.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {
constexpr const char kUsage[] =
    "Usage: lxlog [OPTION]... [MESSAGE...]\n"
    "Logs MESSAGE (several words are joined with blanks), or else every line of standard\n"
    "input as one message, to the message server of this machine (of $LEXVAN_ROOT when set).\n"
    "\n"
    "  --type T        message type: a number (decimal or 0x hex) or verbose, info (the\n"
    "                  default), status, warning, error, bug, regtest, comment\n"
    "  --component C   component\n"
    "  --context X     context\n"
    "  --key K         message key\n"
    "  --file F        source file\n"
    "  --line N        source line\n"
    "  --machine M     machine name (format 2 only; default: the server's machine)\n"
    "  --format 1|2    record format (default 2)\n"
    "  --encrypt       write scrambled records (encryption type 17)\n"
    "  --timeout MS    how long to wait for the buffer's mutex and for room (default 5000)\n"
    "  --help          show this help\n"
    "\n"
    "Exit status: 0 all logged; 1 no IPC buffer, or messages lost; 2 bad usage.\n";

constexpr size_t kReadSize = 64 * 1024;

struct TYPENAME {
    const char* pszName;
    ULONG ulType;
};
constexpr TYPENAME kTypes[] = {
    {"verbose", _LX_VERBOSE}, {"info", _LX_INFO}, {"status", _LX_STATUS},   {"warning", _LX_WARNING},
    {"error", _LX_ERROR},     {"bug", _LX_BUG},   {"regtest", _LX_REGTEST}, {"comment", _LX_COMMENT},
};

// A decimal or 0x hex number of at most 32 bits.
std::optional<ULONG> ParseNumber(std::string_view sv)
{
    int base = 10;
    if (sv.size() > 2 && sv[0] == '0' && (sv[1] == 'x' || sv[1] == 'X')) {
        base = 16;
        sv.remove_prefix(2);
    }
    if (sv.empty())
        return std::nullopt;
    unsigned long long ull = 0;
    for (char c : sv) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        ull = ull * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (ull > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return static_cast<ULONG>(ull);
}

std::optional<ULONG> ParseType(std::string_view sv)
{
    for (const TYPENAME& t : kTypes) {
        if (sv.size() == std::strlen(t.pszName) && strncasecmp(sv.data(), t.pszName, sv.size()) == 0)
            return t.ulType;
    }
    return ParseNumber(sv);
}

int UsageError(const std::string& strText)
{
    std::fprintf(stderr, "lxlog: %s\nTry 'lxlog --help'.\n", strText.c_str());
    return 2;
}

// The fields every message of the run shares, and the message words.
struct ARGS {
    LXMESSAGE msg;
    std::u16string strKey, strComponent, strContext, strMachine, strFile;
    CLXClient::OPTIONS options;
    std::vector<std::string> astrWords;
    bool bHelp = false;
};

// Parses the command line; 0 on success, else the exit status (after the message).
int ParseArgs(int argc, char** argv, ARGS& args)
{
    bool bMachine = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view sv = argv[i];
        if (sv == "--") {
            for (++i; i < argc; ++i)
                args.astrWords.emplace_back(argv[i]);
            break;
        }
        if (sv.size() < 2 || sv.substr(0, 2) != "--") {
            args.astrWords.emplace_back(sv);
            continue;
        }
        std::string strName(sv.substr(2));
        std::optional<std::string> value;
        if (const size_t eq = strName.find('='); eq != std::string::npos) {
            value = strName.substr(eq + 1);
            strName.resize(eq);
        }
        if (strName == "help" || strName == "encrypt") {
            if (value)
                return UsageError("option --" + strName + " takes no value");
            if (strName == "help")
                args.bHelp = true;
            else
                args.options.usEncryption = ENCRYPTION_TYPE_4BYTE;
            continue;
        }
        if (!value) {
            if (i + 1 >= argc)
                return UsageError("option --" + strName + " needs a value");
            value = argv[++i];
        }
        if (strName == "type") {
            const std::optional<ULONG> ul = ParseType(*value);
            if (!ul)
                return UsageError("unknown message type '" + *value + "'");
            args.msg.ulType = *ul;
        } else if (strName == "line") {
            const std::optional<ULONG> ul = ParseNumber(*value);
            if (!ul)
                return UsageError("bad line number '" + *value + "'");
            args.msg.ulLine = *ul;
        } else if (strName == "format") {
            if (*value != "1" && *value != "2")
                return UsageError("the format is 1 or 2, not '" + *value + "'");
            args.options.usFormat = *value == "1" ? IPC_FORMAT_1 : IPC_FORMAT_2;
        } else if (strName == "timeout") {
            const std::optional<ULONG> ul = ParseNumber(*value);
            if (!ul)
                return UsageError("bad timeout '" + *value + "'");
            args.options.dwTimeout = *ul;
        } else if (strName == "component") {
            args.strComponent = Utf8ToUtf16(*value);
        } else if (strName == "context") {
            args.strContext = Utf8ToUtf16(*value);
        } else if (strName == "key") {
            args.strKey = Utf8ToUtf16(*value);
        } else if (strName == "file") {
            args.strFile = Utf8ToUtf16(*value);
        } else if (strName == "machine") {
            args.strMachine = Utf8ToUtf16(*value);
            bMachine = true;
        } else {
            return UsageError("unknown option --" + strName);
        }
    }
    if (bMachine && args.options.usFormat == IPC_FORMAT_1)
        return UsageError("--machine needs --format 2: format 1 has no machine");
    args.msg.svKey = args.strKey;
    args.msg.svComponent = args.strComponent;
    args.msg.svContext = args.strContext;
    args.msg.svMachine = args.strMachine;
    args.msg.svFile = args.strFile;
    args.options.strProcess = u"lxlog";
    return 0;
}

// Logs the lines of text (each ending in '\n'), one message a line; FALSE when any was lost.
bool LogLines(CLXClient& client, const LXMESSAGE& msgBase, std::string_view svLines, std::vector<LXMESSAGE>& amsg)
{
    const std::u16string strLines = Utf8ToUtf16(svLines);
    amsg.clear();
    for (size_t pos = 0; pos < strLines.size();) {
        size_t end = strLines.find(u'\n', pos);
        if (end == std::u16string::npos)
            end = strLines.size();
        size_t endText = end;
        if (endText > pos && strLines[endText - 1] == u'\r')
            --endText;
        LXMESSAGE msg = msgBase;
        msg.svMessage = std::u16string_view(strLines).substr(pos, endText - pos);
        amsg.push_back(msg);
        pos = end + 1;
    }
    return client.Log(amsg.data(), amsg.size()) == amsg.size();
}

// Logs standard input line by line, each read's complete lines as one batch.
bool LogInput(CLXClient& client, const LXMESSAGE& msgBase)
{
    std::string strBuffer;
    std::vector<LXMESSAGE> amsg;
    std::vector<char> abRead(kReadSize);
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, abRead.data(), abRead.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::fprintf(stderr, "lxlog: cannot read standard input: %s\n", std::strerror(errno));
            return false;
        }
        if (n == 0)
            break;
        strBuffer.append(abRead.data(), static_cast<size_t>(n));
        const size_t lastEnd = strBuffer.rfind('\n');
        if (lastEnd == std::string::npos)
            continue;
        if (!LogLines(client, msgBase, std::string_view(strBuffer).substr(0, lastEnd + 1), amsg))
            return false;
        strBuffer.erase(0, lastEnd + 1);
    }
    return strBuffer.empty() || LogLines(client, msgBase, strBuffer, amsg);
}
} // namespace

int main(int argc, char** argv)
{
    ARGS args;
    if (const int status = ParseArgs(argc, argv, args); status != 0)
        return status;
    if (args.bHelp) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    CLXClient client;
    if (!client.Open(args.options)) {
        std::fprintf(stderr, "lxlog: %s\n", client.ErrorText().c_str());
        return 1;
    }
    bool bAllLogged;
    if (!args.astrWords.empty()) {
        std::string strText;
        for (const std::string& str : args.astrWords)
            strText += (strText.empty() ? "" : " ") + str;
        const std::u16string strMessage = Utf8ToUtf16(strText);
        LXMESSAGE msg = args.msg;
        msg.svMessage = strMessage;
        bAllLogged = client.Log(msg);
    } else {
        bAllLogged = LogInput(client, args.msg);
    }
    if (!bAllLogged && !client.ErrorText().empty())
        std::fprintf(stderr, "lxlog: %s\n", client.ErrorText().c_str());
    client.Close();
    return bAllLogged ? 0 : 1;
}
