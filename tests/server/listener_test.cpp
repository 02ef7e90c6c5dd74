#include "LifeTestSupport.h"

#include "platform/sockets/AsyncSocket.h"
#include "platform/base/MemoryException.h"
#include "support/ReservedPort.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

// A client socket whose connect goes on without waiting; -1 when it failed at once.
int ConnectWithoutWaiting(UINT nPort)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<uint16_t>(nPort));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    return fd;
}

class CListenerTest : public CLifeTest {
protected:
    // A port that another socket listens on for the test's length.
    UINT OccupiedPort()
    {
        EXPECT_TRUE(m_blocker.Create(0, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
        EXPECT_TRUE(m_blocker.Listen());
        return PortOf(m_blocker);
    }
    // A port that nothing listens on, kept for the test.
    UINT FreePort() { return m_reserved.emplace_back().Port(); }
    static UINT PortOf(CAsyncSocket& sock)
    {
        std::string strAddress;
        UINT nPort = 0;
        EXPECT_TRUE(sock.GetSockName(strAddress, nPort));
        return nPort;
    }
    void Configure(UINT nPort, LPCWSTR pszAddress)
    {
        Config().m_ulPort = nPort;
        Config().m_lxsIPAddress = CLXString(pszAddress);
    }
    void SetLastKnownGood(UINT nPort, const char* pszAddress)
    {
        ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_LNG_KEY, STR_LNG_PORT, static_cast<DWORD>(nPort), TRUE), 0);
        ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_LNG_KEY_A, STR_LNG_IP_A, pszAddress, TRUE), 0);
        m_core.ReadLastKnownGood();
    }
    static DWORD LKGPort()
    {
        DWORD dw = 0;
        EXPECT_EQ(GetRegValue(&dw, HKEY_LOCAL_MACHINE, STR_LNG_KEY, STR_LNG_PORT), 0);
        return dw;
    }

    // Serves this thread's queue, where the listener's notifications and timers arrive, until
    // pred() holds or the deadline has passed; pred().
    template <class F>
    static bool Serve(F pred)
    {
        const UINT_PTR uiBeat = SetTimer(nullptr, 0, 10, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        MSG msg;
        while (!pred() && std::chrono::steady_clock::now() < deadline && GetMessage(&msg, nullptr, 0, 0) > 0)
            DispatchMessage(&msg);
        KillTimer(nullptr, uiBeat);
        return pred();
    }

    CLXServerCore m_core;
    CAsyncSocket m_blocker;
    std::deque<CReservedPort> m_reserved;
};

TEST_F(CListenerTest, TheConfiguredValuesAreUsedAndBecomeTheLastKnownGood)
{
    const UINT nPort = FreePort();
    Configure(nPort, u"127.0.0.1");
    m_core.ReadLastKnownGood();
    ASSERT_TRUE(m_core.OpenListener());
    EXPECT_EQ(PortOf(gbls.m_sockListen), nPort);
    EXPECT_EQ(LKGPort(), nPort);
    EXPECT_EQ(GetText(STR_LNG_KEY, STR_LNG_IP), "127.0.0.1");
    EXPECT_TRUE(EventLines().empty());
}

TEST_F(CListenerTest, AnEmptyAddressIsWrittenOnlyOverAnotherOne)
{
    Configure(FreePort(), u"");
    m_core.ReadLastKnownGood();
    ASSERT_TRUE(m_core.OpenListener());
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, STR_LNG_KEY, STR_LNG_IP));
    gbls.m_sockListen.Close();

    SetLastKnownGood(LKGPort(), "127.0.0.1");
    Configure(FreePort(), u"");
    ASSERT_TRUE(m_core.OpenListener());
    EXPECT_EQ(GetText(STR_LNG_KEY, STR_LNG_IP), "");
}

TEST_F(CListenerTest, AFailedBindFallsBackToTheLastKnownGoodValues)
{
    const UINT nLKG = FreePort();
    SetLastKnownGood(nLKG, "127.0.0.1");
    Configure(OccupiedPort(), u"127.0.0.1");
    ASSERT_TRUE(m_core.OpenListener());
    EXPECT_EQ(PortOf(gbls.m_sockListen), nLKG);
    EXPECT_EQ(LKGPort(), nLKG);
    const auto lines = EventLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][4], "0x8000011B");
    EXPECT_EQ(lines[0][5], "The Lexvan message server configuration values for IP, port could not be used:  Socket "
                           "creation error 10048.  An attempt will be made to use the last known good values.");
    EXPECT_TRUE(MainMessages().empty());
}

TEST_F(CListenerTest, TheListenerFailsWhenNoOtherValuesCanHelp)
{
    struct Case {
        const char* name;
        bool blLKGIsConfigured; // else the last-known-good port is also taken
        bool blNoLKGPort;
        std::vector<std::string> events;
    } cases[] = {
        {"same values as last known good", true, false, {"0xC00000CF"}},
        {"no last-known-good port", false, true, {"0xC00000CF"}},
        {"both taken", false, false, {"0x8000011B", "0xC00000CF"}},
    };
    const UINT nTaken = OccupiedPort();
    CAsyncSocket other;
    ASSERT_TRUE(other.Create(0, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
    ASSERT_TRUE(other.Listen());
    size_t cEvents = 0, cStops = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteRegValue(HKEY_LOCAL_MACHINE, STR_LNG_KEY, STR_LNG_PORT);
        CLXServerCore core;
        if (!c.blNoLKGPort) {
            const DWORD dwLKGPort = c.blLKGIsConfigured ? nTaken : PortOf(other);
            ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_LNG_KEY, STR_LNG_PORT, dwLKGPort, TRUE), 0);
        }
        ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_LNG_KEY_A, STR_LNG_IP_A, "127.0.0.1", TRUE), 0);
        core.ReadLastKnownGood();
        Configure(nTaken, u"127.0.0.1");
        EXPECT_FALSE(core.OpenListener());
        EXPECT_EQ(gbls.m_sockListen.m_hSocket, INVALID_SOCKET);
        const auto lines = EventLines();
        ASSERT_EQ(lines.size(), cEvents + c.events.size());
        for (size_t i = 0; i < c.events.size(); i++)
            EXPECT_EQ(lines[cEvents + i][4], c.events[i]);
        EXPECT_EQ(lines.back()[6], "Socket creation error 10048.");
        cEvents = lines.size();
        const auto msgs = MainMessages(++cStops);
        ASSERT_EQ(msgs.size(), cStops);
        EXPECT_EQ(msgs.back().message, MSG_MAIN_STOP);
        EXPECT_EQ(static_cast<DWORD>(msgs.back().lParam), 0xC00000CFu);
    }
}

TEST_F(CListenerTest, SixtyFourConnectionsWaitInTheListenQueue)
{
    Configure(FreePort(), u"127.0.0.1");
    m_core.ReadLastKnownGood();
    ASSERT_TRUE(m_core.OpenListener());
    // Nothing accepts on this thread: each connection is made by the system alone, in the
    // listen queue. With a short queue the others would wait for a place that never comes.
    std::vector<int> fds;
    for (int i = 0; i < 64; i++) {
        fds.push_back(ConnectWithoutWaiting(PortOf(gbls.m_sockListen)));
        ASSERT_GE(fds.back(), 0);
    }
    std::vector<pollfd> pending;
    for (int fd : fds)
        pending.push_back(pollfd{fd, POLLOUT, 0});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pending.empty() && std::chrono::steady_clock::now() < deadline) {
        ASSERT_GE(poll(pending.data(), pending.size(), 100), 0);
        std::erase_if(pending, [](const pollfd& p) { return p.revents != 0; });
    }
    EXPECT_TRUE(pending.empty()) << pending.size() << " connections still wait for a place";
    for (int fd : fds) {
        int err = -1;
        socklen_t len = sizeof err;
        EXPECT_EQ(getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len), 0);
        EXPECT_EQ(err, 0);
        close(fd);
    }
}

// The connection threads of the listener test: none, the accepted sockets are counted and
// closed (or kept open, as a connection keeps its descriptors), or the thread cannot be made
// for want of descriptors.
std::atomic<int> g_cStarted{0};
std::atomic<bool> g_blNoThread{false};
std::atomic<bool> g_blKeep{false};
std::vector<int> g_afdKept;

void StartNoConnection(SOCKET hSocket)
{
    if (g_blKeep)
        g_afdKept.push_back(hSocket);
    else
        close(hSocket);
    if (g_blNoThread) {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        AfxThrowMemoryException();
    }
    g_cStarted++;
}

// The process's descriptor table full (its soft limit at the lowest free descriptor) while
// the object lives.
class CFullDescriptorTable {
public:
    CFullDescriptorTable()
    {
        getrlimit(RLIMIT_NOFILE, &m_old);
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        close(fd);
        rlimit lim = m_old;
        lim.rlim_cur = static_cast<rlim_t>(fd);
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    ~CFullDescriptorTable() { setrlimit(RLIMIT_NOFILE, &m_old); }
    CFullDescriptorTable(const CFullDescriptorTable&) = delete;
    CFullDescriptorTable& operator=(const CFullDescriptorTable&) = delete;

private:
    rlimit m_old{};
};

TEST_F(CListenerTest, OutOfDescriptorsTheListenerBacksOffAndReportsOnceForTheShortage)
{
    const struct {
        const char* name;
        bool blFull; // the table is full, and a connection keeps what it took; else the
                     // connection's thread cannot be made
    } cases[] = {{"a full table", true}, {"the connection's thread", false}};
    Configure(FreePort(), u"127.0.0.1");
    m_core.ReadLastKnownGood();
    ASSERT_TRUE(m_core.OpenListener());
    gbls.m_sockListen.m_pfnStartConnection = &StartNoConnection;
    size_t cEvents = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_cStarted = 0;
        std::vector<int> fds;
        for (int i = 0; i < 3; i++)
            fds.push_back(ConnectWithoutWaiting(PortOf(gbls.m_sockListen)));
        if (c.blFull) {
            // The room the listener holds for a connection takes one, and no room is left
            // for the next: the listener waits, and goes on waiting while the table is full.
            CFullDescriptorTable full;
            g_blKeep = true;
            ASSERT_TRUE(Serve([] { return gbls.m_sockListen.IsBackingOff(); }));
            EXPECT_EQ(g_cStarted, 1);
            const DWORD dwUntil = GetTickCount() + 2 * CListenSocket::ACCEPT_BACKOFF_MS + 100;
            Serve([&] { return static_cast<LONG>(GetTickCount() - dwUntil) >= 0; });
            EXPECT_TRUE(gbls.m_sockListen.IsBackingOff());
            EXPECT_EQ(g_cStarted, 1);
            g_blKeep = false;
            for (int fd : g_afdKept)
                close(fd);
            g_afdKept.clear();
        } else {
            g_blNoThread = true;
            ASSERT_TRUE(Serve([] { return gbls.m_sockListen.IsBackingOff(); }));
            // It tries again after a while, and backs off again.
            ASSERT_TRUE(Serve([] { return !gbls.m_sockListen.IsBackingOff(); }));
            ASSERT_TRUE(Serve([] { return gbls.m_sockListen.IsBackingOff(); }));
            g_blNoThread = false;
        }
        // Descriptors again: the connections left are accepted, and the shortage is over
        // once the listener has gone a back-off's time without it.
        const int cLeft = c.blFull ? 3 : 1;
        EXPECT_TRUE(Serve([&] { return g_cStarted == cLeft && !gbls.m_sockListen.IsShortOfDescriptors(); }));
        const auto msgs = TakeServiceMessages();
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(msgs[0].first, 1106u);
        EXPECT_EQ(msgs[0].second, "Socket accept error 10024.");
        const auto lines = EventLines();
        ASSERT_EQ(lines.size(), cEvents + 1);
        EXPECT_EQ(lines.back()[4], "0xC0000191");
        EXPECT_EQ(lines.back()[6], "10024");
        cEvents = lines.size();
        for (int fd : fds)
            close(fd);
    }
}

} // namespace
