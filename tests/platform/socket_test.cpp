/*
 * Runs the asynchronous and blocking socket classes over real loopback connections and socket
 * pairs, several of them with message loops on threads of their own. Notifications arrive through
 * the loop of the thread that attached the socket, so the sockets to be notified are made or
 * attached on the thread that then runs the loop. Blocking calls wait inside the call and let
 * OnMessagePending decide whether to give up. Results gathered on another thread are read after
 * that thread has ended or has signalled an event or a promise.
 */
#include "platform/sockets/Socket.h"
#include "platform/objects/Wait.h"
#include "platform/threads/WinThread.h"
#include "support/ReservedPort.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr DWORD kLong = 10000;
constexpr UINT MSG_DO = WM_APP + 20;
constexpr UINT MSG_STOP = WM_APP + 21;
constexpr UINT MSG_OTHER = WM_APP + 22;
constexpr UINT MSG_SEND = WM_APP + 23;
constexpr UINT MSG_CONNECT = WM_APP + 24;

// A thread object that runs tasks posted to it, on its own thread.
class CTaskThread : public CWinThread {
public:
    // The tests keep these objects on the stack, so the thread must not delete its object when it
    // ends.
    CTaskThread() { m_bAutoDelete = FALSE; }
    // Ends the loop and waits for the thread, which uses this object until it is done. A null
    // handle means there is no thread to wait for.
    ~CTaskThread() override
    {
        if (m_hThread != nullptr) {
            PostThreadMessage(WM_QUIT, 0, 0);
            EXPECT_EQ(WaitForSingleObject(m_hThread, kLong), WAIT_OBJECT_0);
        }
    }
    BOOL InitInstance() override { return TRUE; }
    // Posts a heap copy of the task; the message owns it until OnDo takes it over and frees it. A
    // task may call Do again: the new message is handled on a later turn of the loop.
    void Do(std::function<void()> f)
    {
        PostThreadMessage(MSG_DO, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(f))));
    }

protected:
    void OnDo(WPARAM, LPARAM lParam)
    {
        std::unique_ptr<std::function<void()>> pf(reinterpret_cast<std::function<void()>*>(lParam));
        (*pf)();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTaskThread, CWinThread)
    ON_THREAD_MESSAGE(MSG_DO, OnDo)
END_MESSAGE_MAP()

// Runs the calling thread's loop until WM_QUIT.
void RunLoop()
{
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0)
        DispatchMessage(&msg);
}

UINT PortOf(CAsyncSocket& s)
{
    std::string sAddress;
    UINT nPort = 0;
    EXPECT_TRUE(s.GetSockName(sAddress, nPort));
    return nPort;
}
} // namespace

TEST(Sockets, AnAcceptedConnectionMovesToAnotherThreadAndIsNotifiedThere)
{
    // Lives on the test's stack but is attached, notified and closed on the worker thread, so its
    // fields need no lock.
    struct CConnection : CAsyncSocket {
        std::string sData;
        std::vector<DWORD> threads;
        int nCloses = 0;
        int nCloseError = -1;
        void OnReceive(int nErrorCode) override
        {
            EXPECT_EQ(nErrorCode, 0);
            threads.push_back(GetCurrentThreadId());
            // Two bytes at a time split "hello" into "he", "ll" and "o", so what is left must be
            // notified again after each Receive.
            char buf[2];
            const int n = Receive(buf, sizeof buf); // one piece per notification
            ASSERT_GT(n, 0);
            sData.append(buf, static_cast<size_t>(n));
        }
        void OnClose(int nErrorCode) override
        {
            threads.push_back(GetCurrentThreadId());
            ++nCloses;
            nCloseError = nErrorCode;
        }
    };
    struct CListener : CAsyncSocket {
        CTaskThread* pWorker = nullptr;
        CConnection* pConnection = nullptr;
        void OnAccept(int nErrorCode) override
        {
            EXPECT_EQ(nErrorCode, 0);
            CAsyncSocket accepted;
            ASSERT_TRUE(Accept(accepted));
            // Detach takes the descriptor out of the local object, whose destructor would
            // otherwise close it.
            const SOCKET hSocket = accepted.Detach();
            CConnection* p = pConnection;
            // Attach has to run on the worker, because the attaching thread is the one that gets
            // the notifications. The lambda captures copies and not the listener, which may be
            // gone by the time it runs.
            pWorker->Do([p, hSocket] { EXPECT_TRUE(p->Attach(hSocket)); });
            PostQuitMessage(0);
        }
    };

    CTaskThread worker;
    ASSERT_TRUE(worker.CreateThread());
    CConnection connection;
    std::string sPeer;
    UINT nPeerPort = 0, nClientPort = 0;
    std::thread([&] {
        CListener listener;
        listener.pWorker = &worker;
        listener.pConnection = &connection;
        ASSERT_TRUE(listener.Create(0, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
        ASSERT_TRUE(listener.Listen());
        CSocket client;
        ASSERT_TRUE(client.Create());
        ASSERT_TRUE(client.Connect("localhost", PortOf(listener))); // with a name lookup
        nClientPort = PortOf(client);
        EXPECT_EQ(client.Send("hello", 5), 5);
        client.Close(); // the data and the close wait for the accepting side
        RunLoop();
    }).join();

    // Wait until the worker has seen the close, then look at what it saw, on its thread.
    HANDLE hDone = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::function<void()> poll;
    // Posts itself again until the close has been seen, which lets the worker handle its
    // notifications between two looks. It refers to itself by reference, so it must outlive its
    // last repost; the wait on hDone sees to that.
    poll = [&] {
        if (connection.nCloses > 0) {
            EXPECT_TRUE(connection.GetPeerName(sPeer, nPeerPort));
            connection.Close();
            SetEvent(hDone);
        } else {
            worker.Do(poll);
        }
    };
    worker.Do(poll);
    ASSERT_EQ(WaitForSingleObject(hDone, kLong), WAIT_OBJECT_0);
    CloseHandle(hDone);

    EXPECT_EQ(connection.sData, "hello");
    EXPECT_EQ(connection.nCloses, 1);
    EXPECT_EQ(connection.nCloseError, 0);
    EXPECT_EQ(connection.threads.size(), 4u); // three receives, then the close
    for (DWORD dw : connection.threads)
        EXPECT_EQ(dw, worker.m_nThreadID);
    EXPECT_EQ(sPeer, "127.0.0.1");
    EXPECT_EQ(nPeerPort, nClientPort);
}

TEST(Sockets, ARefusedConnectionReports10061BlockingAndAsynchronously)
{
    const CReservedPort unused; // nothing listens there
    const UINT nPort = unused.Port();
    CSocket blocking;
    ASSERT_TRUE(blocking.Create());
    EXPECT_FALSE(blocking.Connect("127.0.0.1", nPort));
    EXPECT_EQ(WSAGetLastError(), static_cast<int>(WSAECONNREFUSED));

    std::thread([nPort] {
        struct CConnecting : CAsyncSocket {
            int nError = -1;
            void OnConnect(int nErrorCode) override
            {
                nError = nErrorCode;
                PostQuitMessage(0);
            }
        } s;
        ASSERT_TRUE(s.Create());
        if (s.Connect("127.0.0.1", nPort)) {
            ADD_FAILURE() << "connected to a port nothing listens on";
            return;
        }
        // On loopback the refusal may come at once, or through OnConnect after WSAEWOULDBLOCK.
        // Both are accepted, but the loop runs only in the second case, as nothing would end it in
        // the first.
        if (WSAGetLastError() == static_cast<int>(WSAEWOULDBLOCK)) {
            RunLoop();
            EXPECT_EQ(s.nError, static_cast<int>(WSAECONNREFUSED));
        } else {
            EXPECT_EQ(WSAGetLastError(), static_cast<int>(WSAECONNREFUSED));
        }
    }).join();
}

TEST(Sockets, ListenersReuseAPortWithLingeringConnectionsButNotABusyOne)
{
    UINT nPort = 0;
    {
        CSocket listener, client, server;
        ASSERT_TRUE(listener.Create(0, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
        ASSERT_TRUE(listener.Listen());
        nPort = PortOf(listener);

        CAsyncSocket second;
        EXPECT_FALSE(second.Create(nPort, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
        EXPECT_EQ(WSAGetLastError(), static_cast<int>(WSAEADDRINUSE));
        EXPECT_EQ(second.m_hSocket, INVALID_SOCKET);

        ASSERT_TRUE(client.Create());
        ASSERT_TRUE(client.Connect("127.0.0.1", nPort));
        ASSERT_TRUE(listener.Accept(server));
        server.Close(); // the accepting side closes first: its end lingers in TIME_WAIT
        char c;
        // Receiving 0 shows that the server's close has arrived. The client then closes at the end
        // of the block, which completes the shutdown and leaves the server's end lingering.
        EXPECT_EQ(client.Receive(&c, 1), 0);
    }
    CAsyncSocket again;
    // Linux refuses to bind a port with connections in TIME_WAIT unless address reuse is set, so
    // success here depends on the socket having it.
    EXPECT_TRUE(again.Create(nPort, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
    EXPECT_TRUE(again.Listen());
}

namespace {
// The blocking socket of a server thread: gives up on the thread's stop message.
class CStoppableSocket : public CSocket {
public:
    HANDLE m_hWaiting = nullptr;

protected:
    // Runs while a blocking call waits. The event is set first, so that the test posts its
    // messages only when the call is really waiting. A stop message taken here ends the wait;
    // without one the base class decides.
    BOOL OnMessagePending() override
    {
        SetEvent(m_hWaiting);
        return TakeShutdownMessage(MSG_STOP) || CSocket::OnMessagePending();
    }
};

// A server-like thread whose handlers make blocking calls; given a socket it attaches it,
// else it creates one.
class CBlockingThread : public CWinThread {
public:
    // The descriptor is only stored here. InitInstance attaches it, because that runs on the new
    // thread, which is to serve the socket.
    explicit CBlockingThread(SOCKET hSocket) : m_hSocket(hSocket) { m_bAutoDelete = FALSE; }
    CStoppableSocket m_socket;
    std::vector<std::string> m_log;

    BOOL InitInstance() override
    {
        return m_hSocket != INVALID_SOCKET ? m_socket.Attach(m_hSocket) : m_socket.Create();
    }
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == MSG_STOP)
            m_log.push_back("pre-translate stop");
        return CWinThread::PreTranslateMessage(pMsg);
    }
    int ExitInstance() override
    {
        m_socket.Close();
        return CWinThread::ExitInstance();
    }

protected:
    void OnSendBig(WPARAM, LPARAM)
    {
        const std::vector<char> big(8 << 20, 'x'); // far more than the socket buffers hold
        const int n = m_socket.Send(big.data(), static_cast<int>(big.size()));
        // A send that was given up logs "send -1 10004", where 10004 is WSAEINTR.
        m_log.push_back("send " + std::to_string(n) + " " + std::to_string(WSAGetLastError()));
    }
    void OnConnect(WPARAM wParam, LPARAM)
    {
        const BOOL b = m_socket.Connect("127.0.0.1", static_cast<UINT>(wParam));
        m_log.push_back("connect " + std::to_string(b) + " " + std::to_string(WSAGetLastError()));
    }
    void OnStop(WPARAM, LPARAM)
    {
        // IsBlocking is true when this handler runs from within a waiting Send or Connect, which
        // tells that case from a stop handled by the thread's ordinary loop.
        m_log.push_back(std::string("stop") + (m_socket.IsBlocking() ? " while blocking" : ""));
    }
    void OnOther(WPARAM w, LPARAM) { m_log.push_back("other " + std::to_string(w)); }
    DECLARE_MESSAGE_MAP()

private:
    SOCKET m_hSocket;
};

BEGIN_MESSAGE_MAP(CBlockingThread, CWinThread)
    ON_THREAD_MESSAGE(MSG_SEND, OnSendBig)
    ON_THREAD_MESSAGE(MSG_CONNECT, OnConnect)
    ON_THREAD_MESSAGE(MSG_STOP, OnStop)
    ON_THREAD_MESSAGE(MSG_OTHER, OnOther)
END_MESSAGE_MAP()
} // namespace

TEST(Sockets, ABlockingSendIsGivenUpByTheShutdownMessageAlone)
{
    SOCKET hOurs = INVALID_SOCKET, hTheirs = INVALID_SOCKET;
    ASSERT_TRUE(CreateSocketPair(hOurs, hTheirs));
    EXPECT_GT(hOurs, 2);
    EXPECT_GT(hTheirs, 2);
    CAsyncSocket peer; // never reads: the send must block
    ASSERT_TRUE(peer.Attach(hTheirs, 0));
    // Both outputs start with other values, so the checks show that a socket pair, which has no
    // address, gives an empty text and port 0.
    std::string sAddress = "x";
    UINT nPort = 1;
    EXPECT_TRUE(peer.GetPeerName(sAddress, nPort));
    EXPECT_EQ(sAddress, "");
    EXPECT_EQ(nPort, 0u);

    CBlockingThread thread(hOurs);
    HANDLE hWaiting = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    thread.m_socket.m_hWaiting = hWaiting;
    ASSERT_TRUE(thread.CreateThread());
    thread.PostThreadMessage(MSG_SEND, 0, 0);
    // The rest is posted only once the send waits. The stop lies between two other messages, so
    // the log can show it overtaking the first of them. WM_QUIT comes last and ends the loop after
    // the others are handled.
    ASSERT_EQ(WaitForSingleObject(hWaiting, kLong), WAIT_OBJECT_0);
    thread.PostThreadMessage(MSG_OTHER, 1, 0);
    thread.PostThreadMessage(MSG_STOP, 0, 0);
    thread.PostThreadMessage(MSG_OTHER, 2, 0);
    thread.PostThreadMessage(WM_QUIT, 0, 0);
    ASSERT_EQ(WaitForSingleObject(thread.m_hThread, kLong), WAIT_OBJECT_0);
    CloseHandle(hWaiting);

    // The stop went through the pre-translate step and its handler during the send; the other
    // messages kept their order behind it.
    EXPECT_EQ(thread.m_log, (std::vector<std::string>{"pre-translate stop", "stop while blocking", "send -1 10004",
                                                      "other 1", "other 2"}));
}

TEST(Sockets, ABlockingConnectIsGivenUpByTheShutdownMessage)
{
    // A listener whose backlog is full: the kernel drops further connection requests, so a
    // connect waits.
    CSocket listener, first;
    ASSERT_TRUE(listener.Create(0, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
    ASSERT_TRUE(listener.Listen(0));
    ASSERT_TRUE(first.Create());
    // On Linux a backlog of 0 still has room for one connection. This one takes it and is never
    // accepted, so the next connect gets no answer.
    ASSERT_TRUE(first.Connect("127.0.0.1", PortOf(listener)));

    CBlockingThread thread(INVALID_SOCKET);
    HANDLE hWaiting = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    thread.m_socket.m_hWaiting = hWaiting;
    ASSERT_TRUE(thread.CreateThread());
    thread.PostThreadMessage(MSG_CONNECT, PortOf(listener), 0);
    ASSERT_EQ(WaitForSingleObject(hWaiting, kLong), WAIT_OBJECT_0);
    thread.PostThreadMessage(MSG_STOP, 0, 0);
    thread.PostThreadMessage(WM_QUIT, 0, 0);
    ASSERT_EQ(WaitForSingleObject(thread.m_hThread, kLong), WAIT_OBJECT_0);
    CloseHandle(hWaiting);
    EXPECT_EQ(thread.m_log,
              (std::vector<std::string>{"pre-translate stop", "stop while blocking", "connect 0 10004"}));
}

TEST(Sockets, ABlockingConnectGivesUpWithWSAETIMEDOUTWhenItsTimeRunsOut)
{
    // The full backlog again: the connection never opens, so only the time limit ends the wait.
    CSocket listener, first, second;
    ASSERT_TRUE(listener.Create(0, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
    ASSERT_TRUE(listener.Listen(0));
    ASSERT_TRUE(first.Create());
    ASSERT_TRUE(first.Connect("127.0.0.1", PortOf(listener)));
    ASSERT_TRUE(second.Create());
    second.SetConnectTimeout(200);
    EXPECT_FALSE(second.Connect("127.0.0.1", PortOf(listener)));
    EXPECT_EQ(WSAGetLastError(), static_cast<int>(WSAETIMEDOUT));
    EXPECT_FALSE(second.IsBlocking());
}

namespace {
struct CLazyReader : CAsyncSocket {
    int nReceives = 0;
    void OnReceive(int) override { ++nReceives; } // reads nothing
};
// A timer procedure gets no pointer of the caller's, so the reader is handed over in this global,
// which must be set before the timer starts.
CLazyReader* g_pReader = nullptr;
int g_nTicks = 0;
void OnReaderTick(HWND, UINT, UINT_PTR uId, DWORD)
{
    // The first tick reads the 'a' of "abc"; the two bytes left must bring a second notification.
    // Nothing is read after that, so no third may have come by the second tick.
    if (++g_nTicks == 1) {
        char c;
        EXPECT_EQ(g_pReader->Receive(&c, 1), 1); // re-enables the notification; data remains
    } else {
        KillTimer(nullptr, uId);
        PostQuitMessage(0);
    }
}
} // namespace

TEST(Sockets, ReceiveNotificationsComeAgainOnlyAfterAReceive)
{
    std::thread([] {
        SOCKET h1 = INVALID_SOCKET, h2 = INVALID_SOCKET;
        ASSERT_TRUE(CreateSocketPair(h1, h2));
        CLazyReader reader;
        CAsyncSocket writer;
        ASSERT_TRUE(reader.Attach(h1));
        ASSERT_TRUE(writer.Attach(h2));
        ASSERT_EQ(writer.Send("abc", 3), 3);
        g_pReader = &reader;
        SetTimer(nullptr, 0, 100, &OnReaderTick);
        RunLoop();
        EXPECT_EQ(reader.nReceives, 2);
    }).join();
}

// Two loops pass a count back and forth while a third thread posts to both now and then: a
// post that left its thread asleep would stop the count. One loop also serves a socket, so
// that its waits watch the socket beside the posts; the other serves none.
TEST(Sockets, EveryPostWakesItsLoopWithOrWithoutASocketToServe)
{
    constexpr LPARAM kRounds = 20000;
    constexpr UINT MSG_PING = WM_APP + 30;
    constexpr UINT MSG_NOISE = WM_APP + 31;
    std::atomic<DWORD> idA{0}, idB{0};
    std::atomic<bool> blDone{false};
    std::promise<LPARAM> reached;
    std::future<LPARAM> fReached = reached.get_future();
    std::thread b([&] {
        SOCKET h1 = INVALID_SOCKET, h2 = INVALID_SOCKET;
        ASSERT_TRUE(CreateSocketPair(h1, h2));
        CAsyncSocket served;
        ASSERT_TRUE(served.Attach(h1));
        MSG msg;
        // Makes the thread's message queue exist before its id is published; on Windows a post to
        // a thread without a queue fails.
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
        idB = GetCurrentThreadId();
        while (GetMessage(&msg, nullptr, 0, 0) > 0 && msg.message != MSG_STOP)
            if (msg.message == MSG_PING)
                PostThreadMessage(idA, MSG_PING, 0, msg.lParam + 1);
        closesocket(h2);
    });
    std::thread a([&] {
        MSG msg;
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
        idA = GetCurrentThreadId();
        while (idB == 0)
            std::this_thread::yield();
        // Starts the count at 0. This thread sends each value back unchanged and the other adds
        // one, so 20000 arrives after 20000 round trips.
        PostThreadMessage(idB, MSG_PING, 0, 0);
        LPARAM n = 0;
        while (GetMessage(&msg, nullptr, 0, 0) > 0) {
            if (msg.message != MSG_PING)
                continue;
            n = msg.lParam;
            if (n >= kRounds)
                break;
            PostThreadMessage(idB, MSG_PING, 0, n);
        }
        blDone = true;
        reached.set_value(n);
    });
    std::thread noise([&] {
        while (idA == 0 || idB == 0)
            std::this_thread::yield();
        while (!blDone) {
            PostThreadMessage(idA, MSG_NOISE, 0, 0);
            PostThreadMessage(idB, MSG_NOISE, 0, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    ASSERT_EQ(fReached.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "a post was not heard";
    EXPECT_EQ(fReached.get(), kRounds);
    a.join();
    noise.join();
    // Both posting threads have been joined by now, so the loop can end without further posts
    // going to a finished thread.
    PostThreadMessage(idB, MSG_STOP, 0, 0);
    b.join();
}

TEST(Sockets, ASendToAVanishedPeerFailsWithoutASignal)
{
    SOCKET h1 = INVALID_SOCKET, h2 = INVALID_SOCKET;
    ASSERT_TRUE(CreateSocketPair(h1, h2));
    CSocket s, peer;
    ASSERT_TRUE(s.Attach(h1));
    ASSERT_TRUE(peer.Attach(h2));
    peer.Close();
    // Writing to a closed peer raises SIGPIPE by default, which would end the whole test program,
    // so the failure must come back as an error instead.
    EXPECT_EQ(s.Send("x", 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), static_cast<int>(WSAECONNRESET));
}

TEST(Sockets, CloseSocketClosesADescriptorThatNoObjectHolds)
{
    SOCKET h1 = INVALID_SOCKET, h2 = INVALID_SOCKET;
    ASSERT_TRUE(CreateSocketPair(h1, h2));
    CSocket peer;
    ASSERT_TRUE(peer.Attach(h2));
    EXPECT_EQ(closesocket(h1), 0);
    // The peer sees the end of the connection.
    char ab[4];
    EXPECT_EQ(peer.Receive(ab, sizeof ab), 0);
    // No descriptor: the Windows Sockets error.
    EXPECT_EQ(closesocket(INVALID_SOCKET), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), static_cast<int>(WSAEBADF));
}

TEST(Sockets, AGatherSendSendsEveryPieceInOrderThroughPartialWritesAndSignals)
{
    // Pieces of several sizes, empty ones among them, far more than the send buffer holds.
    std::vector<std::vector<char>> pieces;
    std::vector<char> joined;
    // The sizes add up to 1148633 bytes, with empty pieces at the start, in the middle and at the
    // end.
    for (size_t cb : {size_t{0}, size_t{1}, size_t{40}, size_t{100000}, size_t{0}, size_t{3}, size_t{(1 << 20) + 13}, size_t{0}}) {
        std::vector<char> piece(cb);
        // Each byte follows from its position p in the whole: p + p / 253, cut to 8 bits. The
        // extra step breaks the period of 256: position 0 holds 0 but position 256 holds 1, so
        // data shifted by 256 bytes is noticed.
        for (size_t i = 0; i < cb; i++)
            piece[i] = static_cast<char>(joined.size() + i + (joined.size() + i) / 253);
        joined.insert(joined.end(), piece.begin(), piece.end());
        pieces.push_back(std::move(piece));
    }
    // The entries point into pieces, which must stay unchanged until the send is over. Empty
    // pieces are passed as null with length 0.
    std::vector<SOCKET_PIECE> apieces;
    for (const auto& piece : pieces)
        apieces.push_back({piece.empty() ? nullptr : piece.data(), piece.size()});

    SOCKET hOurs = INVALID_SOCKET, hTheirs = INVALID_SOCKET;
    ASSERT_TRUE(CreateSocketPair(hOurs, hTheirs));
    const int cbBuffer = 4096;
    ASSERT_EQ(setsockopt(hOurs, SOL_SOCKET, SO_SNDBUF, &cbBuffer, sizeof cbBuffer), 0);
    // The peer reads in small pieces, so that most writes take only part of what is left.
    std::vector<char> received;
    // Only this thread touches received until the join. It polls first and tries again after
    // EAGAIN or EINTR, so it also works with a non-blocking descriptor. It stops early when the
    // sender closes.
    std::thread reader([&] {
        char ab[1000];
        while (received.size() < joined.size()) {
            pollfd pfd{hTheirs, POLLIN, 0};
            if (poll(&pfd, 1, -1) < 0 && errno != EINTR)
                break;
            const ssize_t n = recv(hTheirs, ab, sizeof ab, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                break;
            if (n > 0)
                received.insert(received.end(), ab, ab + n);
        }
        close(hTheirs);
    });
    // Signals without restart interrupt the sender's waits and writes.
    struct sigaction sa{}, saOld{};
    // The handler is empty but needed, since an ignored signal would interrupt nothing. With no
    // SA_RESTART in sa_flags, interrupted calls return EINTR.
    sa.sa_handler = [](int) {};
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &saOld), 0);
    std::atomic<bool> bSent{false};
    const pthread_t sender = pthread_self();
    std::thread signaller([&] {
        while (!bSent) {
            pthread_kill(sender, SIGUSR1);
            sched_yield();
        }
    });

    CSocket s;
    ASSERT_TRUE(s.Attach(hOurs));
    const INT_PTR n = s.SendGather(apieces.data(), static_cast<int>(apieces.size()));
    // Saved before Close and the joins, which may change it.
    const int nError = WSAGetLastError();
    s.Close(); // the reader's end, should the send have failed
    bSent = true;
    signaller.join(); // a signal it sent is delivered before the join returns
    reader.join();
    // Restored only after the signaller has ended, because the default action of SIGUSR1 would end
    // the process.
    sigaction(SIGUSR1, &saOld, nullptr);
    EXPECT_EQ(n, static_cast<INT_PTR>(joined.size())) << nError;
    EXPECT_TRUE(received == joined);
}

TEST(Sockets, AGatherSendRefusesTooManyPiecesAndANullPieceWithBytes)
{
    SOCKET h1 = INVALID_SOCKET, h2 = INVALID_SOCKET;
    ASSERT_TRUE(CreateSocketPair(h1, h2));
    CSocket s, peer;
    ASSERT_TRUE(s.Attach(h1));
    ASSERT_TRUE(peer.Attach(h2));
    std::vector<SOCKET_PIECE> apieces(SOCKET_MAX_PIECES + 1, SOCKET_PIECE{"a", 1});
    EXPECT_EQ(s.SendGather(apieces.data(), SOCKET_MAX_PIECES + 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), static_cast<int>(WSAEINVAL));
    // The first piece is valid, so a check made piece by piece while sending would already have
    // let "ab" out.
    const SOCKET_PIECE aNull[] = {{"ab", 2}, {nullptr, 1}};
    EXPECT_EQ(s.SendGather(aNull, 2), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), static_cast<int>(WSAEFAULT));
    // Nothing of a refused send went out; the most pieces, and null empty ones, are taken.
    const SOCKET_PIECE aEmptyNull[] = {{nullptr, 0}, {"cd", 2}};
    EXPECT_EQ(s.SendGather(apieces.data(), SOCKET_MAX_PIECES), SOCKET_MAX_PIECES);
    EXPECT_EQ(s.SendGather(aEmptyNull, 2), 2);
    char ab[64] = {};
    // The bytes of the two accepted sends and no others: one 'a' per piece, then "cd". The buffer
    // must stay longer than this total, because the string below relies on a zero byte after the
    // data.
    EXPECT_EQ(peer.Receive(ab, sizeof ab), SOCKET_MAX_PIECES + 2);
    EXPECT_EQ(std::string(ab), std::string(SOCKET_MAX_PIECES, 'a') + "cd");
}
