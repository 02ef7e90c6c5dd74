/*
 * Runs the built server and client programs as child processes for end-to-end tests and observes
 * them from outside: through the socket tables in /proc, datagrams on a notification socket,
 * registry values, the files they write and a subscriber connection. CE2ETest drives one server
 * whose folder stays in LEXVAN_ROOT for the whole test. CServerProcess is one of several servers
 * and puts its own folder into that variable around registry calls, by means of CRootScope. In
 * both, programs and configuration must be in place before the start, and a wait must follow it
 * before the server is used.
 */
#include "E2ETestSupport.h"

#include "support/TestFolder.h"

#include "core/XHandleFile.h"
#include "core/XVersion.h"
#include "platform/base/GuidText.h"
#include "platform/com/ClassRegistry.h"
#include "platform/files/UniqueFd.h"
#include "platform/registry/RegistryHelpers.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace e2e {

std::string ReadFile(const std::filesystem::path& path)
{
    return ReadFileText(path);
}

// A newline at the end of the text gives no extra empty line, and an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

unsigned FreePort()
{
    // The reservations live until the program ends, so a port handed out once stays reserved for
    // all later tests of the run. A deque does not move its elements when it grows.
    static std::deque<CReservedPort> s_ports;
    return s_ports.emplace_back().Port();
}

// Counts the sockets whose local port is nPort and whose state has the given two-digit hexadecimal
// code, over IPv4 and IPv6.
int TcpSocketCount(unsigned nPort, const std::string& strState)
{
    int c = 0;
    for (const char* pszTable : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        const std::vector<std::string> lines = Lines(ReadFile(pszTable));
        // Row 0 holds the column titles.
        for (size_t i = 1; i < lines.size(); i++) {
            std::istringstream in(lines[i]);
            std::string strSlot, strLocal, strRemote, strSocketState;
            in >> strSlot >> strLocal >> strRemote >> strSocketState;
            // The local address is written in hexadecimal as address:port, so 0100007F:1F90 means
            // port 8080. The port is parsed only after the colon has been found and the state
            // matches.
            const size_t iColon = strLocal.rfind(':');
            if (iColon != std::string::npos && strSocketState == strState &&
                std::stoul(strLocal.substr(iColon + 1), nullptr, 16) == nPort)
                c++;
        }
    }
    return c;
}

// State 01 is an established connection. Both ends of a loopback connection appear in the table,
// but only the server's end has nPort as its local port, so each connection counts once.
int ConnectionCount(unsigned nPort)
{
    return TcpSocketCount(nPort, "01");
}

bool IsListening(unsigned nPort)
{
    // State 0A is a listening socket.
    return TcpSocketCount(nPort, "0A") != 0;
}

CChildProcess::SETUP ProgramSetup(std::vector<std::string> argv, std::vector<std::string> env,
                                  const std::filesystem::path& out, const std::filesystem::path& input)
{
    CChildProcess::SETUP setup;
    setup.argv = std::move(argv);
    setup.env = std::move(env);
    setup.out = CChildProcess::Output::file;
    setup.strOutFile = out.string();
    // Errors go into the same file as the output, so one file tells the whole story of a run in
    // order.
    setup.err = CChildProcess::Output::asOutput;
    if (!input.empty()) {
        setup.input = CChildProcess::Input::file;
        setup.strInput = input.string();
    }
    return setup;
}

// ---- the notification socket ----------------------------------------------------------------

CNotifySocket::CNotifySocket(const std::filesystem::path& path) : m_path(path)
{
    // A datagram socket keeps the reports apart: one receive returns one report, however quickly
    // they follow each other.
    m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The structure is zeroed and one byte is left out of the copy, so the path always ends in a
    // NUL.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // Binding creates the socket file and fails if the path exists, so a second socket at the same
    // path needs the old file removed first.
    EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
}

CNotifySocket::~CNotifySocket()
{
    close(m_fd);
}

// Returns the next report, or an empty string when none comes within the limit or the receive
// fails.
std::string CNotifySocket::Next(std::chrono::milliseconds limit)
{
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(limit.count())) <= 0)
        return {};
    char buf[4096];
    const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
    return n <= 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

// Collects reports up to and including the first that contains the text. The wait applies to each
// report, not to the whole call, and silence ends the collection. The caller must therefore check
// the last report to know whether the text came.
std::vector<std::string> CNotifySocket::Until(const std::string& text)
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

// ---- folders, configurations, programs ------------------------------------------------------

void EndTestFolder(const std::filesystem::path& folder, bool blFailed)
{
    // With the error code given, a failed removal does not throw and so does not turn a passed
    // test into a failed one.
    std::error_code ec;
    if (!blFailed)
        std::filesystem::remove_all(folder, ec);
    else
        std::cerr << "the test's folder is kept: " << folder << "\n";
}

CServerConfig LoopbackConfig(const std::filesystem::path& root, unsigned nPort)
{
    CServerConfig config;
    config.m_ulPort = nPort;
    config.m_lxsIPAddress = CLXString(u"127.0.0.1");
    // The cache and the IPC buffer both go into the test's own folder, so servers with different
    // roots do not share them.
    config.m_lxsCacheDir = config.m_lxsIPCDir = CLXString(Utf8ToUtf16(root.string()));
    return config;
}

// Writes a new file that holds the version, one stream and the end mark, in that order; the first
// step to fail ends the writing and gives false.
bool WriteRecordFile(const std::filesystem::path& path, CXStream& xtrm, mode_t mode)
{
    std::error_code ec;
    // The old file is removed, not overwritten. A configuration is created with mode 0444, which
    // an ordinary user could not open for writing again, and O_EXCL requires the name to be free.
    std::filesystem::remove(path, ec);
    CUniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!file.IsValid())
        return false;
    CXHandleFile xf;
    xf.Attach(file.Get());
    return xf.WriteVersion(EX_META_VERSION) && xf.WriteStream(xtrm) && xf.WriteEnd();
}

bool WriteConfigFile(const std::filesystem::path& path, CServerConfig& config)
{
    CXStream xtrm(XTYPE_CONFIG, 'F', EX_META_VERSION);
    config.Write(xtrm);
    return WriteRecordFile(path, xtrm, 0444);
}

// The folder must exist and must not hold these files yet, because copy_file throws when its
// target is there. In place of lxsvrctl comes the recorder, whose output Record reads.
void CopyServerPrograms(const std::filesystem::path& folder)
{
    for (const auto& [from, to] : {std::pair{"server/LXServer", "LXServer"}, std::pair{"lib/lexvan/liblxcom.so", "liblxcom.so"},
                                  std::pair{"tools/lxsvrctl-recorder", "lxsvrctl"}})
        std::filesystem::copy_file(BuiltProgram(from), folder / to);
}

std::vector<std::string> EventIdsOf(const std::filesystem::path& root)
{
    std::vector<std::string> ids;
    // The id is the fifth field of a line. A shorter line gives an empty id instead of being
    // skipped, so positions still match the lines of the log.
    for (const auto& e : TabFields(ReadFile(root / "log" / "events.log")))
        ids.push_back(e.size() > 4 ? e[4] : "");
    return ids;
}

// ---- one server of a test -------------------------------------------------------------------

void CE2ETest::SetUp()
{
    m_root = MakeTestFolder("lxe2e");
    // Stops here if no folder could be made, before an empty path reaches the environment or the
    // removal at the end.
    ASSERT_FALSE(m_root.empty());
    // This must precede the configuration and the registry value below, since registry access
    // depends on the root in the environment.
    setenv("LEXVAN_ROOT", m_root.c_str(), 1);
    std::filesystem::create_directories(ProgramDir());
    CopyServerPrograms(ProgramDir());
    WriteConfig([](CServerConfig&) {});
    SetBaseText(kIPCBufferDirValue, m_root.string());
}

void CE2ETest::TearDown()
{
    // The server is stopped before its folder is removed, so that it cannot write into it any
    // more.
    if (m_server.Pid() > 0)
        m_server.Kill();
    unsetenv("LEXVAN_ROOT");
    EndTestFolder(m_root, HasFailure());
}

void CE2ETest::SetBaseText(LPCWSTR pszValue, const std::string& text)
{
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, kBaseKey, pszValue, Utf8ToUtf16(text).c_str(), TRUE), 0);
}

// Gives no value when the entry cannot be read, which keeps a missing exit code apart from an exit
// code of 0.
std::optional<DWORD> CE2ETest::ExitCode()
{
    DWORD dw = 0;
    if (GetRegValue(&dw, HKEY_LOCAL_MACHINE, kBaseKey, kExitCodeValue) != 0)
        return std::nullopt;
    return dw;
}

void CE2ETest::SetExitCode(DWORD dw)
{
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, kBaseKey, kExitCodeValue, dw, TRUE), 0);
}

std::vector<std::vector<std::string>> CE2ETest::Events() const
{
    return TabFields(ReadFile(m_root / "log" / "events.log"));
}

std::vector<std::string> CE2ETest::EventIds() const
{
    return EventIdsOf(m_root);
}

// Only starts the process; WaitForStart tells when it can be used. Without pNotify the server gets
// no socket to report to.
void CE2ETest::Start(const std::vector<std::string>& args, const CNotifySocket* pNotify)
{
    ASSERT_LE(m_server.Pid(), 0) << "a server runs already";
    // The variables named here are either added again below with this test's values or, like
    // INVOCATION_ID, not added at all.
    std::vector<std::string> env = CChildProcess::Environment({"NOTIFY_SOCKET=", "INVOCATION_ID=", "LXSVRCTL_RECORD="});
    env.push_back("LXSVRCTL_RECORD=" + RecordPath().string());
    if (pNotify)
        env.push_back("NOTIFY_SOCKET=" + pNotify->Path().string());
    std::vector<std::string> argv{(ProgramDir() / "LXServer").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(m_server.Start(ProgramSetup(argv, env, m_root / "server.out")));
}

// Sends the status query to the server's window and waits up to 10 seconds. No value means that no
// answer came, which differs from any number the server might answer.
std::optional<LRESULT> CE2ETest::Status()
{
    LRESULT lResult = -1;
    if (!SendMessageToWindowClass(kWindowClass, WM_APP, 0, 0, &lResult, 10000))
        return std::nullopt;
    return lResult;
}

bool CE2ETest::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessageToWindowClass(kWindowClass, message, wParam, lParam, 10000) != FALSE;
}

::testing::AssertionResult CE2ETest::WaitForStatus(LRESULT lExpected)
{
    // Keeps the last answer for the failure text. A missing answer compares unequal to every
    // expected number, so the wait goes on while the window does not exist yet.
    std::optional<LRESULT> lLast;
    if (WaitFor([&] { return (lLast = Status()) == lExpected; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the status query answers "
                                         << (lLast ? std::to_string(*lLast) : std::string("nothing"));
}

bool CE2ETest::WaitForTheBufferToEmpty() const
{
    // The file is opened anew in each round, so no bytes buffered from an earlier round are
    // judged.
    return WaitFor([&] {
        std::ifstream in(Root() / kIPCFileName, std::ios::binary);
        // The first byte starts as 1 and the stream state is tested too, so a missing or short
        // file does not pass for an empty buffer. Combining the four bytes tests for zero without
        // regard to byte order.
        unsigned char ab[4] = {1};
        in.seekg(kIPCUsedBytesOffset);
        in.read(reinterpret_cast<char*>(ab), 4);
        return in && (ab[0] | ab[1] | ab[2] | ab[3]) == 0;
    });
}

::testing::AssertionResult CE2ETest::WaitForStart()
{
    // The port is awaited first, and only then the status 1, so a failure tells whether the server
    // did not listen or did not reach that state.
    if (!WaitFor([&] { return IsListening(Port()); }))
        return ::testing::AssertionFailure() << "nothing listens on the server's port " << Port();
    return WaitForStatus(1);
}

int CE2ETest::WaitForExit()
{
    return m_server.Wait(kDeadline);
}

// Runs lxlog to its end and returns its exit status. It sets no environment, unlike
// CServerProcess::Log, which passes its own root.
int CE2ETest::Log(const std::vector<std::string>& args)
{
    CChildProcess::SETUP setup;
    setup.argv = {BuiltProgram("client/lxlog").string()};
    setup.argv.insert(setup.argv.end(), args.begin(), args.end());
    return CChildProcess::Run(setup).nStatus;
}

// Reads the messages out of the cache file. No value means the file could not be opened or read or
// holds another type of stream; an empty list means a readable cache without messages.
std::optional<std::vector<std::string>> CE2ETest::CacheTexts(ULONG* pulVersion) const
{
    CUniqueFd file(::open(CachePath().c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsValid())
        return std::nullopt;
    CXHandleFile xf;
    xf.Attach(file.Get());
    ULONG ulVersion = 0;
    if (xf.ReadVersion(&ulVersion) != 0)
        return std::nullopt;
    // The version is handed out as soon as it is known, so the caller has it even if the stream
    // after it cannot be read.
    if (pulVersion)
        *pulVersion = ulVersion;
    CXStream x(XTYPE_NONE, 0, 0);
    if (xf.ReadStream(x, ulVersion) != 0 || x.GetType() != XTYPE_CACHE)
        return std::nullopt;
    std::vector<std::string> texts;
    const ULONG ulCount = x.ReadULONG();
    for (ULONG i = 0; i < ulCount; i++) {
        // Each constructor call takes one message off the stream, so the messages must be read one
        // after the other and none skipped.
        CLXRefPtr<CLogMsg> plm(new CLogMsg(x, CLogMsg::formServer));
        texts.push_back(Utf16ToUtf8(std::u16string(plm->m_lxsMessage.View())));
    }
    return texts;
}

std::vector<std::string> CE2ETest::Record(const std::string& suffix) const
{
    const std::filesystem::path path = RecordPath().string() + suffix;
    // The record is written by another process, so it is awaited. An empty result can mean that it
    // did not appear in time.
    if (!WaitFor([&] { return std::filesystem::exists(path); }))
        return {};
    return Lines(ReadFile(path));
}

// ---- several servers ------------------------------------------------------------------------

CRootScope::CRootScope(const std::filesystem::path& root)
{
    // An unset variable is remembered as no value, apart from an empty one, so that the destructor
    // can restore either. Scopes may nest if they end in reverse order. The variable belongs to
    // the whole process, so other threads see the change as well.
    if (const char* psz = std::getenv("LEXVAN_ROOT"))
        m_old = psz;
    setenv("LEXVAN_ROOT", root.c_str(), 1);
}

CRootScope::~CRootScope()
{
    if (m_old)
        setenv("LEXVAN_ROOT", m_old->c_str(), 1);
    else
        unsetenv("LEXVAN_ROOT");
}

// A schedule with a single entry makes the interval the same however often a retry is repeated.
CRetrySchedule EveryInterval(ULONG ulMs, USHORT usLogging)
{
    CRetrySchedule rs;
    rs.SetSize(1);
    rs[0].Set(0, ulMs, usLogging);
    return rs;
}

// The target is a server on this machine, so the port alone selects it.
void AddForwarder(CServerConfig& config, const std::string& strName, unsigned nPort, const std::string& strCookieReset,
                  ULONG ulRetryMs)
{
    auto* pCfg = new CForwarderConfig;
    pCfg->m_lxsName = CLXString(Utf8ToUtf16(strName));
    pCfg->m_lxsCookieReset = CLXString(Utf8ToUtf16(strCookieReset));
    pCfg->m_lxsAddress = CLXString(u"127.0.0.1");
    pCfg->m_ulPort = nPort;
    pCfg->m_rs = EveryInterval(ulRetryMs);
    config.m_apForwarders.Add(pCfg);
}

void AddHandler(CServerConfig& config, const std::string& strName, const std::string& strObjectId,
                const std::string& strInitString, const std::string& strCookieReset, ULONG ulRetryMs)
{
    auto* pCfg = new CMessageHandlerConfig;
    pCfg->m_lxsCookieReset = CLXString(Utf8ToUtf16(strCookieReset));
    pCfg->m_lxsName = CLXString(Utf8ToUtf16(strName));
    pCfg->m_lxsObjectId = CLXString(Utf8ToUtf16(strObjectId));
    pCfg->m_lxsInitString = CLXString(Utf8ToUtf16(strInitString));
    pCfg->m_rs = EveryInterval(ulRetryMs);
    config.m_apHandlers.Add(pCfg);
}

// Copies a message into plain UTF-8 values that stay valid after the subscriber and its messages
// are gone.
SERVER_MSG ToServerMsg(const CLogMsg& lm)
{
    auto text = [](const CLXString& lxs) { return Utf16ToUtf8(std::u16string(lxs.View())); };
    // Joins the fields with bars so that two servers' copies of a message can be compared in one
    // step. The key and the GUID are not part of the joined text; they are returned as members of
    // their own.
    std::ostringstream fields;
    fields << lm.m_ulType << '|' << lm.m_dwlGMT << '|' << lm.m_sBias << '|' << lm.m_ulLine << '|' << lm.m_ulPID << '|'
           << lm.m_ulTID;
    for (const CLXString* plxs : {&lm.m_lxsComponent, &lm.m_lxsContext, &lm.m_lxsMachine, &lm.m_lxsProcess,
                                  &lm.m_lxsModule, &lm.m_lxsFile, &lm.m_lxsMessage})
        fields << '|' << text(*plxs);
    return {text(lm.m_lxsMessage), text(lm.m_lxsKey), text(lm.m_lxsMachine), text(lm.m_lxsContext),
            lm.m_guid,             lm.m_ulType,        lm.m_ulLine,          fields.str()};
}

std::vector<SERVER_MSG> WithText(const std::vector<SERVER_MSG>& msgs, const std::string& strText)
{
    std::vector<SERVER_MSG> found;
    for (const SERVER_MSG& m : msgs)
        if (m.strText == strText)
            found.push_back(m);
    return found;
}

std::vector<SERVER_MSG> ServiceMsgs(const std::vector<SERVER_MSG>& msgs, ULONG ulCode)
{
    std::vector<SERVER_MSG> found;
    // Messages of the service itself carry their code in the line field.
    for (const SERVER_MSG& m : msgs)
        if (m.ulType == _LX_INTERNAL && m.ulLine == ulCode)
            found.push_back(m);
    return found;
}

// Connects, subscribes and waits until the predicate holds for all messages received so far. The
// three flags tell how far it came; on a timeout blHeld is false, but the messages are still
// returned for the failure text.
SUBSCRIPTION SubscribeFromTheOldest(unsigned nPort, const MessagesPredicate& pred, BOOL blForwarder, DWORD dwWaitMs)
{
    SUBSCRIPTION result;
    CSubscriber sub;
    result.blConnected = sub.Connect("127.0.0.1", nPort, dwWaitMs) != FALSE;
    if (!result.blConnected)
        return result;
    result.blSubscribed = sub.Subscribe(CFilter(), CLXStringArray(), GUID_NULL, blForwarder) != FALSE;
    if (result.blSubscribed) {
        // Lives outside the lambda, which runs many times: each message is converted once and the
        // converted ones pile up in result.msgs. This relies on GetMessages returning a list that
        // grows only at its end.
        size_t cSeen = 0;
        result.blHeld = sub.WaitUntil(
                            [&] {
                                const std::vector<CLogMsg*> aplm = sub.GetMessages();
                                for (; cSeen < aplm.size(); cSeen++)
                                    result.msgs.push_back(ToServerMsg(*aplm[cSeen]));
                                return pred(result.msgs);
                            },
                            dwWaitMs) != FALSE;
    }
    sub.Close();
    return result;
}

std::vector<SERVER_MSG> CachedMessagesUntil(unsigned nPort, const MessagesPredicate& pred, bool* pblHeld)
{
    SUBSCRIPTION sub = SubscribeFromTheOldest(nPort, pred, TRUE);
    if (pblHeld)
        *pblHeld = sub.blHeld;
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // list would be copied.
    return std::move(sub.msgs);
}

// One copy is enough for each text, even if the text is listed twice; an empty list of texts gives
// true.
bool HoldsAll(const std::vector<SERVER_MSG>& msgs, const std::vector<std::string>& texts)
{
    for (const std::string& t : texts)
        if (WithText(msgs, t).empty())
            return false;
    return true;
}

// The search starts at the first message the subscriber holds, so a text that arrived before the
// call counts too. Messages of the service are passed over unless blServiceToo is set.
bool WaitForText(CSubscriber& sub, const std::string& strText, DWORD dwWaitMs, BOOL blServiceToo)
{
    size_t iSeen = 0;
    return sub.WaitUntil(
               [&] {
                   const std::vector<CLogMsg*> aplm = sub.GetMessages();
                   for (; iSeen < aplm.size(); iSeen++)
                       if ((blServiceToo || aplm[iSeen]->m_ulType != _LX_INTERNAL) &&
                           Utf16ToUtf8(std::u16string(aplm[iSeen]->m_lxsMessage.View())) == strText)
                           return true;
                   return false;
               },
               dwWaitMs) != FALSE;
}

CServerProcess::CServerProcess(const std::filesystem::path& root, std::string strServerName)
    : m_root(root), m_strServerName(std::move(strServerName))
{
    std::filesystem::create_directories(m_root / "bin");
    CopyServerPrograms(m_root / "bin");
    // From here to the end of the constructor, registry values go to this server's root; then the
    // previous root returns.
    CRootScope scope(m_root);
    EXPECT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, kBaseKey, kIPCBufferDirValue, Utf8ToUtf16(m_root.string()).c_str(), TRUE),
              0);
    WriteConfig([](CServerConfig&) {});
}

CServerConfig CServerProcess::NewConfig() const
{
    CServerConfig config = LoopbackConfig(m_root, Port());
    config.m_lxsServerName = CLXString(Utf8ToUtf16(m_strServerName));
    // Each new configuration gets a fresh stamp, so two of them differ even when their settings
    // are equal.
    CoCreateGuid(&config.m_guidStamp);
    return config;
}

void CServerProcess::SaveConfig(CServerConfig& config) const
{
    const std::filesystem::path path = m_root / "server.lxc";
    // The file is written before the registry value that points to it.
    EXPECT_TRUE(WriteConfigFile(path, config));
    CRootScope scope(m_root);
    EXPECT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, kBaseKey, kConfigPathValue, Utf8ToUtf16(path.string()).c_str(), TRUE), 0);
}

::testing::AssertionResult CServerProcess::Start(const std::vector<std::string>& extraEnv, bool blRunning)
{
    if (m_process.Pid() > 0)
        return ::testing::AssertionFailure() << m_strServerName << " runs already";
    // The old socket is closed and its file removed before a new one is bound to the same path.
    // The fresh socket also drops unread reports of an earlier run, so an old READY=1 cannot count
    // for this start.
    m_pNotify.reset();
    std::error_code ec;
    std::filesystem::remove(m_root / "notify", ec);
    // The socket must exist before the process starts, or its first reports would be lost.
    m_pNotify = std::make_unique<CNotifySocket>(m_root / "notify");
    std::vector<std::string> env =
        CChildProcess::Environment({"NOTIFY_SOCKET=", "INVOCATION_ID=", "LEXVAN_ROOT=", "LEXVAN_NO_"});
    env.push_back("LEXVAN_ROOT=" + m_root.string());
    env.push_back("NOTIFY_SOCKET=" + m_pNotify->Path().string());
    // Added last, behind the variables set above.
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    if (!m_process.Start(ProgramSetup({(m_root / "bin" / "LXServer").string()}, env, m_root / "server.out")))
        return ::testing::AssertionFailure() << m_strServerName << " could not be started";
    // A caller that expects the start to fail, or wants to watch it, does not wait for READY=1.
    if (!blRunning)
        return ::testing::AssertionSuccess();
    const std::vector<std::string> reports = m_pNotify->Until("READY=1");
    // Until also returns when the reports fall silent, so only the last report shows whether the
    // server is running.
    if (reports.empty() || reports.back().find("READY=1") == std::string::npos)
        return ::testing::AssertionFailure() << m_strServerName << " did not report running";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult CServerProcess::PauseAndContinue()
{
    // The second signal is sent only after the server has reported the first, so the two cannot
    // overtake each other.
    if (::testing::AssertionResult r = Control(SIGUSR1, "STATUS=Pausing"); !r)
        return r;
    return Control(SIGUSR2, "READY=1");
}

// Asks the server to end and waits for it; -1 means it could not be signalled or was not running.
int CServerProcess::Stop()
{
    if (!m_process.Signal(SIGTERM))
        return -1;
    return WaitForExit();
}

::testing::AssertionResult CServerProcess::StopCleanly()
{
    const int nStatus = Stop();
    // Read after the process has ended, when it can no longer change the value. An unreadable
    // value does not equal 0 and so counts as a failure.
    const std::optional<DWORD> dwExitCode = RegDword(kBaseKey, kExitCodeValue);
    if (nStatus == 0 && dwExitCode == 0u)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << m_strServerName << ": exit status " << nStatus << ", \"Exit code\" "
                                         << (dwExitCode ? std::to_string(*dwExitCode) : std::string("unreadable"));
}

int CServerProcess::WaitForExit()
{
    if (m_process.Pid() <= 0)
        return -1;
    return m_process.Wait(kDeadline);
}

void CServerProcess::Kill()
{
    // The check makes it harmless to call this for a server that was never started or has already
    // ended, as the teardown does.
    if (m_process.Pid() > 0)
        m_process.Kill();
}

int CServerProcess::LogLines(const std::vector<std::string>& lines) const
{
    const std::filesystem::path input = m_root / "lxlog.in";
    {
        // The inner block closes the file, so every line is on disk before lxlog opens it as its
        // input.
        std::ofstream out(input, std::ios::trunc);
        for (const std::string& line : lines)
            out << line << '\n';
    }
    return Log({}, input);
}

int CServerProcess::Log(const std::vector<std::string>& args, const std::filesystem::path& input) const
{
    std::vector<std::string> argv{BuiltProgram("client/lxlog").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = CChildProcess::Environment({"LEXVAN_ROOT="});
    env.push_back("LEXVAN_ROOT=" + m_root.string());
    return CChildProcess::Run(ProgramSetup(argv, env, m_root / "lxlog.out", input)).nStatus;
}

std::optional<std::string> CServerProcess::RegText(const std::u16string& strKey, LPCWSTR pszValue) const
{
    CRootScope scope(m_root);
    WCHAR sz[600];
    // The size counts bytes, not characters: 600 units are 1200 bytes.
    DWORD cb = sizeof sz;
    if (GetRegStringW(sz, HKEY_LOCAL_MACHINE, strKey.c_str(), pszValue, &cb) != 0)
        return std::nullopt;
    return Utf16ToUtf8(std::u16string(sz));
}

// Gives no value when the entry is missing or unreadable; StopCleanly depends on that difference
// from 0.
std::optional<DWORD> CServerProcess::RegDword(const std::u16string& strKey, LPCWSTR pszValue) const
{
    CRootScope scope(m_root);
    DWORD dw = 0;
    if (GetRegValue(&dw, HKEY_LOCAL_MACHINE, strKey.c_str(), pszValue) != 0)
        return std::nullopt;
    return dw;
}

void CServerProcess::RegisterModule(REFCLSID rclsid, const std::string& strModule, std::u16string_view strProgID) const
{
    // The registration goes into this server's root, so each server of a test can have different
    // modules.
    CRootScope scope(m_root);
    EXPECT_EQ(RegisterInprocServer(rclsid, BuiltProgram(strModule).string(), strProgID), 0);
}

::testing::AssertionResult CServerProcess::Control(int nSignal, const std::string& strReport)
{
    if (m_process.Pid() <= 0 || !m_pNotify)
        return ::testing::AssertionFailure() << m_strServerName << " does not run";
    // The signal is sent first and the report awaited afterwards. The socket queues datagrams, so
    // a quick answer is not lost.
    m_process.Signal(nSignal);
    const std::vector<std::string> reports = m_pNotify->Until(strReport);
    if (reports.empty() || reports.back().find(strReport) == std::string::npos)
        return ::testing::AssertionFailure() << m_strServerName << " did not report " << strReport;
    return ::testing::AssertionSuccess();
}

// Prepares just the common folder. Each server gets its own folder below it from AddServer, and
// the test starts it when needed.
void CMultiServerTest::SetUp()
{
    m_base = MakeTestFolder("lxe2e");
    ASSERT_FALSE(m_base.empty());
    setenv("LEXVAN_ROOT", m_base.c_str(), 1);
}

void CMultiServerTest::TearDown()
{
    // All servers are killed before any is destroyed and before the folder goes, since they may be
    // connected to one another and write below it.
    for (auto& p : m_apServers)
        p->Kill();
    m_apServers.clear();
    unsetenv("LEXVAN_ROOT");
    EndTestFolder(m_base, HasFailure());
}

// The name is also the folder's name, so it must differ within a test; a second use would fail on
// the programs already copied there. The servers are held by pointer, so a returned reference
// stays valid when more are added.
CServerProcess& CMultiServerTest::AddServer(const std::string& strServerName)
{
    m_apServers.push_back(std::make_unique<CServerProcess>(m_base / strServerName, strServerName));
    return *m_apServers.back();
}

} // namespace e2e
