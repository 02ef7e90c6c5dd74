// The unhandled-exception filter: its event-log line written by a process that crashes on
// purpose, and the process's death by the signal.
#include "HostTestSupport.h"

#include "platform/service/EventLog.h"
#include "platform/files/ExceptionFilter.h"
#include "platform/base/Utf16.h"

#include <csetjmp>
#include <csignal>
#include <fcntl.h>
#include <regex>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>

namespace {

constexpr DWORD kCrashEvent = 0xC00001F5;
const MESSAGE_TABLE_ENTRY kTable[] = {
    {4, u"MS Exception\r\n"},
    {kCrashEvent, u"The unhandled exception %1 occurred in %2.\r\n"},
};

// The seconds of the clock that the crash's time stamp is read from. time() may read a coarser
// clock that lags it by up to a tick, so that a stamp written just after a second began could
// look later than a time() read after it.
time_t RealtimeSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

// Reports the crash as the server's filter does: the code as "0x%X" and the program's path.
LONG TestFilter(EXCEPTION_POINTERS* pPointers)
{
    char szCode[16];
    std::snprintf(szCode, sizeof szCode, "0x%X", pPointers->ExceptionRecord->ExceptionCode);
    const std::u16string code = Utf8ToUtf16(szCode);
    const std::u16string path = u"/usr/lib/lexvan/LXServer";
    LPCWSTR inserts[] = {code.c_str(), path.c_str()};
    HANDLE hLog = RegisterEventSourceW(nullptr, u"LXTest");
    ReportEventW(hLog, EVENTLOG_ERROR_TYPE, 4, kCrashEvent, nullptr, 2, 0, inserts, nullptr);
    DeregisterEventSource(hLog);
    return EXCEPTION_EXECUTE_HANDLER;
}

enum class ECrash { Raise, Abort, NoFilter, Delayed };

struct CCrashCase {
    int nSignal;
    ECrash how;
    const char* pszCode; // null: no line
};

class ExceptionFilterTest : public CSandboxTest, public ::testing::WithParamInterface<CCrashCase> {
protected:
    std::filesystem::path EventLog() const { return Root() / "log" / "events.log"; }

    // Runs fn in a child without core dumps; the signal that ended it, or -1.
    template <class F>
    static int CrashChild(F&& fn)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            RegisterMessageTable(u"LXTest", kTable, std::size(kTable));
            _exit(fn());
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFSIGNALED(status) ? WTERMSIG(status) : -100 - (WIFEXITED(status) ? WEXITSTATUS(status) : 0);
    }
};

TEST_P(ExceptionFilterTest, CrashWritesThePreparedLineAndEndsBySignal)
{
    const CCrashCase c = GetParam();
    const time_t before = RealtimeSeconds();
    const int nSignal = CrashChild([&] {
        if (SetUnhandledExceptionFilter(&TestFilter) != nullptr)
            return 1;
        if (c.how == ECrash::NoFilter && SetUnhandledExceptionFilter(nullptr) != &TestFilter)
            return 2;
        // Installing the filter wrote nothing.
        if (std::filesystem::exists(Root() / "log" / "events.log") && std::filesystem::file_size(EventLog()) != 0)
            return 3;
        if (c.how == ECrash::Delayed)
            sleep(1);
        if (c.how == ECrash::Abort)
            abort();
        raise(c.nSignal);
        return 4;
    });
    EXPECT_EQ(nSignal, c.nSignal);

    const std::string log = std::filesystem::exists(EventLog()) ? ReadText(EventLog()) : "";
    if (c.pszCode == nullptr) {
        EXPECT_EQ(log, "");
        return;
    }
    const std::regex line("(\\d{4})-(\\d\\d)-(\\d\\d)T(\\d\\d):(\\d\\d):(\\d\\d)\\.\\d{3}Z\\tLXTest\\tError\\tMS "
                          "Exception\\t0xC00001F5\\tThe unhandled exception (0x[0-9A-F]+) occurred in "
                          "/usr/lib/lexvan/LXServer\\.\\t(0x[0-9A-F]+)\\t/usr/lib/lexvan/LXServer\\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(log, m, line)) << log;
    EXPECT_EQ(m[7].str(), c.pszCode);
    EXPECT_EQ(m[8].str(), c.pszCode);
    // The time stamp is the crash's, not the installation's.
    tm stamp{};
    stamp.tm_year = std::stoi(m[1]) - 1900;
    stamp.tm_mon = std::stoi(m[2]) - 1;
    stamp.tm_mday = std::stoi(m[3]);
    stamp.tm_hour = std::stoi(m[4]);
    stamp.tm_min = std::stoi(m[5]);
    stamp.tm_sec = std::stoi(m[6]);
    const time_t crash = timegm(&stamp);
    EXPECT_GE(crash, before + (c.how == ECrash::Delayed ? 1 : 0));
    EXPECT_LE(crash, RealtimeSeconds());
}

INSTANTIATE_TEST_SUITE_P(Signals, ExceptionFilterTest,
                         ::testing::Values(CCrashCase{SIGSEGV, ECrash::Delayed, "0xC0000005"},
                                           CCrashCase{SIGBUS, ECrash::Raise, "0xC0000006"},
                                           CCrashCase{SIGILL, ECrash::Raise, "0xC000001D"},
                                           CCrashCase{SIGFPE, ECrash::Raise, "0xC0000094"},
                                           CCrashCase{SIGABRT, ECrash::Abort, "0x40000015"},
                                           CCrashCase{SIGSEGV, ECrash::NoFilter, nullptr}),
                         // Named by index: the default name prints the case's bytes, a
                         // pointer among them, which differs from one run to the next.
                         [](const ::testing::TestParamInfo<CCrashCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST(ExceptionCodes, FloatingPointFaultsByTheirCode)
{
    EXPECT_EQ(ExceptionCodeOfSignal(SIGFPE, FPE_INTDIV), EXCEPTION_INT_DIVIDE_BY_ZERO);
    EXPECT_EQ(ExceptionCodeOfSignal(SIGFPE, FPE_INTOVF), EXCEPTION_INT_OVERFLOW);
    EXPECT_EQ(ExceptionCodeOfSignal(SIGFPE, FPE_FLTDIV), EXCEPTION_FLT_DIVIDE_BY_ZERO);
    EXPECT_EQ(ExceptionCodeOfSignal(SIGFPE, FPE_FLTINV), EXCEPTION_FLT_INVALID_OPERATION);
    EXPECT_EQ(ExceptionCodeOfSignal(SIGFPE, SI_USER), EXCEPTION_INT_DIVIDE_BY_ZERO);
    EXPECT_EQ(ExceptionCodeOfSignal(SIGTERM, SI_USER), 0u);
}

// A guard of copies from a mapping, installed before the filter, as the IPC buffer does.
sigjmp_buf g_guardJump;
volatile sig_atomic_t g_bGuarding = 0;

void GuardHandler(int nSignal, siginfo_t*, void*)
{
    if (g_bGuarding)
        siglongjmp(g_guardJump, 1);
    signal(nSignal, SIG_DFL); // not its fault: on to the default action
}

class ExceptionFilterChainTest : public ExceptionFilterTest {};

TEST_F(ExceptionFilterChainTest, AnEarlierGuardGetsItsFaultFirst)
{
    const int nSignal = CrashChild([&] {
        struct sigaction guard{};
        guard.sa_sigaction = &GuardHandler;
        guard.sa_flags = SA_SIGINFO;
        sigaction(SIGBUS, &guard, nullptr);
        SetUnhandledExceptionFilter(&TestFilter);

        // A read beyond the end of a mapped file is a fault of the hardware (SIGBUS).
        const auto path = Root() / "mapped";
        { std::ofstream(path) << std::string(4096, 'x'); }
        const int fd = open(path.c_str(), O_RDWR);
        auto* p = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
        if (p == MAP_FAILED || ftruncate(fd, 0) != 0)
            return 1;
        g_bGuarding = 1;
        if (sigsetjmp(g_guardJump, 1) == 0) {
            [[maybe_unused]] char c = p[0];
            return 2; // no fault
        }
        g_bGuarding = 0;
        // The guard took its fault; a crash of its own still gets the report.
        raise(SIGBUS);
        return 3;
    });
    EXPECT_EQ(nSignal, SIGBUS);
    const std::string log = ReadText(EventLog());
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("\t0xC0000006\t"), std::string::npos) << log;
}

} // namespace
