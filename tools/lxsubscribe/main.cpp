// lxsubscribe: subscribes to a message server like a message viewer (or like another
// server's forwarder) and prints the messages it receives, one per line.
#include "core/Filter.h"
#include "core/MatchText.h"
#include "core/MessageTypeNames.h"
#include "core/Selector.h"
#include "core/XErrors.h"
#include "core/XTypes.h"
#include "platform/base/GuidText.h"
#include "platform/base/PrintableText.h"
#include "platform/base/Time.h"
#include "platform/base/ToolOptions.h"
#include "platform/base/Utf16.h"
#include "platform/objects/Wait.h"
#include "platform/base/WinError.h"
#include "subscriber/Subscriber.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Holds one subscription to a message server and writes what arrives as tab-separated lines.
// ParseArguments fills an OPTIONS, and Run turns it into a filter and keys, connects, subscribes,
// then loops: take the batches, print them, test the count, the end and the timeout, and wait
// again. Mistakes and answered options leave the parsing as exceptions that main turns into exit
// statuses. Run returns the other statuses itself.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
// Status 2 is skipped because it stands for bad usage, which goes through kOptions.UsageError.
constexpr int kExitTimeout = 3;

constexpr DWORD kConnectTimeoutMs = 10000;

constexpr char kUsage[] =
    "usage: lxsubscribe --port P [--host H] [--from null|end|GUID] [--key K]... [--forwarder]\n"
    "                   [--exclude-types MASK] [--match FIELD=TEXT]... [--whole] [--case]\n"
    "                   [--invert] [--count N] [--timeout SECONDS] [--meta]\n"
    "       lxsubscribe --help | --version\n"
    "\n"
    "Connects to the message server at H (default 127.0.0.1) and port P, says hello,\n"
    "subscribes from the position given by --from (null: every message the server holds,\n"
    "the default; end: new messages only; or a message GUID {XXXXXXXX-XXXX-XXXX-XXXX-\n"
    "XXXXXXXXXXXX}) with the message keys given by --key, and prints every message received.\n"
    "--forwarder subscribes as another server's forwarder: keys are ignored by the server\n"
    "and the messages carry their key and GUID.\n"
    "\n"
    "Filter: --exclude-types (a type with any of these bits set does not match; bit 0\n"
    "stands for type 0) and --match FIELD=TEXT (FIELD one of process, module, machine,\n"
    "component, context, file, message; TEXT found anywhere in the field, or the whole\n"
    "field with --whole, case-sensitively with --case) make one selector; only messages\n"
    "that match it are received, or, with --invert, only those that do not. Without\n"
    "them every message is received.\n"
    "\n"
    "Each message is one line of tab-separated fields: TYPE GMT (UTC) BIAS MACHINE PROCESS\n"
    "PID TID MODULE FILE LINE COMPONENT CONTEXT KEY GUID MESSAGE. TYPE is a name as lxlog\n"
    "--type takes it (verbose, info, status, warning, error, bug, regtest, comment), or\n"
    "else 0x-hex. In texts tabs, line ends and backslashes are written \\t, \\n, \\r and\n"
    "\\\\, the other control characters \\xHH. With --meta,\n"
    "lines beginning with '#' also show the server (\"# server\", computer name, server\n"
    "name, version), the end of each batch (\"# batch\", message count, position GUID) and\n"
    "the end of the connection (\"# closed\", or \"# error\" with the code and system error).\n"
    "\n"
    "Ends after N messages with --count, after SECONDS with --timeout, else when the server\n"
    "closes the connection.\n"
    "Exit status: 0 done, 1 the connection failed or ended before N messages, 2 bad usage,\n"
    "3 the timeout came first.\n";

const CToolOptions kOptions("lxsubscribe", kUsage);

// What went wrong in the conversation, in words.
std::string XErrorWords(int nError)
{
    switch (nError) {
    case XERR_HEADER: return "bad stream header";
    case XERR_MEMORY: return "out of memory";
    case XERR_CORRUPT: return "corrupt stream";
    case XERR_SEND: return "send failed";
    case XERR_PROTOCOL: return "unexpected stream";
    case XERR_VERSION: return "version not accepted";
    case XERR_SIGNATURE: return "bad version block";
    case XERR_RECEIVE: return "receive failed";
    case XERR_CONNECT: return "cannot connect";
    case XERR_CREATE: return "cannot create the socket";
    case XERR_CLOSE: return "connection closed with an error";
    default: return "failure " + std::to_string(nError);
    }
}

// The failure as one text: what went wrong and the system's error, "cannot connect:
// connection refused (10061)".
std::string FailureText(const CSubscriber& sub)
{
    std::string str = XErrorWords(sub.GetError());
    // A system error of 0 means there is none to show, so the text then ends after the words for
    // the failure.
    if (sub.GetSysError() != 0)
        str += ": " + ErrorWordsWithNumber(sub.GetSysError());
    return str;
}

// Thrown while parsing and also by BuildFilter and Utf16Text, which Run calls before it connects;
// a bad argument thus never reaches the server.
class CUsageError {
public:
    explicit CUsageError(std::string text) : m_strText(std::move(text)) {}
    const std::string& Text() const { return m_strText; }

private:
    std::string m_strText;
};

// A standard option answered (help, version) or refused (unknown) while parsing: the exit status.
class CAnswered {
public:
    explicit CAnswered(int nStatus) : m_nStatus(nStatus) {}
    int Status() const { return m_nStatus; }

private:
    int m_nStatus;
};

struct OPTIONS {
    std::string strHost = "127.0.0.1";
    // 0 means that no --port was given, which is why the parser refuses an explicit 0.
    UINT nPort = 0;
    GUID guidFrom = GUID_NULL;
    std::vector<std::string> astrKeys;
    BOOL blForwarder = FALSE;
    // Set by --exclude-types and --match alone. --whole, --case and --invert only modify a
    // selector and have no effect without one of those two.
    BOOL blSelector = FALSE;
    ULONG ulExcludedTypes = 0;
    std::vector<std::pair<std::string, std::string>> aMatches;
    USHORT usMatchFlags = 0;
    BOOL blInvert = FALSE;
    size_t cCount = 0; // 0: no limit
    // INFINITE means no time limit; a limit given with --timeout cannot reach that value.
    DWORD dwTimeoutMs = INFINITE;
    BOOL blMeta = FALSE;
};

unsigned long long Number(const std::string& strOption, const std::string& strValue, unsigned long long ullMax)
{
    char* pszEnd = nullptr;
    // strtoull reports overflow only through errno and does not clear it on success, so an old
    // error has to be removed first.
    errno = 0;
    // Base 0 takes the base from the prefix: 0x10 is 16, 010 is octal and gives 8, and 10 is ten.
    const unsigned long long ull = std::strtoull(strValue.c_str(), &pszEnd, 0);
    // pszEnd must be at the end of the text, which refuses "80x". The minus sign needs its own
    // test because strtoull negates modulo 2^64: "-18446744073709551615" would come out as 1.
    if (strValue.empty() || *pszEnd != '\0' || errno != 0 || ull > ullMax || strValue[0] == '-')
        throw CUsageError(strOption + " needs a number up to " + std::to_string(ullMax) + ": " + strValue);
    return ull;
}

// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, the braces optional.
bool ParseGuid(const std::string& str, GUID& rguid)
{
    // CLSIDFromString wants braces, so they are added when the text does not open with one. Text
    // that opens with a brace is passed as it is.
    const std::string strBraced = !str.empty() && str.front() == '{' ? str : "{" + str + "}";
    return CLSIDFromString(Utf8ToUtf16(strBraced).c_str(), &rguid) == S_OK;
}

std::string GuidText(const GUID& guid)
{
    WCHAR sz[GUID_STRING_CHARS];
    StringFromGUID2(guid, sz, GUID_STRING_CHARS);
    return ToUtf8(sz);
}

OPTIONS ParseArguments(int argc, char** argv)
{
    OPTIONS opt;
    for (int i = 1; i < argc; i++) {
        const std::string strArg = argv[i];
        // Moves the loop's own i on to the value, so the next round continues behind it. The value
        // is taken as it stands, even when it looks like an option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw CUsageError(strArg + " needs a value");
            return argv[++i];
        };
        if (strArg == "--host") {
            opt.strHost = value();
        } else if (strArg == "--port") {
            opt.nPort = static_cast<UINT>(Number(strArg, value(), 65535));
            if (opt.nPort == 0)
                throw CUsageError("0 is not a port: --port takes 1 to 65535");
        } else if (strArg == "--from") {
            const std::string strFrom = value();
            if (strFrom == "null")
                opt.guidFrom = GUID_NULL;
            else if (strFrom == "end")
                opt.guidFrom = GUID_END;
            else if (!ParseGuid(strFrom, opt.guidFrom))
                throw CUsageError("--from needs null, end or a GUID: " + strFrom);
        } else if (strArg == "--key") {
            opt.astrKeys.push_back(value());
        } else if (strArg == "--forwarder") {
            opt.blForwarder = TRUE;
        } else if (strArg == "--exclude-types") {
            opt.ulExcludedTypes = static_cast<ULONG>(Number(strArg, value(), 0xFFFFFFFF));
            opt.blSelector = TRUE;
        } else if (strArg == "--match") {
            const std::string strMatch = value();
            // Splits at the first '=', so the text may contain more of them: message=a=b looks for
            // "a=b" in message. The field name is checked later, in BuildFilter.
            const size_t iEq = strMatch.find('=');
            if (iEq == std::string::npos)
                throw CUsageError("--match needs FIELD=TEXT: " + strMatch);
            opt.aMatches.emplace_back(strMatch.substr(0, iEq), strMatch.substr(iEq + 1));
            opt.blSelector = TRUE;
        } else if (strArg == "--whole") {
            opt.usMatchFlags |= MATCH_WHOLE_TEXT;
        } else if (strArg == "--case") {
            opt.usMatchFlags |= MATCH_CASE_SENSITIVE;
        } else if (strArg == "--invert") {
            opt.blInvert = TRUE;
        } else if (strArg == "--count") {
            opt.cCount = static_cast<size_t>(Number(strArg, value(), 0xFFFFFFFF));
        } else if (strArg == "--timeout") {
            // The largest value, 2000000 seconds, is 2000000000 ms, which fits a DWORD and stays
            // below INFINITE. The product is formed in 64 bits before the cast.
            opt.dwTimeoutMs = static_cast<DWORD>(Number(strArg, value(), 2000000) * 1000);
        } else if (strArg == "--meta") {
            opt.blMeta = TRUE;
        } else if (const std::optional<int> status = kOptions.Answer(strArg)) {
            throw CAnswered(*status);
        } else {
            throw CUsageError("unexpected argument '" + strArg + "'");
        }
    }
    // Tested after the loop, so --help is answered even when no port is given.
    if (opt.nPort == 0)
        throw CUsageError("--port is needed");
    return opt;
}

CLXString Utf16Text(const std::string& str)
{
    std::u16string w;
    if (!Utf8ToUtf16Strict(str, w))
        throw CUsageError("not valid UTF-8: " + str);
    return CLXString(std::u16string_view(w));
}

void BuildFilter(const OPTIONS& opt, CFilter& filter)
{
    // Without a selector the filter keeps its initial state.
    if (!opt.blSelector)
        return;
    // One selector holds all conditions, and the match flags apply to each of its texts.
    CLXRefPtr<CSelector> pSel(new CSelector);
    pSel->m_ulExcludedTypes = opt.ulExcludedTypes;
    pSel->m_usMatchFlags = opt.usMatchFlags;
    for (const auto& [strField, strText] : opt.aMatches) {
        // Points at the selector's member for the field, so one assignment below serves all of
        // them. When a field is given twice, the later text replaces the earlier one.
        CLXString* plxs = strField == "process"     ? &pSel->m_lxsProcess
                          : strField == "module"    ? &pSel->m_lxsModule
                          : strField == "machine"   ? &pSel->m_lxsMachine
                          : strField == "component" ? &pSel->m_lxsComponent
                          : strField == "context"   ? &pSel->m_lxsContext
                          : strField == "file"      ? &pSel->m_lxsFile
                          : strField == "message"   ? &pSel->m_lxsMessage
                                                    : nullptr;
        if (!plxs)
            throw CUsageError("--match knows no field " + strField);
        *plxs = Utf16Text(strText);
    }
    filter.m_asMain.Add(pSel);
    // With --invert the same selector names the messages to leave out instead of those to receive.
    filter.m_blInclusion = !opt.blInvert;
}

// --- output ----------------------------------------------------------------------------------

void AppendText(std::string& strLine, const CLXString& lxs) { strLine += PrintableText(lxs.View(), true); }

std::string TimeText(DWORDLONG dwlGMT)
{
    const FILETIME ft = U64ToFileTime(dwlGMT);
    SYSTEMTIME st;
    // A time that cannot be converted is printed as its raw number, so the field is never empty.
    if (!FileTimeToSystemTime(&ft, &st))
        return std::to_string(dwlGMT);
    char sz[64];
    // SYSTEMTIME stops at milliseconds, so the fraction comes from the raw count of 100 ns units.
    // 132223104001234567 prints as 2020-01-01T00:00:00.1234567Z.
    std::snprintf(sz, sizeof sz, "%04u-%02u-%02uT%02u:%02u:%02u.%07uZ", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond, static_cast<unsigned>(dwlGMT % FILETIME_PER_SECOND));
    return sz;
}

void PrintMessage(const CLogMsg& lm)
{
    // The order of the calls below is the output format described in kUsage; readers find a field
    // by its position, so moving one breaks them. field takes text made here, while text escapes
    // strings that came with the message.
    std::string strLine = MessageTypeText(lm.m_ulType);
    auto field = [&](const std::string& str) {
        strLine += '\t';
        strLine += str;
    };
    auto text = [&](const CLXString& lxs) {
        strLine += '\t';
        AppendText(strLine, lxs);
    };
    field(TimeText(lm.m_dwlGMT));
    field(std::to_string(lm.m_sBias));
    text(lm.m_lxsMachine);
    text(lm.m_lxsProcess);
    field(std::to_string(lm.m_ulPID));
    field(std::to_string(lm.m_ulTID));
    text(lm.m_lxsModule);
    text(lm.m_lxsFile);
    field(std::to_string(lm.m_ulLine));
    text(lm.m_lxsComponent);
    text(lm.m_lxsContext);
    text(lm.m_lxsKey);
    field(GuidText(lm.m_guid));
    text(lm.m_lxsMessage);
    strLine += '\n';
    std::fputs(strLine.c_str(), stdout);
}

int Run(const OPTIONS& opt)
{
    CFilter filter;
    // The filter and the keys are built before connecting, since both can throw a CUsageError.
    BuildFilter(opt, filter);
    CLXStringArray alxsKeys;
    for (const std::string& strKey : opt.astrKeys)
        alxsKeys.Add(Utf16Text(strKey));

    CSubscriber sub;
    // A failure with error code 0 is reported as the time running out. The temporary strings
    // behind both c_str() calls live until fprintf returns.
    if (!sub.Connect(opt.strHost.c_str(), opt.nPort, kConnectTimeoutMs)) {
        std::fprintf(stderr, "lxsubscribe: %s:%u: %s\n", opt.strHost.c_str(), opt.nPort,
                     sub.GetError() != 0 ? FailureText(sub).c_str()
                                         : ("no answer within " + std::to_string(kConnectTimeoutMs / 1000) + " seconds").c_str());
        return kExitFailed;
    }
    if (opt.blMeta) {
        std::string strLine = "# server\t";
        AppendText(strLine, sub.GetServerInfo().m_lxsComputerName);
        strLine += '\t';
        AppendText(strLine, sub.GetServerInfo().m_lxsServerName);
        // The text takes 12 characters, a tab, 0x, eight digits and a line end, plus the
        // terminator, so 16 is enough.
        char szVersion[16];
        std::snprintf(szVersion, sizeof szVersion, "\t0x%08X\n", sub.GetServerInfo().m_dwVersion);
        std::fputs((strLine + szVersion).c_str(), stdout);
    }
    if (!sub.Subscribe(filter, alxsKeys, opt.guidFrom, opt.blForwarder)) {
        std::fprintf(stderr, "lxsubscribe: %s:%u: the subscription could not be sent: %s\n", opt.strHost.c_str(),
                     opt.nPort, FailureText(sub).c_str());
        return kExitFailed;
    }

    size_t cPrinted = 0;
    // Started after the subscription is sent, so connecting does not use up the --timeout.
    const DWORD dwStart = GetTickCount();
    for (;;) {
        for (const SUBSCRIBER_BATCH& batch : sub.TakeBatches()) {
            for (const CLXRefPtr<CLogMsg>& plm : batch.aplm) {
                // Messages beyond the count are skipped, but the batch line still gives the full
                // batch. With --count 3 and batches of 2 and 4, the output is 2 messages, then 1,
                // and the batch lines say 2 and 4.
                if (opt.cCount == 0 || cPrinted < opt.cCount) {
                    PrintMessage(*plm);
                    cPrinted++;
                }
            }
            if (opt.blMeta)
                std::printf("# batch\t%u\t%s\n", batch.aplm.GetSize(), GuidText(batch.guidPosition).c_str());
        }
        // Output to a pipe is buffered, so it is flushed before the wait; otherwise a reader would
        // not see the messages yet.
        std::fflush(stdout);
        // Tested before the end of the connection, so a server that closes right after the Nth
        // message still gives status 0.
        if (opt.cCount != 0 && cPrinted >= opt.cCount)
            return kExitOk;
        if (sub.HasEnded())
            break;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 0x20, 32 ms.
        const DWORD dwElapsed = GetTickCount() - dwStart;
        // With --timeout 0 the batches already there are printed once and the run ends here,
        // unless the count or the end came first.
        if (opt.dwTimeoutMs != INFINITE && dwElapsed >= opt.dwTimeoutMs)
            return kExitTimeout;
        // The remaining time cannot go below zero, since the check above has returned in that
        // case. Without a limit the wait is at most 60 seconds, and the loop then simply starts
        // over.
        sub.WaitForBatches(1, opt.dwTimeoutMs == INFINITE ? 60000 : opt.dwTimeoutMs - dwElapsed);
    }
    if (opt.blMeta) {
        if (sub.GetError() != 0)
            std::printf("# error\t%d\t%u\n", sub.GetError(), sub.GetSysError());
        else
            std::printf("# closed\n");
        std::fflush(stdout);
    }
    if (sub.GetError() != 0) {
        std::fprintf(stderr, "lxsubscribe: %s:%u: the conversation failed: %s\n", opt.strHost.c_str(), opt.nPort,
                     FailureText(sub).c_str());
        return kExitFailed;
    }
    // An orderly close is success only without --count: had N messages been printed, the loop
    // would have returned already.
    return opt.cCount == 0 ? kExitOk : kExitFailed;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        // Both steps are inside the try block because Run, too, can still find a usage mistake
        // before it connects.
        return Run(ParseArguments(argc, argv));
    } catch (const CUsageError& e) {
        return kOptions.UsageError(e.Text());
    } catch (const CAnswered& answered) {
        return answered.Status();
    }
}
