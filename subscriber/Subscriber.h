// CSubscriber: a client of the message server's TCP conversation, on the core's CXSocket, for
// tests, benchmarks and the demo. It connects, exchanges the version blocks and the hello,
// subscribes as a message viewer (or as another server's forwarder), and collects what the
// server sends: the server information, the message batches, and every other answer.
//
// It runs on the thread that uses it: the socket's notifications are handled while that
// thread waits in Connect or WaitUntil, through the thread's message queue. Use a subscriber
// from one thread only.
#pragma once

#include "core/Filter.h"
#include "core/LXArray.h"
#include "core/LogMsg.h"
#include "core/ServerInfo.h"
#include "core/XSocket.h"

#include <functional>
#include <vector>

class CServerConfig;

// One XTYPE_MESSAGES stream as received.
struct SUBSCRIBER_BATCH {
    XHEADER xhdr{};                // as it came (format, version, body size)
    CLXRefArray<CLogMsg> aplm;     // the messages; key and GUID only in batches of format 'S'
    GUID guidPosition = GUID_NULL; // the position the batch ends with
};

// Any other stream as received: the header and the plain body.
struct SUBSCRIBER_ANSWER {
    XHEADER xhdr{};
    std::vector<BYTE> abBody;
};

class CSubscriber : private CXCallback {
public:
    CSubscriber();
    CSubscriber(const CSubscriber&) = delete;
    CSubscriber& operator=(const CSubscriber&) = delete;
    ~CSubscriber();

    // Connects to the server (pszLocalAddress: the local address to connect from; null for
    // any), sends the version block and, once the server's has come, the hello, and waits up
    // to dwTimeoutMs for the server information. FALSE when that failed (GetError) or did not
    // come in time.
    BOOL Connect(const char* pszHost, UINT nPort, DWORD dwTimeoutMs, const char* pszLocalAddress = nullptr);
    // XTYPE_SUBSCRIBE with the filter (selectors inline), the message keys and the position;
    // with blForwarder XTYPE_FWD_SUBSCRIBE, which carries an empty key list.
    BOOL Subscribe(const CFilter& filter, const CLXStringArray& alxsKeys, const GUID& guidPosition,
                   BOOL blForwarder = FALSE);
    // XTYPE_CONFIG with the configuration record.
    BOOL Upload(CServerConfig& config);
    // Any request: a stream of format 'S' and the conversation's version, whose body pfnWrite
    // writes (none: an empty body).
    BOOL SendRequest(ULONG ulType, const std::function<void(CXStream&)>& pfnWrite = {});
    // Ends the conversation from this side (HasEnded is then TRUE).
    void Close();

    // Handles the conversation until pred() holds, the conversation has ended, or dwTimeoutMs
    // have passed; returns pred().
    BOOL WaitUntil(const std::function<bool()>& pred, DWORD dwTimeoutMs);
    // WaitUntil for this many messages (over all batches so far), batches, or answers.
    BOOL WaitForMessages(size_t cMessages, DWORD dwTimeoutMs);
    BOOL WaitForBatches(size_t cBatches, DWORD dwTimeoutMs);
    BOOL WaitForAnswers(size_t cAnswers, DWORD dwTimeoutMs);
    // Handles the conversation for dwMs, whatever arrives (to see that nothing more does).
    void Pump(DWORD dwMs);

    const CServerInfo& GetServerInfo() const noexcept { return m_info; }
    // The version the server announced (0 before its block came).
    DWORD GetServerVersion() const noexcept { return m_pxsock ? m_pxsock->GetVersionOther() : 0; }
    const std::vector<SUBSCRIBER_BATCH>& GetBatches() const noexcept { return m_aBatches; }
    // The batches received so far, which the subscriber then forgets (the message count too).
    std::vector<SUBSCRIBER_BATCH> TakeBatches();
    size_t GetMessageCount() const noexcept { return m_cMessages; }
    // Every message received so far, in order.
    std::vector<CLogMsg*> GetMessages() const;
    const std::vector<SUBSCRIBER_ANSWER>& GetAnswers() const noexcept { return m_aAnswers; }

    // The connection was closed (by the server, or by Close), or the conversation failed.
    BOOL HasEnded() const noexcept { return m_blClosed || m_nError != 0; }
    BOOL IsClosed() const noexcept { return m_blClosed; }
    // The failure: an XERR_* code and its system error (0 when none).
    int GetError() const noexcept { return m_nError; }
    DWORD GetSysError() const noexcept { return m_dwSysError; }

private:
    void OnMessage(CXSocket* pxsock, CXStream& rxtrm) override;
    void OnClose(CXSocket* pxsock, int nErrorCode) override;
    void OnError(CXSocket* pxsock, int nError, DWORD dwSysError) override;
    // Sends the hello once the server's version block has come.
    BOOL OnVersion(CXSocket* pxsock) override;

    // Wakes the waiting thread: something happened.
    void Wake();
    // Waits for one message of the thread's queue (at most dwMs), serving the socket meanwhile.
    void PumpOnce(DWORD dwMs);

    CXSocket* m_pxsock = nullptr;
    DWORD m_dwThreadId = 0;
    BOOL m_blInfo = FALSE;
    BOOL m_blClosed = FALSE;
    CServerInfo m_info;
    std::vector<SUBSCRIBER_BATCH> m_aBatches;
    size_t m_cMessages = 0;
    std::vector<SUBSCRIBER_ANSWER> m_aAnswers;
};
