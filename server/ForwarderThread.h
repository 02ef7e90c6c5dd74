// CForwarderThread: pulls the messages of another message server into this server's cache.
// One per configured forwarder; it is a request thread (type 4, in the forwarder list) and
// the callback of its own client CXSocket, whose notifications arrive on this thread.
//
// The conversation: connect to the configured address and port, exchange version blocks
// (a server older than 1.3 is refused: XERR_VERSION, socket service message 1111, and the
// forwarder ends), say hello, and on the server information subscribe with
// XTYPE_FWD_SUBSCRIBE: the forwarder's filter (selectors inline), an empty key list and the
// stored position. Every XTYPE_MESSAGES batch that follows (format 'S': the messages keep the
// other server's GUIDs, keys and machine names) is queued for the distribution thread as it
// came (read and handed on by the forwarder's CForwardedBatchQueue, in order, while the
// forwarder receives the next), and the position of the last batch handed on becomes the
// forwarder's. The position is stored as "Cookie" in the
// forwarder's key below STR_FORWARDERS_KEY (PositionKey.h), so that the next start resumes
// there: at most once every m_dwCookieInterval milliseconds while batches come (a write is a
// file rewritten and flushed to disk), within that time after the last batch, and whenever the
// connection goes and the thread ends. After a clean stop the next start resumes exactly
// where the forwarder stopped; after a crash it resumes at the position last stored, and the
// messages since come a second time (none is lost). The other
// server's notice of missed messages (1019) becomes this server's 1305, with the forwarder's
// name as its context.
//
// A lost connection or a socket error is retried after the retry schedule's next interval
// (socket service messages when the schedule logs; an abortive close always); every batch
// received starts the schedule over, and its end ends the forwarder (1301). A protocol
// error ends it too. Pause (MSG_RT_RESET) disconnects and continue (MSG_RT_CONNECT)
// connects again; a retry that falls into a pause waits for the continue.
#pragma once

#include "core/XSocket.h"
#include "platform/registry/RegTypes.h"
#include "server/ForwardedBatchQueue.h"
#include "server/RequestThread.h"

class CForwarderConfig;

class CForwarderThread : public CRequestThread, public CXCallback {
public:
    // A thread of type 4 for the forwarder's entry of the loaded configuration, which
    // outlives it. The position is GUID_END until the initialisation reads it.
    explicit CForwarderThread(CForwarderConfig* pCfg);
    // Deletes a remaining socket and closes the key; then the thread leaves its list.
    ~CForwarderThread() override;

    // The request thread's steps, the key (1300: FALSE), the sockets of the thread, the
    // position, and the first connection.
    BOOL InitInstance() override;
    // Deletes the socket, closes the key, the framework's exit.
    int ExitInstance() override;
    // Gives up the socket's blocking call, when it is in one.
    void CancelBlocking() override;

    // Connects and sends the version block, unless the server is stopped or a socket exists.
    // A failure goes through the socket's failure steps (OnError).
    void Connect();
    // Creates or opens the forwarder's key; 1300 on failure.
    BOOL OpenKey();
    // Writes the position as "Cookie"; 1303 on every failure. It counts as stored either way.
    void WriteCookie(const GUID& guid);
    // Stores the position unless it is stored already: at once with blNow or when the last
    // write is m_dwCookieInterval old, else when the cookie timer runs out.
    void StoreCookie(BOOL blNow);

    BOOL OnVersion(CXSocket* pxsock) override;
    void OnMessage(CXSocket* pxsock, CXStream& rxtrm) override;
    void OnClose(CXSocket* pxsock, int nErrorCode) override;
    void OnError(CXSocket* pxsock, int nError, DWORD dwSysError) override;

    CForwarderConfig* m_pCfg;     // the configuration's entry (not owned)
    HKEY m_hkey = nullptr;        // the forwarder's key
    CXSocket* m_pxsock = nullptr; // owned; NULL while disconnected
    GUID m_guidCookie;            // the position in the other server's message stream
    GUID m_guidStored;            // the position last written as "Cookie"
    // The shortest time between two writes of "Cookie" while batches come.
    DWORD m_dwCookieInterval = COOKIE_INTERVAL_MS;

    static constexpr DWORD COOKIE_INTERVAL_MS = 250;

protected:
    // MSG_RT_RETRY: the socket goes; after a pause has ended and the schedule's next interval
    // has passed, a new connection (the end of the schedule ends the thread: 1301).
    void OnRetry(WPARAM wParam, LPARAM lParam);
    // MSG_RT_RESET (pause): the schedule starts over and the connection is closed.
    void OnReset(WPARAM wParam, LPARAM lParam);
    // MSG_RT_CONNECT (continue): a new connection when there is none.
    void OnReconnect(WPARAM wParam, LPARAM lParam);
    // MSG_RT_DISCONNECT: the socket goes.
    void OnDisconnect(WPARAM wParam, LPARAM lParam);
    // WM_TIMER: the cookie timer stores the position.
    void OnCookieTimer(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void ReadCookie();
    void OnServerInfo(CXSocket* pxsock, CXStream& rxtrm);
    void OnMessages(CXSocket* pxsock, CXStream& rxtrm);
    // The queue's thread: a batch's messages to the distribution thread.
    void HandOn(std::unique_ptr<CLXRefArray<CLogMsg>> paplm);
    // Every batch received handed on, and its position the forwarder's.
    void DrainQueue();
    // The position of the last batch handed on, when it moved; whether batches still wait to
    // be handed on (taken with the position, so that the last one's is never left untaken).
    bool TakeHandedPosition();
    void DeleteSocket();
    void KillCookieTimer();
    // Queues service message FORWARDER_MSG_BASE + iIndex with the system text of dwError.
    void ReportError(int iIndex, DWORD dwError);
    // Waits for the stop event (and, with blStart, the start event) up to dwMilliseconds; a
    // failed wait is reported (SMT_WAIT_FAILED). The wait's result.
    static DWORD WaitForEvents(BOOL blStart, DWORD dwMilliseconds);

    CForwardedBatchQueue m_queue;   // reads each batch and hands it on
    DWORD m_dwStored = 0;           // GetTickCount of the last write of "Cookie"
    UINT_PTR m_uiCookieTimer = 0;   // while a position waits to be stored
};
