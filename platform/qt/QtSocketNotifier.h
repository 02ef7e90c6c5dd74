// The UI thread's socket notifier: the readiness of the UI thread's sockets reaches them through
// Qt's event loop, as a server thread's reaches its sockets through its message loop. Each
// watched socket has one read and one write QSocketNotifier on its descriptor, each enabled
// while the socket's interest asks for it (read for receive, accept and close; write for send
// and connect), so that a descriptor the socket does not want to hear of never wakes the loop.
// A ready notifier hands its direction to CAsyncSocket::HandleReadiness, which calls the
// socket's notification on the UI thread, in whatever loop is running (the main one or a modal
// one).
//
// A socket deleted or closed (in one of its own notifications too) hears nothing more: its
// notifiers go with it, a readiness of the other direction pending in the same pass included.
//
// A blocking socket's call on the UI thread waits in poll(2) outside the event loop: input,
// posted notices, timers and the notifications of the other sockets stay queued in the loop
// and are handled once the call has returned.
//
// Make, install and use it on the UI thread while the application object exists.
#pragma once

#include "platform/sockets/SocketNotifier.h"

#include <cstdint>
#include <memory>
#include <vector>

class QSocketNotifier;

class CQtSocketNotifier : public CSocketNotifier, public std::enable_shared_from_this<CQtSocketNotifier> {
public:
    CQtSocketNotifier();
    ~CQtSocketNotifier() override;
    CQtSocketNotifier(const CQtSocketNotifier&) = delete;
    CQtSocketNotifier& operator=(const CQtSocketNotifier&) = delete;

    // Makes one the calling thread's notifier, for the sockets created or attached from now on.
    static void Install();

    void WatchSocket(CAsyncSocket* pSocket) override;
    void UnwatchSocket(CAsyncSocket* pSocket) override;
    void SocketInterestChanged(CAsyncSocket* pSocket) override;

private:
    struct Watch {
        CAsyncSocket* pSocket;
        std::uint64_t serial;
        std::unique_ptr<QSocketNotifier> pRead;
        std::unique_ptr<QSocketNotifier> pWrite;
    };

    Watch* Find(CAsyncSocket* pSocket);
    Watch* Find(std::uint64_t serial);
    static void Enable(Watch& w);
    // A notifier of the watch with this serial found its descriptor ready.
    void Ready(std::uint64_t serial, bool bRead);

    std::vector<std::unique_ptr<Watch>> m_watches;
    std::uint64_t m_uNextSerial = 0;
};
