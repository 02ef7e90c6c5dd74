// CHandlerThread: the delivery thread of one configured message handler. It creates the
// handler's object on its own thread through the COM-like library (only classes registered
// under HKEY_CLASSES_ROOT, named by the configuration's ProgID or CLSID), initialises it with
// the handler's name and init string, and feeds it the messages that pass the handler's
// filter and message keys, at most HANDLERMSG_MAX_RECORDS at a time. Every call into the
// object, its creation and release included, happens on this thread.
//
// The handler's registry key (PositionKey.h) below STR_HANDLERS_KEY holds
//   "Status"             HANDLER_STATUS_*, written at every change of state; a value other
//                        than HANDLER_STATUS_UNLOADED found at the start means that the last
//                        run did not end cleanly (service message 1212)
//   "Cookie"             the position: the GUID of the last message delivered or passed over
//   "ApartmentThreaded"  read only: 1 enters a single-threaded apartment, else multithreaded
//   "RemoteServer"       read only: 1 asks for a remote server (which cannot be reached here)
//
// OnReceive's results:
//   S_OK with 1 to n accepted   delivered; the position moves past the last accepted message
//                               and the rest is offered again at once
//   S_OK with 0 or more than n  failure, 1208 with the text of E_INVALIDARG
//   S_FALSE, E_FAIL             the accepted ones count as delivered; then failure (E_FAIL is
//                               reported as 1208 when the schedule logs)
//   anything else, an exception failure, 1208 when the schedule logs
// A failure makes the thread inactive, drops what it had queued, releases the object and
// creates it again after the retry schedule's next interval; the new object gets the backlog
// from the last position written. Configuration faults (the key, COM, the object id) end the
// thread at once ("NO RETRY" service messages 1201 to 1204), as does the end of the schedule
// (1205).
#pragma once

#include "platform/registry/RegTypes.h"
#include "platform/com/MessageHandler.h"
#include "server/DeliveryThread.h"

class CMessageHandlerConfig;

// "Status" of a handler's key.
inline constexpr DWORD HANDLER_STATUS_UNLOADED = 1;      // the thread has ended
inline constexpr DWORD HANDLER_STATUS_IDLE = 2;          // between the steps below
inline constexpr DWORD HANDLER_STATUS_CREATING = 4;      // creating the object
inline constexpr DWORD HANDLER_STATUS_INITIALIZING = 8;  // in OnInitialize
inline constexpr DWORD HANDLER_STATUS_DELIVERING = 16;   // in OnReceive
inline constexpr DWORD HANDLER_STATUS_RELEASING = 32;    // releasing the object

class CHandlerThread : public CDeliveryThread {
public:
    // A thread of type 3 for the handler's entry of the loaded configuration, which outlives
    // it; the filter and key list are the entry's.
    explicit CHandlerThread(CMessageHandlerConfig* pCfg);
    // Closes the key when the exit did not.
    ~CHandlerThread() override;

    // The request thread's steps, then the key (1202), COM on this thread (1201), the object
    // id (1203, 1204), the position, and the first creation. FALSE ends the thread.
    BOOL InitInstance() override;
    // Releases the object, leaves the apartment, "Status" 1, closes the key.
    int ExitInstance() override;
    // A handler has no blocking call to give up.
    void CancelBlocking() override {}
    // Inactive, the distribution thread told, the queue dropped, the position read again and,
    // unless the server is stopping, MSG_RT_RETRY to itself.
    void OnFailure() override;

    // Writes m_guidCookie as "Cookie"; TRUE.
    BOOL SendPosition() override;
    // One OnReceive call with up to HANDLERMSG_MAX_RECORDS records from the front of m_aplm;
    // the number delivered, 0 on failure.
    ULONG SendMessages() override;
    // SendPosition when nothing is queued; TRUE.
    BOOL SendPositionIfIdle() override;

    // Creates and initialises the object; on success asks the distribution thread for the
    // backlog, else posts MSG_RT_RETRY to itself. Nothing when the server is stopped.
    void CreateHandler();
    // Releases the object when one is loaded (an exception from it gives 1209).
    void Unload();
    // Creates or opens the handler's key (1202 on failure), reports an unclean last end
    // (1212) and writes "Status" 2.
    BOOL OpenKey();
    // The position into m_guidCookie: the configuration's cookie reset text once, when the
    // configuration is new, else "Cookie" (1215 when it cannot be read, 1211 when it names no
    // position).
    void ReadCookie();
    // The first failure of each since the last creation attempt is reported (1213, 1214).
    void WriteCookie(const GUID& guid);
    void WriteStatus(DWORD dwStatus);
    // Service message 1200 + iIndex with the system text of hr; hr 0 stands for an exception.
    void ReportHResult(int iIndex, HRESULT hr);

    CMessageHandlerConfig* m_pCfg;         // the configuration's entry (not owned)
    HKEY m_hkey = nullptr;                 // the handler's key
    IMessageHandler* m_pHandler = nullptr; // the object, NULL when none is loaded
    BOOL m_blRemoteServer = FALSE;         // "RemoteServer"
    BOOL m_blCoInit = FALSE;               // COM was initialised on this thread
    BOOL m_blCookieErrorLogged = FALSE;    // a failed "Cookie" write was reported since the last creation attempt
    BOOL m_blStatusErrorLogged = FALSE;    // the same for "Status"
    CLSID m_clsid = GUID_NULL;

protected:
    // MSG_RT_RETRY: unload, wait the schedule's next interval (or end at its end, 1205) and
    // create the object again; the stop event ends the wait and the thread.
    void OnRetry(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // Queues service message HANDLER_MSG_BASE + iIndex with the text as it is.
    void AddMsg(int iIndex, LPCWSTR pszText);
    void PostRetry();
};

// Fills one record from the message; with no message only its first DWORD is set, to 0. The
// record points into the message's strings, which must outlive its use.
void MakeHandlerMsg(HANDLERMSG* pRecord, const CLogMsg* plm);
