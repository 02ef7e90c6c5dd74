#include "platform/files/ExceptionFilter.h"

#include "platform/service/EventLog.h"
#include "platform/files/SandboxPaths.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
struct CCrashCase {
    int nSignal;
    int nCode; // the si_code it stands for, 0 for any
    DWORD dwException;
};

// Looked up in order: the first case of the signal whose code matches.
constexpr CCrashCase kCases[] = {
    {SIGSEGV, 0, EXCEPTION_ACCESS_VIOLATION},
    {SIGBUS, 0, EXCEPTION_IN_PAGE_ERROR},
    {SIGILL, 0, EXCEPTION_ILLEGAL_INSTRUCTION},
    {SIGFPE, FPE_FLTDIV, EXCEPTION_FLT_DIVIDE_BY_ZERO},
    {SIGFPE, FPE_FLTRES, EXCEPTION_FLT_INEXACT_RESULT},
    {SIGFPE, FPE_FLTINV, EXCEPTION_FLT_INVALID_OPERATION},
    {SIGFPE, FPE_FLTOVF, EXCEPTION_FLT_OVERFLOW},
    {SIGFPE, FPE_FLTUND, EXCEPTION_FLT_UNDERFLOW},
    {SIGFPE, FPE_INTOVF, EXCEPTION_INT_OVERFLOW},
    {SIGFPE, 0, EXCEPTION_INT_DIVIDE_BY_ZERO},
    {SIGABRT, 0, STATUS_FATAL_APP_EXIT},
};
constexpr size_t kCaseCount = sizeof kCases / sizeof kCases[0];
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kStampLength = 24; // "YYYY-MM-DDTHH:MM:SS.mmmZ"

int CaseIndex(int nSignal, int nCode)
{
    for (size_t i = 0; i < kCaseCount; ++i) {
        if (kCases[i].nSignal == nSignal && (kCases[i].nCode == 0 || kCases[i].nCode == nCode))
            return static_cast<int>(i);
    }
    return -1;
}

// The lines of one installed filter, one text per case; read-only in the handler except for
// the time stamps, which the one thread that claims the report writes.
struct CCrashReport {
    int fdLog = -1;
    std::string texts[kCaseCount];
    std::vector<size_t> stamps[kCaseCount]; // where each line's time stamp starts
    std::atomic_flag claimed = ATOMIC_FLAG_INIT;
    std::atomic<bool> written{false};
};

std::mutex g_mtxFilter;
LPTOP_LEVEL_EXCEPTION_FILTER g_pfnFilter = nullptr;
bool g_bInstalled = false;
struct sigaction g_previous[65];
std::atomic<CCrashReport*> g_pReport{nullptr};
std::atomic<int> g_nReporting{0};

static_assert(std::atomic<CCrashReport*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the crash handler needs lock-free atomics");

// The event log's descriptor for the current path, opened once per path and never closed, so
// that a handler never writes to a descriptor that was closed and given to something else.
int EventLogFd()
{
    static std::map<std::string, int>* s_pFds = new std::map<std::string, int>;
    const std::string path = GetEventLogPath();
    auto it = s_pFds->find(path);
    if (it != s_pFds->end())
        return it->second;
    const int fd = OpenEventLogFile(path);
    if (fd >= 0)
        s_pFds->emplace(path, fd);
    return fd;
}

std::unique_ptr<CCrashReport> MakeReport(LPTOP_LEVEL_EXCEPTION_FILTER pfnFilter)
{
    auto pReport = std::make_unique<CCrashReport>();
    for (size_t i = 0; i < kCaseCount; ++i) {
        CEventLogCapture capture;
        EXCEPTION_RECORD record{kCases[i].dwException, EXCEPTION_NONCONTINUABLE, nullptr, nullptr, 0, {}};
        EXCEPTION_POINTERS pointers{&record, nullptr};
        pfnFilter(&pointers);
        for (const std::string& line : capture.Lines()) {
            if (line.size() > kStampLength)
                pReport->stamps[i].push_back(pReport->texts[i].size());
            pReport->texts[i] += line;
        }
    }
    pReport->fdLog = EventLogFd();
    return pReport;
}

// Async-signal-safe: "YYYY-MM-DDTHH:MM:SS.mmmZ" of the time now, into 24 characters.
void FormatStampNow(char* p)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const long long secs = ts.tv_sec;
    long long days = secs / 86400;
    long long rest = secs % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days since 1970-01-01 to the civil date.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    auto put = [&p](long long value, int digits) {
        for (int i = digits - 1; i >= 0; --i) {
            p[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        p += digits;
    };
    put(year, 4);
    *p++ = '-';
    put(month, 2);
    *p++ = '-';
    put(day, 2);
    *p++ = 'T';
    put(rest / 3600, 2);
    *p++ = ':';
    put(rest / 60 % 60, 2);
    *p++ = ':';
    put(rest % 60, 2);
    *p++ = '.';
    put(ts.tv_nsec / 1000000, 3);
    *p = 'Z';
}

void WriteReport(int nSignal, int nCode)
{
    g_nReporting.fetch_add(1);
    CCrashReport* pReport = g_pReport.load();
    const int index = CaseIndex(nSignal, nCode);
    if (pReport != nullptr && pReport->fdLog >= 0 && index >= 0 && !pReport->texts[index].empty()) {
        if (!pReport->claimed.test_and_set()) {
            std::string& text = pReport->texts[index];
            for (size_t at : pReport->stamps[index])
                FormatStampNow(&text[at]);
            for (size_t done = 0; done < text.size();) {
                const ssize_t n = write(pReport->fdLog, text.data() + done, text.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            pReport->written.store(true);
        } else {
            // Another thread crashed first and writes its report: let it finish before this
            // thread ends the process (for at most about a second).
            const timespec pause{0, 10 * 1000 * 1000};
            for (int i = 0; i < 100 && !pReport->written.load(); ++i)
                nanosleep(&pause, nullptr);
        }
    }
    g_nReporting.fetch_sub(1);
}

void OnCrashSignal(int nSignal, siginfo_t* pInfo, void* pContext)
{
    const int nCode = pInfo != nullptr ? pInfo->si_code : 0;
    // A fault of the hardware goes to a handler that was there before, first: one that owns
    // the fault (a guarded copy) does not come back.
    if ((nSignal == SIGSEGV || nSignal == SIGBUS) && nCode > 0) {
        const struct sigaction& previous = g_previous[nSignal];
        if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr)
            previous.sa_sigaction(nSignal, pInfo, pContext);
        else if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
                 previous.sa_handler != SIG_IGN)
            previous.sa_handler(nSignal);
    }
    WriteReport(nSignal, nCode);
    // The default action: the signal stays pending while this handler runs and ends the process
    // when it returns (a fault of the hardware would come again anyway).
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(nSignal, &dfl, nullptr);
    raise(nSignal);
}

void InstallHandlers()
{
    for (int nSignal : kCrashSignals) {
        struct sigaction action{};
        action.sa_sigaction = &OnCrashSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO;
        sigaction(nSignal, &action, &g_previous[nSignal]);
    }
}
} // namespace

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER lpTopLevelExceptionFilter)
{
    std::lock_guard<std::mutex> lock(g_mtxFilter);
    const LPTOP_LEVEL_EXCEPTION_FILTER pfnPrevious = g_pfnFilter;
    g_pfnFilter = lpTopLevelExceptionFilter;
    std::unique_ptr<CCrashReport> pReport = lpTopLevelExceptionFilter ? MakeReport(lpTopLevelExceptionFilter) : nullptr;
    std::unique_ptr<CCrashReport> pOld(g_pReport.exchange(pReport.release()));
    // A handler that took the old report may still be writing it.
    while (g_nReporting.load() != 0)
        sched_yield();
    if (lpTopLevelExceptionFilter != nullptr && !g_bInstalled) {
        InstallHandlers();
        g_bInstalled = true;
    }
    return pfnPrevious;
}

DWORD ExceptionCodeOfSignal(int nSignal, int nCode)
{
    const int index = CaseIndex(nSignal, nCode);
    return index >= 0 ? kCases[index].dwException : 0;
}
