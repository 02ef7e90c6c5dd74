// lxlog: logs messages to the message server through the IPC buffer of the current
// LEXVAN_ROOT (docs/ipc.md, "Our client").
#include "client/IPCLayout.h"
#include "client/LXClient.h"
#include "core/LogMsg.h"
#include "core/XScrambler.h"
#include "core/MessageTypeNames.h"
#include "platform/base/ToolOptions.h"
#include "platform/base/Utf16.h"
#include "platform/base/WinError.h"

#include <algorithm>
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
    "  -h, --help      show this help\n"
    "      --version   show the version\n"
    "A MESSAGE that begins with '-' follows '--'.\n"
    "\n"
    "Standard input is logged in batches of the lines at hand. A batch that cannot be stored\n"
    "whole (the buffer stays full, the server is paused) is reported with its line numbers,\n"
    "and the next batches are tried again; at the end the count of lost messages is given.\n"
    "A NUL byte cannot be logged: it is logged as U+FFFD, with a warning naming the line.\n"
    "\n"
    "Exit status: 0 all logged; 1 no IPC buffer, or messages lost; 2 bad usage.\n";

// Limits one read, not the length of a line: LogInput gathers a longer line over several reads.
constexpr size_t kReadSize = 64 * 1024;
// A single UTF-16 unit, so putting it in place of a NUL moves nothing else in the text.
constexpr char16_t kNulReplacement = u'\uFFFD';

const CToolOptions kOptions("lxlog", kUsage);

// A decimal or 0x hex number of at most 32 bits.
std::optional<ULONG> ParseNumber(std::string_view sv)
{
    int base = 10;
    // A bare "0x" is too short for the prefix, stays decimal and is refused at the 'x'.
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
        // Checked after each digit, so ull never exceeds 32 bits before the next multiplication
        // and cannot wrap. "4294967296" reaches 429496729, then 4294967296, and is refused;
        // "4294967295" passes.
        if (ull > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return static_cast<ULONG>(ull);
}

std::optional<ULONG> ParseType(std::string_view sv)
{
    // Names are tried first; only a text that is no known name is read as a number.
    if (const std::optional<ULONG> ul = MessageTypeFromName(sv))
        return ul;
    return ParseNumber(sv);
}

// The fields every message of the run shares, and the message words.
struct ARGS {
    // Its texts are views of the strings below, set at the end of ParseArgs. The object must
    // therefore stay where it is and outlive the logging: the views in a copy would still point
    // into the first object.
    LXMESSAGE msg;
    std::u16string strKey, strComponent, strContext, strMachine, strFile;
    CLXClient::OPTIONS options;
    std::vector<std::string> astrWords;
};

// Parses the command line; nullopt to go on, else the exit status (after the help, the
// version or the message).
std::optional<int> ParseArgs(int argc, char** argv, ARGS& args)
{
    // Set even when the machine name given is empty, which the string alone could not show.
    bool bMachine = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view sv = argv[i];
        if (sv == "--") {
            for (++i; i < argc; ++i)
                args.astrWords.emplace_back(argv[i]);
            break;
        }
        // An empty argument and a lone "-" count as message words. Words and options may be mixed
        // until "--" ends the options.
        if (sv.size() < 2 || sv[0] != '-') {
            args.astrWords.emplace_back(sv);
            continue;
        }
        if (sv[1] != '-')
            return kOptions.Answer(sv); // -h, or an unknown short option
        std::string strName(sv.substr(2));
        std::optional<std::string> value;
        // Splits at the first '=', so "--key=a=b" gives the name "key" and the value "a=b".
        // "--file=" gives an empty value, which still counts as given. The value is copied before
        // resize cuts it off.
        if (const size_t eq = strName.find('='); eq != std::string::npos) {
            value = strName.substr(eq + 1);
            strName.resize(eq);
        }
        if (strName == "help" || strName == "version" || strName == "encrypt") {
            if (value)
                return kOptions.UsageError("option --" + strName + " takes no value");
            if (strName == "help")
                return kOptions.Help();
            if (strName == "version")
                return kOptions.Version();
            args.options.usEncryption = ENCRYPTION_TYPE_4BYTE;
            continue;
        }
        // Keep this list in step with the chain of branches below: its last else takes whatever is
        // left as the machine, so a name added only here would set the machine name.
        static constexpr std::string_view kValueOptions[] = {"type", "line",    "format", "timeout", "component",
                                                             "context", "key", "file",   "machine"};
        if (std::find(std::begin(kValueOptions), std::end(kValueOptions), strName) == std::end(kValueOptions))
            return kOptions.UnknownOption(sv);
        if (!value) {
            if (i + 1 >= argc)
                return kOptions.UsageError("option --" + strName + " needs a value");
            // The next argument is taken whatever it looks like: "--key --type" makes "--type" the
            // key.
            value = argv[++i];
        }
        if (strName == "type") {
            const std::optional<ULONG> ul = ParseType(*value);
            if (!ul)
                return kOptions.UsageError("unknown message type '" + *value + "'");
            args.msg.ulType = *ul;
        } else if (strName == "line") {
            const std::optional<ULONG> ul = ParseNumber(*value);
            if (!ul)
                return kOptions.UsageError("bad line number '" + *value + "'");
            args.msg.ulLine = *ul;
        } else if (strName == "format") {
            if (*value != "1" && *value != "2")
                return kOptions.UsageError("the format is 1 or 2, not '" + *value + "'");
            args.options.usFormat = *value == "1" ? IPC_FORMAT_1 : IPC_FORMAT_2;
        } else if (strName == "timeout") {
            const std::optional<ULONG> ul = ParseNumber(*value);
            if (!ul)
                return kOptions.UsageError("bad timeout '" + *value + "'");
            args.options.dwTimeout = *ul;
        } else if (strName == "component") {
            args.strComponent = Utf8ToUtf16(*value);
        } else if (strName == "context") {
            args.strContext = Utf8ToUtf16(*value);
        } else if (strName == "key") {
            args.strKey = Utf8ToUtf16(*value);
        } else if (strName == "file") {
            args.strFile = Utf8ToUtf16(*value);
        } else {
            args.strMachine = Utf8ToUtf16(*value);
            bMachine = true;
        }
    }
    // Checked after the loop because --format may come before or after --machine.
    if (bMachine && args.options.usFormat == IPC_FORMAT_1)
        return kOptions.UsageError("--machine needs --format 2: format 1 has no machine");
    // The views are taken only now that the strings are final; a repeated option assigns its
    // string again, which could leave an earlier view dangling.
    args.msg.svKey = args.strKey;
    args.msg.svComponent = args.strComponent;
    args.msg.svContext = args.strContext;
    args.msg.svMachine = args.strMachine;
    args.msg.svFile = args.strFile;
    args.options.strProcess = u"lxlog";
    return std::nullopt;
}

// What standard input has given so far: lines read, messages handed to the library, and
// those it could not store.
struct TALLY {
    size_t cLines = 0;
    size_t cHanded = 0;
    size_t cLost = 0;
};

std::string LineRange(size_t iFirst, size_t iLast)
{
    return iFirst == iLast ? "line " + std::to_string(iFirst)
                           : "lines " + std::to_string(iFirst) + "-" + std::to_string(iLast);
}

// Logs the lines of text (each ending in '\n', the last one perhaps not), one message a line,
// as one batch; a batch not stored whole is reported with its line numbers and counted. A NUL
// in a line would end the message's text there: it is logged as U+FFFD, with a warning.
void LogLines(CLXClient& client, const LXMESSAGE& msgBase, std::string_view svLines, std::vector<LXMESSAGE>& amsg,
              std::u16string& strLines, TALLY& tally)
{
    // The messages built below are views into strLines, so it must not change size before Log
    // returns. The caller passes it and amsg in so that their memory can be reused from batch to
    // batch.
    strLines = Utf8ToUtf16(svLines);
    amsg.clear();
    const size_t iFirstLine = tally.cLines + 1;
    // A final '\n' adds no empty message: for "a\n" pos becomes 2, the size, and the loop ends. An
    // empty line in between does become an empty message.
    for (size_t pos = 0; pos < strLines.size();) {
        size_t end = strLines.find(u'\n', pos);
        if (end == std::u16string::npos)
            end = strLines.size();
        size_t endText = end;
        // Drops one '\r' of a CRLF line end. The test against pos keeps an empty line from looking
        // at the unit before its own start.
        if (endText > pos && strLines[endText - 1] == u'\r')
            --endText;
        ++tally.cLines;
        const auto itBegin = strLines.begin() + static_cast<std::ptrdiff_t>(pos);
        const auto itEnd = strLines.begin() + static_cast<std::ptrdiff_t>(endText);
        if (const auto cNuls = std::count(itBegin, itEnd, u'\0'); cNuls > 0) {
            std::replace(itBegin, itEnd, u'\0', kNulReplacement);
            std::fprintf(stderr, "lxlog: line %zu: %s logged as U+FFFD\n", tally.cLines,
                         cNuls == 1 ? "a NUL byte cannot be logged: it is" : "NUL bytes cannot be logged: they are");
        }
        LXMESSAGE msg = msgBase;
        msg.svMessage = std::u16string_view(strLines).substr(pos, endText - pos);
        amsg.push_back(msg);
        pos = end + 1;
    }
    const size_t cLogged = client.Log(amsg.data(), amsg.size());
    tally.cHanded += amsg.size();
    if (cLogged < amsg.size()) {
        tally.cLost += amsg.size() - cLogged;
        std::fprintf(stderr, "lxlog: %s: %s\n", LineRange(iFirstLine, tally.cLines).c_str(), client.ErrorText().c_str());
    }
}

// Logs standard input line by line, each read's complete lines as one batch, to the end of
// the input whatever a batch's fate; FALSE when any message was lost or the input failed.
bool LogInput(CLXClient& client, const LXMESSAGE& msgBase)
{
    TALLY tally;
    std::string strBuffer;
    std::u16string strLines;
    std::vector<LXMESSAGE> amsg;
    std::vector<char> abRead(kReadSize);
    bool bReadFailed = false;
    for (;;) {
        // read returns what is at hand, up to the buffer's size, so lines from a slow pipe or a
        // terminal are logged without waiting for 64 KB.
        const ssize_t n = read(STDIN_FILENO, abRead.data(), abRead.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // errno is converted first, before the calls below can change it.
            const DWORD dwError = ErrnoToWin32(errno);
            const std::string strAfter = tally.cLines == 0 ? "" : " after line " + std::to_string(tally.cLines);
            std::fprintf(stderr, "lxlog: cannot read standard input%s: %s\n", strAfter.c_str(),
                         ErrorWordsWithNumber(dwError).c_str());
            bReadFailed = true;
            break;
        }
        if (n == 0)
            break;
        strBuffer.append(abRead.data(), static_cast<size_t>(n));
        // Only text up to the last newline is logged; the rest waits for more input. With
        // "one\ntwo\nthr" lastEnd is 7, the batch is the first 8 bytes and "thr" stays. Cutting at
        // a newline also never splits a UTF-8 sequence.
        const size_t lastEnd = strBuffer.rfind('\n');
        if (lastEnd == std::string::npos)
            continue;
        LogLines(client, msgBase, std::string_view(strBuffer).substr(0, lastEnd + 1), amsg, strLines, tally);
        strBuffer.erase(0, lastEnd + 1);
    }
    // A last line without '\n' is still here. After a failed read this also logs the piece of a
    // line read so far.
    if (!strBuffer.empty())
        LogLines(client, msgBase, strBuffer, amsg, strLines, tally);
    if (tally.cLost > 0)
        std::fprintf(stderr, "lxlog: %zu of %zu messages lost\n", tally.cLost, tally.cHanded);
    return tally.cLost == 0 && !bReadFailed;
}
} // namespace

int main(int argc, char** argv)
{
    // Must live until the last Log call, as the message's fields are views into it.
    ARGS args;
    if (const std::optional<int> status = ParseArgs(argc, argv, args))
        return *status;
    CLXClient client;
    if (!client.Open(args.options)) {
        std::fprintf(stderr, "lxlog: %s\n", client.ErrorText().c_str());
        return 1;
    }
    bool bAllLogged;
    // With message words on the command line, standard input is not read.
    if (!args.astrWords.empty()) {
        std::string strText;
        // The blank depends on the text so far, so empty words at the start add none, while an
        // empty word between "a" and "b" leaves two blanks.
        for (const std::string& str : args.astrWords)
            strText += (strText.empty() ? "" : " ") + str;
        // Kept in a named variable because msg only views it and Log needs it alive.
        const std::u16string strMessage = Utf8ToUtf16(strText);
        LXMESSAGE msg = args.msg;
        msg.svMessage = strMessage;
        bAllLogged = client.Log(msg);
        if (!bAllLogged)
            std::fprintf(stderr, "lxlog: %s\n", client.ErrorText().c_str());
    } else {
        bAllLogged = LogInput(client, args.msg);
    }
    // Closing comes after ErrorText has been printed, and the exit status depends only on the
    // logging result already held in bAllLogged.
    client.Close();
    return bAllLogged ? 0 : 1;
}
