// A fuzzing client against a running LXServer: random and mutated byte streams, version
// blocks and headers cut short, wrong complements, huge body sizes, bodies that do not check
// out and requests whose records run past their bodies, from several connections at once for
// a bounded time (LX_E2E_FUZZ_SECONDS, default 3; LX_E2E_FUZZ_SEED repeats a run). Meanwhile
// a well-behaved viewer must receive every message logged, the server's anonymous memory must
// stay bounded, and every bad connection must be closed by the server with the error the
// socket reports for its fault: the socket-error service message of that code (which the
// viewer receives) and event 0xC0000193.
#include "RoadTestSupport.h"

#include "core/XStream.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e {
namespace {

// The service-message codes of the socket errors.
constexpr ULONG kHeaderOrSignature = 1101; // XERR_HEADER, XERR_SIGNATURE
constexpr ULONG kCorrupt = 1108;           // XERR_CORRUPT
constexpr ULONG kVersion = 1111;           // XERR_VERSION

// One connection of the fuzzing client.
struct FUZZ_CASE {
    std::string strName;
    std::vector<BYTE> abSend;   // sent after the connect
    bool blOpen = false;        // the version exchange first (the server's block is read)
    bool blHello = false;       // then a hello, and its answer read
    bool blShutdown = false;    // the sending side closed after abSend
    ULONG ulCode = 0;           // the service message's code; 0: a clean end
    std::string strSource;      // and its source
};

std::vector<BYTE> Bytes(const void* pv, size_t cb)
{
    const BYTE* pb = static_cast<const BYTE*>(pv);
    return std::vector<BYTE>(pb, pb + cb);
}

std::vector<BYTE> VersionBlock(DWORD dwVersion)
{
    EX_VERSION exv;
    exv.Set(dwVersion);
    BYTE ab[EX_VERSION::WIRE_SIZE];
    exv.Store(ab);
    return Bytes(ab, sizeof ab);
}

// A sealed stream as it goes over the wire: header, then body.
std::vector<BYTE> Wire(CXStream& xtrm)
{
    xtrm.Seal(ENCRYPTION_TYPE_4BYTE);
    std::vector<BYTE> ab(XHEADER::WIRE_SIZE + xtrm.GetSize());
    xtrm.GetHeader().Store(ab.data());
    if (xtrm.GetSize() != 0)
        std::memcpy(ab.data() + XHEADER::WIRE_SIZE, xtrm.GetBody(), xtrm.GetSize());
    return ab;
}

// A stream whose body holds these raw bytes.
std::vector<BYTE> WireOf(ULONG ulType, const std::vector<BYTE>& abBody)
{
    CXStream xtrm(ulType, 'S', EX_LI_VERSION);
    if (!abBody.empty())
        std::memcpy(xtrm.Alloc(static_cast<ULONG>(abBody.size())), abBody.data(), abBody.size());
    return Wire(xtrm);
}

// The plain body of a subscription with a filter of a few selectors, keys and a position.
std::vector<BYTE> SubscribeBody()
{
    CXStream xtrm(XTYPE_SUBSCRIBE, 'S', EX_LI_VERSION);
    CFilter filter;
    for (const char16_t* psz : {u"one", u"two"}) {
        CLXRefPtr<CSelector> pSel(new CSelector);
        pSel->m_lxsMessage = CLXString(psz);
        filter.m_asMain.Add(pSel);
    }
    filter.Write(xtrm);
    CLXStringArray alxsKeys;
    alxsKeys.Add(u"K1");
    alxsKeys.Add(u"K2");
    xtrm.WriteStringArray(alxsKeys);
    xtrm.WriteGUID(GUID_END);
    return Bytes(xtrm.GetBody(), xtrm.GetSize());
}

// The plain body of a configuration record.
std::vector<BYTE> ConfigBody()
{
    CXStream xtrm(XTYPE_CONFIG, 'S', EX_LI_VERSION);
    CServerConfig config;
    config.m_lxsServerName = CLXString(u"fuzzed");
    config.Write(xtrm);
    return Bytes(xtrm.GetBody(), xtrm.GetSize());
}

// What the server's socket makes of a stream's bytes that end there (the sending side then
// closed): the service-message code, or 0 when the stream is whole and checks out.
ULONG SocketVerdict(const std::vector<BYTE>& ab)
{
    if (ab.size() < XHEADER::WIRE_SIZE)
        return kHeaderOrSignature;
    XHEADER xhdr;
    xhdr.Load(ab.data());
    if (const LONG lCode = xhdr.CheckReceived(XSTREAM_MAX_SOCKET_BODY))
        return lCode == XERR_HEADER ? kHeaderOrSignature : kCorrupt;
    if (ab.size() - XHEADER::WIRE_SIZE < xhdr.ulSize)
        return kCorrupt;
    CXStream xtrm(0, 0, 0);
    BYTE* pb = xtrm.Load(xhdr);
    std::memcpy(pb, ab.data() + XHEADER::WIRE_SIZE, xhdr.ulSize);
    return xtrm.Verify() ? 0 : kCorrupt;
}

class CFuzzer {
public:
    explicit CFuzzer(unsigned uSeed) : m_rng(uSeed) {}

    FUZZ_CASE Next()
    {
        for (;;) {
            FUZZ_CASE c = Make(Below(14));
            if (!c.strName.empty())
                return c;
        }
    }

private:
    size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_rng); }
    BYTE RandomByte() { return static_cast<BYTE>(Below(256)); }
    std::vector<BYTE> RandomBytes(size_t cb)
    {
        std::vector<BYTE> ab(cb);
        for (BYTE& b : ab)
            b = RandomByte();
        return ab;
    }
    // A valid stream of a request.
    std::vector<BYTE> ValidStream()
    {
        switch (Below(3)) {
        case 0: return WireOf(XTYPE_HELLO, {});
        case 1: return WireOf(XTYPE_SUBSCRIBE, SubscribeBody());
        default: return WireOf(XTYPE_CONFIG, ConfigBody());
        }
    }
    // A header whose fields and complements agree, announcing this body size.
    std::vector<BYTE> HeaderOfSize(ULONG ulSize)
    {
        CXStream xtrm(XTYPE_HELLO, 'S', EX_LI_VERSION);
        xtrm.Seal(ENCRYPTION_TYPE_4BYTE);
        XHEADER xhdr = xtrm.GetHeader();
        xhdr.ulSize = ulSize;
        xhdr.ulNotSize = ~ulSize;
        BYTE ab[XHEADER::WIRE_SIZE];
        xhdr.Store(ab);
        return Bytes(ab, sizeof ab);
    }

    // One case of the kind; an empty name when it came out as no bad input after all.
    FUZZ_CASE Make(size_t iKind)
    {
        FUZZ_CASE c;
        c.ulCode = kHeaderOrSignature;
        switch (iKind) {
        case 0: // random bytes where the version block belongs
            c.strName = "random version block";
            c.abSend = RandomBytes(EX_VERSION::WIRE_SIZE);
            c.abSend[0] = static_cast<BYTE>(c.abSend[0] | 0x80); // never the signature
            break;
        case 1: // a version block cut short
            c.strName = "version block cut short";
            c.abSend = VersionBlock(EX_LI_VERSION);
            c.abSend.resize(1 + Below(EX_VERSION::WIRE_SIZE - 1)); // none at all is a clean end
            c.blShutdown = true;
            break;
        case 2: { // one complement byte of the version block wrong
            c.strName = "version block complement";
            c.abSend = VersionBlock(EX_LI_VERSION);
            const size_t i = Below(2) == 0 ? 4 + Below(4) : 12 + Below(4);
            c.abSend[i] = static_cast<BYTE>(c.abSend[i] ^ (1u << Below(8)));
            break;
        }
        case 3: // a version the socket does not accept
            c.strName = "version refused";
            c.abSend = VersionBlock(static_cast<DWORD>(Below(256)));
            c.ulCode = kVersion;
            break;
        case 4: // random bytes where a header belongs
            c.strName = "random header";
            c.blOpen = true;
            c.abSend = RandomBytes(XHEADER::WIRE_SIZE);
            c.ulCode = SocketVerdict(c.abSend);
            c.blShutdown = c.ulCode == kCorrupt; // a random size may be allowed: the body ends here
            break;
        case 5: // a header cut short, after a hello or not
            c.strName = "header cut short";
            c.blOpen = true;
            c.blHello = Below(2) == 0;
            c.abSend = ValidStream();
            c.abSend.resize(1 + Below(XHEADER::WIRE_SIZE - 1));
            c.blShutdown = true;
            break;
        case 6: { // one bit of a header's field or complement wrong
            c.strName = "header complement";
            c.blOpen = true;
            c.abSend = ValidStream();
            const size_t i = Below(XHEADER::WIRE_SIZE);
            c.abSend[i] = static_cast<BYTE>(c.abSend[i] ^ (1u << Below(8)));
            c.ulCode = SocketVerdict(c.abSend);
            break;
        }
        case 7: { // a body size beyond what a socket accepts
            c.strName = "huge body size";
            c.blOpen = true;
            const ULONG ulOver = static_cast<ULONG>(Below(0xFFFFFFFFu - XSTREAM_MAX_SOCKET_BODY)) + 1;
            c.abSend = HeaderOfSize(XSTREAM_MAX_SOCKET_BODY + ulOver);
            c.ulCode = kCorrupt;
            break;
        }
        case 8: { // a large body size that is allowed, and only a little of the body
            c.strName = "large body cut short";
            c.blOpen = true;
            const ULONG ulSize = 1u << (16 + Below(11)); // 64 KiB .. 64 MiB
            c.abSend = HeaderOfSize(ulSize);
            const std::vector<BYTE> abSome = RandomBytes(Below(8192));
            c.abSend.insert(c.abSend.end(), abSome.begin(), abSome.end());
            c.blShutdown = true;
            c.ulCode = kCorrupt;
            break;
        }
        case 9: { // bytes of a valid request changed: the checksum or a header check fails
            c.strName = "mutated stream";
            c.blOpen = true;
            c.blHello = Below(2) == 0;
            c.abSend = ValidStream();
            for (size_t n = 1 + Below(3); n > 0; n--) {
                const size_t i = Below(c.abSend.size());
                c.abSend[i] = static_cast<BYTE>(c.abSend[i] ^ (1 + Below(255)));
            }
            c.blShutdown = true;
            c.ulCode = SocketVerdict(c.abSend);
            if (c.ulCode == 0)
                return {};
            break;
        }
        case 10: { // a valid request cut anywhere
            c.strName = "stream cut short";
            c.blOpen = true;
            c.abSend = ValidStream();
            c.abSend.resize(1 + Below(c.abSend.size() - 1));
            c.blShutdown = true;
            c.ulCode = SocketVerdict(c.abSend);
            if (c.ulCode == 0)
                return {};
            break;
        }
        case 11: { // a subscription whose records run past its body (it checks out)
            c.strName = "subscription past its body";
            c.blOpen = true;
            c.blHello = Below(2) == 0;
            std::vector<BYTE> abBody = SubscribeBody();
            abBody.resize(Below(abBody.size() - 3)); // even with padding, some bytes are missing
            c.abSend = WireOf(XTYPE_SUBSCRIBE, abBody);
            c.ulCode = kCorrupt;
            c.strSource = "Message viewer"; // a subscription makes the connection a viewer's
            break;
        }
        case 12: // an orderly close between units, after the hello or before the version block
            c.strName = "clean end";
            c.blOpen = c.blHello = Below(2) == 0;
            c.blShutdown = true;
            c.ulCode = 0;
            break;
        default: { // a configuration record that runs past its body
            c.strName = "configuration past its body";
            c.blOpen = true;
            std::vector<BYTE> abBody = ConfigBody();
            abBody.resize(Below(abBody.size() - 3));
            c.abSend = WireOf(XTYPE_CONFIG, abBody);
            c.ulCode = kCorrupt;
            break;
        }
        }
        return c;
    }

    std::mt19937 m_rng;
};

// Runs one case; "" when the server behaved, else what went wrong.
std::string RunCase(const FUZZ_CASE& c, unsigned nPort)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return "no socket";
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<uint16_t>(nPort));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string strError;
    auto send_all = [&](const std::vector<BYTE>& ab) {
        for (size_t i = 0; i < ab.size();) {
            const ssize_t n = send(fd, ab.data() + i, ab.size() - i, MSG_NOSIGNAL);
            if (n <= 0)
                return false; // the server may close before it has read everything
            i += static_cast<size_t>(n);
        }
        return true;
    };
    // Reads until the end of the connection (nullopt when it did not come within the wait).
    auto read_some = [&](size_t cbWanted, std::vector<BYTE>& ab) {
        while (ab.size() < cbWanted) {
            pollfd pfd{fd, POLLIN, 0};
            if (poll(&pfd, 1, 30000) != 1)
                return false;
            BYTE buf[4096];
            const ssize_t n = recv(fd, buf, std::min(sizeof buf, cbWanted - ab.size()), 0);
            if (n <= 0)
                return false;
            ab.insert(ab.end(), buf, buf + n);
        }
        return true;
    };
    if (connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
        close(fd);
        return "no connection";
    }
    std::vector<BYTE> ab;
    if (c.blOpen) {
        if (!send_all(VersionBlock(EX_LI_VERSION)) || !read_some(EX_VERSION::WIRE_SIZE, ab))
            strError = "no version block";
        if (strError.empty() && c.blHello) {
            ab.clear();
            if (!send_all(WireOf(XTYPE_HELLO, {})) || !read_some(XHEADER::WIRE_SIZE, ab))
                strError = "no answer to the hello";
            XHEADER xhdr;
            if (strError.empty()) {
                xhdr.Load(ab.data());
                if (!xhdr.IsValid() || xhdr.ulType != XTYPE_SERVER_INFO || xhdr.ulSize > 4096 ||
                    !read_some(XHEADER::WIRE_SIZE + xhdr.ulSize, ab))
                    strError = "a bad answer to the hello";
            }
        }
    }
    if (strError.empty()) {
        send_all(c.abSend);
        if (c.blShutdown)
            shutdown(fd, SHUT_WR);
        // The server says nothing more and closes.
        size_t cbMore = 0;
        for (;;) {
            pollfd pfd{fd, POLLIN, 0};
            if (poll(&pfd, 1, 30000) != 1) {
                strError = "the server did not close the connection";
                break;
            }
            BYTE buf[4096];
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n == 0 || (n < 0 && errno == ECONNRESET))
                break;
            if (n < 0) {
                strError = std::string("receive: ") + std::strerror(errno);
                break;
            }
            cbMore += static_cast<size_t>(n);
        }
        if (strError.empty() && cbMore != 0)
            strError = std::to_string(cbMore) + " bytes came before the close";
    }
    close(fd);
    return strError.empty() ? strError : c.strName + ": " + strError;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr long kRssBoundKb = 1536 * 1024; // the sanitizer's shadow and quarantine
#else
constexpr long kRssBoundKb = 256 * 1024;
#endif

unsigned EnvUnsigned(const char* pszName, unsigned uDefault)
{
    const char* psz = std::getenv(pszName);
    return psz && *psz ? static_cast<unsigned>(std::strtoul(psz, nullptr, 10)) : uDefault;
}

class CFuzzClientTest : public CMainRoadTest {};

TEST_F(CFuzzClientTest, BadConnectionsEndWithTheirErrorWhileAViewerIsServed)
{
    const unsigned uSeconds = EnvUnsigned("LX_E2E_FUZZ_SECONDS", 3);
    const unsigned uSeed = EnvUnsigned("LX_E2E_FUZZ_SEED", std::random_device()());
    RecordProperty("seed", std::to_string(uSeed));
    SCOPED_TRACE(testing::Message() << "LX_E2E_FUZZ_SEED=" << uSeed);
    StartServer();
    auto pViewer = Subscribe(GUID_END);
    const long lRssStart = RssAnonKb(Pid());
    ASSERT_GT(lRssStart, 0);

    constexpr unsigned kClients = 3;
    std::mutex mtx;
    std::map<std::pair<ULONG, std::string>, size_t> expected; // (code, source) -> connections
    std::map<std::string, size_t> kinds;
    std::vector<std::string> failures;
    size_t cBad = 0;
    std::atomic<bool> blStop{false};
    std::vector<std::thread> clients;
    for (unsigned i = 0; i < kClients; i++)
        clients.emplace_back([&, i] {
            CFuzzer fuzzer(uSeed + i);
            while (!blStop) {
                const FUZZ_CASE c = fuzzer.Next();
                const std::string strError = RunCase(c, Port());
                std::lock_guard<std::mutex> lock(mtx);
                kinds[c.strName]++;
                if (!strError.empty())
                    failures.push_back(strError);
                if (c.ulCode != 0) {
                    expected[{c.ulCode, c.strSource}]++;
                    cBad++;
                }
            }
        });

    // Meanwhile the viewer gets every message logged, each in its turn.
    long lRssMax = lRssStart;
    std::vector<std::string> logged;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(uSeconds);
    for (int i = 0; std::chrono::steady_clock::now() < end; i++) {
        logged.push_back("during-" + std::to_string(i));
        LogTexts({logged.back()});
        if (!WaitForText(*pViewer, logged.back())) {
            ADD_FAILURE() << "the viewer did not get " << logged.back();
            break;
        }
        lRssMax = std::max(lRssMax, RssAnonKb(Pid()));
    }
    blStop = true;
    for (std::thread& t : clients)
        t.join();
    logged.push_back("after");
    LogTexts({logged.back()});
    ASSERT_TRUE(WaitForText(*pViewer, logged.back()));
    lRssMax = std::max(lRssMax, RssAnonKb(Pid()));

    std::ostringstream strKinds;
    for (const auto& [strName, n] : kinds)
        strKinds << strName << " " << n << "; ";
    SCOPED_TRACE(strKinds.str());
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_LT(lRssMax, kRssBoundKb) << "RssAnon at the start " << lRssStart << " kB";
    std::cout << "fuzzing client: " << cBad << " bad connections; server RssAnon " << lRssStart << " kB at the start, at most "
              << lRssMax << " kB\n";
    EXPECT_GT(cBad, 0u);

    // Every bad connection's error reached the viewer as a service message.
    auto received = [&] {
        std::map<std::pair<ULONG, std::string>, size_t> codes;
        for (const CLogMsg* plm : pViewer->GetMessages())
            if (plm->m_ulType == _LX_INTERNAL)
                codes[{plm->m_ulLine, Text(plm->m_lxsContext)}]++;
        return codes;
    };
    pViewer->WaitUntil([&] { return received() == expected; }, kWaitMs);
    EXPECT_EQ(received(), expected);
    EXPECT_EQ(LoggedTexts(pViewer->GetMessages()), logged);
    const std::vector<std::string> ids = EventIds();
    EXPECT_EQ(static_cast<size_t>(std::count(ids.begin(), ids.end(), "0xC0000193")), cBad);
    EXPECT_EQ(StopServer(), 0);
}

} // namespace
} // namespace e2e
