// The server's connections as a process holds them: peers that never finish their opening are
// closed, and a server out of descriptors waits for them instead of spinning on its listener.
#include "E2ETestSupport.h"

#include "core/Filter.h"
#include "subscriber/RawConversation.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e {
namespace {

// A peer on a plain non-blocking socket that says as much of the opening as a test wants.
class CPeer {
public:
    enum class EFate { kWaiting, kAnswered, kClosed };

    CPeer() = default;
    CPeer(const CPeer&) = delete;
    CPeer& operator=(const CPeer&) = delete;
    ~CPeer() { Close(); }

    // Connects to the port on the loopback address (the connection waits in the server's
    // listen queue until it is accepted).
    bool Connect(unsigned nPort)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(static_cast<uint16_t>(nPort));
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return m_fd >= 0 && connect(m_fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0;
    }
    // The first cb bytes of the version block.
    bool SendVersion(size_t cb = EX_VERSION::WIRE_SIZE)
    {
        EX_VERSION exv;
        exv.Set(EX_LI_VERSION);
        BYTE ab[EX_VERSION::WIRE_SIZE];
        exv.Store(ab);
        return send(m_fd, ab, cb, MSG_NOSIGNAL) == static_cast<ssize_t>(cb);
    }
    bool SendZeros(size_t cb)
    {
        const std::vector<BYTE> ab(cb);
        return send(m_fd, ab.data(), cb, MSG_NOSIGNAL) == static_cast<ssize_t>(cb);
    }
    // A hello, answered.
    bool SayHello()
    {
        CXStream xtrm(XTYPE_HELLO, 'S', EX_LI_VERSION);
        xtrm.Seal(ENCRYPTION_TYPE_4BYTE);
        BYTE abHeader[XHEADER::WIRE_SIZE];
        xtrm.GetHeader().Store(abHeader);
        if (send(m_fd, abHeader, sizeof abHeader, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof abHeader))
            return false;
        return Await(XHEADER::WIRE_SIZE) == EFate::kAnswered && Await(ReceivedHeaderSize()) == EFate::kAnswered;
    }
    // The whole opening: the version block, the server's, and a hello answered.
    bool Open(unsigned nPort)
    {
        return Connect(nPort) && SendVersion() && Await(EX_VERSION::WIRE_SIZE) == EFate::kAnswered && SayHello();
    }
    // Waits up to the limit until cb bytes have come (answered) or the server has closed the
    // connection.
    EFate Await(size_t cb, std::chrono::milliseconds limit = std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        m_ab.clear();
        while (m_ab.size() < cb) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd pfd{m_fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) != 1)
                return EFate::kWaiting;
            BYTE ab[4096];
            const ssize_t n = recv(m_fd, ab, std::min(sizeof ab, cb - m_ab.size()), 0);
            if (n <= 0)
                return EFate::kClosed;
            m_ab.insert(m_ab.end(), ab, ab + n);
        }
        return EFate::kAnswered;
    }
    // Whether the server has closed the connection within the limit (what it sent before is
    // read).
    bool WaitForEnd()
    {
        for (;;) {
            BYTE ab[64];
            pollfd pfd{m_fd, POLLIN, 0};
            if (poll(&pfd, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline).count())) != 1)
                return false;
            const ssize_t n = recv(m_fd, ab, sizeof ab, 0);
            if (n <= 0)
                return n == 0 || errno == ECONNRESET;
        }
    }
    void Close()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

private:
    size_t ReceivedHeaderSize() const
    {
        XHEADER xhdr;
        xhdr.Load(m_ab.data());
        return xhdr.IsValid() ? xhdr.ulSize : 0;
    }

    int m_fd = -1;
    std::vector<BYTE> m_ab;
};

// The server as a service, with extra variables in its environment; the test waits until it
// runs.
class CConnectionsE2ETest : public CE2ETest {
protected:
    void TearDown() override
    {
        unsetenv("LEXVAN_OPENING_TIMEOUT_MS");
        CE2ETest::TearDown();
    }
    void StartService()
    {
        m_pNotify = std::make_unique<CNotifySocket>(Root() / "notify");
        Start({}, m_pNotify.get());
        const std::vector<std::string> reports = m_pNotify->Until("READY=1");
        ASSERT_FALSE(reports.empty());
        ASSERT_NE(reports.back().find("READY=1"), std::string::npos);
    }
    int StopService()
    {
        kill(Pid(), SIGTERM);
        return WaitForExit();
    }

    // The server's open descriptors.
    std::vector<int> Descriptors() const
    {
        std::vector<int> fds;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(Pid()) + "/fd", ec))
            fds.push_back(std::stoi(e.path().filename().string()));
        std::sort(fds.begin(), fds.end());
        return fds;
    }
    // The server's time on the processors so far, in clock ticks.
    long CpuTicks() const
    {
        const std::string stat = ReadFile("/proc/" + std::to_string(Pid()) + "/stat");
        std::istringstream in(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long lUser = 0, lSystem = 0;
        for (int i = 3; i <= 15 && in >> field; i++) {
            if (i == 14)
                lUser = std::stol(field);
            else if (i == 15)
                lSystem = std::stol(field);
        }
        return lUser + lSystem;
    }

    std::unique_ptr<CNotifySocket> m_pNotify;
};

TEST_F(CConnectionsE2ETest, PeersThatDoNotFinishTheirOpeningAreClosedAndTheOthersKept)
{
    setenv("LEXVAN_OPENING_TIMEOUT_MS", "300", 1);
    StartService();
    CPeer opened;
    ASSERT_TRUE(opened.Open(Port()));
    const struct {
        const char* name;
        size_t cbVersion;   // bytes of the version block sent
        bool blHeaderPart;  // then part of a request's header
    } cases[] = {
        {"silent", 0, false},
        {"part of the version block", 10, false},
        {"the version block alone", EX_VERSION::WIRE_SIZE, false},
        {"part of the first request", EX_VERSION::WIRE_SIZE, true},
    };
    std::vector<std::unique_ptr<CPeer>> apPeers;
    for (const auto& c : cases) {
        apPeers.push_back(std::make_unique<CPeer>());
        ASSERT_TRUE(apPeers.back()->Connect(Port())) << c.name;
        if (c.cbVersion) {
            ASSERT_TRUE(apPeers.back()->SendVersion(c.cbVersion)) << c.name;
        }
        if (c.blHeaderPart) {
            ASSERT_EQ(apPeers.back()->Await(EX_VERSION::WIRE_SIZE), CPeer::EFate::kAnswered);
            ASSERT_TRUE(apPeers.back()->SendZeros(20));
        }
    }
    for (size_t i = 0; i < apPeers.size(); i++)
        EXPECT_TRUE(apPeers[i]->WaitForEnd()) << cases[i].name;
    // The peer that finished its opening before is still served after the others' bound.
    EXPECT_TRUE(opened.SayHello());
    // Closing a peer that took too long is no error of the server's.
    for (const std::string& id : EventIds())
        EXPECT_NE(id, "0xC0000193");
    EXPECT_EQ(StopService(), 0);
    EXPECT_EQ(ExitCode(), 0u);
}

TEST_F(CConnectionsE2ETest, OutOfDescriptorsTheListenerBacksOffReportsOnceAndAcceptsAgain)
{
    // Started with a soft limit below the hard one, the server raises it.
    rlimit limTest{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limTest), 0);
    ASSERT_GT(limTest.rlim_max, 256u);
    rlimit limLow = limTest;
    limLow.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limLow), 0);
    StartService();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limTest), 0);
    rlimit limServer{};
    ASSERT_EQ(prlimit(Pid(), RLIMIT_NOFILE, nullptr, &limServer), 0);
    EXPECT_EQ(limServer.rlim_cur, limTest.rlim_max);

    // The start has ended once a message has gone through; a connection opened after that
    // has freed what the one before held.
    ASSERT_EQ(Log({"before the shortage"}), 0);
    bool blHeld = false;
    CachedMessagesUntil(Port(), [](auto& m) { return HoldsAll(m, {"before the shortage"}); }, &blHeld);
    ASSERT_TRUE(blHeld);
    CPeer first;
    ASSERT_TRUE(first.Open(Port()));

    auto acceptEvents = [&] {
        const std::vector<std::string> ids = EventIds();
        return std::count(ids.begin(), ids.end(), "0xC0000191");
    };
    // Room for kRoom more connections (three descriptors each; the listener holds the room of
    // one in reserve, the others' are free), with two to spare for what a connection's start
    // opens for a moment, and no more. The peers that come are let in until the listener runs
    // short; the one that comes as it does may be let in or not.
    constexpr int kRoom = 4, kWaiting = 4;
    const std::vector<int> fds = Descriptors();
    int nLimit = 0;
    for (int cFree = 0; cFree < 3 * (kRoom - 1) + 2; nLimit++)
        cFree += std::binary_search(fds.begin(), fds.end(), nLimit) ? 0 : 1;
    const rlimit limTight{static_cast<rlim_t>(nLimit), static_cast<rlim_t>(nLimit)};
    ASSERT_EQ(prlimit(Pid(), RLIMIT_NOFILE, &limTight, nullptr), 0);

    std::vector<std::unique_ptr<CPeer>> kept;
    std::unique_ptr<CPeer> pBoundary;
    while (!pBoundary) {
        ASSERT_LT(kept.size(), static_cast<size_t>(3 * kRoom)) << "the listener never ran short";
        auto pPeer = std::make_unique<CPeer>();
        ASSERT_TRUE(pPeer->Connect(Port()));
        ASSERT_TRUE(pPeer->SendVersion());
        CPeer::EFate fate = CPeer::EFate::kWaiting;
        ASSERT_TRUE(WaitFor([&] {
            fate = pPeer->Await(EX_VERSION::WIRE_SIZE, std::chrono::milliseconds(20));
            return fate != CPeer::EFate::kWaiting || acceptEvents() > 0;
        }));
        // A peer let in is never closed for want of a descriptor.
        ASSERT_NE(fate, CPeer::EFate::kClosed);
        if (fate == CPeer::EFate::kAnswered && acceptEvents() == 0) {
            ASSERT_TRUE(pPeer->SayHello());
            kept.push_back(std::move(pPeer));
        } else {
            pBoundary = std::move(pPeer);
        }
    }
    EXPECT_FALSE(kept.empty());
    // The listener is short: the peers that come now wait.
    CPeer waiting[kWaiting];
    for (CPeer& peer : waiting) {
        ASSERT_TRUE(peer.Connect(Port()));
        ASSERT_TRUE(peer.SendVersion());
    }
    // The shortage lasts: the listener tries again now and then, and neither spins nor
    // reports again.
    const long lTicksBefore = CpuTicks();
    std::this_thread::sleep_for(3 * std::chrono::milliseconds(1000));
    const long lTicks = CpuTicks() - lTicksBefore;
    EXPECT_LT(lTicks, sysconf(_SC_CLK_TCK) / 2) << "the server's time on the processors in 3 s, in ticks";
    EXPECT_EQ(acceptEvents(), 1);
    for (CPeer& peer : waiting)
        EXPECT_NE(peer.Await(EX_VERSION::WIRE_SIZE, std::chrono::milliseconds(0)), CPeer::EFate::kAnswered);

    // The kept peers leave: every waiting one is served.
    first.Close();
    for (auto& pPeer : kept)
        pPeer->Close();
    pBoundary->Close();
    for (CPeer& peer : waiting)
        EXPECT_EQ(peer.Await(EX_VERSION::WIRE_SIZE), CPeer::EFate::kAnswered);
    for (CPeer& peer : waiting)
        peer.Close();

    // One report for the whole shortage: one event, one service message.
    ASSERT_EQ(Log({"after the shortage"}), 0);
    const std::vector<SERVER_MSG> msgs =
        CachedMessagesUntil(Port(), [](auto& m) { return HoldsAll(m, {"after the shortage"}); }, &blHeld);
    ASSERT_TRUE(blHeld);
    const std::vector<SERVER_MSG> acceptErrors = ServiceMsgs(msgs, 1106);
    ASSERT_EQ(acceptErrors.size(), 1u);
    EXPECT_EQ(acceptErrors[0].strText, "Socket accept error 10024.");
    EXPECT_EQ(acceptEvents(), 1);
    EXPECT_EQ(StopService(), 0);
    EXPECT_EQ(ExitCode(), 0u);
}

} // namespace
} // namespace e2e
