// The fixture of the whole-system tests: LXServer started as a real process under a sandbox
// root of the test's own (LEXVAN_ROOT, also set in the test process so that it sees the same
// registry, event log and window endpoint), from a program folder of its own that holds
// copies of the server, the COM-like library and the control-program recorder (as lxsvrctl),
// with a configuration file on a loopback port kept for the test (CReservedPort).
//
// Windowed, the test waits for the server through the window endpoint's status query; as a
// service it plays the service manager: NOTIFY_SOCKET names a datagram socket of the test,
// and the controls are signals sent to the server's pid. Every process is ended by its pid.
//
// The tests see the server only from outside: what they check of it is stated in
// ServerContract.h, the record formats and the configuration come from the core.
#pragma once

#include "ServerContract.h"

#include "core/ForwarderConfig.h"
#include "core/LogMsg.h"
#include "core/MessageHandlerConfig.h"
#include "core/RetrySchedule.h"
#include "core/ServerConfig.h"
#include "core/XTypes.h"
#include "platform/base/Guid.h"
#include "platform/base/Utf16.h"
#include "platform/files/ChildProcess.h"
#include "platform/windows/WindowEndpoint.h"
#include "support/BuiltProgram.h"
#include "support/GuidString.h"
#include "support/LoopbackListener.h"
#include "support/ReservedPort.h"
#include "support/TabFields.h"
#include "support/TestFolder.h"
#include "subscriber/Subscriber.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// Generous: the suite also runs under the sanitizers on a loaded machine.
inline constexpr auto kDeadline = 60s;
inline constexpr std::chrono::milliseconds kDeadlineMs = kDeadline;

// The whole text of the file ("" when it cannot be read).
std::string ReadFile(const std::filesystem::path& path);
// The text's lines, without their line ends.
std::vector<std::string> Lines(const std::string& text);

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

// A loopback port that nothing listens on, kept until the test program ends (each test runs as
// a program of its own). A fixture or a test keeps its own ports as CReservedPort members.
unsigned FreePort();

// The TCP sockets of the system whose local port is nPort and whose state is strState (as
// the system's tables write it: "01" established, "0A" listening). Reading the tables makes no
// connection, and so leaves no trace in a server.
int TcpSocketCount(unsigned nPort, const std::string& strState);
// The established TCP connections whose local port is nPort: a server's connections.
int ConnectionCount(unsigned nPort);
// Whether a socket listens on the port.
bool IsListening(unsigned nPort);

// The setup of a run of argv[0] with the arguments and the environment, its output and errors
// appended to out, its input read from the file input when one is given.
CChildProcess::SETUP ProgramSetup(std::vector<std::string> argv, std::vector<std::string> env,
                                  const std::filesystem::path& out, const std::filesystem::path& input = {});

// The test's side of the service manager's notification socket.
class CNotifySocket {
public:
    // Binds the socket at the path; a failure fails the test.
    explicit CNotifySocket(const std::filesystem::path& path);
    ~CNotifySocket();
    CNotifySocket(const CNotifySocket&) = delete;
    CNotifySocket& operator=(const CNotifySocket&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The next report, or "" when none came in time.
    std::string Next(std::chrono::milliseconds limit = kDeadlineMs);
    // Reads reports until one holds the text; every report read, the last one holding it
    // (none when it did not come).
    std::vector<std::string> Until(const std::string& text);

private:
    std::filesystem::path m_path;
    int m_fd = -1;
};

// The end of a test's folder: removed after a test that passed, kept (and named) for a look
// after one that failed.
void EndTestFolder(const std::filesystem::path& folder, bool blFailed);

// A configuration of a test's server: its port on the loopback address, the cache and the IPC
// buffer in its sandbox root.
CServerConfig LoopbackConfig(const std::filesystem::path& root, unsigned nPort);
// Writes a record file as the server keeps its files: the version block of this system's
// version, the stream, the end; a new file of the mode (less the umask) in place of any
// earlier one.
bool WriteRecordFile(const std::filesystem::path& path, CXStream& xtrm, mode_t mode);
// Writes the configuration as the read-only record file the server reads, in place of any
// earlier one.
bool WriteConfigFile(const std::filesystem::path& path, CServerConfig& config);
// Copies the programs a server's folder holds (the server, the COM-like library, the
// control-program recorder as lxsvrctl) from the build into the folder.
void CopyServerPrograms(const std::filesystem::path& folder);
// The ids of the event log's lines (the fifth field of each).
std::vector<std::string> EventIdsOf(const std::filesystem::path& root);

class CE2ETest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path ProgramDir() const { return m_root / "bin"; }
    std::filesystem::path ConfigPath() const { return m_root / "server.lxc"; }
    std::filesystem::path CachePath() const { return m_root / kCacheFileName; }
    // The control program's record, and the record it writes once the server has ended.
    std::filesystem::path RecordPath() const { return m_root / "lxsvrctl.record"; }
    unsigned Port() const { return m_port.Port(); }
    // The server's pid while it has not been waited for, else 0.
    pid_t Pid() const { return m_server.Pid(); }

    // The configuration file: the test's port on the loopback address, the cache and the IPC
    // buffer in the root, changed by edit; "Config path" names it.
    template <class F>
    void WriteConfig(F edit)
    {
        CServerConfig config = LoopbackConfig(m_root, Port());
        edit(config);
        ASSERT_TRUE(WriteConfigFile(ConfigPath(), config));
        SetBaseText(kConfigPathValue, ConfigPath().string());
    }

    static void SetBaseText(LPCWSTR pszValue, const std::string& text);
    static std::optional<DWORD> ExitCode();
    static void SetExitCode(DWORD dw);

    // The event log's lines, each split at its tabs: time, source, severity, category, id,
    // text, inserts.
    std::vector<std::vector<std::string>> Events() const;
    std::vector<std::string> EventIds() const;

    // Starts the server with the arguments. Windowed: NOTIFY_SOCKET and INVOCATION_ID are
    // taken out of its environment; pNotify makes it a service reporting there.
    void Start(const std::vector<std::string>& args, const CNotifySocket* pNotify = nullptr);

    // The status query of the windowed server; nullopt while it cannot be asked.
    static std::optional<LRESULT> Status();
    static bool Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Waits until the windowed server answers the status query with the value.
    ::testing::AssertionResult WaitForStatus(LRESULT lExpected);
    // Waits until the server has taken every record out of the IPC buffer (the used bytes of
    // its header are 0).
    bool WaitForTheBufferToEmpty() const;
    // Waits until the windowed server has started. The status query answers 1 while the start
    // is pending too, and a query that reaches the window before its start message does is
    // answered first. So the wait is for the listener, which the start opens once the IPC
    // buffer and the configuration are there, and then for a status query: it comes behind
    // the start message and is answered once the start has ended.
    ::testing::AssertionResult WaitForStart();

    // Waits for the server's end; its exit status, or -1 (it is then killed).
    int WaitForExit();

    // Runs lxlog with the arguments; its exit status.
    int Log(const std::vector<std::string>& args);

    // The messages of the cache file as the core's record reader finds them (texts of the
    // messages, in order); nullopt when there is no readable cache file.
    std::optional<std::vector<std::string>> CacheTexts(ULONG* pulVersion = nullptr) const;

    // The control program's record (its lines), once it is there.
    std::vector<std::string> Record(const std::string& suffix = "") const;

private:
    std::filesystem::path m_root;
    CReservedPort m_port;
    CChildProcess m_server;
};

// ---- Several servers in one test ------------------------------------------------------------

// Points LEXVAN_ROOT of the test process at a server's root while it lives, then back. The
// registry and the window endpoint read it at every call; switch it only while the test runs
// no thread of its own (the variable exists already, so the environment is never moved).
class CRootScope {
public:
    explicit CRootScope(const std::filesystem::path& root);
    ~CRootScope();
    CRootScope(const CRootScope&) = delete;
    CRootScope& operator=(const CRootScope&) = delete;

private:
    std::optional<std::string> m_old;
};

// A retry schedule of one step without limit.
CRetrySchedule EveryInterval(ULONG ulMs, USHORT usLogging = RETRY_LOG_EACH);

// A forwarder entry of a configuration: the server on the loopback address at nPort.
void AddForwarder(CServerConfig& config, const std::string& strName, unsigned nPort,
                  const std::string& strCookieReset = "", ULONG ulRetryMs = 100);

// A message-handler entry of a configuration.
void AddHandler(CServerConfig& config, const std::string& strName, const std::string& strObjectId,
                const std::string& strInitString, const std::string& strCookieReset = "", ULONG ulRetryMs = 100);

// A message as a server holds it (a forwarder's subscription carries key and GUID).
struct SERVER_MSG {
    std::string strText, strKey, strMachine, strContext;
    GUID guid = GUID_NULL;
    ULONG ulType = 0, ulLine = 0;
    std::string strFields; // every field but key and GUID, to compare whole messages
};

SERVER_MSG ToServerMsg(const CLogMsg& lm);

// The messages whose text is strText.
std::vector<SERVER_MSG> WithText(const std::vector<SERVER_MSG>& msgs, const std::string& strText);

// The server's service messages of the code.
std::vector<SERVER_MSG> ServiceMsgs(const std::vector<SERVER_MSG>& msgs, ULONG ulCode);

using MessagesPredicate = std::function<bool(const std::vector<SERVER_MSG>& msgs)>;

// What a subscription from the oldest message got.
struct SUBSCRIPTION {
    bool blConnected = false;  // the server information came
    bool blSubscribed = false; // the subscription was sent
    bool blHeld = false;       // pred held
    std::vector<SERVER_MSG> msgs;
};

// Subscribes on the server at the loopback port from its oldest message (as a viewer, or with
// blForwarder as another server's forwarder, whose messages carry key and GUID) and collects
// every message that comes until pred(messages so far) holds, the conversation ends or dwWaitMs
// have passed; then closes.
SUBSCRIPTION SubscribeFromTheOldest(unsigned nPort, const MessagesPredicate& pred, BOOL blForwarder,
                                    DWORD dwWaitMs = static_cast<DWORD>(kDeadlineMs.count()));

// Every message of the server's cache, from the oldest, and those that come after, until
// pred(messages) holds or the deadline has passed (a forwarder's subscription from the
// beginning); the messages so far. *pblHeld: whether pred held.
std::vector<SERVER_MSG> CachedMessagesUntil(unsigned nPort, const MessagesPredicate& pred, bool* pblHeld = nullptr);

// Whether every one of the texts is among the messages.
bool HoldsAll(const std::vector<SERVER_MSG>& msgs, const std::vector<std::string>& texts);

// Waits until the subscriber holds a logged message of this text (with blServiceToo, a
// service message of it counts too), serving the conversation meanwhile.
bool WaitForText(CSubscriber& sub, const std::string& strText, DWORD dwWaitMs = static_cast<DWORD>(kDeadlineMs.count()),
                 BOOL blServiceToo = FALSE);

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
    CServerProcess(const std::filesystem::path& root, std::string strServerName);
    ~CServerProcess() { Kill(); }
    CServerProcess(const CServerProcess&) = delete;
    CServerProcess& operator=(const CServerProcess&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    unsigned Port() const { return m_port.Port(); }
    const std::string& ServerName() const { return m_strServerName; }
    pid_t Pid() const { return m_process.Pid(); }

    // The configuration file (the port on the loopback address, cache and IPC buffer in the
    // root, the server name), changed by edit; a new configuration for the next start.
    template <class F>
    void WriteConfig(F edit)
    {
        CServerConfig config = NewConfig();
        edit(config);
        SaveConfig(config);
    }

    // Starts the server as a service with its LEXVAN_ROOT (and the extra variables) and, with
    // blRunning, waits until it reports running.
    ::testing::AssertionResult Start(const std::vector<std::string>& extraEnv = {}, bool blRunning = true);

    // Pause (SIGUSR1) and continue (SIGUSR2), each until its end is reported.
    ::testing::AssertionResult Pause() { return Control(SIGUSR1, "STATUS=Paused"); }
    ::testing::AssertionResult Continue() { return Control(SIGUSR2, "READY=1"); }
    // A pause and a continue right behind it: the continue goes as soon as the pause has begun
    // (two signals sent at once may be taken in either order by the threads of the server).
    ::testing::AssertionResult PauseAndContinue();

    // Stops the server (SIGTERM) and waits for its end; its exit status, -1 when it did not
    // end in time (it is then killed).
    int Stop();
    // Stop, and the server ended well: exit status 0 and "Exit code" 0 (every worker ended in
    // time, the cache was saved).
    ::testing::AssertionResult StopCleanly();
    // Waits for the server's end; its exit status, or -1 (it is then killed).
    int WaitForExit();
    void Kill();

    // Runs lxlog under the server's root: each line one message; its exit status.
    int LogLines(const std::vector<std::string>& lines) const;
    // Runs lxlog under the server's root (its standard input from the file, when given); its
    // exit status.
    int Log(const std::vector<std::string>& args, const std::filesystem::path& input = {}) const;

    // A value of a key below HKLM of the server's registry; nullopt when it cannot be read.
    std::optional<std::string> RegText(const std::u16string& strKey, LPCWSTR pszValue) const;
    std::optional<DWORD> RegDword(const std::u16string& strKey, LPCWSTR pszValue) const;

    // Registers a module built beside the tests ("tools/lxsamplehandler.so") under the
    // server's HKEY_CLASSES_ROOT.
    void RegisterModule(REFCLSID rclsid, const std::string& strModule, std::u16string_view strProgID) const;

    // The ids of the event log's lines.
    std::vector<std::string> EventIds() const { return EventIdsOf(m_root); }

private:
    CServerConfig NewConfig() const;
    void SaveConfig(CServerConfig& config) const;
    ::testing::AssertionResult Control(int nSignal, const std::string& strReport);

    std::filesystem::path m_root;
    std::string m_strServerName;
    CReservedPort m_port;
    CChildProcess m_process;
    std::unique_ptr<CNotifySocket> m_pNotify;
};

// The fixture of tests with several servers: a base folder of the test's own (also the test
// process's LEXVAN_ROOT, which no server uses) holding one sandbox root per server.
class CMultiServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& Base() const { return m_base; }
    // A new server, its root named by the server name.
    CServerProcess& AddServer(const std::string& strServerName);

private:
    std::filesystem::path m_base;
    std::vector<std::unique_ptr<CServerProcess>> m_apServers;
};

} // namespace e2e
