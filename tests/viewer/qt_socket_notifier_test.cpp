// The UI thread's sockets through Qt's event loop: their notifications arrive from the loop, a
// socket deleted while armed hears nothing, and a blocking call on the UI thread leaves input,
// notices, timers and the other sockets' notifications queued until it returns. Loopback only.
#include "platform/qt/NoticeQueue.h"
#include "platform/qt/NoticeTarget.h"
#include "platform/qt/QtSocketNotifier.h"
#include "platform/sockets/Socket.h"
#include "support/ReservedPort.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The longest a test waits for an event it expects; reached only when the event never comes.
constexpr int kGuardMs = 20000;

class CLoggingSocket;

// What the sockets of a test tell: a log of "name:Notification[/error]", an action run after
// each entry (it may delete the socket), and the wait's check.
struct CEvents {
    std::vector<std::string> log;
    std::function<void(CLoggingSocket&, const std::string&)> action;
    std::function<void()> onEvent;

    void Note(const std::string& entry)
    {
        log.push_back(entry);
        if (onEvent)
            onEvent();
    }
    bool Logged(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
    size_t CountOf(const std::string& strPrefix) const
    {
        return static_cast<size_t>(std::count_if(log.begin(), log.end(),
                                                 [&](const std::string& s) { return s.starts_with(strPrefix); }));
    }
};

class CLoggingSocket : public CAsyncSocket {
public:
    CLoggingSocket(std::string strName, CEvents& events) : m_strName(std::move(strName)), m_events(events) {}

    const std::string& Name() const { return m_strName; }
    std::string m_strData;

protected:
    void OnReceive(int nErrorCode) override { Tell("Receive", nErrorCode); }
    void OnSend(int nErrorCode) override { Tell("Send", nErrorCode); }
    void OnAccept(int nErrorCode) override { Tell("Accept", nErrorCode); }
    void OnConnect(int nErrorCode) override { Tell("Connect", nErrorCode); }
    void OnClose(int nErrorCode) override { Tell("Close", nErrorCode); }

private:
    void Tell(const char* pszWhat, int nErrorCode)
    {
        std::string entry = m_strName + ":" + pszWhat;
        if (nErrorCode != 0)
            entry += "/" + std::to_string(nErrorCode);
        CEvents& events = m_events; // the action may delete this socket
        if (events.action)
            events.action(*this, entry);
        events.Note(entry);
    }

    std::string m_strName;
    CEvents& m_events;
};

UINT PortOf(CAsyncSocket& s)
{
    std::string strAddress;
    UINT nPort = 0;
    EXPECT_TRUE(s.GetSockName(strAddress, nPort));
    return nPort;
}

class QtSocketNotifierTest : public ::testing::Test {
protected:
    void SetUp() override { CQtSocketNotifier::Install(); }
    void TearDown() override
    {
        m_sockets.clear();
        SetThreadSocketNotifier(nullptr);
    }

    // Runs the event loop until the check holds after an event (or holds at once); false when
    // the guard ran out first.
    bool RunUntil(const std::function<bool()>& check)
    {
        if (check())
            return true;
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        m_events.onEvent = [&] {
            if (check())
                loop.quit();
        };
        guard.start(kGuardMs);
        loop.exec();
        m_events.onEvent = nullptr;
        return check();
    }

    // A listener on a loopback port of its own, whose every accept makes the next of the
    // names given, in order, in m_sockets.
    void Listen(std::vector<std::string> names)
    {
        m_pendingNames = std::move(names);
        m_pListener = std::make_unique<CLoggingSocket>("listener", m_events);
        ASSERT_TRUE(m_pListener->Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1"));
        ASSERT_TRUE(m_pListener->Listen());
        m_nPort = PortOf(*m_pListener);
    }

    // The standard action: accepts for the listener, keeps what a connection receives.
    void Serve(CLoggingSocket& s, const std::string& entry)
    {
        if (entry == "listener:Accept") {
            ASSERT_FALSE(m_pendingNames.empty());
            auto pNew = std::make_unique<CLoggingSocket>(m_pendingNames.front(), m_events);
            m_pendingNames.erase(m_pendingNames.begin());
            ASSERT_TRUE(s.Accept(*pNew));
            m_sockets[pNew->Name()] = std::move(pNew);
        } else if (entry.ends_with(":Receive")) {
            char buf[256];
            const int n = s.Receive(buf, sizeof buf);
            if (n > 0)
                s.m_strData.append(buf, static_cast<size_t>(n));
        }
    }

    CEvents m_events;
    std::unique_ptr<CLoggingSocket> m_pListener;
    std::vector<std::string> m_pendingNames;
    std::map<std::string, std::unique_ptr<CLoggingSocket>> m_sockets;
    UINT m_nPort = 0;
};

TEST_F(QtSocketNotifierTest, AcceptReceiveAndCloseArriveFromTheEventLoop)
{
    m_events.action = [this](CLoggingSocket& s, const std::string& entry) { Serve(s, entry); };
    ASSERT_NO_FATAL_FAILURE(Listen({"server"}));
    CSocket client;
    ASSERT_TRUE(client.Create());
    ASSERT_TRUE(client.Connect("127.0.0.1", m_nPort));
    EXPECT_TRUE(m_events.log.empty()); // nothing is delivered outside the loop
    ASSERT_TRUE(RunUntil([&] { return m_events.Logged("listener:Accept"); }));
    ASSERT_TRUE(m_sockets.contains("server"));

    ASSERT_EQ(client.Send("hello", 5), 5);
    ASSERT_TRUE(RunUntil([&] { return m_sockets["server"] && m_sockets["server"]->m_strData == "hello"; }));
    client.Close();
    ASSERT_TRUE(RunUntil([&] { return m_events.Logged("server:Close"); }));
    EXPECT_EQ(m_events.log.back(), "server:Close");
    EXPECT_EQ(m_events.CountOf("server:Send"), 1u); // once, when the connection opened
    EXPECT_EQ(m_events.CountOf("server:Close"), 1u);
    EXPECT_EQ(m_events.CountOf("listener:"), 1u);
}

TEST_F(QtSocketNotifierTest, AConnectIsReportedFromTheEventLoopAndThenTheFirstSend)
{
    CSocket listening;
    ASSERT_TRUE(listening.Create(0, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
    ASSERT_TRUE(listening.Listen());
    const CReservedPort unused; // nothing listens there
    struct Case {
        UINT nPort;
        std::vector<std::string> expected;
    };
    const std::string refused = "c:Connect/" + std::to_string(WSAECONNREFUSED);
    for (const Case& c : {Case{PortOf(listening), {"c:Connect", "c:Send"}}, Case{unused.Port(), {refused}}}) {
        SCOPED_TRACE(c.expected.front());
        m_events.log.clear();
        CLoggingSocket s("c", m_events);
        ASSERT_TRUE(s.Create());
        if (s.Connect("127.0.0.1", c.nPort)) {
            m_events.log.push_back("c:Connect"); // connected at once: no notice of it
        } else if (WSAGetLastError() != static_cast<int>(WSAEWOULDBLOCK)) {
            m_events.log.push_back("c:Connect/" + std::to_string(WSAGetLastError())); // refused at once
        }
        ASSERT_TRUE(RunUntil([&] { return m_events.Logged(c.expected.back()); }));
        EXPECT_EQ(m_events.log, c.expected);
    }
}

TEST_F(QtSocketNotifierTest, ASocketDeletedWhileArmedHearsNothingMore)
{
    // Every connection has a byte waiting and room to send when it is accepted: both of its
    // notifiers are ready at once. "own" is deleted in its first notification, "armed" right
    // after its accept; "last", accepted after them, shows that the loop went on past both.
    m_events.action = [this](CLoggingSocket& s, const std::string& entry) {
        if (entry.starts_with("own:")) {
            m_sockets.erase("own");
            return;
        }
        Serve(s, entry);
        if (entry == "listener:Accept" && m_sockets.contains("armed"))
            m_sockets.erase("armed");
    };
    ASSERT_NO_FATAL_FAILURE(Listen({"own", "armed", "last"}));
    CSocket clients[3];
    for (CSocket& client : clients) {
        ASSERT_TRUE(client.Create());
        ASSERT_TRUE(client.Connect("127.0.0.1", m_nPort));
        ASSERT_EQ(client.Send("x", 1), 1);
    }
    ASSERT_TRUE(RunUntil([&] { return m_events.Logged("last:Send") && m_events.Logged("last:Receive"); }));
    EXPECT_EQ(m_events.CountOf("own:"), 1u);
    EXPECT_EQ(m_events.CountOf("armed:"), 0u);
    EXPECT_EQ(m_sockets.size(), 1u);
    EXPECT_EQ(m_sockets["last"]->m_strData, "x");
}

// Logs a key press it is sent.
class CKeyCatcher : public QObject {
public:
    explicit CKeyCatcher(CEvents& events) : m_events(events) {}
    bool event(QEvent* pEvent) override
    {
        if (pEvent->type() != QEvent::KeyPress)
            return QObject::event(pEvent);
        m_events.Note("key");
        return true;
    }

private:
    CEvents& m_events;
};

class CNoticeLogger : public CNoticeTarget {
public:
    explicit CNoticeLogger(CEvents& events) : m_events(events) {}
    void OnNotice(UINT, WPARAM, LPARAM) override { m_events.Note("notice"); }

private:
    CEvents& m_events;
};

TEST_F(QtSocketNotifierTest, ABlockingConnectAndSendLeaveTheEventLoopsWorkUntilTheyReturn)
{
    constexpr size_t kBytes = size_t{8} << 20;
    // Work for the loop, queued before the calls: a notice, a key press, a due timer and a
    // connection waiting at a listener of the UI thread.
    ASSERT_NO_FATAL_FAILURE(Listen({"waiting"}));
    m_events.action = [this](CLoggingSocket& s, const std::string& entry) { Serve(s, entry); };
    CNoticeLogger target(m_events);
    ASSERT_TRUE(PostNotice(target.NoticeId(), 1));
    CKeyCatcher catcher(m_events);
    QCoreApplication::postEvent(&catcher, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [this] { m_events.Note("timer"); });
    timer.start(0);
    CSocket other;
    ASSERT_TRUE(other.Create());
    ASSERT_TRUE(other.Connect("127.0.0.1", m_nPort));

    CSocket client;
    ASSERT_TRUE(client.Create());

    // The peer drains on a thread of its own, so that the send has to wait for room.
    std::promise<UINT> peerPort;
    size_t nReceived = 0;
    std::thread peer([&] {
        CSocket listener, connection;
        if (!listener.Create(0, SOCK_STREAM, FD_ACCEPT, "127.0.0.1") || !listener.Listen()) {
            ADD_FAILURE() << "no listener: " << WSAGetLastError();
            peerPort.set_value(0);
            return;
        }
        peerPort.set_value(PortOf(listener));
        EXPECT_TRUE(listener.Accept(connection));
        std::vector<char> buf(size_t{1} << 16);
        for (int n; (n = connection.Receive(buf.data(), static_cast<int>(buf.size()))) > 0;)
            nReceived += static_cast<size_t>(n);
    });
    const UINT nPeerPort = peerPort.get_future().get();

    const BOOL bConnected = client.Connect("127.0.0.1", nPeerPort);
    const int nConnectError = bConnected ? 0 : WSAGetLastError();
    m_events.log.push_back("connected");
    const std::vector<char> payload(kBytes, 'p');
    const int nSent = bConnected ? client.Send(payload.data(), static_cast<int>(payload.size())) : SOCKET_ERROR;
    m_events.log.push_back("sent");
    client.Close();
    peer.join();
    ASSERT_TRUE(bConnected) << nConnectError;
    EXPECT_EQ(nSent, static_cast<int>(kBytes));
    EXPECT_EQ(nReceived, kBytes);

    const std::vector<std::string> work = {"notice", "key", "timer", "listener:Accept"};
    ASSERT_TRUE(RunUntil([&] {
        return std::all_of(work.begin(), work.end(), [&](const std::string& s) { return m_events.Logged(s); });
    }));
    ASSERT_GE(m_events.log.size(), 2u);
    EXPECT_EQ(m_events.log[0], "connected");
    EXPECT_EQ(m_events.log[1], "sent");
}

TEST(QtSocketNotifierViewerTest, TheViewerServesTheUiThreadsSocketsFromItsEventLoop)
{
    CLXViewerApp app;
    ASSERT_TRUE(app.InitInstance());
    EXPECT_NE(std::dynamic_pointer_cast<CQtSocketNotifier>(GetThreadSocketNotifier()), nullptr);
    QMetaObject::invokeMethod(app.GetMainWnd(), &QWidget::close, Qt::QueuedConnection);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(std::dynamic_pointer_cast<CQtSocketNotifier>(GetThreadSocketNotifier()), nullptr);
}

} // namespace
