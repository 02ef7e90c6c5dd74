// CListenSocket: the server's listening socket (gbls.m_sockListen).
#pragma once

#include "platform/sockets/AsyncSocket.h"
#include "platform/files/DescriptorReserve.h"
#include "platform/base/WinTypes.h"

// The listening socket. It is created and bound by the start on the main thread, so its
// notifications arrive there. Each accepted connection is handed to the connection thread
// through m_pfnStartConnection.
//
// When the process has no descriptor left (the accept, or the start of the connection's
// thread, fails with "too many open files"), the listener backs off: it stops watching for
// connections for ACCEPT_BACKOFF_MS, then accepts again, and the shortage is over once
// ACCEPT_BACKOFF_MS more have passed without it. The connections that come meanwhile wait in
// the listen queue. A shortage is reported once, when it begins: the socket-error service
// message for XERR_ACCEPT with WSAEMFILE and EVT_CONNECTION_REQUEST. One descriptor is held in
// reserve while the listener accepts, and given up for that report.
class CListenSocket : public CAsyncSocket {
public:
    static constexpr UINT ACCEPT_BACKOFF_MS = 1000;

    // Makes the request thread of type 5 (accepted, not yet identified) that owns the accepted
    // socket, and starts it (CRequestThread::Start); raises the memory exception when it
    // cannot. The socket is the function's from the call on (a thread that cannot be made
    // closes it). The connection thread's code provides it; the start sets it before it opens
    // the listener.
    using PFN_START_CONNECTION = void (*)(SOCKET hSocket);
    PFN_START_CONNECTION m_pfnStartConnection = nullptr;

    // Takes the reserve descriptors and listens.
    BOOL Listen(int nConnectionBacklog) override;
    // Ends a back-off and the shortage with the socket, and gives the reserve up.
    void Close() override;
    // The listener is not watching for connections now.
    BOOL IsBackingOff() const noexcept { return m_eState == EState::kBackingOff; }
    // A shortage of descriptors is going on (reported, and not yet over).
    BOOL IsShortOfDescriptors() const noexcept { return m_eState != EState::kAccepting; }

protected:
    // Accepts one connection and hands it to m_pfnStartConnection (a socket that no thread
    // can take is closed). Out of descriptors, it backs off (above). Any other accept that
    // fails queues the socket-error service message for XERR_ACCEPT and reports event
    // EVT_CONNECTION_REQUEST; a memory exception reports EVT_NO_MEMORY_REQUEST and posts
    // SMT_RT_FAIL to the distribution thread. The socket stays open in every case.
    void OnAccept(int nErrorCode) override;

private:
    enum class EState { kAccepting, kBackingOff, kRecovering };

    // Accepts the waiting connection and starts its thread.
    void AcceptOne();
    void BackOff();
    // The back-off timer of the main thread: the back-off ends, then the shortage.
    static void OnBackoffTimer(HWND hwnd, UINT uiMsg, UINT_PTR uiId, DWORD dwTime);
    void OnBackoffTimer();
    void KillBackoffTimer();

    EState m_eState = EState::kAccepting;
    UINT_PTR m_uiBackoffTimer = 0;
    // The descriptor of the shortage's report.
    CDescriptorReserve m_reserve;
    // The room of the next connection: its socket, its thread's queue and its thread's handle.
    CDescriptorReserve m_room{3};
};
