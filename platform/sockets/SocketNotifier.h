// Readiness notifications of sockets reach the thread that owns the socket through that
// thread's socket notifier. A server thread's notifier is its message queue's loop
// (MessageQueue.h); a UI thread installs its own (the viewer's, over its event loop).
#pragma once

#include "platform/base/WinTypes.h"

#include <memory>

class CAsyncSocket;

// What a socket wants to hear of now (CAsyncSocket::GetNotifyInterest).
inline constexpr UINT SOCKET_NOTIFY_READ = 0x1;
inline constexpr UINT SOCKET_NOTIFY_WRITE = 0x2;

// A notifier watches the descriptors of the sockets given to it for the readiness that
// CAsyncSocket::GetNotifyInterest asks for, and calls CAsyncSocket::HandleReadiness on the
// owning thread when a descriptor is ready. All calls come from the owning thread.
class CSocketNotifier {
public:
    virtual ~CSocketNotifier() = default;
    virtual void WatchSocket(CAsyncSocket* pSocket) = 0;
    // After this returns, HandleReadiness is never called for pSocket again.
    virtual void UnwatchSocket(CAsyncSocket* pSocket) = 0;
    // The socket's interest changed; a notifier that reads it before every wait may ignore this.
    virtual void SocketInterestChanged(CAsyncSocket* pSocket) = 0;
};

// The calling thread's notifier: the one installed, else the thread's message queue.
std::shared_ptr<CSocketNotifier> GetThreadSocketNotifier();
// Installs the notifier for sockets created or attached later on the calling thread (null
// goes back to the message queue).
void SetThreadSocketNotifier(std::shared_ptr<CSocketNotifier> pNotifier);
