// The fixture of the whole-system tests: LXServer started as a real process under a sandbox
// root of the test's own (LEXVAN_ROOT, also set in the test process so that it sees the same
// registry, event log and window endpoint), from a program folder of its own that holds
// copies of the server, the COM-like library and the control-program recorder (as lxsvrctl),
// with a configuration file on a free loopback port.
//
// Windowed, the test waits for the server through the window endpoint's status query; as a
// service it plays the service manager: NOTIFY_SOCKET names a datagram socket of the test,
// and the controls are signals sent to the server's pid. Every process is ended by its pid.
#pragma once

#include "core/LogMsg.h"
#include "core/ServerConfig.h"
#include "core/XHandleFile.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "platform/RegistryHelpers.h"
#include "platform/Utf16.h"
#include "platform/WindowEndpoint.h"
#include "server/LXServerCore.h"
#include "server/RegistryNames.h"
#include "server/ServerConfigIO.h"
#include "server/ServerFiles.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace e2e {

using namespace std::chrono_literals;

inline constexpr const char* kWindowClass = "LXMessageServerWnd";
// Generous: the suite also runs under the sanitizers on a loaded machine.
inline constexpr auto kDeadline = 60s;

// A program built beside the tests ("server/LXServer", "client/lxlog").
inline std::filesystem::path BuiltProgram(const std::string& relative)
{
    if (const char* dir = std::getenv("LX_TEST_BIN_DIR"))
        return std::filesystem::path(dir) / relative;
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().parent_path() / relative;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Waits, looking every 10 ms, until pred() holds or the deadline has passed; pred().
template <class F>
bool WaitFor(F pred, std::chrono::steady_clock::duration limit = kDeadline)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return pred();
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A loopback port that nothing listens on now.
inline unsigned FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t cb = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &cb);
    close(fd);
    return ntohs(addr.sin_port);
}

// The test's side of the service manager's notification socket.
class CNotifySocket {
public:
    explicit CNotifySocket(const std::filesystem::path& path) : m_path(path)
    {
        m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
    ~CNotifySocket() { close(m_fd); }
    CNotifySocket(const CNotifySocket&) = delete;
    CNotifySocket& operator=(const CNotifySocket&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The next report, or "" when none came in time.
    std::string Next(std::chrono::milliseconds limit = std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline))
    {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(limit.count())) <= 0)
            return {};
        char buf[4096];
        const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
        return n <= 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
    }
    // Reads reports until one holds the text; every report read, the last one holding it
    // (none when it did not come).
    std::vector<std::string> Until(const std::string& text)
    {
        std::vector<std::string> reports;
        for (;;) {
            std::string report = Next();
            if (report.empty())
                return reports;
            reports.push_back(report);
            if (report.find(text) != std::string::npos)
                return reports;
        }
    }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
};

class CE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/lxe2e-XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_root = templ;
        setenv("LEXVAN_ROOT", m_root.c_str(), 1);
        std::filesystem::create_directories(ProgramDir());
        for (const auto& [from, to] : {std::pair{"server/LXServer", "LXServer"}, std::pair{"lib/lexvan/liblxcom.so", "liblxcom.so"},
                                      std::pair{"tools/lxsvrctl-recorder", "lxsvrctl"}})
            std::filesystem::copy_file(BuiltProgram(from), ProgramDir() / to);
        m_nPort = FreePort();
        WriteConfig([](CServerConfig&) {});
        SetBaseText(STR_IPC_BUFFER_DIR, m_root.string());
    }
    void TearDown() override
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        unsetenv("LEXVAN_ROOT");
        std::error_code ec;
        if (!HasFailure())
            std::filesystem::remove_all(m_root, ec);
        else
            std::cerr << "the sandbox root is kept: " << m_root << "\n";
    }

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path ProgramDir() const { return m_root / "bin"; }
    std::filesystem::path ConfigPath() const { return m_root / "server.lxc"; }
    std::filesystem::path CachePath() const { return m_root / LX_CACHE_FILE_NAME; }
    // The control program's record, and the record it writes once the server has ended.
    std::filesystem::path RecordPath() const { return m_root / "lxsvrctl.record"; }
    unsigned Port() const { return m_nPort; }
    pid_t Pid() const { return m_pid; }

    // The configuration file: the test's port on the loopback address, the cache and the IPC
    // buffer in the root, changed by edit; "Config path" names it.
    template <class F>
    void WriteConfig(F edit)
    {
        CServerConfig config;
        config.m_ulPort = m_nPort;
        config.m_lxsIPAddress = CLXString(u"127.0.0.1");
        config.m_lxsCacheDir = config.m_lxsIPCDir = CLXString(Utf8ToUtf16(m_root.string()));
        edit(config);
        CXStream xtrm(XTYPE_CONFIG, 'F', EX_META_VERSION);
        config.Write(xtrm);
        std::error_code ec;
        std::filesystem::remove(ConfigPath(), ec);
        ASSERT_TRUE(WriteRecordFile(ConfigPath().string(), xtrm, 0444));
        SetBaseText(STR_CONFIG_PATH, ConfigPath().string());
    }

    static void SetBaseText(LPCWSTR pszValue, const std::string& text)
    {
        ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, pszValue, Utf8ToUtf16(text).c_str(), TRUE), 0);
    }
    static std::optional<DWORD> ExitCode()
    {
        DWORD dw = 0;
        if (GetRegValue(&dw, HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_EXIT_CODE) != 0)
            return std::nullopt;
        return dw;
    }
    static void SetExitCode(DWORD dw)
    {
        ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_EXIT_CODE, dw, TRUE), 0);
    }

    // The event log's lines, each split at its tabs: time, source, severity, category, id,
    // text, inserts.
    std::vector<std::vector<std::string>> Events() const
    {
        std::vector<std::vector<std::string>> events;
        for (const std::string& line : Lines(ReadFile(m_root / "log" / "events.log"))) {
            std::vector<std::string> fields;
            std::istringstream f(line);
            for (std::string field; std::getline(f, field, '\t');)
                fields.push_back(field);
            events.push_back(fields);
        }
        return events;
    }
    std::vector<std::string> EventIds() const
    {
        std::vector<std::string> ids;
        for (const auto& e : Events())
            ids.push_back(e.size() > 4 ? e[4] : "");
        return ids;
    }

    // Starts the server with the arguments. Windowed: NOTIFY_SOCKET and INVOCATION_ID are
    // taken out of its environment; pNotify makes it a service reporting there.
    void Start(const std::vector<std::string>& args, const CNotifySocket* pNotify = nullptr)
    {
        ASSERT_LE(m_pid, 0) << "a server runs already";
        std::vector<std::string> env;
        for (char** p = environ; *p; ++p) {
            const std::string var = *p;
            if (var.rfind("NOTIFY_SOCKET=", 0) != 0 && var.rfind("INVOCATION_ID=", 0) != 0 &&
                var.rfind("LXSVRCTL_RECORD=", 0) != 0)
                env.push_back(var);
        }
        env.push_back("LXSVRCTL_RECORD=" + RecordPath().string());
        if (pNotify)
            env.push_back("NOTIFY_SOCKET=" + pNotify->Path().string());
        std::vector<std::string> argv{(ProgramDir() / "LXServer").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> apszArgv, apszEnv;
        for (std::string& s : argv)
            apszArgv.push_back(s.data());
        apszArgv.push_back(nullptr);
        for (std::string& s : env)
            apszEnv.push_back(s.data());
        apszEnv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string strOut = (m_root / "server.out").string();
        posix_spawn_file_actions_addopen(&actions, 1, strOut.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int rc = posix_spawn(&m_pid, apszArgv[0], &actions, nullptr, apszArgv.data(), apszEnv.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(rc, 0);
    }

    // The status query of the windowed server; nullopt while it cannot be asked.
    static std::optional<LRESULT> Status()
    {
        LRESULT lResult = -1;
        if (!SendMessageToWindowClass(kWindowClass, WM_APP, 0, 0, &lResult, 10000))
            return std::nullopt;
        return lResult;
    }
    static bool Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return PostMessageToWindowClass(kWindowClass, message, wParam, lParam, 10000) != FALSE;
    }
    // Waits until the windowed server answers the status query with the value. Its start
    // message comes before any query in its loop, so the first answer follows the start.
    ::testing::AssertionResult WaitForStatus(LRESULT lExpected)
    {
        std::optional<LRESULT> lLast;
        if (WaitFor([&] { return (lLast = Status()) == lExpected; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the status query answers "
                                             << (lLast ? std::to_string(*lLast) : std::string("nothing"));
    }

    // Waits for the server's end; its exit status, or -1 (it is then killed).
    int WaitForExit()
    {
        int status = 0;
        pid_t pid = 0;
        WaitFor([&] { return (pid = waitpid(m_pid, &status, WNOHANG)) != 0; });
        if (pid != m_pid) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = 0;
            return -1;
        }
        m_pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Runs lxlog with the arguments; its exit status.
    int Log(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{BuiltProgram("client/lxlog").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> apsz;
        for (std::string& s : argv)
            apsz.push_back(s.data());
        apsz.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, apsz[0], nullptr, nullptr, apsz.data(), environ) != 0)
            return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The messages of the cache file as the core's record reader finds them (texts of the
    // messages, in order); nullopt when there is no readable cache file.
    std::optional<std::vector<std::string>> CacheTexts(ULONG* pulVersion = nullptr) const
    {
        CFileHandle file(::open(CachePath().c_str(), O_RDONLY | O_CLOEXEC));
        if (!file.IsOpen())
            return std::nullopt;
        CXHandleFile xf;
        xf.Attach(file.Get());
        ULONG ulVersion = 0;
        if (xf.ReadVersion(&ulVersion) != 0)
            return std::nullopt;
        if (pulVersion)
            *pulVersion = ulVersion;
        CXStream x(XTYPE_NONE, 0, 0);
        if (xf.ReadStream(x, ulVersion) != 0 || x.GetType() != XTYPE_CACHE)
            return std::nullopt;
        std::vector<std::string> texts;
        const ULONG ulCount = x.ReadULONG();
        for (ULONG i = 0; i < ulCount; i++) {
            CLXRefPtr<CLogMsg> plm(new CLogMsg(x, CLogMsg::formServer));
            texts.push_back(Utf16ToUtf8(std::u16string(plm->m_lxsMessage.View())));
        }
        return texts;
    }

    // The control program's record (its lines), once it is there.
    std::vector<std::string> Record(const std::string& suffix = "") const
    {
        const std::filesystem::path path = RecordPath().string() + suffix;
        if (!WaitFor([&] { return std::filesystem::exists(path); }))
            return {};
        return Lines(ReadFile(path));
    }

private:
    std::filesystem::path m_root;
    unsigned m_nPort = 0;
    pid_t m_pid = 0;
};

} // namespace e2e
