// The fixture of the whole-system tests: LXServer started as a real process under a sandbox
// root of the test's own (LEXVAN_ROOT, also set in the test process so that it sees the same
// registry, event log and window endpoint), from a program folder of its own that holds
// copies of the server, the COM-like library and the control-program recorder (as lxsvrctl),
// with a configuration file on a loopback port kept for the test (CReservedPort).
//
// Windowed, the test waits for the server through the window endpoint's status query; as a
// service it plays the service manager: NOTIFY_SOCKET names a datagram socket of the test,
// and the controls are signals sent to the server's pid. Every process is ended by its pid.
#pragma once

#include "core/ForwarderConfig.h"
#include "core/LogMsg.h"
#include "core/MessageHandlerConfig.h"
#include "core/RetrySchedule.h"
#include "core/ServerConfig.h"
#include "core/XHandleFile.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "platform/com/ClassRegistry.h"
#include "platform/base/Guid.h"
#include "platform/base/GuidText.h"
#include "platform/registry/RegistryHelpers.h"
#include "platform/base/Utf16.h"
#include "platform/windows/WindowEndpoint.h"
#include "server/LXServerCore.h"
#include "server/RegistryNames.h"
#include "server/ServerConfigIO.h"
#include "server/ServerFiles.h"
#include "support/LoopbackListener.h"
#include "support/ReservedPort.h"
#include "support/TabFields.h"
#include "subscriber/Subscriber.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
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

// Waits for the end of the child process; its exit status, or -1 when it ended by a signal
// or did not end in time (it is then killed).
inline int WaitForProcessEnd(pid_t pid)
{
    int status = 0;
    pid_t ended = 0;
    WaitFor([&] { return (ended = waitpid(pid, &status, WNOHANG)) != 0; });
    if (ended != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A loopback port that nothing listens on, kept until the test program ends (each test runs as
// a program of its own). A fixture or a test keeps its own ports as CReservedPort members.
inline unsigned FreePort()
{
    static std::deque<CReservedPort> s_ports;
    return s_ports.emplace_back().Port();
}

// The TCP sockets of the system whose local port is nPort and whose state is strState (as
// the system's tables write it: "01" established, "0A" listening). Reading the tables makes no
// connection, and so leaves no trace in a server.
inline int TcpSocketCount(unsigned nPort, const std::string& strState)
{
    int c = 0;
    for (const char* pszTable : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        const std::vector<std::string> lines = Lines(ReadFile(pszTable));
        for (size_t i = 1; i < lines.size(); i++) {
            std::istringstream in(lines[i]);
            std::string strSlot, strLocal, strRemote, strSocketState;
            in >> strSlot >> strLocal >> strRemote >> strSocketState;
            const size_t iColon = strLocal.rfind(':');
            if (iColon != std::string::npos && strSocketState == strState &&
                std::stoul(strLocal.substr(iColon + 1), nullptr, 16) == nPort)
                c++;
        }
    }
    return c;
}

// The established TCP connections whose local port is nPort: a server's connections.
inline int ConnectionCount(unsigned nPort)
{
    return TcpSocketCount(nPort, "01");
}

// Whether a socket listens on the port.
inline bool IsListening(unsigned nPort)
{
    return TcpSocketCount(nPort, "0A") != 0;
}

// Starts the program argv[0] with the arguments and the environment, its output appended to
// out and its errors to err (to out when err is empty), its input read from input when one is
// given.
inline bool SpawnProgram(std::vector<std::string> argv, std::vector<std::string> env, const std::filesystem::path& out,
                         pid_t* ppid, const std::filesystem::path& input = {}, const std::filesystem::path& err = {})
{
    std::vector<char*> apszArgv, apszEnv;
    for (std::string& s : argv)
        apszArgv.push_back(s.data());
    apszArgv.push_back(nullptr);
    for (std::string& s : env)
        apszEnv.push_back(s.data());
    apszEnv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (err.empty())
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (!input.empty())
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    const int rc = posix_spawn(ppid, apszArgv[0], &actions, nullptr, apszArgv.data(), apszEnv.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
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

// A new folder of the test's own in the temporary directory; empty when none can be made.
inline std::filesystem::path MakeTestFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/lxe2e-XXXXXX";
    return mkdtemp(templ.data()) ? std::filesystem::path(templ) : std::filesystem::path();
}

// The end of a test's folder: removed after a test that passed, kept (and named) for a look
// after one that failed.
inline void EndTestFolder(const std::filesystem::path& folder, bool blFailed)
{
    std::error_code ec;
    if (!blFailed)
        std::filesystem::remove_all(folder, ec);
    else
        std::cerr << "the test's folder is kept: " << folder << "\n";
}

// A configuration of a test's server: its port on the loopback address, the cache and the IPC
// buffer in its sandbox root.
inline CServerConfig LoopbackConfig(const std::filesystem::path& root, unsigned nPort)
{
    CServerConfig config;
    config.m_ulPort = nPort;
    config.m_lxsIPAddress = CLXString(u"127.0.0.1");
    config.m_lxsCacheDir = config.m_lxsIPCDir = CLXString(Utf8ToUtf16(root.string()));
    return config;
}

// Writes the configuration as the read-only record file the server reads, in place of any
// earlier one.
inline bool WriteConfigFile(const std::filesystem::path& path, CServerConfig& config)
{
    CXStream xtrm(XTYPE_CONFIG, 'F', EX_META_VERSION);
    config.Write(xtrm);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return WriteRecordFile(path.string(), xtrm, 0444);
}

class CE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = MakeTestFolder();
        ASSERT_FALSE(m_root.empty());
        setenv("LEXVAN_ROOT", m_root.c_str(), 1);
        std::filesystem::create_directories(ProgramDir());
        for (const auto& [from, to] : {std::pair{"server/LXServer", "LXServer"}, std::pair{"lib/lexvan/liblxcom.so", "liblxcom.so"},
                                      std::pair{"tools/lxsvrctl-recorder", "lxsvrctl"}})
            std::filesystem::copy_file(BuiltProgram(from), ProgramDir() / to);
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
        EndTestFolder(m_root, HasFailure());
    }

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path ProgramDir() const { return m_root / "bin"; }
    std::filesystem::path ConfigPath() const { return m_root / "server.lxc"; }
    std::filesystem::path CachePath() const { return m_root / LX_CACHE_FILE_NAME; }
    // The control program's record, and the record it writes once the server has ended.
    std::filesystem::path RecordPath() const { return m_root / "lxsvrctl.record"; }
    unsigned Port() const { return m_port.Port(); }
    pid_t Pid() const { return m_pid; }

    // The configuration file: the test's port on the loopback address, the cache and the IPC
    // buffer in the root, changed by edit; "Config path" names it.
    template <class F>
    void WriteConfig(F edit)
    {
        CServerConfig config = LoopbackConfig(m_root, Port());
        edit(config);
        ASSERT_TRUE(WriteConfigFile(ConfigPath(), config));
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
        return TabFields(ReadFile(m_root / "log" / "events.log"));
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
        ASSERT_TRUE(SpawnProgram(argv, env, m_root / "server.out", &m_pid));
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
    // Waits until the windowed server answers the status query with the value.
    ::testing::AssertionResult WaitForStatus(LRESULT lExpected)
    {
        std::optional<LRESULT> lLast;
        if (WaitFor([&] { return (lLast = Status()) == lExpected; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the status query answers "
                                             << (lLast ? std::to_string(*lLast) : std::string("nothing"));
    }
    // Waits until the server has taken every record out of the IPC buffer (the used bytes of
    // its header, the seventh pair of ULONGs, are 0).
    bool WaitForTheBufferToEmpty() const
    {
        return WaitFor([&] {
            std::ifstream in(Root() / "LXIPC.lxd", std::ios::binary);
            unsigned char ab[4] = {1};
            in.seekg(48);
            in.read(reinterpret_cast<char*>(ab), 4);
            return in && (ab[0] | ab[1] | ab[2] | ab[3]) == 0;
        });
    }
    // Waits until the windowed server has started. The status query answers 1 while the start
    // is pending too, and a query that reaches the window before its start message does is
    // answered first. So the wait is for the listener, which the start opens once the IPC
    // buffer and the configuration are there, and then for a status query: it comes behind
    // the start message and is answered once the start has ended.
    ::testing::AssertionResult WaitForStart()
    {
        if (!WaitFor([&] { return IsListening(Port()); }))
            return ::testing::AssertionFailure() << "nothing listens on the server's port " << Port();
        return WaitForStatus(1);
    }

    // Waits for the server's end; its exit status, or -1 (it is then killed).
    int WaitForExit()
    {
        const int nStatus = WaitForProcessEnd(m_pid);
        m_pid = 0;
        return nStatus;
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
        CUniqueFd file(::open(CachePath().c_str(), O_RDONLY | O_CLOEXEC));
        if (!file.IsValid())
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
    CReservedPort m_port;
    pid_t m_pid = 0;
};

// ---- Several servers in one test ------------------------------------------------------------

// Points LEXVAN_ROOT of the test process at a server's root while it lives, then back. The
// registry and the window endpoint read it at every call; switch it only while the test runs
// no thread of its own (the variable exists already, so the environment is never moved).
class CRootScope {
public:
    explicit CRootScope(const std::filesystem::path& root)
    {
        if (const char* psz = std::getenv("LEXVAN_ROOT"))
            m_old = psz;
        setenv("LEXVAN_ROOT", root.c_str(), 1);
    }
    ~CRootScope()
    {
        if (m_old)
            setenv("LEXVAN_ROOT", m_old->c_str(), 1);
        else
            unsetenv("LEXVAN_ROOT");
    }
    CRootScope(const CRootScope&) = delete;
    CRootScope& operator=(const CRootScope&) = delete;

private:
    std::optional<std::string> m_old;
};

// A retry schedule of one step without limit.
inline CRetrySchedule EveryInterval(ULONG ulMs, USHORT usLogging = RETRY_LOG_EACH)
{
    CRetrySchedule rs;
    rs.SetSize(1);
    rs[0].Set(0, ulMs, usLogging);
    return rs;
}

// A forwarder entry of a configuration: the server on the loopback address at nPort.
inline void AddForwarder(CServerConfig& config, const std::string& strName, unsigned nPort,
                         const std::string& strCookieReset = "", ULONG ulRetryMs = 100)
{
    auto* pCfg = new CForwarderConfig;
    pCfg->m_lxsName = CLXString(Utf8ToUtf16(strName));
    pCfg->m_lxsCookieReset = CLXString(Utf8ToUtf16(strCookieReset));
    pCfg->m_lxsAddress = CLXString(u"127.0.0.1");
    pCfg->m_ulPort = nPort;
    pCfg->m_rs = EveryInterval(ulRetryMs);
    config.m_apForwarders.Add(pCfg);
}

// A message-handler entry of a configuration.
inline void AddHandler(CServerConfig& config, const std::string& strName, const std::string& strObjectId,
                       const std::string& strInitString, const std::string& strCookieReset = "", ULONG ulRetryMs = 100)
{
    auto* pCfg = new CMessageHandlerConfig;
    pCfg->m_lxsCookieReset = CLXString(Utf8ToUtf16(strCookieReset));
    pCfg->m_lxsName = CLXString(Utf8ToUtf16(strName));
    pCfg->m_lxsObjectId = CLXString(Utf8ToUtf16(strObjectId));
    pCfg->m_lxsInitString = CLXString(Utf8ToUtf16(strInitString));
    pCfg->m_rs = EveryInterval(ulRetryMs);
    config.m_apHandlers.Add(pCfg);
}

// A message as a server holds it (a forwarder's subscription carries key and GUID).
struct SERVER_MSG {
    std::string strText, strKey, strMachine, strContext;
    GUID guid = GUID_NULL;
    ULONG ulType = 0, ulLine = 0;
    std::string strFields; // every field but key and GUID, to compare whole messages
};

inline SERVER_MSG ToServerMsg(const CLogMsg& lm)
{
    auto text = [](const CLXString& lxs) { return Utf16ToUtf8(std::u16string(lxs.View())); };
    std::ostringstream fields;
    fields << lm.m_ulType << '|' << lm.m_dwlGMT << '|' << lm.m_sBias << '|' << lm.m_ulLine << '|' << lm.m_ulPID << '|'
           << lm.m_ulTID;
    for (const CLXString* plxs : {&lm.m_lxsComponent, &lm.m_lxsContext, &lm.m_lxsMachine, &lm.m_lxsProcess,
                                  &lm.m_lxsModule, &lm.m_lxsFile, &lm.m_lxsMessage})
        fields << '|' << text(*plxs);
    return {text(lm.m_lxsMessage), text(lm.m_lxsKey), text(lm.m_lxsMachine), text(lm.m_lxsContext),
            lm.m_guid,             lm.m_ulType,        lm.m_ulLine,          fields.str()};
}

inline std::string GuidText(const GUID& guid)
{
    WCHAR sz[GUID_STRING_CHARS];
    StringFromGUID2(guid, sz, GUID_STRING_CHARS);
    return Utf16ToUtf8(std::u16string(sz));
}

// The messages whose text is strText.
inline std::vector<SERVER_MSG> WithText(const std::vector<SERVER_MSG>& msgs, const std::string& strText)
{
    std::vector<SERVER_MSG> found;
    for (const SERVER_MSG& m : msgs)
        if (m.strText == strText)
            found.push_back(m);
    return found;
}

// The server's service messages of the code.
inline std::vector<SERVER_MSG> ServiceMsgs(const std::vector<SERVER_MSG>& msgs, ULONG ulCode)
{
    std::vector<SERVER_MSG> found;
    for (const SERVER_MSG& m : msgs)
        if (m.ulType == _LX_INTERNAL && m.ulLine == ulCode)
            found.push_back(m);
    return found;
}

// Every message of the server's cache, from the oldest, and those that come after, until
// pred(messages) holds or the deadline has passed (a forwarder's subscription from the
// beginning); the messages so far. *pblHeld: whether pred held.
template <class F>
std::vector<SERVER_MSG> CachedMessagesUntil(unsigned nPort, F pred, bool* pblHeld = nullptr)
{
    const DWORD dwWaitMs = static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline).count());
    std::vector<SERVER_MSG> msgs;
    CSubscriber sub;
    bool blHeld = false;
    if (sub.Connect("127.0.0.1", nPort, dwWaitMs) &&
        sub.Subscribe(CFilter(), CLXStringArray(), GUID_NULL, TRUE)) {
        size_t cSeen = 0;
        blHeld = sub.WaitUntil(
            [&] {
                const std::vector<CLogMsg*> aplm = sub.GetMessages();
                for (; cSeen < aplm.size(); cSeen++)
                    msgs.push_back(ToServerMsg(*aplm[cSeen]));
                return pred(msgs);
            },
            dwWaitMs);
        sub.Close();
    }
    if (pblHeld)
        *pblHeld = blHeld;
    return msgs;
}

// Whether every one of the texts is among the messages.
inline bool HoldsAll(const std::vector<SERVER_MSG>& msgs, const std::vector<std::string>& texts)
{
    for (const std::string& t : texts)
        if (WithText(msgs, t).empty())
            return false;
    return true;
}

// A listening socket of the test on a free loopback port (a fake server).
using CTestListener = CLoopbackListener;

// One LXServer among several of a test: a sandbox root of its own (with the program folder,
// the configuration, the registry, the event log, the cache and the IPC buffer), a loopback
// port kept for it, and a server name that its messages carry as machine name. It runs as a
// service reporting to a notification socket of its own and is controlled by signals; the
// registry of its root is reached through CRootScope, its IPC buffer through lxlog started
// with its LEXVAN_ROOT.
class CServerProcess {
public:
    CServerProcess(const std::filesystem::path& root, std::string strServerName)
        : m_root(root), m_strServerName(std::move(strServerName))
    {
        std::filesystem::create_directories(m_root / "bin");
        for (const auto& [from, to] : {std::pair{"server/LXServer", "LXServer"}, std::pair{"lib/lexvan/liblxcom.so", "liblxcom.so"},
                                      std::pair{"tools/lxsvrctl-recorder", "lxsvrctl"}})
            std::filesystem::copy_file(BuiltProgram(from), m_root / "bin" / to);
        CRootScope scope(m_root);
        EXPECT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_IPC_BUFFER_DIR,
                              Utf8ToUtf16(m_root.string()).c_str(), TRUE), 0);
        WriteConfig([](CServerConfig&) {});
    }
    ~CServerProcess() { Kill(); }
    CServerProcess(const CServerProcess&) = delete;
    CServerProcess& operator=(const CServerProcess&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    unsigned Port() const { return m_port.Port(); }
    const std::string& ServerName() const { return m_strServerName; }
    pid_t Pid() const { return m_pid; }

    // The configuration file (the port on the loopback address, cache and IPC buffer in the
    // root, the server name), changed by edit; a new configuration for the next start.
    template <class F>
    void WriteConfig(F edit)
    {
        CServerConfig config = LoopbackConfig(m_root, Port());
        config.m_lxsServerName = CLXString(Utf8ToUtf16(m_strServerName));
        CoCreateGuid(&config.m_guidStamp);
        edit(config);
        const std::filesystem::path path = m_root / "server.lxc";
        EXPECT_TRUE(WriteConfigFile(path, config));
        CRootScope scope(m_root);
        EXPECT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_CONFIG_PATH, Utf8ToUtf16(path.string()).c_str(), TRUE), 0);
    }

    // Starts the server as a service with its LEXVAN_ROOT (and the extra variables) and, with
    // blRunning, waits until it reports running.
    ::testing::AssertionResult Start(const std::vector<std::string>& extraEnv = {}, bool blRunning = true)
    {
        if (m_pid > 0)
            return ::testing::AssertionFailure() << m_strServerName << " runs already";
        m_pNotify.reset();
        std::error_code ec;
        std::filesystem::remove(m_root / "notify", ec);
        m_pNotify = std::make_unique<CNotifySocket>(m_root / "notify");
        std::vector<std::string> env;
        for (char** p = environ; *p; ++p) {
            const std::string var = *p;
            if (var.rfind("NOTIFY_SOCKET=", 0) != 0 && var.rfind("INVOCATION_ID=", 0) != 0 &&
                var.rfind("LEXVAN_ROOT=", 0) != 0 && var.rfind("LEXVAN_NO_", 0) != 0)
                env.push_back(var);
        }
        env.push_back("LEXVAN_ROOT=" + m_root.string());
        env.push_back("NOTIFY_SOCKET=" + m_pNotify->Path().string());
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<std::string> argv{(m_root / "bin" / "LXServer").string()};
        if (!SpawnProgram(argv, env, m_root / "server.out", &m_pid))
            return ::testing::AssertionFailure() << m_strServerName << " could not be started";
        if (!blRunning)
            return ::testing::AssertionSuccess();
        const std::vector<std::string> reports = m_pNotify->Until("READY=1");
        if (reports.empty() || reports.back().find("READY=1") == std::string::npos)
            return ::testing::AssertionFailure() << m_strServerName << " did not report running";
        return ::testing::AssertionSuccess();
    }

    // Pause (SIGUSR1) and continue (SIGUSR2), each until its end is reported.
    ::testing::AssertionResult Pause() { return Control(SIGUSR1, "STATUS=Paused"); }
    ::testing::AssertionResult Continue() { return Control(SIGUSR2, "READY=1"); }
    // A pause and a continue right behind it: the continue goes as soon as the pause has begun
    // (two signals sent at once may be taken in either order by the threads of the server).
    ::testing::AssertionResult PauseAndContinue()
    {
        if (::testing::AssertionResult r = Control(SIGUSR1, "STATUS=Pausing"); !r)
            return r;
        return Control(SIGUSR2, "READY=1");
    }

    // Stops the server (SIGTERM) and waits for its end; its exit status, -1 when it did not
    // end in time (it is then killed).
    int Stop()
    {
        if (m_pid <= 0)
            return -1;
        kill(m_pid, SIGTERM);
        return WaitForExit();
    }
    // Stop, and the server ended well: exit status 0 and "Exit code" 0 (every worker ended in
    // time, the cache was saved).
    ::testing::AssertionResult StopCleanly()
    {
        const int nStatus = Stop();
        const std::optional<DWORD> dwExitCode = RegDword(STR_BASE_KEY, STR_EXIT_CODE);
        if (nStatus == 0 && dwExitCode == 0u)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << m_strServerName << ": exit status " << nStatus << ", \"Exit code\" "
                                             << (dwExitCode ? std::to_string(*dwExitCode) : std::string("unreadable"));
    }
    // Waits for the server's end; its exit status, or -1 (it is then killed).
    int WaitForExit()
    {
        if (m_pid <= 0)
            return -1;
        const int nStatus = WaitForProcessEnd(m_pid);
        m_pid = 0;
        return nStatus;
    }
    void Kill()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = 0;
    }

    // Runs lxlog under the server's root: each line one message; its exit status.
    int LogLines(const std::vector<std::string>& lines) const
    {
        const std::filesystem::path input = m_root / "lxlog.in";
        {
            std::ofstream out(input, std::ios::trunc);
            for (const std::string& line : lines)
                out << line << '\n';
        }
        return Log({}, input);
    }
    // Runs lxlog under the server's root (its standard input from the file, when given); its
    // exit status.
    int Log(const std::vector<std::string>& args, const std::filesystem::path& input = {}) const
    {
        std::vector<std::string> argv{BuiltProgram("client/lxlog").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env;
        for (char** p = environ; *p; ++p)
            if (std::string(*p).rfind("LEXVAN_ROOT=", 0) != 0)
                env.push_back(*p);
        env.push_back("LEXVAN_ROOT=" + m_root.string());
        pid_t pid = 0;
        if (!SpawnProgram(argv, env, m_root / "lxlog.out", &pid, input))
            return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A value of a key below HKLM of the server's registry; nullopt when it cannot be read.
    std::optional<std::string> RegText(const std::u16string& strKey, LPCWSTR pszValue) const
    {
        CRootScope scope(m_root);
        WCHAR sz[600];
        DWORD cb = sizeof sz;
        if (GetRegStringW(sz, HKEY_LOCAL_MACHINE, strKey.c_str(), pszValue, &cb) != 0)
            return std::nullopt;
        return Utf16ToUtf8(std::u16string(sz));
    }
    std::optional<DWORD> RegDword(const std::u16string& strKey, LPCWSTR pszValue) const
    {
        CRootScope scope(m_root);
        DWORD dw = 0;
        if (GetRegValue(&dw, HKEY_LOCAL_MACHINE, strKey.c_str(), pszValue) != 0)
            return std::nullopt;
        return dw;
    }

    // Registers a module built beside the tests ("tools/lxsamplehandler.so") under the
    // server's HKEY_CLASSES_ROOT.
    void RegisterModule(REFCLSID rclsid, const std::string& strModule, std::u16string_view strProgID) const
    {
        CRootScope scope(m_root);
        EXPECT_EQ(RegisterInprocServer(rclsid, BuiltProgram(strModule).string(), strProgID), 0);
    }

    // The ids of the event log's lines.
    std::vector<std::string> EventIds() const
    {
        std::vector<std::string> ids;
        for (const std::string& line : Lines(ReadFile(m_root / "log" / "events.log"))) {
            std::vector<std::string> fields;
            std::istringstream f(line);
            for (std::string field; std::getline(f, field, '\t');)
                fields.push_back(field);
            ids.push_back(fields.size() > 4 ? fields[4] : "");
        }
        return ids;
    }

private:
    ::testing::AssertionResult Control(int nSignal, const std::string& strReport)
    {
        if (m_pid <= 0 || !m_pNotify)
            return ::testing::AssertionFailure() << m_strServerName << " does not run";
        kill(m_pid, nSignal);
        const std::vector<std::string> reports = m_pNotify->Until(strReport);
        if (reports.empty() || reports.back().find(strReport) == std::string::npos)
            return ::testing::AssertionFailure() << m_strServerName << " did not report " << strReport;
        return ::testing::AssertionSuccess();
    }


    std::filesystem::path m_root;
    std::string m_strServerName;
    CReservedPort m_port;
    pid_t m_pid = 0;
    std::unique_ptr<CNotifySocket> m_pNotify;
};

// The fixture of tests with several servers: a base folder of the test's own (also the test
// process's LEXVAN_ROOT, which no server uses) holding one sandbox root per server.
class CMultiServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_base = MakeTestFolder();
        ASSERT_FALSE(m_base.empty());
        setenv("LEXVAN_ROOT", m_base.c_str(), 1);
    }
    void TearDown() override
    {
        for (auto& p : m_apServers)
            p->Kill();
        m_apServers.clear();
        unsetenv("LEXVAN_ROOT");
        EndTestFolder(m_base, HasFailure());
    }

    const std::filesystem::path& Base() const { return m_base; }
    // A new server, its root named by the server name.
    CServerProcess& AddServer(const std::string& strServerName)
    {
        m_apServers.push_back(std::make_unique<CServerProcess>(m_base / strServerName, strServerName));
        return *m_apServers.back();
    }

private:
    std::filesystem::path m_base;
    std::vector<std::unique_ptr<CServerProcess>> m_apServers;
};

} // namespace e2e
