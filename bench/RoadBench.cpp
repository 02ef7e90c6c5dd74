// lxroadbench: the benchmark of the main road. It prepares a sandbox root (registry values and
// a configuration file, as an installed server has them), starts the message server as a
// process of its own, subscribes M connections, starts K writer processes that log N messages
// each through the client library, and prints:
//
//   messages per second end to end (from the start shot of the writers to the last receipt),
//   server CPU seconds per million messages (utime + stime of /proc/<pid>/stat),
//   bytes on the wire per message (what a subscriber received, headers included),
//   server memory per cached message (growth of RssAnon in /proc/<pid>/status over the run,
//   divided by the messages the cache holds; also without the text of the unique strings),
//   read once the server's memory has settled after the last receipt (a purge still running
//   then gives its memory back a moment later),
//   and the anchor: the same bytes sent over a plain loopback TCP connection.
//
// Every subscriber checks each writer's messages: none lost, none reordered, none twice. Each
// run ends with the line "figures key=value ..." (the same figures, for scripts).
//
// With --hop the road is measured twice in one invocation: directly as above, then across one
// forwarding hop: two servers with sandbox roots and ports of their own, the writers logging
// to the upstream one, the downstream one forwarding from it (a forwarder on its loopback
// port, cookie reset "Begin") and the subscribers subscribed on the downstream one. It prints
// both and the ratio of the rates.
//
//   lxroadbench [--writers K] [--messages N] [--subscribers M] [--batch B] [--length L]
//               [--stream-size BYTES] [--ipc-size BYTES] [--server PATH] [--hop] [--keep]
//
// --server names the server program (default: LXServer of the build beside this program); it
// is started as "PATH /Simulate" with LEXVAN_ROOT set to the sandbox root, and serves the
// configuration file named by the base-key value "Config path". It ends with SIGTERM.
#include "core/ByteOrder.h"
#include "core/ForwarderConfig.h"
#include "core/Filter.h"
#include "core/LogMsg.h"
#include "core/ServerConfig.h"
#include "core/XTypes.h"
#include "platform/base/Guid.h"
#include "platform/registry/RegistryHelpers.h"
#include "platform/base/TextConvert.h"
#include "platform/files/ChildProcess.h"
#include "server/RegistryNames.h"
#include "server/ServerConfigIO.h"
#include "subscriber/RawConversation.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kIdleGiveUpMs = 30000; // a subscriber that receives nothing this long gives up
// The message that shows the forwarding hop ready: logged upstream, it has reached the
// downstream server's subscribers.
constexpr std::u16string_view kProbeText = u"lxroadbench probe";

struct OPTIONS {
    unsigned long ulWriters = 4;
    unsigned long ulMessages = 200000; // 4 x 200000 stay cached whole (the memory figure needs it)
    unsigned long ulSubscribers = 1;
    unsigned long ulStalled = 0; // subscribers that never read after their first batch
    unsigned long ulBatch = 1;
    unsigned long ulLength = 48;
    unsigned long ulStreamSize = 500000;
    unsigned long ulIPCSize = 1000000; // the configuration's default
    std::string strServer;
    bool bHop = false;
    bool bKeep = false;
};

[[noreturn]] void Usage()
{
    std::fprintf(stderr, "usage: lxroadbench [--writers K] [--messages N] [--subscribers M] [--stalled S] [--batch B]\n"
                         "                   [--length L] [--stream-size BYTES] [--ipc-size BYTES] [--server PATH] [--hop]\n"
                         "                   [--keep]\n");
    std::exit(2);
}

// The processes this run started and has not waited for: a failed run ends them (by their
// ids) before it gives up.
std::vector<pid_t> g_apidStarted;

[[noreturn]] void Die(const std::string& str)
{
    std::fprintf(stderr, "lxroadbench: %s\n", str.c_str());
    for (pid_t pid : g_apidStarted)
        kill(pid, SIGKILL);
    for (pid_t pid : g_apidStarted)
        waitpid(pid, nullptr, 0);
    std::exit(1);
}

void Forget(pid_t pid)
{
    g_apidStarted.erase(std::remove(g_apidStarted.begin(), g_apidStarted.end(), pid), g_apidStarted.end());
}

unsigned long Number(const char* psz)
{
    char* pszEnd = nullptr;
    const unsigned long ul = std::strtoul(psz, &pszEnd, 10);
    if (!*psz || *pszEnd)
        Usage();
    return ul;
}

// A program of the build: "server/LXServer" is build/server/LXServer beside build/bench.
std::string BuiltProgram(const std::string& strRelative)
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / strRelative).string();
}

OPTIONS ParseArgs(int argc, char** argv)
{
    OPTIONS o;
    o.strServer = BuiltProgram("server/LXServer");
    for (int i = 1; i < argc; i++) {
        const std::string strOpt = argv[i];
        if (strOpt == "--keep" || strOpt == "--hop") {
            (strOpt == "--keep" ? o.bKeep : o.bHop) = true;
            continue;
        }
        if (i + 1 >= argc)
            Usage();
        const char* pszValue = argv[++i];
        if (strOpt == "--server")
            o.strServer = pszValue;
        else if (strOpt == "--writers")
            o.ulWriters = Number(pszValue);
        else if (strOpt == "--messages")
            o.ulMessages = Number(pszValue);
        else if (strOpt == "--subscribers")
            o.ulSubscribers = Number(pszValue);
        else if (strOpt == "--stalled")
            o.ulStalled = Number(pszValue);
        else if (strOpt == "--batch")
            o.ulBatch = Number(pszValue);
        else if (strOpt == "--length")
            o.ulLength = Number(pszValue);
        else if (strOpt == "--stream-size")
            o.ulStreamSize = Number(pszValue);
        else if (strOpt == "--ipc-size")
            o.ulIPCSize = Number(pszValue);
        else
            Usage();
    }
    if (o.ulWriters == 0 || o.ulWriters > 64 || o.ulSubscribers == 0 || o.ulSubscribers > 64 || o.ulStalled > 64 ||
        o.ulBatch == 0)
        Usage();
    return o;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU seconds of the calling thread so far.
double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// --- the server process ------------------------------------------------------------------------

struct PROCSTAT {
    double dCpuSeconds = 0; // utime + stime
    long lRssKB = 0;        // RssAnon: resident private memory (the mapped IPC buffer is not)
};

PROCSTAT ReadProcStat(const std::string& strDir)
{
    PROCSTAT ps;
    std::ifstream stat(strDir + "/stat");
    std::string strStat((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold blanks.
    const size_t pos = strStat.rfind(')');
    if (pos != std::string::npos) {
        std::istringstream in(strStat.substr(pos + 2));
        std::vector<std::string> fields;
        for (std::string f; in >> f;)
            fields.push_back(f);
        // Field 3 is the state; utime and stime are fields 14 and 15 of the whole line.
        if (fields.size() > 13)
            ps.dCpuSeconds = (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status(strDir + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("RssAnon:", 0) == 0)
            ps.lRssKB = std::stol(line.substr(8));
    return ps;
}

// A bound on the waits for the bench's programs: far beyond any run, short of forever.
constexpr std::chrono::milliseconds kProgramWait = std::chrono::hours(1);

// Starts the program with LEXVAN_ROOT (and TMPDIR, its "tmp") set to the root; standard input
// a pipe and standard output captured with blPipes, else standard output and error to strOut
// when given.
std::unique_ptr<CChildProcess> Spawn(const std::vector<std::string>& astrArgs, const std::filesystem::path& root,
                                     bool blPipes = false, const std::string& strOut = std::string())
{
    CChildProcess::SETUP setup;
    setup.argv = astrArgs;
    setup.env = CChildProcess::Environment({"LEXVAN_ROOT=", "TMPDIR="});
    setup.env->push_back("LEXVAN_ROOT=" + root.string());
    setup.env->push_back("TMPDIR=" + (root / "tmp").string());
    if (blPipes) {
        setup.input = CChildProcess::Input::pipe;
        setup.out = CChildProcess::Output::capture;
    } else if (!strOut.empty()) {
        setup.out = CChildProcess::Output::file;
        setup.strOutFile = strOut;
        setup.err = CChildProcess::Output::asOutput;
    }
    auto pChild = std::make_unique<CChildProcess>();
    if (!pChild->Start(setup))
        Die("cannot start " + astrArgs[0] + ": " + std::strerror(pChild->StartError()));
    g_apidStarted.push_back(pChild->Pid());
    return pChild;
}

// Waits for the end of the process, at most the bound (it is then killed); its exit status or -1.
int WaitForEnd(CChildProcess& child, std::chrono::milliseconds limit = kProgramWait)
{
    Forget(child.Pid());
    return child.Wait(limit);
}

// Ends the process with SIGTERM, then SIGKILL after 15 s; its exit status or -1.
int EndProcess(CChildProcess& child)
{
    child.Signal(SIGTERM);
    return WaitForEnd(child, std::chrono::seconds(15));
}

unsigned FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    socklen_t len = sizeof sin;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
    close(fd);
    return ntohs(sin.sin_port);
}

// The registry values and the configuration file of an installed server, under the root
// (which becomes the bench's LEXVAN_ROOT, so that the registry written is the root's). With
// nUpstream, the server forwards from the server on that loopback port.
void PrepareRoot(const std::filesystem::path& root, const OPTIONS& o, unsigned nPort, unsigned nUpstream = 0)
{
    setenv("LEXVAN_ROOT", root.c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    const std::filesystem::path ipc = root / "ipc";
    std::filesystem::create_directories(ipc);
    std::filesystem::create_directories(root / "tmp");
    const std::string strConfig = (root / "LXServer.cfg").string();
    auto set = [](LPCWSTR pszValue, const std::string& str) {
        if (SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, pszValue, MTOW(str).c_str(), TRUE) != 0)
            Die("cannot write the registry of the sandbox root");
    };
    set(STR_IPC_BUFFER_DIR, ipc.string());
    set(STR_IPC_BUFFER_SIZE, std::to_string(o.ulIPCSize));
    set(STR_CONFIG_PATH, strConfig);
    // A fresh installation: the new IPC buffer carries no notice.
    SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_EXIT_CODE, static_cast<DWORD>(2), TRUE);

    CServerConfig config;
    config.m_lxsServerName = CLXString(nUpstream ? u"Road bench downstream" : u"Road bench");
    config.m_lxsIPCDir = CLXString(std::u16string_view(MTOW(ipc.string())));
    config.m_lxsCacheDir = CLXString(std::u16string_view(MTOW(root.string())));
    config.m_lxsIPAddress = CLXString(u"127.0.0.1");
    config.m_ulPort = nPort;
    config.m_ulIPCBufferSize = o.ulIPCSize;
    config.m_ulStreamSize = o.ulStreamSize;
    // The largest cache the server allows, so that a run of a few million messages stays
    // cached (the memory figure needs them all), and the memory watch's largest maximum.
    config.m_ulAvgMemSize = 200000000;
    config.m_ulMaxMemSize = 400000000;
    if (nUpstream) {
        // A configuration the server has not run before, so that the cookie reset applies:
        // the forwarder starts from the upstream server's oldest message.
        CoCreateGuid(&config.m_guidStamp);
        auto* pfc = new CForwarderConfig;
        pfc->m_lxsName = CLXString(u"Upstream");
        pfc->m_lxsAddress = CLXString(u"127.0.0.1");
        pfc->m_ulPort = nUpstream;
        pfc->m_lxsCookieReset = CLXString(u"Begin");
        pfc->m_rs.SetSize(1);
        pfc->m_rs[0].Set(0, 100, RETRY_LOG_ONCE); // every 100 ms while the upstream server is away
        config.m_apForwarders.Add(pfc);
    }
    // The save replaces a file that is there (and keeps a copy of it meanwhile).
    std::ofstream(strConfig).put('\0');
    if (SaveConfigFile(&config) != 0)
        Die("cannot write the configuration file " + strConfig);
}

// --- subscribers -------------------------------------------------------------------------------

// One subscription as a message viewer, on a plain socket: it parses the batches itself (no
// message objects, no interning), so that the subscriber costs little beside the server.
class CBenchSubscriber {
public:
    CBenchSubscriber(unsigned long ulWriters, unsigned long ulExpected)
        : m_aulNext(ulWriters, 0), m_ulExpected(ulExpected)
    {
        // One buffer for every batch, its pages in after the first.
        m_xtrm.SetKeptBuffer(XSTREAM_MAX_SOCKET_BODY);
    }

    // Connects, says hello, subscribes from guidFrom and waits for the first batch.
    bool Open(unsigned nPort, const GUID& guidFrom)
    {
        if (!m_conv.Open(nPort) || !m_conv.SendRequest(XTYPE_HELLO))
            return false;
        XHEADER xhdr;
        CXStream xtrm(0, 0, 0);
        if (!m_conv.ReceiveStream(xhdr, xtrm) || xhdr.ulType != XTYPE_SERVER_INFO)
            return false;
        if (!m_conv.SendRequest(XTYPE_SUBSCRIBE, [&](CXStream& rx) {
                CFilter().Write(rx);
                rx.WriteULONG(0); // no message keys
                rx.WriteGUID(guidFrom);
            }))
            return false;
        return ReceiveBatch();
    }

    // Receives until the probe message has come (true), or for ms at most. What came so far
    // is not counted on the wire.
    bool AwaitProbe(int nMs)
    {
        const Clock::time_point tEnd = Clock::now() + std::chrono::milliseconds(nMs);
        while (!m_bProbe) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - Clock::now()).count();
            if (ms <= 0 || !ReceiveBatch(static_cast<int>(ms))) {
                m_bFailed = false;
                return false;
            }
        }
        m_ullBytes = 0;
        m_ulBatches = 0;
        return true;
    }

    // Receives until every expected message has come, the conversation fails, or nothing has
    // come for idle ms.
    void Run(int nIdleMs = kIdleGiveUpMs)
    {
        while (m_ulReceived < m_ulExpected && !m_bFailed && ReceiveBatch(nIdleMs)) {
        }
        if (m_ulReceived < m_ulExpected)
            m_bFailed = true;
    }

    unsigned long m_ulReceived = 0;   // bench messages received
    unsigned long m_ulOutOfOrder = 0; // a message of a writer other than the next one expected
    unsigned long m_ulOther = 0;      // messages that are not the bench's (service messages)
    unsigned long long m_ullBytes = 0; // stream bytes received since the subscription (headers included)
    unsigned long m_ulBatches = 0;
    bool m_bFailed = false;
    bool m_bQuiet = false; // no lines about unexpected messages (the count of the cache)
    bool m_bProbe = false; // the probe message has come
    Clock::time_point m_tLast{};
    double m_dCpuSeconds = 0; // the subscriber's thread, once Run has returned
    std::vector<unsigned long> m_aulNext; // the next sequence number expected of each writer

private:
    bool ReceiveBatch(int nTimeoutMs = kIdleGiveUpMs)
    {
        XHEADER xhdr;
        if (!m_conv.ReceiveStream(xhdr, m_xtrm, nTimeoutMs) || xhdr.ulType != XTYPE_MESSAGES) {
            m_bFailed = true;
            return false;
        }
        m_tLast = Clock::now();
        m_ullBytes += XHEADER::WIRE_SIZE + xhdr.ulSize;
        m_ulBatches++;
        if (!Parse(m_xtrm.GetBody(), m_xtrm.GetSize())) {
            std::fprintf(stderr, "lxroadbench: a batch could not be parsed\n");
            m_bFailed = true;
            return false;
        }
        return true;
    }

    // A text of the batch where it lies in the received body: UTF-16 units in little-endian
    // order. The body stays until the next batch is received, so nothing is copied.
    struct TEXT {
        const BYTE* pb = nullptr;
        size_t cch = 0;
        char16_t At(size_t i) const noexcept { return static_cast<char16_t>(LoadLE16(pb + 2 * i)); }
        bool Equals(std::u16string_view sv) const noexcept
        {
            if (sv.size() != cch)
                return false;
            for (size_t i = 0; i < cch; i++)
                if (At(i) != sv[i])
                    return false;
            return true;
        }
        std::u16string ToString() const
        {
            std::u16string str(cch, u'\0');
            for (size_t i = 0; i < cch; i++)
                str[i] = At(i);
            return str;
        }
    };

    // The batch's records, in format 'V': type, pid, tid, line, GMT, bias, seven indexed strings.
    bool Parse(const BYTE* pb, ULONG cb)
    {
        const BYTE* const pbEnd = pb + cb;
        auto need = [&](size_t n) { return static_cast<size_t>(pbEnd - pb) >= n; };
        auto ulong = [&]() {
            const ULONG ul = LoadBE32(pb);
            pb += 4;
            return ul;
        };
        m_atext.clear();
        if (!need(4))
            return false;
        const ULONG ulCount = ulong();
        for (ULONG i = 0; i < ulCount; i++) {
            if (!need(4))
                return false;
            const ULONG ulType = ulong();
            if (ulType == 0x2000) // a placeholder ends after its type
                continue;
            if (!need(4 * 3 + 8 + 2))
                return false;
            pb += 4 * 3 + 8 + 2;
            TEXT textComponent, textMessage;
            for (int s = 0; s < 7; s++) {
                if (!need(4))
                    return false;
                const ULONG ulNumber = ulong();
                if (ulNumber > m_atext.size())
                    return false;
                if (ulNumber == m_atext.size()) {
                    if (!need(4))
                        return false;
                    const ULONG cUnits = ulong();
                    if (!need(2ull * cUnits))
                        return false;
                    // The text is its units without the NULs that end them (a look at the
                    // last units only: a scan of every text was most of a subscriber's time).
                    TEXT text{pb, cUnits};
                    while (text.cch > 0 && text.At(text.cch - 1) == 0)
                        text.cch--;
                    m_atext.push_back(text);
                    pb += 2ull * cUnits;
                }
                if (s == 0)
                    textComponent = m_atext[ulNumber];
                else if (s == 6)
                    textMessage = m_atext[ulNumber];
            }
            if (ulType == _LX_INTERNAL || !textComponent.Equals(u"Bench")) {
                if (textMessage.Equals(kProbeText)) {
                    m_bProbe = true;
                    continue;
                }
                if (m_ulOther++ < 10 && !m_bQuiet)
                    std::fprintf(stderr, "lxroadbench: other message: %s\n", Utf16ToUtf8(textMessage.ToString()).c_str());
                continue;
            }
            Check(textMessage);
        }
        return need(16);
    }

    // "W<writer> #<sequence>...": the writer's next message, or counted as out of order.
    void Check(const TEXT& text)
    {
        unsigned long ulWriter = 0, ulSeq = 0;
        size_t i = 1;
        for (; i < text.cch && text.At(i) >= u'0' && text.At(i) <= u'9'; i++)
            ulWriter = ulWriter * 10 + (text.At(i) - u'0');
        i += 2;
        for (; i < text.cch && text.At(i) >= u'0' && text.At(i) <= u'9'; i++)
            ulSeq = ulSeq * 10 + (text.At(i) - u'0');
        m_ulReceived++;
        if (ulWriter >= m_aulNext.size() || ulSeq != m_aulNext[ulWriter]) {
            if (m_ulOutOfOrder++ < 10 && !m_bQuiet)
                std::fprintf(stderr, "lxroadbench: writer %lu: message %lu where %lu was next\n", ulWriter, ulSeq,
                             ulWriter < m_aulNext.size() ? m_aulNext[ulWriter] : 0ul);
            if (ulWriter < m_aulNext.size())
                m_aulNext[ulWriter] = std::max(m_aulNext[ulWriter], ulSeq + 1);
            return;
        }
        m_aulNext[ulWriter]++;
    }

    CRawConversation m_conv;
    CXStream m_xtrm{0, 0, 0};
    std::vector<TEXT> m_atext; // the strings of the batch being parsed, by number
    const unsigned long m_ulExpected;
};

// --- the anchor --------------------------------------------------------------------------------

// Seconds that cb bytes take over a plain loopback TCP connection, in 64 KiB sends.
double LoopbackSeconds(unsigned long long cb)
{
    const int fdListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fdListen, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    listen(fdListen, 1);
    socklen_t len = sizeof sin;
    getsockname(fdListen, reinterpret_cast<sockaddr*>(&sin), &len);
    std::thread receiver([fdListen, cb] {
        const int fd = accept(fdListen, nullptr, nullptr);
        std::vector<char> ab(1 << 16);
        for (unsigned long long got = 0; got < cb;) {
            const ssize_t n = recv(fd, ab.data(), ab.size(), 0);
            if (n <= 0)
                break;
            got += static_cast<unsigned long long>(n);
        }
        close(fd);
    });
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    std::vector<char> ab(1 << 16, 'x');
    const Clock::time_point t0 = Clock::now();
    for (unsigned long long sent = 0; sent < cb;) {
        const size_t n = static_cast<size_t>(std::min<unsigned long long>(ab.size(), cb - sent));
        const ssize_t m = send(fd, ab.data(), n, MSG_NOSIGNAL);
        if (m <= 0)
            break;
        sent += static_cast<unsigned long long>(m);
    }
    receiver.join();
    const double d = Seconds(Clock::now() - t0);
    close(fd);
    close(fdListen);
    return d;
}

// --- one measured run --------------------------------------------------------------------------

// A server of the run: its sandbox root, port and process.
struct SERVER {
    std::filesystem::path root;
    unsigned nPort = 0;
    std::unique_ptr<CChildProcess> pProcess;
    pid_t pid = 0;
    PROCSTAT psBefore, psAfter;
    long lRssSettledKB = 0; // RssAnon once it stopped changing after the run
    int nExit = 0;
};

// Makes a sandbox root in $TMPDIR of the bench's start.
std::filesystem::path MakeRoot(const std::string& strTmp)
{
    std::string strRoot = strTmp + "/lxroadbench-XXXXXX";
    if (!mkdtemp(strRoot.data()))
        Die("cannot make the sandbox root");
    return strRoot;
}

// Starts the server of the prepared root; it is ready once it answers a hello.
void StartServer(SERVER& srv, const OPTIONS& o)
{
    srv.pProcess = Spawn({o.strServer, "/Simulate"}, srv.root, false, (srv.root / "server.out").string());
    srv.pid = srv.pProcess->Pid();
    for (int i = 0; i < 300; i++) {
        CRawConversation conv;
        XHEADER xhdr;
        CXStream xtrm(0, 0, 0);
        if (conv.Open(srv.nPort) && conv.SendRequest(XTYPE_HELLO) && conv.ReceiveStream(xhdr, xtrm, 5000))
            return;
        if (!srv.pProcess->IsRunning()) {
            Forget(srv.pid);
            Die("the server ended at its start (" + srv.root.string() + "/log/events.log, server.out)");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Die("the server did not answer within 30 s");
}

// Runs a program of the build under the root to its end; its exit status or -1.
int RunToEnd(const std::vector<std::string>& astrArgs, const std::filesystem::path& root)
{
    return WaitForEnd(*Spawn(astrArgs, root));
}

std::string ProcDir(pid_t pid) { return "/proc/" + std::to_string(pid); }

// The server's RssAnon once it no longer changes: three reads 200 ms apart within 256 KB of
// each other, or the last read after 10 s. A cache purged while the run went on is still
// being purged at the last receipt, and the memory the purge frees goes back to the system
// after it (the small-block heap's trim).
long SettledRssKB(pid_t pid)
{
    constexpr long kSteadyKB = 256;
    long alRecent[3] = {ReadProcStat(ProcDir(pid)).lRssKB, -1, -1};
    for (int i = 1; i < 50; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        alRecent[i % 3] = ReadProcStat(ProcDir(pid)).lRssKB;
        if (i >= 2) {
            const auto [itMin, itMax] = std::minmax_element(std::begin(alRecent), std::end(alRecent));
            if (*itMax - *itMin <= kSteadyKB)
                return alRecent[i % 3];
        }
    }
    return ReadProcStat(ProcDir(pid)).lRssKB;
}

// One run of the road, direct or across a forwarding hop; prints its figures and returns its
// rate end to end (0 when incomplete); rbIntact tells whether every message came once, in order.
double RunRoad(const OPTIONS& o, const std::string& strTmp, bool bHop, bool& rbIntact)
{
    const unsigned long ulTotal = o.ulWriters * o.ulMessages;

    // The servers: the writers log to the first, the subscribers subscribe on the last.
    std::vector<SERVER> asrv(bHop ? 2 : 1);
    for (size_t i = 0; i < asrv.size(); i++) {
        asrv[i].root = MakeRoot(strTmp);
        asrv[i].nPort = FreePort();
        PrepareRoot(asrv[i].root, o, asrv[i].nPort, i > 0 ? asrv[i - 1].nPort : 0);
        StartServer(asrv[i], o);
    }
    SERVER& srvIn = asrv.front();
    SERVER& srvOut = asrv.back();

    // The subscribers, each subscribed for new messages only.
    std::vector<std::unique_ptr<CBenchSubscriber>> apSubs;
    for (unsigned long i = 0; i < o.ulSubscribers; i++) {
        apSubs.push_back(std::make_unique<CBenchSubscriber>(o.ulWriters, ulTotal));
        if (!apSubs.back()->Open(srvOut.nPort, GUID_END))
            Die("a subscriber could not subscribe");
    }
    // Viewers that stopped reading: subscribed like the others, they stay connected to the end
    // and hold their place in the cache, and are not counted.
    std::vector<std::unique_ptr<CBenchSubscriber>> apStalled;
    for (unsigned long i = 0; i < o.ulStalled; i++) {
        apStalled.push_back(std::make_unique<CBenchSubscriber>(o.ulWriters, ulTotal));
        if (!apStalled.back()->Open(srvOut.nPort, GUID_END))
            Die("a stalled subscriber could not subscribe");
    }
    if (bHop) {
        // The hop is ready once a message logged upstream reaches every subscriber downstream.
        if (RunToEnd({BuiltProgram("client/lxlog"), "--component", "Probe", Utf16ToUtf8(kProbeText)}, srvIn.root) != 0)
            Die("the probe message could not be logged upstream");
        for (auto& pSub : apSubs)
            if (!pSub->AwaitProbe(30000))
                Die("the probe message did not cross the forwarding hop within 30 s");
    }

    // The writers, each ready with its texts made, then one start shot for all.
    std::vector<std::unique_ptr<CChildProcess>> apWriters;
    for (unsigned long i = 0; i < o.ulWriters; i++)
        apWriters.push_back(Spawn({BuiltProgram("bench/lxbenchwriter"), "--id", std::to_string(i), "--messages",
                                   std::to_string(o.ulMessages), "--batch", std::to_string(o.ulBatch), "--length",
                                   std::to_string(o.ulLength)},
                                  srvIn.root, true));
    for (const auto& pWriter : apWriters) {
        // Each says it is ready with six bytes.
        if (!pWriter->WaitForOutput([](const std::string& out, const std::string&) { return out.size() >= 6; },
                                    kProgramWait))
            Die("a writer could not open the IPC buffer");
    }

    for (SERVER& srv : asrv)
        srv.psBefore = ReadProcStat(ProcDir(srv.pid));
    std::vector<std::thread> athreads;
    for (auto& pSub : apSubs)
        athreads.emplace_back([&pSub] {
            pSub->Run();
            pSub->m_dCpuSeconds = ThreadCpuSeconds();
        });
    const Clock::time_point t0 = Clock::now();
    for (const auto& pWriter : apWriters) {
        if (!pWriter->WriteInput("g"))
            Die("a writer did not take its start shot");
        pWriter->CloseInput();
    }
    int cWriterFailures = 0;
    for (const auto& pWriter : apWriters)
        if (WaitForEnd(*pWriter) != 0)
            cWriterFailures++;
    const Clock::time_point tWritten = Clock::now();
    for (std::thread& t : athreads)
        t.join();
    Clock::time_point tLast = t0;
    for (auto& pSub : apSubs)
        tLast = std::max(tLast, pSub->m_tLast);
    for (SERVER& srv : asrv)
        srv.psAfter = ReadProcStat(ProcDir(srv.pid));
    // CPU counts up to the last receipt, memory once the servers have settled.
    for (SERVER& srv : asrv)
        srv.lRssSettledKB = SettledRssKB(srv.pid);
    if (std::getenv("LXROADBENCH_THREADS")) {
        // CPU seconds of each server thread (for looking into the figures).
        for (const SERVER& srv : asrv)
            for (const auto& e : std::filesystem::directory_iterator(ProcDir(srv.pid) + "/task")) {
                std::ifstream comm(e.path() / "comm");
                std::string strName;
                std::getline(comm, strName);
                // The scheduler's own count: time run, time waited for a processor while
                // ready, and how often the thread was given one.
                std::ifstream schedstat(e.path() / "schedstat");
                unsigned long long ullRunNs = 0, ullWaitNs = 0, ullSlices = 0;
                schedstat >> ullRunNs >> ullWaitNs >> ullSlices;
                std::fprintf(stderr, "server %d thread %s (%s): %.3f s (%.3f s ready but waiting, %llu times on a processor)\n",
                             srv.pid, e.path().filename().c_str(), strName.c_str(), ullRunNs / 1e9,
                             ullWaitNs / 1e9, ullSlices);
            }
        // The bench's own share of the machine: what receiving and checking took.
        for (size_t i = 0; i < apSubs.size(); i++)
            std::fprintf(stderr, "subscriber %zu thread: %.2f s, its last batch %.3f s after the start (the writers were done after %.3f s)\n", i,
                         apSubs[i]->m_dCpuSeconds, Seconds(apSubs[i]->m_tLast - t0), Seconds(tWritten - t0));
    }

    // What the cache holds: a subscriber from the oldest message counts it.
    CBenchSubscriber subCache(o.ulWriters, ulTotal);
    subCache.m_bQuiet = true;
    unsigned long ulCached = 0;
    if (subCache.Open(srvOut.nPort, GUID_NULL)) {
        subCache.Run(2000);
        ulCached = subCache.m_ulReceived;
    }
    for (auto it = asrv.rbegin(); it != asrv.rend(); ++it)
        it->nExit = EndProcess(*it->pProcess);

    // The unique strings' text: every message text once, with its NUL, in UTF-16.
    unsigned long long cbUniqueText = 0;
    for (unsigned long w = 0; w < o.ulWriters; w++)
        for (unsigned long i = 0; i < o.ulMessages; i++) {
            const size_t cch = std::max<size_t>(o.ulLength, 3 + std::to_string(w).size() + std::to_string(i).size());
            cbUniqueText += 2 * (cch + 1);
        }
    const unsigned long long cbWire = apSubs[0]->m_ullBytes;
    const double dRun = Seconds(tLast - t0);
    const double dAnchor = LoopbackSeconds(cbWire);

    std::printf("road bench%s: %lu writers x %lu messages (batch %lu, text %lu chars), %lu subscribers%s, stream size %lu\n",
                bHop ? " across one forwarding hop" : "", o.ulWriters, o.ulMessages, o.ulBatch, o.ulLength,
                o.ulSubscribers, o.ulStalled != 0 ? (" and " + std::to_string(o.ulStalled) + " stalled").c_str() : "",
                o.ulStreamSize);
    std::printf("  server                          %s%s\n", o.strServer.c_str(),
                bHop ? " (upstream, then downstream with a forwarder from it)" : "");
    bool bIntact = cWriterFailures == 0;
    for (size_t i = 0; i < apSubs.size(); i++) {
        const CBenchSubscriber& sub = *apSubs[i];
        unsigned long ulLost = 0;
        for (unsigned long ulNext : sub.m_aulNext)
            ulLost += o.ulMessages - std::min(ulNext, o.ulMessages);
        bIntact = bIntact && !sub.m_bFailed && ulLost == 0 && sub.m_ulOutOfOrder == 0 && sub.m_ulReceived == ulTotal;
        std::printf("  subscriber %zu                    %lu received, %lu lost, %lu out of order, %lu service, %lu batches%s\n",
                    i, sub.m_ulReceived, ulLost, sub.m_ulOutOfOrder, sub.m_ulOther, sub.m_ulBatches,
                    sub.m_bFailed ? " (gave up)" : "");
    }
    std::printf("  writers                         %s, done after %.3f s\n",
                cWriterFailures ? "SOME LOST MESSAGES" : "all logged", Seconds(tWritten - t0));
    unsigned long ulLeast = ulTotal;
    for (const auto& pSub : apSubs)
        ulLeast = std::min(ulLeast, pSub->m_ulReceived);
    const double dRate = ulLeast == ulTotal ? ulTotal / dRun : 0;
    if (ulLeast == ulTotal)
        std::printf("  end to end                      %.0f messages/s (%.3f s, first write to last receipt)\n", dRate,
                    dRun);
    else
        std::printf("  end to end                      incomplete: %lu of %lu messages by the last receipt at %.3f s\n",
                    ulLeast, ulTotal, dRun);
    for (size_t i = 0; i < asrv.size(); i++) {
        const double dCpu = asrv[i].psAfter.dCpuSeconds - asrv[i].psBefore.dCpuSeconds;
        std::printf("  server CPU%-22s%.3f s per million messages (%.2f s)\n",
                    bHop ? (i == 0 ? " (upstream)" : " (downstream)") : "", dCpu * 1e6 / ulTotal, dCpu);
    }
    std::printf("  on the wire                     %.1f bytes per message\n", static_cast<double>(cbWire) / ulTotal);
    std::printf("  cache%-27s%lu of %lu messages held after the run%s\n", bHop ? " (downstream)" : "", ulCached, ulTotal,
                ulCached == ulTotal ? "" : " (purged: the memory figure counts the held ones)");
    if (ulCached != 0) {
        for (size_t i = 0; i < asrv.size(); i++) {
            const double dRss = static_cast<double>(asrv[i].lRssSettledKB - asrv[i].psBefore.lRssKB) * 1024.0;
            const double dRssAtEnd = static_cast<double>(asrv[i].psAfter.lRssKB - asrv[i].psBefore.lRssKB) * 1024.0;
            std::printf("  server memory%-19s%.1f bytes per cached message (resident growth %.1f MB once settled, %.1f MB at the last receipt)\n",
                        bHop ? (i == 0 ? " (upstream)" : " (downstream)") : "", dRss / ulCached, dRss / 1e6, dRssAtEnd / 1e6);
            std::printf("                                  %.1f bytes beyond the unique texts (%.1f bytes of text each)\n",
                        (dRss - static_cast<double>(cbUniqueText) * ulCached / ulTotal) / ulCached,
                        static_cast<double>(cbUniqueText) / ulTotal);
        }
    }
    std::printf("  anchor: plain loopback TCP      %.0f MB/s for the same %.1f MB: %.0f messages/s (%.3f s)\n",
                cbWire / dAnchor / 1e6, cbWire / 1e6, ulTotal / dAnchor, dAnchor);
    std::printf("  result                          %s\n", bIntact ? "every message once, in order" : "FAILED");
    for (const SERVER& srv : asrv)
        if (srv.nExit != 0)
            std::printf("  the server of %s ended with status %d\n", srv.root.c_str(), srv.nExit);
    // The same figures on one line for scripts (peercompare.py): the first server's, then the
    // downstream server's with the suffix "_downstream" across a hop.
    std::printf("figures run=%s rate=%.0f seconds=%.4f wire_bytes=%.1f cached=%lu anchor_rate=%.0f", bHop ? "hop" : "direct",
                dRate, dRun, static_cast<double>(cbWire) / ulTotal, ulCached, ulTotal / dAnchor);
    for (size_t i = 0; i < asrv.size(); i++) {
        const char* pszSuffix = i == 0 ? "" : "_downstream";
        const double dCpu = asrv[i].psAfter.dCpuSeconds - asrv[i].psBefore.dCpuSeconds;
        const long lGrowthKB = asrv[i].lRssSettledKB - asrv[i].psBefore.lRssKB;
        std::printf(" cpu_per_million%s=%.3f rss_growth_kb%s=%ld rss_growth_at_receipt_kb%s=%ld", pszSuffix,
                    dCpu * 1e6 / ulTotal, pszSuffix, lGrowthKB, pszSuffix, asrv[i].psAfter.lRssKB - asrv[i].psBefore.lRssKB);
        if (ulCached != 0)
            std::printf(" beyond_text%s=%.1f", pszSuffix,
                        (static_cast<double>(lGrowthKB) * 1024.0 - static_cast<double>(cbUniqueText) * ulCached / ulTotal) /
                            ulCached);
    }
    std::printf(" intact=%d\n", bIntact ? 1 : 0);

    for (const SERVER& srv : asrv) {
        if (!o.bKeep) {
            std::error_code ec;
            std::filesystem::remove_all(srv.root, ec);
        } else {
            std::printf("  sandbox root kept: %s\n", srv.root.c_str());
        }
    }
    std::fflush(stdout);
    rbIntact = bIntact;
    return dRate;
}

} // namespace

int main(int argc, char** argv)
{
    const OPTIONS o = ParseArgs(argc, argv);
    std::signal(SIGPIPE, SIG_IGN); // a writer that ended early fails its start shot, not the bench
    const char* pszTmp = std::getenv("TMPDIR");
    const std::string strTmp = pszTmp && *pszTmp ? pszTmp : "/tmp";

    bool bIntact = false;
    const double dDirect = RunRoad(o, strTmp, false, bIntact);
    if (!o.bHop)
        return bIntact ? 0 : 1;
    bool bHopIntact = false;
    const double dHop = RunRoad(o, strTmp, true, bHopIntact);
    if (dDirect > 0 && dHop > 0)
        std::printf("forwarding hop: %.0f messages/s against %.0f direct: %.2f of the direct rate\n", dHop, dDirect,
                    dHop / dDirect);
    return bIntact && bHopIntact ? 0 : 1;
}
