// CConnectionThread: the server's side of one TCP conversation, for every connection that the
// listening socket accepts. It is a delivery thread and the callback of the connection's
// CXSocket, whose notifications arrive on this thread.
//
// The peer sends its version block first; the socket answers it. Then, by request type:
//   XTYPE_HELLO          answered with XTYPE_SERVER_INFO (computer name, server name, version);
//   XTYPE_SUBSCRIBE      (a viewer) and XTYPE_FWD_SUBSCRIBE (another server's forwarder): the
//                        filter, the message keys and the position are read, and the
//                        distribution thread answers with the backlog and activates the
//                        thread; from then on the selected messages go out as XTYPE_MESSAGES
//                        batches of format 'V' ('S', with keys and GUIDs, to a forwarder);
//   XTYPE_CONFIG         an uploaded configuration, taken only from the addresses allowed to
//                        upload (UploadAddresses.h): saved for the next start, and answered
//                        with XTYPE_CONFIG_RESULT (0, or the save's error; 5 to a peer that
//                        may not upload). Its restart flags act when the peer closes the
//                        connection: a reboot of the machine, else a restart of the server;
//   anything else        answered with XTYPE_NONE and ULONG 0; the connection stays open.
// Every answer has format 'V' (batches to a forwarder 'S') and the version the peer announced
// with its low byte cleared, at most EX_LI_VERSION.
//
// A batch holds messages while its body is below the configured socket stream size (the
// last message added may pass it) and ends with the position: the GUID of its last message
// when more are queued, else the thread's cookie.
//
// The batches are written into one stream that the thread keeps between them, so that each
// large body goes into memory whose pages are already in; a buffer that a message made larger
// than the stream size allows is not kept, and the thread frees its buffer after
// BUFFER_IDLE_MS without a batch. With other subscribed connections, the records of a batch
// come from the encodings they share (BatchEncodings.h): the same bytes.
//
// A peer that has not finished its opening (its version block and a first request) within
// OPENING_TIMEOUT_MS of the accept is closed, so that connections that say nothing cannot
// hold the server's threads and descriptors.
//
// The connection ends on MSG_DIST_STOP: posted by the thread itself when the peer closes or
// the conversation fails or its opening takes too long, by the delivery logic when a send
// fails, or by the server's stop.
#pragma once

#include "core/Filter.h"
#include "core/XSocket.h"
#include "core/XTypes.h"
#include "server/DeliveryThread.h"

#include <memory>

class CConnectionThread : public CDeliveryThread, public CXCallback {
public:
    // The bound of the opening.
    static constexpr DWORD OPENING_TIMEOUT_MS = 30000;
    // A connection without a batch this long frees the batches' buffer.
    static constexpr DWORD BUFFER_IDLE_MS = 2000;
    // How far ahead of the message being written a batch asks for a message and for its text.
    static constexpr ULONG MESSAGE_AHEAD = 6;
    static constexpr ULONG TEXT_AHEAD = 3;
    // The bound in force: OPENING_TIMEOUT_MS, or less when the environment variable
    // LEXVAN_OPENING_TIMEOUT_MS (a test setting, in milliseconds) asks for less.
    static DWORD GetOpeningTimeout();

    // A connection of type 5 (not yet identified) that owns the accepted socket.
    explicit CConnectionThread(SOCKET hSocket);
    // Closes a socket that was never attached.
    ~CConnectionThread() override;

    // CListenSocket::m_pfnStartConnection: makes and starts the thread that serves the
    // accepted socket, which it then owns (also when this raises the memory exception).
    static void StartConnection(SOCKET hSocket);

    // The request thread's initialisation, then the empty filter and key list, the socket
    // attached to m_hSocket for every notification, and the opening's timer.
    BOOL InitInstance() override;
    // Deletes the socket, then the framework's exit.
    int ExitInstance() override;
    // Gives up the socket's blocking call, when it is in one.
    void CancelBlocking() override;

    BOOL SendPosition() override;
    ULONG SendMessages() override;
    BOOL SendPositionIfIdle() override;

    void OnMessage(CXSocket* pxsock, CXStream& rxtrm) override;
    void OnClose(CXSocket* pxsock, int nErrorCode) override;
    void OnError(CXSocket* pxsock, int nError, DWORD dwSysError) override;

    SOCKET m_hSocket;               // the accepted socket until the initialisation attaches it
    CXSocket* m_pxsock = nullptr;   // owned; made by the initialisation, deleted at the exit
    ULONG m_ulRestart = 0;          // CONFIG_RESTART_SERVER, CONFIG_REBOOT_MACHINE of the last upload

protected:
    // WM_TIMER (wParam the timer's id). The opening's timer: the peer took too long, the
    // connection ends. The buffer's timer: without a batch since its last tick, the batches'
    // buffer and the shared encodings left unused are freed.
    void OnTimer(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void EndOpening();
    void OnHello();
    void OnSubscribe(CXStream& rxtrm, BOOL blForwarder);
    void OnConfig(CXStream& rxtrm);
    // An answer of one ULONG.
    void SendAnswer(ULONG ulType, ULONG ulValue);
    // A message batch: up to ulCount messages from the front of m_aplm (at least one when
    // ulCount is not 0), then the position. Returns the number written.
    ULONG WriteBatch(CXStream& rxtrm, ULONG ulCount);
    // A batch's position: the GUID of its last message while more are queued, else the cookie.
    GUID PositionAfter(ULONG ulWritten);
    // m_xtrmBatch emptied for the next batch, its buffer kept; the buffer's timer running.
    CXStream& StartBatch();
    BYTE GetBatchFormat() const noexcept;
    ULONG GetStreamVersion() const noexcept;
    // The source of the socket-error service messages: the kind of peer.
    LPCWSTR GetErrorSource() const noexcept;

    std::unique_ptr<CFilter> m_pfilterOwned;          // what m_pFilter points to
    std::unique_ptr<CLXStringArray> m_palxsKeysOwned; // what m_palxsKeys points to
    UINT_PTR m_uiOpeningTimer = 0;                    // runs until the first request has come
    CXStream m_xtrmBatch{XTYPE_MESSAGES, 'V', 0};     // the batch being written or sent
    UINT_PTR m_uiBufferTimer = 0;                     // runs while m_xtrmBatch holds a buffer
    BOOL m_blBatchSinceTick = FALSE;                  // a batch since the buffer timer's last tick
    BOOL m_blSharer = FALSE;                          // counted in CBatchEncodings::Instance()
};
