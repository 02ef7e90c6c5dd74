// lxwndmsg: sends a message to a program's hidden window through the window's endpoint (under
// $LEXVAN_ROOT when it is set) and prints the window's answer.
#include "platform/base/ToolOptions.h"
#include "platform/objects/Wait.h"
#include "platform/base/WinError.h"
#include "platform/windows/WindowEndpoint.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
// Stands unless --timeout replaces it, so a window that gives no answer makes the tool fail after
// 30 seconds instead of hanging.
constexpr DWORD kDefaultTimeoutMs = 30000;

constexpr char kUsage[] =
    "usage: lxwndmsg [--post] [--timeout MS] CLASS MESSAGE [WPARAM [LPARAM]]\n"
    "       lxwndmsg --help | --version\n"
    "\n"
    "Sends MESSAGE to the window of class CLASS (e.g. LXMessageServerWnd) and prints the\n"
    "window's result in decimal; with --post the message is only queued and nothing is\n"
    "printed. The server's answer to its status query WM_APP is printed with its word:\n"
    "\"1 running\", \"2 paused\" or \"0 stopped\".\n"
    "MESSAGE is WM_APP or WM_APP+N (N 1 to 6), or a number (decimal or 0x-hex);\n"
    "WPARAM and LPARAM are numbers, 0 when not given. --timeout gives up after MS\n"
    "milliseconds (default 30000; 0 waits without limit).\n"
    "The window is the one under $LEXVAN_ROOT/run when LEXVAN_ROOT is set.\n"
    "Exit status: 0 done, 1 no such window, refused, timed out or failed, 2 bad usage.\n";

// Turns the whole text into a number; *pValue is written only on success. A negative number, taken
// only with bSigned, is stored wrapped round: "-7" becomes 0xFFFFFFFFFFFFFFF9, which is -7 again
// once main casts it to LPARAM.
bool ParseNumber(const std::string& text, unsigned long long* pValue, bool bSigned)
{
    if (text.empty())
        return false;
    const char* p = text.c_str();
    const bool bNegative = bSigned && *p == '-';
    if (bNegative)
        ++p;
    // strtoull takes a sign of its own and wraps a negative number without an error, so a second
    // sign, or a minus where bSigned is false, has to be refused before the call.
    if (*p == '\0' || *p == '-' || *p == '+')
        return false;
    char* pEnd = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // otherwise look like a failure here.
    errno = 0;
    // Base 0 takes the base from the prefix: "0x10" gives 16 and "10" gives 10.
    const unsigned long long value = std::strtoull(p, &pEnd, 0);
    if (errno != 0 || *pEnd != '\0')
        return false;
    *pValue = bNegative ? 0ULL - value : value;
    return true;
}

// Takes the bare name, the name with an offset, or a plain number; *pMessage is left alone when
// the text is none of these.
bool ParseMessage(const std::string& text, UINT* pMessage)
{
    if (text == "WM_APP") {
        *pMessage = WM_APP;
        return true;
    }
    unsigned long long value = 0;
    // rfind with position 0 looks at the start of the text only, so this is a prefix test. The
    // bound on the offset keeps the sum well inside a UINT.
    if (text.rfind("WM_APP+", 0) == 0) {
        if (!ParseNumber(text.substr(7), &value, false) || value > 0xFFFF)
            return false;
        *pMessage = WM_APP + static_cast<UINT>(value);
        return true;
    }
    // A larger value would lose its upper bits in the cast to UINT and name a different message.
    if (!ParseNumber(text, &value, false) || value > 0xFFFFFFFFULL)
        return false;
    *pMessage = static_cast<UINT>(value);
    return true;
}

// What its UsageError and Answer give back is used by main as the exit status.
const CToolOptions kOptions("lxwndmsg", kUsage);

// The status query's answers, as the server gives them.
constexpr LRESULT kStatusStopped = 0;
constexpr LRESULT kStatusRunning = 1;
constexpr LRESULT kStatusPaused = 2;

// The result as printed: the status query's answer with its word, any other in decimal.
std::string ResultText(UINT message, LRESULT lResult)
{
    // The number comes first in each case. For WM_APP a 1 becomes "1 running", while the same 1
    // from WM_APP+1, or a WM_APP answer outside 0 to 2, stays a bare number.
    std::string str = std::to_string(static_cast<long long>(lResult));
    if (message == WM_APP) {
        if (lResult == kStatusRunning)
            str += " running";
        else if (lResult == kStatusPaused)
            str += " paused";
        else if (lResult == kStatusStopped)
            str += " stopped";
    }
    return str;
}

// A number that is an argument, not an option ("-7" as LPARAM).
bool IsNumber(const std::string& text)
{
    // The value is thrown away: whether a minus is allowed depends on the argument's position, so
    // main parses the text again later.
    unsigned long long value = 0;
    return ParseNumber(text, &value, true);
}

} // namespace

int main(int argc, char** argv)
{
    bool bPost = false;
    DWORD dwTimeoutMs = kDefaultTimeoutMs;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--post") {
            bPost = true;
        } else if (arg == "--timeout") {
            unsigned long long value = 0;
            // The test against argc comes first, so a --timeout at the end of the line is refused
            // before its missing value is parsed. INFINITE itself is no valid number of
            // milliseconds; waiting without limit is asked for with 0.
            if (++i == argc || !ParseNumber(argv[i], &value, false) || value >= INFINITE)
                return kOptions.UsageError("--timeout needs a number of milliseconds");
            dwTimeoutMs = value == 0 ? INFINITE : static_cast<DWORD>(value);
        } else if (IsNumber(arg)) {
            // Numbers are picked out before Answer sees the argument, so "-7" is not mistaken for
            // an unknown option.
            args.push_back(arg);
        } else if (const std::optional<int> status = kOptions.Answer(arg)) {
            return *status;
        } else {
            args.push_back(arg);
        }
    }
    if (args.size() < 2 || args.size() > 4)
        return kOptions.UsageError("a window class and a message are needed");
    UINT message = 0;
    if (!ParseMessage(args[1], &message))
        return kOptions.UsageError("not a message: " + args[1]);
    // Both stay 0 when the argument is not given.
    unsigned long long wParam = 0;
    unsigned long long lParam = 0;
    if (args.size() > 2 && !ParseNumber(args[2], &wParam, false))
        return kOptions.UsageError("not a number: " + args[2]);
    // Only LPARAM may be negative; "-1" as WPARAM ends in a usage error.
    if (args.size() > 3 && !ParseNumber(args[3], &lParam, true))
        return kOptions.UsageError("not a number: " + args[3]);

    // Only the sending call fills this in; a posted message has no result.
    LRESULT lResult = 0;
    const BOOL bDone = bPost ? PostMessageToWindowClass(args[0].c_str(), message, static_cast<WPARAM>(wParam),
                                                        static_cast<LPARAM>(lParam), dwTimeoutMs)
                             : SendMessageToWindowClass(args[0].c_str(), message, static_cast<WPARAM>(wParam),
                                                        static_cast<LPARAM>(lParam), &lResult, dwTimeoutMs);
    if (!bDone) {
        // Read at once, before another call can replace the error.
        const DWORD dwError = GetLastError();
        // The server has its window only when it runs in a terminal, not as a service.
        const std::string strError = dwError == ERROR_INVALID_WINDOW_HANDLE
                                         ? ErrorWords(dwError) + ": is the server running in a terminal? (" +
                                               std::to_string(dwError) + ")"
                                         : ErrorWordsWithNumber(dwError);
        std::fprintf(stderr, "lxwndmsg: %s: %s\n", args[0].c_str(), strError.c_str());
        return kExitFailed;
    }
    // After a post lResult is still the initial 0, and printing it would look like an answer.
    if (!bPost)
        std::printf("%s\n", ResultText(message, lResult).c_str());
    return kExitOk;
}
