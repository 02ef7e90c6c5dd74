// A server of the test on a loopback port: it accepts the viewer's one connection and reads and
// writes the conversation's bytes on it, serving the viewer's event loop while it waits (every
// wait is bounded by kFakeServerWaitMs).
#pragma once

#include "core/LogMsg.h"
#include "core/MessageBatch.h"
#include "core/ServerInfo.h"
#include "core/XStream.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "support/LoopbackListener.h"

#include <QTest>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// The bound is for each wait by itself: ReceiveStream waits for a header and then for a body, so
// it can take up to twice as long.
inline constexpr int kFakeServerWaitMs = 30000;

// Accept must have succeeded before anything is sent or received, since m_fd is -1 until then. The
// object owns the accepted socket, and copying is deleted so that just one object closes it.
class CFakeServer {
public:
    using Bytes = std::vector<BYTE>;

    CFakeServer() = default;
    CFakeServer(const CFakeServer&) = delete;
    CFakeServer& operator=(const CFakeServer&) = delete;
    ~CFakeServer() { Close(); }

    unsigned Port() const { return m_listener.Port(); }

    bool Accept()
    {
        if (!QTest::qWaitFor([this] { return m_listener.Pending(0); }, kFakeServerWaitMs))
            return false;
        // Non-blocking, so that a recv with nothing to read returns at once and qWaitFor can go on
        // running the viewer's events; close-on-exec, so that a program started meanwhile does not
        // hold the connection open.
        m_fd = accept4(m_listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        return m_fd >= 0;
    }
    // Exactly cb bytes, while the viewer runs.
    std::optional<Bytes> Receive(size_t cb)
    {
        Bytes ab(cb);
        size_t cbHave = 0;
        bool bEnded = false;
        (void)QTest::qWaitFor(
            [&] {
                // Asks just for the bytes still missing, so what follows them stays in the socket
                // for the next call. EAGAIN means nothing has come yet; a return of 0 or another
                // error ends the wait early.
                const ssize_t n = recv(m_fd, ab.data() + cbHave, cb - cbHave, 0);
                if (n > 0)
                    cbHave += static_cast<size_t>(n);
                else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                    bEnded = true;
                return cbHave == cb || bEnded;
            },
            kFakeServerWaitMs);
        if (cbHave != cb)
            return std::nullopt;
        return ab;
    }
    // One stream: its header as it came and its verified body.
    bool ReceiveStream(Bytes& rabHeader, XHEADER& rxhdr, CXStream& rxtrm)
    {
        std::optional<Bytes> header = Receive(XHEADER::WIRE_SIZE);
        if (!header)
            return false;
        // Handed out before the check, so a caller can look at the bytes of a header that turns
        // out invalid.
        rabHeader = *header;
        rxhdr.Load(header->data());
        if (!rxhdr.IsValid())
            return false;
        // Load takes the header and gives the place for the body; the received bytes must be
        // copied there before Verify can check them.
        BYTE* pb = rxtrm.Load(rxhdr);
        std::optional<Bytes> body = Receive(rxhdr.ulSize);
        if (!body)
            return false;
        std::copy(body->begin(), body->end(), pb);
        return rxtrm.Verify() != FALSE;
    }
    bool ReceiveStream(XHEADER& rxhdr, CXStream& rxtrm)
    {
        Bytes abHeader;
        return ReceiveStream(abHeader, rxhdr, rxtrm);
    }
    // The viewer closed the connection (whatever it still sent is read).
    bool WaitForEnd()
    {
        // Each try throws away up to 256 bytes, and a connection reset counts as an end just as an
        // orderly close does.
        return QTest::qWaitFor(
            [this] {
                BYTE ab[256];
                const ssize_t n = recv(m_fd, ab, sizeof ab, 0);
                return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
            },
            kFakeServerWaitMs);
    }
    // Bytes the viewer sent that were not read.
    bool HasPending()
    {
        // MSG_PEEK leaves the byte in the queue for a later Receive. This does not wait, and a
        // closed connection, where recv gives 0, counts as nothing pending.
        BYTE b;
        return recv(m_fd, &b, 1, MSG_PEEK) > 0;
    }

    // One send call must take all the bytes: a partial write on the non-blocking socket returns
    // false. MSG_NOSIGNAL makes a connection closed by the viewer a failed call, where SIGPIPE
    // would end the test program.
    bool Send(const Bytes& ab) { return send(m_fd, ab.data(), ab.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(ab.size()); }
    bool SendVersion(DWORD dwVersion)
    {
        EX_VERSION exv;
        exv.Set(dwVersion);
        Bytes ab(EX_VERSION::WIRE_SIZE);
        exv.Store(ab.data());
        return Send(ab);
    }
    bool SendStream(CXStream& xtrm)
    {
        // Sealed before the header and body are copied, so that both go out as the sealed stream
        // has them, in one buffer.
        xtrm.Seal(ENCRYPTION_TYPE_4BYTE);
        Bytes ab(XHEADER::WIRE_SIZE);
        xtrm.GetHeader().Store(ab.data());
        ab.insert(ab.end(), xtrm.GetBody(), xtrm.GetBody() + xtrm.GetSize());
        return Send(ab);
    }
    bool SendServerInfo(ULONG ulVersion = EX_LI_VERSION)
    {
        CXStream xtrm(XTYPE_SERVER_INFO, 'V', ulVersion);
        CServerInfo(CLXString(u"fakehost"), CLXString(u"Fake Server"), 0x03000105).Write(xtrm);
        return SendStream(xtrm);
    }
    bool SendBatch(const std::vector<CLogMsg*>& aplm, const GUID& guidPosition, BYTE bFormat = 'V')
    {
        CXStream xtrm(XTYPE_MESSAGES, bFormat, EX_LI_VERSION);
        CMessageBatchWriter writer(xtrm, CLogMsg::formViewer);
        for (const CLogMsg* plm : aplm)
            writer.Add(*plm);
        // Closes the batch with the position, after the last message; an empty aplm still sends a
        // batch.
        writer.EndBatch(guidPosition);
        return SendStream(xtrm);
    }
    // A configuration upload's result.
    bool SendResult(LONG lResult)
    {
        CXStream xtrm(XTYPE_CONFIG_RESULT, 'V', EX_LI_VERSION);
        // A negative result travels as its unsigned bit pattern: -1 is written as 0xFFFFFFFF.
        xtrm.WriteULONG(static_cast<ULONG>(lResult));
        return SendStream(xtrm);
    }

    void Close()
    {
        if (m_fd >= 0)
            close(m_fd);
        // Makes a second call do nothing, so a test may close the connection itself before the
        // destructor does.
        m_fd = -1;
    }

private:
    CLoopbackListener m_listener;
    int m_fd = -1;
};
