// The tools as programs: what every one of them answers alike (--help, --version, an unknown
// option), and the words and refusals of lxwndmsg, lxsubscribe and lxconfig.
#include "ToolTestSupport.h"

#include "platform/windows/WindowEndpoint.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Tools = CSandboxTest;

// The name is also the text each tool must print about itself, so it has to match the program's
// own spelling.
struct TOOL {
    const char* pszName;
    std::string strPath;
};

std::vector<TOOL> EveryTool()
{
    // Most paths come from ToolPath; lxlog is built in the client directory, so its path is put
    // together here.
    return {
        {"lxreg", ToolPath("lxreg")},
        {"lxconfig", ToolPath("lxconfig")},
        {"lxwndmsg", ToolPath("lxwndmsg")},
        {"lxsubscribe", ToolPath("lxsubscribe")},
        {"lxregmod", ToolPath("lxregmod")},
        {"lxlog", (BuildDir() / "client" / "lxlog").string()},
    };
}

TEST_F(Tools, EveryToolAnswersHelpVersionAndUnknownOptions)
{
    // Built from the version macros, so the expected text follows the build instead of being kept
    // by hand.
    const std::string strVersion = std::to_string(LX_VERSION_MAJOR) + "." + std::to_string(LX_VERSION_MINOR) + "." +
                                   std::to_string(LX_VERSION_PATCH) + "." + std::to_string(LX_VERSION_TWEAK);
    for (const TOOL& tool : EveryTool()) {
        SCOPED_TRACE(tool.pszName);
        const CRun help = RunTool(tool.strPath, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        // The space after the name matters: "lxreg " is not found in a text that speaks only of
        // "lxregmod".
        EXPECT_NE(help.out.find(std::string(tool.pszName) + " "), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
        const CRun shortHelp = RunTool(tool.strPath, {"-h"});
        EXPECT_EQ(shortHelp.status, 0);
        EXPECT_EQ(shortHelp.out, help.out);

        const CRun version = RunTool(tool.strPath, {"--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, std::string(tool.pszName) + " (Lexvan) " + strVersion + "\n");
        EXPECT_EQ(version.err, "");

        // One long and one short option; the message must quote either as it was typed, on the
        // error stream, with status 2 and nothing on standard output.
        for (const char* pszOption : {"--frob", "-z"}) {
            const CRun unknown = RunTool(tool.strPath, {pszOption});
            EXPECT_EQ(unknown.status, 2);
            EXPECT_EQ(unknown.out, "");
            EXPECT_EQ(unknown.err, std::string(tool.pszName) + ": unknown option '" + pszOption + "'; try --help\n");
        }
    }
    // Nothing of the sandbox was made by any of them.
    EXPECT_FALSE(std::filesystem::exists(Root() / "registry"));
}

// A window of a class in the sandbox that answers each message with what the test sets.
class CAnsweringWindow {
public:
    explicit CAnsweringWindow(const char* pszClass)
    {
        // The endpoint is opened before the thread starts, so a tool run straight after the
        // constructor finds the window.
        EXPECT_TRUE(m_endpoint.Open(pszClass)) << GetLastError();
        m_thread = std::thread([this] {
            while (!m_bStop) {
                pollfd pfd{m_endpoint.ListenFd(), POLLIN, 0};
                // The wait ends after 20 ms even without a caller, so the loop sees m_bStop soon
                // after it is set. A timeout and a failed poll both just go round again.
                if (poll(&pfd, 1, 20) <= 0)
                    continue;
                const int fd = m_endpoint.Accept();
                if (fd >= 0)
                    CWindowEndpoint::Serve(fd, [this](const WINDOW_REQUEST&, const WINDOW_ANSWER& answer) {
                        // The answer is read when a request is served, so a value set before a
                        // tool is started is the one that tool gets.
                        answer(0, m_lAnswer.load());
                    });
            }
        });
    }
    ~CAnsweringWindow()
    {
        // The flag comes first, or join would wait for ever. The join must finish before the
        // members go, because the thread uses the endpoint and both atomics.
        m_bStop = true;
        m_thread.join();
    }
    void SetAnswer(LRESULT l) { m_lAnswer = l; }

private:
    CWindowEndpoint m_endpoint;
    // Atomic because the test sets it while the serving thread may be reading it.
    std::atomic<LRESULT> m_lAnswer{0};
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

TEST_F(Tools, LxwndmsgGivesTheStatusItsWordAndNamesAMissingWindow)
{
    const std::string strTool = ToolPath("lxwndmsg");
    {
        // The inner block bounds the window's life: after its closing brace the same class name
        // must no longer be found.
        CAnsweringWindow window("LXToolTestWnd");
        // A word follows the number only for plain WM_APP with 0, 1 or 2. The value 4 has no word,
        // and WM_APP+1 answering 0 prints "0" alone, not "0 stopped".
        const struct {
            LRESULT lAnswer;
            const char* pszMessage;
            const char* pszOut;
        } cases[] = {
            {1, "WM_APP", "1 running\n"}, {2, "WM_APP", "2 paused\n"}, {0, "WM_APP", "0 stopped\n"},
            {4, "WM_APP", "4\n"},         {0, "WM_APP+1", "0\n"},      {1, "WM_APP+3", "1\n"},
        };
        for (const auto& c : cases) {
            window.SetAnswer(c.lAnswer);
            const CRun run = RunTool(strTool, {"LXToolTestWnd", c.pszMessage});
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, c.pszOut) << c.pszMessage << " " << c.lAnswer;
        }
        // A negative LPARAM is a number, not an option.
        const CRun run = RunTool(strTool, {"LXToolTestWnd", "WM_APP+2", "0", "-7"});
        EXPECT_EQ(run.status, 0) << run.err;
    }
    // The window is destroyed by now. Status 1 marks a request that failed, as against 2 for wrong
    // arguments, and 1400 is the Win32 code for an invalid window handle.
    const CRun run = RunTool(strTool, {"LXToolTestWnd", "WM_APP"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "lxwndmsg: LXToolTestWnd: no such window: is the server running in a terminal? (1400)\n");
}

TEST_F(Tools, LxsubscribeRefusesPortZeroAndNamesAConnectionRefused)
{
    // Two checks with two texts: 0 passes as a number but is no port, while 65536 already fails as
    // a number above the limit.
    CRun run = RunTool(ToolPath("lxsubscribe"), {"--port", "0"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "lxsubscribe: 0 is not a port: --port takes 1 to 65535; try --help\n");
    run = RunTool(ToolPath("lxsubscribe"), {"--port", "65536"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "lxsubscribe: --port needs a number up to 65535: 65536; try --help\n");

    // A loopback port that nobody listens on: bound, never listening.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still 0, so the system picks a free port; getsockname then reads back which one.
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin), 0);
    socklen_t len = sizeof sin;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len), 0);
    const std::string strPort = std::to_string(ntohs(sin.sin_port));
    run = RunTool(ToolPath("lxsubscribe"), {"--port", strPort});
    // Closed only after the tool has run: while the socket stays bound, no other program can take
    // the port and start listening on it.
    close(fd);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "lxsubscribe: 127.0.0.1:" + strPort + ": cannot connect: connection refused (10061)\n");
}

TEST_F(Tools, LxconfigRefusesAnAddressThatIsNoneAndAPurgeAboveTheSuspension)
{
    const std::string strTool = ToolPath("lxconfig");
    const std::string strFile = (Root() / "server.lxc").string();
    // The addresses cover a part above 255, too few and too many parts, a leading zero, a trailing
    // space, an empty part, a host name and IPv6. The --ipc-size values lie one below and one
    // above the accepted range of 10000 to 100000000.
    const std::vector<std::string> refused[] = {
        {"--address", "300.1.2.3"}, {"--address", "1.2.3"},     {"--address", "1.2.3.4.5"},
        {"--address", "01.2.3.4"},  {"--address", "1.2.3.4 "},  {"--address", "localhost"},
        {"--address", "1..2.3"},    {"--address", "::1"},       {"--avg-mem", "3000001", "--max-mem", "3000000"},
        {"--max-mem", "1000"},      {"--ipc-size", "9999"},     {"--ipc-size", "100000001"},
    };
    for (const auto& args : refused) {
        std::vector<std::string> argv(args);
        argv.push_back(strFile);
        const CRun run = RunTool(strTool, argv);
        // The value after the first option names the case in a failure, so each list needs at
        // least two entries.
        EXPECT_EQ(run.status, 2) << args[1];
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the tool's name.
        EXPECT_EQ(run.err.rfind("lxconfig: ", 0), 0u) << run.err;
        // Exactly one line end: the refusal is a single line, without a usage text after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Arguments must be checked before the file is made, so a refused run leaves nothing
        // behind.
        EXPECT_FALSE(std::filesystem::exists(strFile)) << args[1];
    }
    CRun run = RunTool(strTool, {"--address", "1.2.3", strFile});
    EXPECT_EQ(run.err, "lxconfig: --address '1.2.3' is not an IPv4 address such as 127.0.0.1 (empty for every address); "
                       "try --help\n");
    run = RunTool(strTool, {"--avg-mem", "3000001", "--max-mem", "3000000", strFile});
    EXPECT_EQ(run.err, "lxconfig: the purge threshold --avg-mem 3000001 is above the suspension size --max-mem 3000000; "
                       "try --help\n");

    // The edges that must still pass: a purge threshold equal to the suspension size, both ends of
    // the --ipc-size range, and the empty address, which stands for every address.
    const std::vector<std::string> accepted[] = {
        {"--address", ""}, {"--address", "127.0.0.1"}, {"--address", "255.255.255.255"},
        {"--avg-mem", "3000000", "--max-mem", "3000000"}, {"--ipc-size", "10000"}, {"--ipc-size", "100000000"},
    };
    for (const auto& args : accepted) {
        std::vector<std::string> argv(args);
        argv.push_back(strFile);
        run = RunTool(strTool, argv);
        EXPECT_EQ(run.status, 0) << args[1] << ": " << run.err;
        EXPECT_TRUE(std::filesystem::exists(strFile)) << args[1];
        std::filesystem::permissions(strFile, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        // Removed after each case, so that the next existence check can be met only by a file its
        // own run made.
        std::filesystem::remove(strFile);
    }
}

} // namespace
