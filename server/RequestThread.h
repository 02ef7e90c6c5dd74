// CRequestThread: the base of every thread that serves one consumer or remote source (viewer
// connections, connections of other servers' forwarders, message handlers, forwarders). The
// object deletes itself when its thread ends (the framework's auto-delete) and then leaves
// its request-thread list.
//
// The global state and the distribution thread use the type that chooses the list, the active
// flag and the list membership. The rest is the threads' own life: Start registers a thread
// with the thread manager and its list before it runs; the initialisation sets up the memory
// exception and the priority; MSG_DIST_STOP (from the server's stop, or from the thread
// itself when its consumer cannot be served) makes it inactive, gives up a blocking call of
// its socket and ends it.
#pragma once

#include "platform/threads/WinThread.h"

// CRequestThread::m_iType
inline constexpr int RT_TYPE_UNSET = -1;
inline constexpr int RT_TYPE_VIEWER = 1;     // connection of a message viewer
inline constexpr int RT_TYPE_FORWARDED = 2;  // connection of another server's forwarder
inline constexpr int RT_TYPE_HANDLER = 3;    // message handler
inline constexpr int RT_TYPE_FORWARDER = 4;  // forwarder
inline constexpr int RT_TYPE_ACCEPTED = 5;   // accepted connection, not yet identified

class CRequestThread : public CWinThread {
public:
    CRequestThread() = default;
    // Removes the thread from its request-thread list (CRequestThreadLists::Remove).
    ~CRequestThread() override;

    // Makes the thread (held), registers a duplicate of its handle with gbls.m_thdmgr and adds
    // it to its list, then lets it run; m_iType is set before. When no thread can be made the
    // object is deleted and the memory exception raised, with the cause as the last error
    // (the caller reports it). When the registration runs out of memory, EVT_NO_MEMORY_REQUEST
    // and SMT_RT_FAIL are reported and the thread ends at once without serving. Do not touch
    // the object after the call: it may already have ended.
    virtual void Start();
    // Gives up a blocking call of the thread's socket (from the thread's own stop).
    virtual void CancelBlocking() = 0;
    // CRequestThreadLists::SetActive(this, blActive) on gbls.m_rtl.
    virtual void SetActive(BOOL blActive);
    // The consumer cannot be served: inactive, and MSG_DIST_STOP to the thread itself.
    virtual void OnFailure();

    // Installs the memory-exception handler, removes the ended threads from the thread
    // manager, fails when m_blAbort is set, and sets the priority (idle for a forwarder, below
    // normal for the others). The derived initialisations begin with it.
    BOOL InitInstance() override;

    BOOL m_blAbort = FALSE;  // the thread could not be made ready; its initialisation fails at once
    // The distribution thread hands new messages only to active delivery threads. Written
    // only under the lock of the thread's list.
    BOOL m_blActive = FALSE;
    // RT_TYPE_*; set before the start. The list is chosen by it: type 4 in the forwarder
    // list, every other type in the delivery list (a connection that becomes 1 or 2 stays).
    int m_iType = RT_TYPE_UNSET;

protected:
    // MSG_DIST_STOP: inactive, CancelBlocking, and the thread's message loop ends.
    void OnStop(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};
