// lxpeerload: the load and the sink of the peer comparison (bench/peercompare.py). K writer
// processes send N messages each, of the same text as lxroadbench's writers ("W<writer>
// #<sequence>" padded with dots to L characters), along one of three roads:
//
//   --to unix:PATH   one datagram a message to a local datagram socket (a syslog-style line
//                    "<14>TIME lxpeerload[PID]: TEXT", as an application's syslog call sends it)
//   --to tcp:PORT    one loopback TCP connection a writer, newline-framed lines
//                    "<14>TIME localhost lxpeerload[PID]: TEXT", B lines a write
//   --to sink        straight to the sink over loopback TCP, B lines a write, each line padded
//                    to --line-bytes (the bytes a message takes on our own wire): plain TCP
//
// The sink listens on a loopback port (--sink-port, 0 for one of its own) and takes
// newline-framed lines on any number of connections (a peer forwards to it); it finds the text
// in each line, checks each writer's sequence (none lost, none out of order, none twice) and
// counts until every message has come. A peer's own lines (no text of ours) are counted apart.
//
//   lxpeerload --to ROAD [--writers K] [--messages N] [--length L] [--batch B] [--line-bytes B]
//              [--sink-port P] [--pid-file PATH] [--idle-ms MS]
//
// A run: the sink listens and says "sink <port>" on standard output; with --pid-file it waits
// for that file to name a running process (the peer, started meanwhile by the caller, whose
// CPU and memory it measures); a probe line sent along the road until it reaches the sink shows
// the road ready; the writers make their texts and wait; one start shot releases them all; the
// run ends at the last message at the sink, or when nothing has come for --idle-ms. It prints
// its figures, the last line "figures key=value ..." for scripts. Exit status 0 when every
// message came once and in order.
#include "platform/files/ChildProcess.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kProbe = "lxpeerload probe";
constexpr int kReadyWaitMs = 30000; // for the peer's pid file and for the probe
constexpr size_t kReceiveSize = 256 * 1024;

enum class Road { unixDatagram, tcp, sink };

struct OPTIONS {
    Road road = Road::sink;
    std::string strPath; // unix: the socket's path
    unsigned nPort = 0;  // tcp: the peer's port
    unsigned long ulWriters = 4;
    unsigned long ulMessages = 200000;
    unsigned long ulLength = 48;
    unsigned long ulBatch = 100;
    unsigned long ulLineBytes = 156;
    unsigned nSinkPort = 0;
    std::string strPidFile;
    int nIdleMs = 30000;
    long lWriterId = -1; // a writer process (started by the run itself)
};

[[noreturn]] void Usage()
{
    std::fprintf(stderr,
                 "usage: lxpeerload --to unix:PATH|tcp:PORT|sink [--writers K] [--messages N] [--length L]\n"
                 "                  [--batch B] [--line-bytes B] [--sink-port P] [--pid-file PATH] [--idle-ms MS]\n");
    std::exit(2);
}

[[noreturn]] void Die(const std::string& str)
{
    std::fprintf(stderr, "lxpeerload: %s\n", str.c_str());
    std::exit(1);
}

unsigned long Number(std::string_view sv)
{
    const std::string str(sv);
    char* pszEnd = nullptr;
    const unsigned long ul = std::strtoul(str.c_str(), &pszEnd, 10);
    if (str.empty() || *pszEnd)
        Usage();
    return ul;
}

OPTIONS ParseArgs(int argc, char** argv)
{
    OPTIONS o;
    bool bRoad = false;
    for (int i = 1; i < argc; i++) {
        const std::string strOpt = argv[i];
        if (i + 1 >= argc)
            Usage();
        const std::string_view svValue = argv[++i];
        if (strOpt == "--to") {
            bRoad = true;
            if (svValue.rfind("unix:", 0) == 0) {
                o.road = Road::unixDatagram;
                o.strPath = svValue.substr(5);
                if (o.strPath.empty() || o.strPath.size() >= sizeof(sockaddr_un{}.sun_path))
                    Usage();
            } else if (svValue.rfind("tcp:", 0) == 0) {
                o.road = Road::tcp;
                o.nPort = static_cast<unsigned>(Number(svValue.substr(4)));
            } else if (svValue == "sink") {
                o.road = Road::sink;
            } else {
                Usage();
            }
        } else if (strOpt == "--writers") {
            o.ulWriters = Number(svValue);
        } else if (strOpt == "--messages") {
            o.ulMessages = Number(svValue);
        } else if (strOpt == "--length") {
            o.ulLength = Number(svValue);
        } else if (strOpt == "--batch") {
            o.ulBatch = Number(svValue);
        } else if (strOpt == "--line-bytes") {
            o.ulLineBytes = Number(svValue);
        } else if (strOpt == "--sink-port") {
            o.nSinkPort = static_cast<unsigned>(Number(svValue));
        } else if (strOpt == "--pid-file") {
            o.strPidFile = svValue;
        } else if (strOpt == "--idle-ms") {
            o.nIdleMs = static_cast<int>(std::min(Number(svValue), 3600000ul));
        } else if (strOpt == "--writer") {
            o.lWriterId = static_cast<long>(Number(svValue));
        } else {
            Usage();
        }
    }
    if (!bRoad || o.ulWriters == 0 || o.ulWriters > 64 || o.ulBatch == 0 || o.ulLength > 4000 ||
        o.nPort > 65535 || o.nSinkPort > 65535 || (o.road == Road::tcp && o.nPort == 0))
        Usage();
    return o;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// --- sockets -----------------------------------------------------------------------------------

sockaddr_in Loopback(unsigned nPort)
{
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sin.sin_port = htons(static_cast<uint16_t>(nPort));
    return sin;
}

// A TCP connection to the loopback port, or -1.
int ConnectTcp(unsigned nPort)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in sin = Loopback(nPort);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

// A datagram socket connected to the local socket at strPath, or -1.
int ConnectUnix(const std::string& strPath)
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un sun{};
    sun.sun_family = AF_UNIX;
    std::memcpy(sun.sun_path, strPath.c_str(), strPath.size());
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&sun), sizeof sun) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

// Connects to the road's first hop, or -1.
int ConnectRoad(const OPTIONS& o, unsigned nSinkPort)
{
    switch (o.road) {
    case Road::unixDatagram:
        return ConnectUnix(o.strPath);
    case Road::tcp:
        return ConnectTcp(o.nPort);
    case Road::sink:
        return ConnectTcp(nSinkPort);
    }
    return -1;
}

bool SendAll(int fd, const char* pb, size_t cb)
{
    while (cb > 0) {
        const ssize_t n = send(fd, pb, cb, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        pb += n;
        cb -= static_cast<size_t>(n);
    }
    return true;
}

// --- the lines ---------------------------------------------------------------------------------

// The head of a syslog-style line: priority (user.info), the local time, a host on TCP, the tag.
std::string LineHead(const OPTIONS& o)
{
    if (o.road == Road::sink)
        return std::string();
    char szTime[32];
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(szTime, sizeof szTime, "%b %e %H:%M:%S", &tm);
    return "<14>" + std::string(szTime) + (o.road == Road::tcp ? " localhost" : "") + " lxpeerload[" +
           std::to_string(getpid()) + "]: ";
}

// The text of message i of writer w, as lxroadbench's writers make it.
std::string Text(unsigned long w, unsigned long i, size_t cch)
{
    std::string str = "W" + std::to_string(w) + " #" + std::to_string(i);
    if (str.size() < cch)
        str.append(cch - str.size(), '.');
    return str;
}

// The messages of one writer, each a whole line (newline-framed on a stream, none on datagrams).
std::vector<std::string> MakeLines(const OPTIONS& o, unsigned long w)
{
    const std::string strHead = LineHead(o);
    std::vector<std::string> astr(o.ulMessages);
    for (unsigned long i = 0; i < o.ulMessages; i++) {
        const size_t cch = o.road == Road::sink ? std::max<unsigned long>(o.ulLineBytes, 1) - 1 : o.ulLength;
        astr[i] = strHead + Text(w, i, cch);
        if (o.road != Road::unixDatagram)
            astr[i] += '\n';
    }
    return astr;
}

// --- a writer process --------------------------------------------------------------------------

int RunWriter(const OPTIONS& o)
{
    const auto ulId = static_cast<unsigned long>(o.lWriterId);
    const std::vector<std::string> astrLines = MakeLines(o, ulId);
    const int fd = ConnectRoad(o, o.nSinkPort);
    if (fd < 0)
        Die("writer " + std::to_string(ulId) + ": cannot connect: " + std::strerror(errno));
    std::string strBatch;
    std::printf("ready\n");
    std::fflush(stdout);
    char ch;
    if (read(0, &ch, 1) != 1)
        return 1;

    unsigned long ulSent = 0;
    if (o.road == Road::unixDatagram) {
        for (const std::string& str : astrLines) {
            ssize_t n;
            while ((n = send(fd, str.data(), str.size(), MSG_NOSIGNAL)) < 0 && errno == EINTR) {
            }
            if (n != static_cast<ssize_t>(str.size()))
                break;
            ulSent++;
        }
    } else {
        for (unsigned long i = 0; i < astrLines.size(); i += o.ulBatch) {
            const unsigned long c = std::min<unsigned long>(o.ulBatch, astrLines.size() - i);
            strBatch.clear();
            for (unsigned long k = 0; k < c; k++)
                strBatch += astrLines[i + k];
            if (!SendAll(fd, strBatch.data(), strBatch.size()))
                break;
            ulSent += c;
        }
    }
    close(fd);
    std::printf("done %lu\n", ulSent);
    std::fflush(stdout);
    return ulSent == o.ulMessages ? 0 : 1;
}

// --- the sink ----------------------------------------------------------------------------------

// Takes lines on every connection made to its port, checks each writer's sequence and counts.
// One thread a connection; a writer's messages are expected on one connection at a time.
class CSink {
public:
    CSink(unsigned long ulWriters, unsigned long ulExpected)
        : m_aulNext(std::make_unique<std::atomic<unsigned long>[]>(ulWriters)), m_ulWriters(ulWriters),
          m_ulExpected(ulExpected)
    {
        for (unsigned long w = 0; w < ulWriters; w++)
            m_aulNext[w] = 0;
    }

    ~CSink()
    {
        m_bStop = true;
        if (m_acceptor.joinable())
            m_acceptor.join();
        for (std::thread& t : m_athreads)
            t.join();
        if (m_fdListen >= 0)
            close(m_fdListen);
    }

    // Listens on the loopback port (0: one of its own); the port, or 0.
    unsigned Listen(unsigned nPort)
    {
        m_fdListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int nOne = 1;
        setsockopt(m_fdListen, SOL_SOCKET, SO_REUSEADDR, &nOne, sizeof nOne);
        sockaddr_in sin = Loopback(nPort);
        socklen_t len = sizeof sin;
        if (m_fdListen < 0 || bind(m_fdListen, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 ||
            listen(m_fdListen, 64) != 0 || getsockname(m_fdListen, reinterpret_cast<sockaddr*>(&sin), &len) != 0)
            return 0;
        m_acceptor = std::thread([this] { Accept(); });
        return ntohs(sin.sin_port);
    }

    // Waits until the probe line has come, for ms at most.
    bool AwaitProbe(int nMs)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(nMs), [this] { return m_bProbe; });
    }

    // Waits until every expected message has come, or nothing has come for nIdleMs.
    bool AwaitAll(int nIdleMs)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            const unsigned long ulBefore = m_ulReceived;
            if (m_cv.wait_for(lock, std::chrono::milliseconds(nIdleMs), [&] {
                    return m_ulReceived >= m_ulExpected || m_ulReceived != ulBefore;
                })) {
                if (m_ulReceived >= m_ulExpected)
                    return true;
                continue;
            }
            return false;
        }
    }

    void StartCounting() { m_bCounting = true; }

    unsigned long Received()
    {
        std::lock_guard lock(m_mutex);
        return m_ulReceived;
    }
    unsigned long Lost() const
    {
        unsigned long ul = 0;
        for (unsigned long w = 0; w < m_ulWriters; w++)
            ul += m_ulExpected / m_ulWriters - std::min(m_aulNext[w].load(), m_ulExpected / m_ulWriters);
        return ul;
    }
    unsigned long OutOfOrder() const { return m_ulOutOfOrder; }
    unsigned long Other() const { return m_ulOther; }
    unsigned long long Bytes() const { return m_ullBytes; }
    Clock::time_point Last()
    {
        std::lock_guard lock(m_mutex);
        return m_tLast;
    }

private:
    void Accept()
    {
        while (!m_bStop) {
            pollfd pfd{m_fdListen, POLLIN, 0};
            if (poll(&pfd, 1, 100) <= 0) // looks again for the stop
                continue;
            const int fd = accept4(m_fdListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                m_athreads.emplace_back([this, fd] { Receive(fd); });
        }
    }

    void Receive(int fd)
    {
        std::vector<char> ab(kReceiveSize);
        size_t cbHeld = 0; // the start of a line not yet ended
        while (!m_bStop) {
            pollfd pfd{fd, POLLIN, 0};
            if (poll(&pfd, 1, 100) == 0) // looks again for the stop
                continue;
            const ssize_t n = recv(fd, ab.data() + cbHeld, ab.size() - cbHeld, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            if (m_bCounting)
                m_ullBytes += static_cast<unsigned long long>(n);
            const char* pb = ab.data();
            const char* const pbEnd = ab.data() + cbHeld + static_cast<size_t>(n);
            unsigned long ulLines = 0;
            bool bProbe = false;
            for (;;) {
                const char* pbEol = static_cast<const char*>(std::memchr(pb, '\n', static_cast<size_t>(pbEnd - pb)));
                if (!pbEol)
                    break;
                switch (Line(std::string_view(pb, static_cast<size_t>(pbEol - pb)))) {
                case LineKind::ours:
                    ulLines++;
                    break;
                case LineKind::probe:
                    bProbe = true;
                    break;
                case LineKind::other:
                    break;
                }
                pb = pbEol + 1;
            }
            cbHeld = static_cast<size_t>(pbEnd - pb);
            if (cbHeld == ab.size())
                cbHeld = 0; // a line longer than the buffer is no line of ours
            std::memmove(ab.data(), pb, cbHeld);
            if (ulLines || bProbe) {
                const Clock::time_point t = Clock::now();
                std::lock_guard lock(m_mutex);
                m_ulReceived += ulLines;
                m_bProbe = m_bProbe || bProbe;
                if (ulLines)
                    m_tLast = t;
                m_cv.notify_all();
            }
        }
        close(fd);
    }

    enum class LineKind { ours, probe, other };

    // "... W<writer> #<sequence>...": the writer's next message, else counted as out of order.
    LineKind Line(std::string_view sv)
    {
        const size_t posHash = sv.find(" #");
        size_t posW = posHash;
        while (posW != std::string_view::npos && posW > 0 && sv[posW - 1] >= '0' && sv[posW - 1] <= '9')
            posW--;
        if (posHash == std::string_view::npos || posW == posHash || posW == 0 || sv[posW - 1] != 'W') {
            if (sv.find(kProbe) != std::string_view::npos)
                return LineKind::probe;
            if (m_ulOther++ < 10 && m_bCounting)
                std::fprintf(stderr, "lxpeerload: other line: %.*s\n", static_cast<int>(std::min<size_t>(sv.size(), 200)),
                             sv.data());
            return LineKind::other;
        }
        unsigned long ulWriter = 0, ulSeq = 0;
        for (size_t i = posW; i < posHash; i++)
            ulWriter = ulWriter * 10 + static_cast<unsigned long>(sv[i] - '0');
        for (size_t i = posHash + 2; i < sv.size() && sv[i] >= '0' && sv[i] <= '9'; i++)
            ulSeq = ulSeq * 10 + static_cast<unsigned long>(sv[i] - '0');
        if (ulWriter >= m_ulWriters || ulSeq != m_aulNext[ulWriter].load(std::memory_order_relaxed)) {
            if (m_ulOutOfOrder++ < 10)
                std::fprintf(stderr, "lxpeerload: writer %lu: message %lu where %lu was next\n", ulWriter, ulSeq,
                             ulWriter < m_ulWriters ? m_aulNext[ulWriter].load() : 0ul);
            if (ulWriter < m_ulWriters && ulSeq >= m_aulNext[ulWriter].load(std::memory_order_relaxed))
                m_aulNext[ulWriter].store(ulSeq + 1, std::memory_order_relaxed);
            return ulWriter < m_ulWriters ? LineKind::ours : LineKind::other;
        }
        m_aulNext[ulWriter].store(ulSeq + 1, std::memory_order_relaxed);
        return LineKind::ours;
    }

    int m_fdListen = -1;
    std::thread m_acceptor;
    std::vector<std::thread> m_athreads; // the acceptor's alone
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bCounting{false}; // bytes and other lines are counted from the start shot on
    std::unique_ptr<std::atomic<unsigned long>[]> m_aulNext; // the next sequence number of each writer
    const unsigned long m_ulWriters;
    const unsigned long m_ulExpected;
    std::atomic<unsigned long> m_ulOutOfOrder{0};
    std::atomic<unsigned long> m_ulOther{0};
    std::atomic<unsigned long long> m_ullBytes{0};

    std::mutex m_mutex;
    std::condition_variable m_cv;
    unsigned long m_ulReceived = 0; // messages of ours
    bool m_bProbe = false;
    Clock::time_point m_tLast{};
};

// --- the measured process ----------------------------------------------------------------------

struct PROCSTAT {
    bool bRead = false;
    double dCpuSeconds = 0; // utime + stime of every thread
    long lRssKB = 0;        // RssAnon: resident private memory
};

PROCSTAT ReadProcStat(pid_t pid)
{
    PROCSTAT ps;
    const std::string strDir = "/proc/" + std::to_string(pid);
    std::ifstream stat(strDir + "/stat");
    const std::string strStat((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t pos = strStat.rfind(')'); // the command's name may hold blanks
    if (pos == std::string::npos)
        return ps;
    std::istringstream in(strStat.substr(pos + 2));
    std::vector<std::string> fields;
    for (std::string f; in >> f;)
        fields.push_back(f);
    if (fields.size() > 13) // the state is field 3 of the line, utime and stime 14 and 15
        ps.dCpuSeconds = (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream status(strDir + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("RssAnon:", 0) == 0)
            ps.lRssKB = std::stol(line.substr(8));
    ps.bRead = true;
    return ps;
}

// The running process the pid file names, once it does (ms at most), or 0.
pid_t AwaitPidFile(const std::string& strPath, int nMs)
{
    const Clock::time_point tEnd = Clock::now() + std::chrono::milliseconds(nMs);
    for (;;) {
        std::ifstream in(strPath);
        long lPid = 0;
        if (in >> lPid && lPid > 0 && kill(static_cast<pid_t>(lPid), 0) == 0)
            return static_cast<pid_t>(lPid);
        if (Clock::now() >= tEnd)
            return 0;
        // The peer writes its pid file once at its start: a file, not an event to wait on.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Sends the probe along the road until the sink has it (ms at most): the road is ready.
bool Probe(const OPTIONS& o, unsigned nSinkPort, CSink& sink, int nMs)
{
    const Clock::time_point tEnd = Clock::now() + std::chrono::milliseconds(nMs);
    std::string strLine = LineHead(o) + std::string(kProbe);
    if (o.road != Road::unixDatagram)
        strLine += '\n';
    while (Clock::now() < tEnd) {
        // A peer not yet listening refuses the connection: try again a little later.
        const int fd = ConnectRoad(o, nSinkPort);
        if (fd >= 0) {
            const bool bSent = SendAll(fd, strLine.data(), strLine.size());
            close(fd);
            if (bSent && sink.AwaitProbe(1000))
                return true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return false;
}

int RunLoad(const OPTIONS& o, int argc, char** argv)
{
    const unsigned long ulTotal = o.ulWriters * o.ulMessages;
    CSink sink(o.ulWriters, ulTotal);
    const unsigned nSinkPort = sink.Listen(o.nSinkPort);
    if (nSinkPort == 0)
        Die("cannot listen on the loopback port " + std::to_string(o.nSinkPort) + ": " + std::strerror(errno));
    std::printf("sink %u\n", nSinkPort);
    std::fflush(stdout);

    pid_t pidPeer = 0;
    if (!o.strPidFile.empty() && (pidPeer = AwaitPidFile(o.strPidFile, kReadyWaitMs)) == 0)
        Die("no running process named by " + o.strPidFile + " within 30 s");
    if (!Probe(o, nSinkPort, sink, kReadyWaitMs))
        Die("the probe did not reach the sink within 30 s");

    // The writers: this program again, one process each, ready with their lines made.
    std::vector<std::unique_ptr<CChildProcess>> apWriters;
    for (unsigned long w = 0; w < o.ulWriters; w++) {
        CChildProcess::SETUP setup;
        setup.argv.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
        for (int i = 1; i < argc; i++)
            setup.argv.emplace_back(argv[i]);
        for (const std::string& str : {std::string("--sink-port"), std::to_string(nSinkPort), std::string("--writer"),
                                       std::to_string(w)})
            setup.argv.push_back(str);
        setup.input = CChildProcess::Input::pipe;
        setup.out = CChildProcess::Output::capture;
        apWriters.push_back(std::make_unique<CChildProcess>());
        if (!apWriters.back()->Start(setup))
            Die(std::string("cannot start a writer: ") + std::strerror(apWriters.back()->StartError()));
    }
    for (const auto& pWriter : apWriters)
        if (!pWriter->WaitForOutput([](const std::string& out, const std::string&) { return out.size() >= 6; },
                                    std::chrono::milliseconds(kReadyWaitMs)))
            Die("a writer could not connect");

    const PROCSTAT psBefore = pidPeer ? ReadProcStat(pidPeer) : PROCSTAT();
    sink.StartCounting();
    const Clock::time_point t0 = Clock::now();
    for (const auto& pWriter : apWriters) {
        if (!pWriter->WriteInput("g"))
            Die("a writer did not take its start shot");
        pWriter->CloseInput();
    }
    const bool bAll = sink.AwaitAll(o.nIdleMs);
    const Clock::time_point tLast = sink.Last();
    const PROCSTAT psAfter = pidPeer ? ReadProcStat(pidPeer) : PROCSTAT();
    int cWriterFailures = 0;
    for (const auto& pWriter : apWriters)
        if (pWriter->Wait(std::chrono::milliseconds(o.nIdleMs)) != 0)
            cWriterFailures++;

    const unsigned long ulReceived = sink.Received();
    const double dRun = Seconds(tLast - t0);
    const bool bIntact = bAll && cWriterFailures == 0 && sink.Lost() == 0 && sink.OutOfOrder() == 0;
    const double dRate = bAll && dRun > 0 ? ulTotal / dRun : 0;
    static const char* const apszRoad[] = {"one datagram a message to a local socket", "loopback TCP, batched writes",
                                           "plain loopback TCP straight to the sink"};
    std::printf("peer load: %lu writers x %lu messages (text %lu chars), %s\n", o.ulWriters, o.ulMessages, o.ulLength,
                apszRoad[static_cast<int>(o.road)]);
    std::printf("  sink                            %lu received, %lu lost, %lu out of order, %lu other lines\n",
                ulReceived, sink.Lost(), sink.OutOfOrder(), sink.Other());
    if (bAll)
        std::printf("  end to end                      %.0f messages/s (%.3f s, start shot to last message)\n", dRate,
                    dRun);
    else
        std::printf("  end to end                      incomplete: %lu of %lu messages, nothing more for %d ms\n",
                    ulReceived, ulTotal, o.nIdleMs);
    std::printf("  at the sink                     %.1f bytes per message\n",
                static_cast<double>(sink.Bytes()) / std::max(ulTotal, 1ul));
    const double dCpu = psAfter.dCpuSeconds - psBefore.dCpuSeconds;
    if (psBefore.bRead && psAfter.bRead) {
        std::printf("  peer CPU                        %.3f s per million messages (%.2f s)\n", dCpu * 1e6 / ulTotal,
                    dCpu);
        std::printf("  peer memory                     %.1f MB resident private at the end, %.1f MB growth\n",
                    psAfter.lRssKB / 1024.0, (psAfter.lRssKB - psBefore.lRssKB) / 1024.0);
    }
    std::printf("  result                          %s\n", bIntact ? "every message once, in order" : "FAILED");
    std::printf("figures rate=%.0f seconds=%.4f received=%lu lost=%lu out_of_order=%lu bytes_per_message=%.1f",
                dRate, dRun, ulReceived, sink.Lost(), sink.OutOfOrder(),
                static_cast<double>(sink.Bytes()) / std::max(ulTotal, 1ul));
    if (psBefore.bRead && psAfter.bRead)
        std::printf(" cpu_per_million=%.3f rss_end_kb=%ld rss_growth_kb=%ld", dCpu * 1e6 / ulTotal, psAfter.lRssKB,
                    psAfter.lRssKB - psBefore.lRssKB);
    std::printf(" intact=%d\n", bIntact ? 1 : 0);
    std::fflush(stdout);
    return bIntact ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const OPTIONS o = ParseArgs(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    return o.lWriterId >= 0 ? RunWriter(o) : RunLoad(o, argc, argv);
}
