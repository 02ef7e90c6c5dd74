/*
 * Tests the stream socket, mostly by holding real conversations over socket pairs and loopback TCP
 * and comparing the log of what the socket reported with an expected list. The usual path is
 * Converse: it connects two ends, preloads the peer's bytes, plays the peer on one thread and
 * serves the tested socket on another with RunLoop, while a CRecorder notes the reports and posts
 * the quit that ends the loop. Both threads are joined before Converse returns, so a test reads
 * the recorder without locks. Tests that need a different setup build their own threads.
 */
#include "core/XSocket.h"

#include "core/XTypes.h"
#include "platform/objects/EventObject.h"
#include "platform/objects/KernelObject.h"
#include "platform/base/MemoryException.h"
#include "platform/threads/ThreadObject.h"
#include "platform/objects/Wait.h"
#include "platform/threads/WinThread.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;
using Events = std::vector<std::string>;

constexpr UINT MSG_STOP = WM_APP + 10;
constexpr UINT MSG_SEND = WM_APP + 11;
constexpr UINT MSG_MARK = WM_APP + 12;
// Milliseconds, shared by the RunLoop watchdog and the event and thread waits, so a conversation
// that hangs fails after 30 seconds instead of blocking the run.
constexpr DWORD kLong = 30000;

// --- wire bytes ------------------------------------------------------------------------------

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// cb must not exceed b.size(): the end iterator is computed without a check.
Bytes Head(const Bytes& b, size_t cb) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(cb)); }

Bytes Flipped(Bytes b, size_t i)
{
    b[i] ^= 0x01;
    return b;
}

// i * 7 alone would repeat every 256 bytes; adding i / 251 makes each repetition differ. Byte 0 is
// 0, byte 256 is 1793 cut to 1, and byte 32768 is 130, so a body whose chunks were swapped or
// doubled does not compare equal.
Bytes Pattern(size_t cb)
{
    Bytes b(cb);
    for (size_t i = 0; i < cb; i++)
        b[i] = static_cast<BYTE>(i * 7 + i / 251);
    return b;
}

Bytes VersionBlock(DWORD dwVersion)
{
    EX_VERSION exv;
    exv.Set(dwVersion);
    Bytes b(EX_VERSION::WIRE_SIZE);
    exv.Store(b.data());
    return b;
}

// A sealed stream as it goes over the wire: header, then body (bodies here are whole words,
// so sealing adds no pad bytes).
Bytes StreamBytes(ULONG ulType, const Bytes& body = {}, ULONG ulVersion = EX_LI_VERSION)
{
    CXStream xtrm(ulType, 'S', ulVersion);
    if (!body.empty())
        std::copy(body.begin(), body.end(), xtrm.Alloc(static_cast<ULONG>(body.size())));
    xtrm.Seal(ENCRYPTION_TYPE_4BYTE);
    Bytes b(XHEADER::WIRE_SIZE);
    xtrm.GetHeader().Store(b.data());
    return b + Bytes(xtrm.GetBody(), xtrm.GetBody() + xtrm.GetSize());
}

// A valid header that announces a body of ulSize bytes.
Bytes HeaderAnnouncing(ULONG ulSize)
{
    XHEADER xhdr{};
    xhdr.ulSize = ulSize;
    xhdr.usEncryptionType = ENCRYPTION_TYPE_4BYTE;
    xhdr.bCharSize = 2;
    xhdr.bFormat = 'S';
    xhdr.ulType = XTYPE_MESSAGES;
    xhdr.ulVersion = EX_LI_VERSION;
    // Derived from the fields above, so set last. A field changed afterwards could make the header
    // itself invalid, and the size tests would then get XERR_HEADER instead of the XERR_CORRUPT
    // they expect.
    xhdr.SetComplements();
    Bytes b(XHEADER::WIRE_SIZE);
    xhdr.Store(b.data());
    return b;
}

std::string Hex8(DWORD dw)
{
    char sz[9];
    std::snprintf(sz, sizeof sz, "%08X", static_cast<unsigned>(dw));
    return sz;
}

std::string ErrorText(int nError, DWORD dwSysError)
{
    const char* pszName = XErrorName(nError);
    return "error " + (pszName != nullptr ? std::string(pszName) : std::to_string(nError)) + " " +
           std::to_string(dwSysError);
}

// --- the owner -------------------------------------------------------------------------------

// An owner that writes down what its socket reports, and ends its thread's loop when the
// conversation ends, or after a number of messages.
class CRecorder : public CXCallback {
public:
    Events m_events;
    // Copies, because the stream's buffer is used again for the next body.
    std::vector<Bytes> m_bodies;
    std::set<DWORD> m_threads;
    size_t m_cQuitAfterMessages = 0; // 0: only the end of the conversation ends the loop
    std::function<void(CXSocket*)> m_onVersion; // once the default check passed
    std::function<void(CXSocket*, CXStream&)> m_onMessage;

    // Logs the message and copies the body before calling the hook, so a hook that throws still
    // leaves its message in m_events; the quit check is then skipped and the loop ends through
    // OnError. The body is already counted at that check, so a limit of 0 never matches.
    void OnMessage(CXSocket* pxsock, CXStream& rxtrm) override
    {
        Note("message " + std::to_string(rxtrm.GetType()) + " " + static_cast<char>(rxtrm.GetFormat()) + " " +
             Hex8(rxtrm.GetVersion()) + " " + std::to_string(rxtrm.GetSize()));
        m_bodies.emplace_back(rxtrm.GetBody(), rxtrm.GetBody() + rxtrm.GetSize());
        if (m_onMessage)
            m_onMessage(pxsock, rxtrm);
        if (m_bodies.size() == m_cQuitAfterMessages)
            PostQuitMessage(0);
    }
    void OnClose(CXSocket*, int nErrorCode) override
    {
        Note("close " + std::to_string(nErrorCode));
        PostQuitMessage(0);
    }
    // The owner's stored error and the socket's own must already hold the failure when this is
    // called; the three checks pin that order for each test that provokes one.
    void OnError(CXSocket* pxsock, int nError, DWORD dwSysError) override
    {
        EXPECT_EQ(m_nError, nError);
        EXPECT_EQ(m_dwSysError, dwSysError);
        EXPECT_EQ(pxsock->GetError(), nError);
        Note(ErrorText(nError, dwSysError));
        PostQuitMessage(0);
    }
    // Logs the version before the default check, so a refused one still appears. The expected logs
    // have this called twice on an accepting end and once on a connecting one, so an m_onVersion
    // hook must bear running more than once.
    BOOL OnVersion(CXSocket* pxsock) override
    {
        Note("version " + Hex8(pxsock->GetVersionOther()));
        if (!CXCallback::OnVersion(pxsock))
            return FALSE;
        if (m_onVersion)
            m_onVersion(pxsock);
        return TRUE;
    }

private:
    void Note(std::string s)
    {
        m_threads.insert(GetCurrentThreadId());
        m_events.push_back(std::move(s));
    }
};

// --- running a conversation ------------------------------------------------------------------

// Serves the calling thread's messages and sockets until the quit; a conversation that hangs
// fails the test.
void RunLoop()
{
    // With no window the system picks the timer id, hence the returned value is kept for
    // KillTimer. The callback runs from DispatchMessage, so it needs no thread of its own but
    // fires only while this loop is turning.
    const UINT_PTR uTimer = SetTimer(nullptr, 0, kLong, [](HWND, UINT, UINT_PTR, DWORD) {
        ADD_FAILURE() << "the conversation did not end";
        PostQuitMessage(0);
    });
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0)
        DispatchMessage(&msg);
    KillTimer(nullptr, uTimer);
}

// Lets the calling thread's loop serve its ready sockets once more.
void ServeReadySockets()
{
    // The marker makes GetMessage return even when no socket has anything to report, so this
    // cannot wait forever on a quiet connection.
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), MSG_MARK, 0, 0));
    MSG msg;
    ASSERT_GT(GetMessage(&msg, nullptr, MSG_MARK, MSG_MARK), 0);
}

enum class ETransport { kSocketPair, kLoopback };

// The two ends of a fresh connection.
void ConnectPair(ETransport transport, SOCKET& rhOurs, SOCKET& rhTheirs)
{
    if (transport == ETransport::kSocketPair) {
        ASSERT_TRUE(CreateSocketPair(rhOurs, rhTheirs));
        const int cbBuffer = 1 << 20; // room for every preloaded byte
        // Enlarged on the sending end because the whole preload is written before anyone reads.
        // The largest here is 16 + 40 + 100000 + 40 + 90000 = 190096 bytes.
        ASSERT_EQ(setsockopt(rhTheirs, SOL_SOCKET, SO_SNDBUF, &cbBuffer, sizeof cbBuffer), 0);
        return;
    }
    CSocket listener, client, accepted;
    // Port 0 lets the system choose a free port, which GetSockName then reports for the connect
    // below.
    ASSERT_TRUE(listener.Create(0, SOCK_STREAM, 0, "127.0.0.1"));
    ASSERT_TRUE(listener.Listen());
    std::string sAddress;
    UINT nPort = 0;
    ASSERT_TRUE(listener.GetSockName(sAddress, nPort));
    ASSERT_TRUE(client.Create(0, SOCK_STREAM, 0));
    // The connect completes against the listener's backlog, so a single thread can connect first
    // and accept afterwards.
    ASSERT_TRUE(client.Connect("127.0.0.1", nPort));
    ASSERT_TRUE(listener.Accept(accepted));
    // Detach hands the descriptors to the caller; otherwise the local sockets would close them on
    // return.
    rhOurs = accepted.Detach();
    rhTheirs = client.Detach();
}

// The peer's end, played with blocking calls on a thread of its own.
class CPeer {
public:
    CSocket m_socket;

    // What arrives until cb bytes are there or the connection ends.
    Bytes Receive(size_t cb)
    {
        // Fewer than cb bytes come back when the connection ends (0) or fails (negative); the
        // final resize drops the unfilled rest, so callers recognise a short read by its size.
        Bytes b(cb);
        size_t cbGot = 0;
        while (cbGot < cb) {
            const int n = m_socket.Receive(b.data() + cbGot, static_cast<int>(cb - cbGot));
            if (n <= 0)
                break;
            cbGot += static_cast<size_t>(n);
        }
        b.resize(cbGot);
        return b;
    }
    // Receive gives an empty piece only when nothing is left to read, so a last partial piece is
    // still appended and the loop stops one read later.
    Bytes ReceiveToEnd()
    {
        Bytes b;
        for (Bytes piece; !(piece = Receive(4096)).empty();)
            b = b + piece;
        return b;
    }
};

// Runs a conversation: a socket of type TSocket owned by rxcbk, on our end of a fresh
// connection, served by a thread of its own until the owner ends its loop; inspect then runs
// there, before the socket closes. The peer's end first gets the preloaded bytes, all at once,
// and is then played by the script on another thread; it ends when the script returns.
template <class TSocket = CXSocket>
void Converse(CXCallback& rxcbk, const Bytes& abPreload, const std::function<void(CPeer&)>& script,
              ETransport transport = ETransport::kSocketPair, const std::function<void(TSocket&)>& inspect = nullptr)
{
    SOCKET hOurs = INVALID_SOCKET, hTheirs = INVALID_SOCKET;
    ConnectPair(transport, hOurs, hTheirs);
    // An ASSERT inside ConnectPair returns only from that function, so its failure has to be
    // looked up here before the handles are used.
    if (::testing::Test::HasFatalFailure())
        return;
    if (!abPreload.empty()) {
        ASSERT_EQ(send(hTheirs, abPreload.data(), abPreload.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(abPreload.size()));
    }
    std::thread peer([&] {
        CPeer p;
        // Attach takes over the descriptor; when it fails, nobody owns it and it has to be closed
        // by hand.
        if (!p.m_socket.Attach(hTheirs, 0)) {
            ADD_FAILURE() << "peer not attached";
            close(hTheirs);
            return;
        }
        if (script)
            script(p);
    });
    // Must run and finish before the peer is joined: leaving this scope destroys xsock and closes
    // our end, which is what lets a peer that reads to the end finish. With the joins the other
    // way round such a script would wait forever.
    std::thread([&] {
        TSocket xsock(&rxcbk, 0);
        if (!xsock.Attach(hOurs)) {
            ADD_FAILURE() << "socket not attached";
            close(hOurs);
            return;
        }
        RunLoop();
        // The loop is over but the socket is still open, so its descriptor can be queried. Results
        // must be copied out, since xsock is gone when Converse returns.
        if (inspect)
            inspect(xsock);
    }).join();
    peer.join();
}

// The peer of most conversations: after the preloaded bytes it ends its sending (bEnds) or not,
// and takes what arrives until our end closes.
std::function<void(CPeer&)> Peer(bool bEnds, Bytes* pReceived = nullptr)
{
    return [bEnds, pReceived](CPeer& peer) {
        // Shutting down only the sending half lets our end see the end of the data while its
        // answer can still be received. pReceived must outlive the conversation, which holds
        // because Converse joins the peer.
        if (bEnds) {
            EXPECT_TRUE(peer.m_socket.ShutDown(CAsyncSocket::sends));
        }
        Bytes b = peer.ReceiveToEnd();
        if (pReceived != nullptr)
            *pReceived = std::move(b);
    };
}

// Spelled out instead of built with VersionBlock, so the answer is compared with fixed bytes and
// not with the output of the class that writes it.
const Bytes kAnswer = {0x00, 0x58, 0x00, 0x4C, 0x03, 0x00, 0x00, 0x00, 0xFF, 0xA7, 0xFF, 0xB3, 0xFC, 0xFF, 0xFF, 0xFF};

} // namespace

TEST(XSocket, StreamsGoOutInThePeersVersionWithoutItsLowByteAndAtMost30)
{
    // Without its low byte 0x010300FF gives 0x01030000, while 0x00000005 would give 0 and so gets
    // our own version, just as a plain 0 does. 0x04000000 is above our 0x03000000 and is held to
    // that.
    const struct {
        DWORD dwPeer;
        ULONG ulSent;
    } cases[] = {
        {0, EX_LI_VERSION},          {0x00000005, EX_LI_VERSION}, {0x01010000, 0x01010000}, {0x01030000, 0x01030000},
        {0x010300FF, 0x01030000},    {0x03000005, 0x03000000},    {0x04000000, EX_LI_VERSION},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XStreamVersionFor(c.dwPeer), c.ulSent) << Hex8(c.dwPeer);
}

TEST(XSocket, ThePeersVersionBlockIsCheckedAnsweredAndSetsTheVersionOfTheAnswers)
{
    const struct {
        DWORD dwPeer;
        Events events;
        ULONG ulAnswerVersion; // 0: refused, nothing answered
    } cases[] = {
        {0x00000005, {"version 00000005", "error XERR_VERSION 0"}, 0},
        {0x01030000, {"version 01030000", "version 01030000", "message 10 S 01030000 0"}, 0x01030000},
        {0x03000005, {"version 03000005", "version 03000005", "message 10 S 03000000 0"}, 0x03000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex8(c.dwPeer));
        CRecorder owner;
        // One message ends the loop of the accepted cases; a refused version ends it through
        // OnError, and the hello behind it is not delivered.
        owner.m_cQuitAfterMessages = 1;
        owner.m_onMessage = [](CXSocket* pxsock, CXStream&) {
            CXStream answer(XTYPE_SERVER_INFO, 'V', pxsock->GetStreamVersion());
            answer.WriteULONG(0x01020304);
            EXPECT_TRUE(pxsock->SendStream(answer));
        };
        Bytes received;
        // The hello goes out in the version such a peer would use: for 0x03000005 the version
        // events show the raw 03000005, the message event 03000000.
        Converse(owner, VersionBlock(c.dwPeer) + StreamBytes(XTYPE_HELLO, {}, XStreamVersionFor(c.dwPeer)),
                 Peer(false, &received));
        EXPECT_EQ(owner.m_events, c.events);
        if (c.ulAnswerVersion == 0) {
            EXPECT_TRUE(received.empty());
            continue;
        }
        // Our version block, then the answer, sealed, in the peer's version.
        ASSERT_EQ(received.size(), 16u + 40u + 4u);
        EXPECT_EQ(Head(received, 16), kAnswer);
        XHEADER xhdr;
        xhdr.Load(received.data() + 16);
        EXPECT_TRUE(xhdr.IsValid());
        EXPECT_EQ(xhdr.ulVersion, c.ulAnswerVersion);
        EXPECT_EQ(xhdr.ulType, XTYPE_SERVER_INFO);
        EXPECT_EQ(xhdr.bFormat, 'V');
        EXPECT_EQ(xhdr.usEncryptionType, ENCRYPTION_TYPE_4BYTE);
        CXStream answer(0, 0, 0);
        // Load takes the header and returns the place for the body, which starts at 16 + 40 = 56.
        // Verify checks the body bytes, so it has to follow the copy.
        std::copy(received.begin() + 56, received.end(), answer.Load(xhdr));
        ASSERT_TRUE(answer.Verify());
        EXPECT_EQ(answer.ReadULONG(), 0x01020304u);
    }
}

// An end before the first byte or between two streams is a plain close; an end inside a unit is a
// failure whose code tells which one: version block, header or body. Where bEnds is false the peer
// stays connected, so the failure must come from the bytes alone: both oversized headers are
// refused although no body byte and no end follows.
TEST(XSocket, WhereThePeerStopsDecidesBetweenACloseAndAFailure)
{
    const Bytes block = VersionBlock(EX_LI_VERSION);
    const Bytes hello = StreamBytes(XTYPE_HELLO);
    const Bytes batch = StreamBytes(XTYPE_MESSAGES, Pattern(1000));
    const std::string v = "version 03000000";
    const struct {
        const char* name;
        Bytes sent;
        bool bEnds; // the peer then ends the connection; else it waits for our end
        size_t cQuitAfterMessages;
        Events events;
    } cases[] = {
        {"nothing", {}, true, 0, {"close 0"}},
        {"10 of the 16 version bytes", Head(block, 10), true, 0, {"error XERR_SIGNATURE 0"}},
        {"a version block with a wrong signature", Flipped(block, 1), false, 0, {"error XERR_SIGNATURE 0"}},
        {"a version block with a wrong complement", Flipped(block, 15), false, 0, {"error XERR_SIGNATURE 0"}},
        {"a version block", block, true, 0, {v, v, "close 0"}},
        {"20 of the 40 header bytes", block + Head(hello, 20), true, 0, {v, v, "error XERR_HEADER 0"}},
        {"half a body", block + Head(batch, 40 + 500), true, 0, {v, v, "error XERR_CORRUPT 0"}},
        {"a body with a changed byte", block + Flipped(batch, 40 + 123), false, 0, {v, v, "error XERR_CORRUPT 0"}},
        {"a header announcing more than a socket takes", block + HeaderAnnouncing(XSTREAM_MAX_SOCKET_BODY + 4), false,
         0, {v, v, "error XERR_CORRUPT 0"}},
        {"a header announcing 4 GiB", block + HeaderAnnouncing(0xFFFFFFFC), false, 0, {v, v, "error XERR_CORRUPT 0"}},
        {"a hello, whose empty body needs nothing after its header", block + hello, false, 1,
         {v, v, "message 10 S 03000000 0"}},
        {"two streams, then the end", block + hello + batch, true, 0,
         {v, v, "message 10 S 03000000 0", "message 2 S 03000000 1000", "close 0"}},
    };
    for (ETransport transport : {ETransport::kSocketPair, ETransport::kLoopback}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (transport == ETransport::kLoopback ? " over TCP" : " over a socket pair"));
            CRecorder owner;
            owner.m_cQuitAfterMessages = c.cQuitAfterMessages;
            Bytes received;
            Converse(owner, c.sent, Peer(c.bEnds, &received), transport);
            EXPECT_EQ(owner.m_events, c.events);
            // The accepting side answers once it has accepted the peer's version, and only then.
            EXPECT_EQ(received, c.events.front() == v ? kAnswer : Bytes{});
            for (const Bytes& body : owner.m_bodies)
                EXPECT_TRUE(body.empty() || body == Pattern(1000));
        }
    }
}

// Two events order the steps: the peer takes the answer, our loop ends on the error, inspect
// counts the unread bytes and sets hFailed, the peer closes and sets hPeerGone, and the sockets
// are served once more. Block and header are consumed, so 8 + 40 = 48 bytes stay unread, both
// before and after the close.
TEST(XSocket, AHeaderWithAWrongComplementFailsAndWhatFollowsIsLeftUnread)
{
    Bytes bad = StreamBytes(XTYPE_MESSAGES, Pattern(8));
    bad[31] ^= 0x01; // the complement of the format letter
    const Bytes hello = StreamBytes(XTYPE_HELLO);
    HANDLE hFailed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE hPeerGone = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    CRecorder owner;
    Converse<CXSocket>(
        owner, VersionBlock(EX_LI_VERSION) + bad + hello,
        [&](CPeer& peer) {
            EXPECT_EQ(peer.Receive(16), kAnswer);
            // The wait is limited, so an ASSERT that leaves inspect before its SetEvent fails this
            // check instead of hanging the peer's thread.
            EXPECT_EQ(WaitForSingleObject(hFailed, kLong), WAIT_OBJECT_0);
            peer.m_socket.Close();
            SetEvent(hPeerGone);
        },
        ETransport::kSocketPair,
        [&](CXSocket& xsock) {
            int cbWaiting = -1;
            ASSERT_EQ(ioctl(xsock.m_hSocket, FIONREAD, &cbWaiting), 0);
            EXPECT_EQ(cbWaiting, static_cast<int>(8 + hello.size()));
            // Neither more data nor the peer's close is reported.
            SetEvent(hFailed);
            ASSERT_EQ(WaitForSingleObject(hPeerGone, kLong), WAIT_OBJECT_0);
            ServeReadySockets();
            ASSERT_EQ(ioctl(xsock.m_hSocket, FIONREAD, &cbWaiting), 0);
            EXPECT_EQ(cbWaiting, static_cast<int>(8 + hello.size()));
        });
    CloseHandle(hFailed);
    CloseHandle(hPeerGone);
    EXPECT_EQ(owner.m_events, (Events{"version 03000000", "version 03000000", "error XERR_HEADER 0"}));
}

namespace {
// A socket that writes down each receive it makes, with the number of the notification it
// made it in.
class CProbeSocket : public CXSocket {
public:
    using CXSocket::CXSocket;
    struct Piece {
        int nNotification;
        int cbAsked;
        int cbGot;
        bool operator==(const Piece&) const = default;
    };
    std::vector<Piece> m_pieces;
    size_t m_cbLargestBuffer = 0; // of the stream being received, at any receive
    std::vector<size_t> m_acbBuffer; // the receive stream's buffer before each receive

    // CXSocket reads through this virtual function, so its receives are recorded without changing
    // it. m_acbBuffer and m_pieces get one entry per call and share their indexes; the capacity is
    // taken again afterwards for the peak.
    int Receive(void* lpBuf, int nBufLen, int nFlags = 0) override
    {
        m_acbBuffer.push_back(GetReceiving().GetCapacity());
        const int n = CXSocket::Receive(lpBuf, nBufLen, nFlags);
        m_pieces.push_back({m_cNotifications, nBufLen, n});
        m_cbLargestBuffer = std::max(m_cbLargestBuffer, GetReceiving().GetCapacity());
        return n;
    }

protected:
    void OnReceive(int nErrorCode) override
    {
        ++m_cNotifications;
        CXSocket::OnReceive(nErrorCode);
    }

private:
    int m_cNotifications = 0;
};
} // namespace

// 100000 is 3 * 32768 + 1696, hence three full chunks and a rest. The last receive asks only for
// that rest, so it cannot take bytes of a following stream, and one receive per notification lets
// the thread's loop serve other messages between chunks.
TEST(XSocket, ALargeBodyArrivingInOneBurstIsReceivedInChunksOnePerNotificationAndDeliveredOnce)
{
    CRecorder owner;
    owner.m_cQuitAfterMessages = 1;
    std::vector<CProbeSocket::Piece> pieces;
    Converse<CProbeSocket>(owner, VersionBlock(EX_LI_VERSION) + StreamBytes(XTYPE_MESSAGES, Pattern(100000)),
                           Peer(false), ETransport::kSocketPair,
                           [&](CProbeSocket& xsock) { pieces = xsock.m_pieces; });
    // The version block, the header, then the body in chunks: one receive per notification.
    EXPECT_EQ(pieces, (std::vector<CProbeSocket::Piece>{{1, 16, 16},
                                                        {2, 40, 40},
                                                        {3, 32768, 32768},
                                                        {4, 32768, 32768},
                                                        {5, 32768, 32768},
                                                        {6, 1696, 1696}}));
    ASSERT_EQ(owner.m_bodies.size(), 1u);
    EXPECT_EQ(owner.m_bodies[0], Pattern(100000));
}

// A batch after a batch: the second body goes into the buffer the first one grew.
TEST(XSocket, TheNextBodyIsReceivedIntoTheBufferOfTheOneBefore)
{
    CRecorder owner;
    owner.m_cQuitAfterMessages = 2;
    std::vector<size_t> acbBuffer;
    Converse<CProbeSocket>(owner,
                           VersionBlock(EX_LI_VERSION) + StreamBytes(XTYPE_MESSAGES, Pattern(100000)) +
                               StreamBytes(XTYPE_MESSAGES, Pattern(90000)),
                           Peer(false), ETransport::kSocketPair,
                           [&](CProbeSocket& xsock) { acbBuffer = xsock.m_acbBuffer; });
    ASSERT_EQ(owner.m_bodies.size(), 2u);
    EXPECT_EQ(owner.m_bodies[1], Pattern(90000));
    // The version block, the header, four pieces of the first body, the next header.
    ASSERT_GT(acbBuffer.size(), 7u);
    EXPECT_LT(acbBuffer[2], 100000u);   // the first one grew with what came
    // Index 0 is the version block, 1 the header, 2 to 5 the first body, 6 the second header and 7
    // the first piece of the second body. The capacity there still covers 100000 bytes, so the
    // 90000 fit without growth.
    EXPECT_GE(acbBuffer[7], 100000u);
}

TEST(XSocket, AnAnnouncedBodySizeReservesNoMemoryAheadOfTheBytesThatArrive)
{
    // A peer announces the largest body a socket takes, sends 100000 bytes of it and ends.
    CRecorder owner;
    size_t cbLargest = 0;
    Converse<CProbeSocket>(owner, VersionBlock(EX_LI_VERSION) + HeaderAnnouncing(XSTREAM_MAX_SOCKET_BODY) + Pattern(100000),
                           Peer(true), ETransport::kSocketPair,
                           [&](CProbeSocket& xsock) { cbLargest = xsock.m_cbLargestBuffer; });
    EXPECT_EQ(owner.m_events.back(), "error XERR_CORRUPT 0");
    EXPECT_GE(cbLargest, 100000u);
    // Growth may overshoot, but only in proportion to what arrived: at most 400000 bytes for
    // 100000 received, whatever the header announced.
    EXPECT_LE(cbLargest, 4 * 100000u);
}

// The socket has to turn an exception into a reported error, since one that escaped the thread's
// function would end the program. Each case preloads two hellos, and the second is in no expected
// list: a failed conversation delivers nothing more. In the last case the hook throws at its first
// call, hence the single version entry.
TEST(XSocket, ExceptionsInTheOwnersHandlingFailTheConversation)
{
    const std::string v = "version 03000000";
    const struct {
        const char* name;
        std::function<void(CXSocket*)> onVersion;
        std::function<void(CXSocket*, CXStream&)> onMessage;
        Events events;
    } cases[] = {
        {"memory runs out while a stream is handled", nullptr,
         [](CXSocket*, CXStream&) { AfxThrowMemoryException(); },
         {v, v, "message 10 S 03000000 0", "error XERR_MEMORY 0"}},
        {"the owner reads past the end of the body", nullptr,
         [](CXSocket*, CXStream& rxtrm) { rxtrm.ReadULONG(); },
         {v, v, "message 10 S 03000000 0", "error XERR_CORRUPT 0"}},
        {"memory runs out while the version is answered", [](CXSocket*) { AfxThrowMemoryException(); }, nullptr,
         {v, "error XERR_MEMORY 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRecorder owner;
        owner.m_onVersion = c.onVersion;
        owner.m_onMessage = c.onMessage;
        Converse(owner, VersionBlock(EX_LI_VERSION) + StreamBytes(XTYPE_HELLO) + StreamBytes(XTYPE_HELLO), Peer(false));
        EXPECT_EQ(owner.m_events, c.events);
    }
}

TEST(XSocket, OnlyTheFirstFailureIsReported)
{
    // Runs on its own thread because OnError posts a quit, which would otherwise stay in the queue
    // of the thread that runs the tests.
    std::thread([] {
        CRecorder owner;
        CXSocket xsock(&owner, 0);
        // Code 0 is reported as XERR_UNKNOWN with the system error 7 kept. The second call changes
        // neither the socket's error nor the owner's and adds no event.
        xsock.Fail(0, 7); // a failure without a code
        xsock.Fail(XERR_SEND, 10054);
        EXPECT_EQ(xsock.GetError(), XERR_UNKNOWN);
        EXPECT_EQ(owner.m_nError, XERR_UNKNOWN);
        EXPECT_EQ(owner.m_dwSysError, 7u);
        EXPECT_EQ(owner.m_events, (Events{"error XERR_UNKNOWN 7"}));
    }).join();
}

namespace {
// A server-like request thread: the owner of a socket whose shutdown message is the thread's
// stop message.
class CSendingThread : public CWinThread, public CXCallback {
public:
    // Auto-delete is off because the object lives on the test's stack and its log is read after
    // the thread has ended.
    explicit CSendingThread(SOCKET hSocket) : m_hSocket(hSocket) { m_bAutoDelete = FALSE; }
    ~CSendingThread() override = default;
    std::vector<std::string> m_log;

    // The socket is created here and not in the constructor, so it belongs to the thread that
    // serves it, and ExitInstance destroys it there too. A failed Attach makes this return FALSE,
    // and the message loop is not entered.
    BOOL InitInstance() override
    {
        m_pxsock = std::make_unique<CXSocket>(this, MSG_STOP);
        return m_pxsock->Attach(m_hSocket);
    }
    int ExitInstance() override
    {
        m_pxsock.reset();
        return CWinThread::ExitInstance();
    }
    // Shows that the stop message takes the normal route, filter first and message map after, even
    // when the blocked send is what fetched it.
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == MSG_STOP)
            m_log.push_back("pre-translate stop");
        return CWinThread::PreTranslateMessage(pMsg);
    }
    void OnMessage(CXSocket*, CXStream&) override { m_log.push_back("message"); }
    void OnClose(CXSocket*, int) override { m_log.push_back("close"); }
    void OnError(CXSocket*, int nError, DWORD dwSysError) override { m_log.push_back(ErrorText(nError, dwSysError)); }

protected:
    void OnSend(WPARAM, LPARAM)
    {
        CXStream xtrm(XTYPE_MESSAGES, 'V', EX_LI_VERSION);
        const ULONG cb = 8u << 20; // far more than the socket buffers hold
        std::fill_n(xtrm.Alloc(cb), cb, BYTE{0x5A});
        // SendStream finishes before push_back receives its argument, so whatever is logged while
        // it blocks stands ahead of the "send" entry.
        m_log.push_back("send " + std::to_string(m_pxsock->SendStream(xtrm)));
    }
    void OnStop(WPARAM, LPARAM)
    {
        m_log.push_back(std::string("stop") + (m_pxsock->IsBlocking() ? " while blocking" : ""));
    }
    DECLARE_MESSAGE_MAP()

private:
    SOCKET m_hSocket;
    std::unique_ptr<CXSocket> m_pxsock;
};

BEGIN_MESSAGE_MAP(CSendingThread, CWinThread)
    ON_THREAD_MESSAGE(MSG_SEND, OnSend)
    ON_THREAD_MESSAGE(MSG_STOP, OnStop)
END_MESSAGE_MAP()
} // namespace

TEST(XSocket, ABlockingSendIsGivenUpByTheShutdownMessageAndFailsAsASendError)
{
    SOCKET hOurs = INVALID_SOCKET, hTheirs = INVALID_SOCKET;
    ASSERT_TRUE(CreateSocketPair(hOurs, hTheirs));
    CAsyncSocket peer; // never reads
    ASSERT_TRUE(peer.Attach(hTheirs, 0));
    CSendingThread thread(hOurs);
    // Posted before the thread starts, so the send is handled first and finds the stop already
    // queued. The send blocks on 8 MiB that nobody reads, the stop passes PreTranslateMessage and
    // OnStop, the send is given up with system error 10004, and SendStream returns 0. WM_QUIT then
    // ends the thread.
    thread.PostThreadMessage(MSG_SEND, 0, 0);
    thread.PostThreadMessage(MSG_STOP, 0, 0);
    thread.PostThreadMessage(WM_QUIT, 0, 0);
    ASSERT_TRUE(thread.CreateThread());
    ASSERT_EQ(WaitForSingleObject(thread.m_hThread, kLong), WAIT_OBJECT_0);
    EXPECT_EQ(thread.m_log, (std::vector<std::string>{"pre-translate stop", "stop while blocking",
                                                      "error XERR_SEND 10004", "send 0"}));
}

TEST(XSocket, AConnectingAndAnAcceptingEndHoldAConversationOnTheirOwnThreads)
{
    // The accepting end: answers the hello with a server information and every other stream
    // with its body size; ends when the connecting end closes.
    CRecorder server;
    server.m_onMessage = [](CXSocket* pxsock, CXStream& rxtrm) {
        const bool bHello = rxtrm.GetType() == XTYPE_HELLO;
        CXStream answer(bHello ? XTYPE_SERVER_INFO : XTYPE_NONE, 'V', pxsock->GetStreamVersion());
        if (bHello)
            answer.WriteIndexedString(CLXString(u"LXHOST"));
        else
            answer.WriteULONG(rxtrm.GetSize());
        EXPECT_TRUE(pxsock->SendStream(answer));
    };
    DWORD dwServerThread = 0;
    // Brings the chosen port to the connecting end and holds its connect back until the listener
    // is up. It is set to 0 when listening fails, so the waiting side is released either way.
    std::promise<UINT> port;
    std::thread serverThread([&] {
        // Accepts into the prepared xsock and then closes itself, so exactly one connection is
        // served, on the thread that runs the loop.
        struct CListener : CAsyncSocket {
            CXSocket* m_pxsock = nullptr;
            void OnAccept(int nErrorCode) override
            {
                EXPECT_EQ(nErrorCode, 0);
                EXPECT_TRUE(Accept(*m_pxsock));
                Close();
            }
        } listener;
        CXSocket xsock(&server, MSG_STOP);
        listener.m_pxsock = &xsock;
        dwServerThread = GetCurrentThreadId();
        std::string sAddress;
        UINT nPort = 0;
        const bool bListening = listener.Create(0, SOCK_STREAM, FD_ACCEPT, "127.0.0.1") && listener.Listen() &&
                                listener.GetSockName(sAddress, nPort);
        port.set_value(bListening ? nPort : 0);
        if (bListening)
            RunLoop();
    });

    // The connecting end: says hello when the answer to its version block has come, then
    // sends a large stream.
    CRecorder client;
    // The two are the server information and the answer to the batch. The loop then ends, xsock
    // closes, and that close ends the server's loop with "close 0".
    client.m_cQuitAfterMessages = 2;
    client.m_onVersion = [](CXSocket* pxsock) {
        CXStream hello(XTYPE_HELLO, 'S', pxsock->GetStreamVersion());
        EXPECT_TRUE(pxsock->SendStream(hello));
    };
    client.m_onMessage = [](CXSocket* pxsock, CXStream& rxtrm) {
        if (rxtrm.GetType() == XTYPE_SERVER_INFO) {
            EXPECT_EQ(rxtrm.ReadIndexedString().View(), u"LXHOST");
            CXStream batch(XTYPE_MESSAGES, 'S', pxsock->GetStreamVersion());
            const Bytes body = Pattern(100000);
            std::copy(body.begin(), body.end(), batch.Alloc(static_cast<ULONG>(body.size())));
            EXPECT_TRUE(pxsock->SendStream(batch));
        } else {
            EXPECT_EQ(rxtrm.ReadULONG(), 100000u);
        }
    };
    DWORD dwClientThread = 0;
    const UINT nPort = port.get_future().get();
    std::thread([&] {
        dwClientThread = GetCurrentThreadId();
        CXSocket xsock(&client, MSG_STOP);
        ASSERT_NE(nPort, 0u);
        ASSERT_TRUE(xsock.Create());
        ASSERT_TRUE(xsock.Connect("127.0.0.1", nPort));
        ASSERT_TRUE(xsock.SendVersion(TRUE));
        RunLoop();
    }).join(); // the connecting end closes here
    serverThread.join();

    EXPECT_EQ(client.m_events, (Events{"version 03000000", "message 11 V 03000000 24", "message 0 V 03000000 4"}));
    EXPECT_EQ(server.m_events, (Events{"version 03000000", "version 03000000", "message 10 S 03000000 0",
                                       "message 2 S 03000000 100000", "close 0"}));
    ASSERT_EQ(server.m_bodies.size(), 2u);
    EXPECT_EQ(server.m_bodies[1], Pattern(100000));
    // One id in each set: an owner is called back only on the thread that created and serves its
    // socket, never on the other end's.
    EXPECT_EQ(client.m_threads, std::set<DWORD>{dwClientThread});
    EXPECT_EQ(server.m_threads, std::set<DWORD>{dwServerThread});
}

TEST(XSocket, AStreamLeavesInOneWriteOfItsHeaderAndBody)
{
    // Over a socket pair that keeps each write a record of its own, every receive takes
    // exactly one write: a stream's header and body arrive in one.
    std::thread([] {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
        CRecorder owner;
        {
            CXSocket xsock(&owner, 0);
            ASSERT_TRUE(xsock.Attach(fds[0]));
            ASSERT_TRUE(xsock.SendVersion(TRUE));
            // All records are sent before the first is read, on one thread, so together they have
            // to fit in the socket's buffers.
            const Bytes bodies[] = {{}, Pattern(8), Pattern(50000)};
            for (const Bytes& body : bodies) {
                // Handed over unsealed: the comparison with StreamBytes, which seals, shows that
                // SendStream does the sealing.
                CXStream xtrm(XTYPE_MESSAGES, 'S', EX_LI_VERSION);
                if (!body.empty())
                    std::copy(body.begin(), body.end(), xtrm.Alloc(static_cast<ULONG>(body.size())));
                ASSERT_TRUE(xsock.SendStream(xtrm));
            }
            // Larger than the biggest record of 40 + 50000 bytes, because a record that does not
            // fit is cut and its rest lost.
            Bytes abRecord(100000);
            const auto receive = [&] {
                // Without waiting, a missing record gives -1 and so empty bytes, and the
                // comparison fails instead of the test hanging.
                const ssize_t n = recv(fds[1], abRecord.data(), abRecord.size(), MSG_DONTWAIT);
                return n < 0 ? Bytes{} : Head(abRecord, static_cast<size_t>(n));
            };
            EXPECT_EQ(receive(), VersionBlock(EX_LI_VERSION));
            for (const Bytes& body : bodies)
                EXPECT_EQ(receive(), StreamBytes(XTYPE_MESSAGES, body)) << body.size() << " bytes of body";
        }
        close(fds[1]);
        EXPECT_EQ(owner.m_events, Events{});
    }).join();
}

TEST(XSocket, BothEndsOfATcpConversationSendTheirWritesWithoutDelay)
{
    // A write that waited for the acknowledgement of the one before would wait for the peer's
    // delayed acknowledgement: both ends turn that off when their version block goes.
    const auto noDelay = [](SOCKET h) {
        int n = -1;
        socklen_t len = sizeof n;
        return getsockopt(h, IPPROTO_TCP, TCP_NODELAY, &n, &len) == 0 ? n : -1;
    };
    CRecorder owner;
    owner.m_cQuitAfterMessages = 1;
    int nAccepting = -1;
    Converse<CXSocket>(
        owner, VersionBlock(EX_LI_VERSION) + StreamBytes(XTYPE_HELLO), Peer(false), ETransport::kLoopback,
        [&](CXSocket& xsock) { nAccepting = noDelay(xsock.m_hSocket); });
    EXPECT_EQ(owner.m_events.back(), "message 10 S 03000000 0");
    EXPECT_EQ(nAccepting, 1);

    std::thread([&] {
        SOCKET hOurs = INVALID_SOCKET, hTheirs = INVALID_SOCKET;
        ConnectPair(ETransport::kLoopback, hOurs, hTheirs);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        CRecorder connecting;
        CXSocket xsock(&connecting, 0);
        ASSERT_TRUE(xsock.Attach(hOurs));
        // Off on the fresh connection and on after SendVersion, which ties the change to that
        // call.
        EXPECT_EQ(noDelay(hOurs), 0);
        ASSERT_TRUE(xsock.SendVersion(TRUE));
        EXPECT_EQ(noDelay(hOurs), 1);
        // hTheirs was never attached to a socket object, so it is closed by hand; xsock closes
        // hOurs itself.
        close(hTheirs);
    }).join();
}
