// CRequestThread: the base of every thread that serves one consumer or remote source (viewer
// connections, connections of other servers' forwarders, message handlers, forwarders). The
// object deletes itself when its thread ends (the framework's auto-delete) and then leaves
// its request-thread list.
//
// This is the base as the global state and the distribution thread use it: the type that
// chooses the list, the active flag, and the list membership. The thread's start,
// initialisation, stop and failure handling belong to the request threads' own code, which
// extends this class.
#pragma once

#include "platform/WinThread.h"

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

    // Gives up a blocking call of the thread's socket (from the thread's own stop).
    virtual void CancelBlocking() = 0;
    // CRequestThreadLists::SetActive(this, blActive) on gbls.m_rtl.
    virtual void SetActive(BOOL blActive);

    BOOL m_blAbort = FALSE;  // the thread could not be made ready; its initialisation fails at once
    // The distribution thread hands new messages only to active delivery threads. Written
    // only under the lock of the thread's list.
    BOOL m_blActive = FALSE;
    // RT_TYPE_*; set before the start. The list is chosen by it: type 4 in the forwarder
    // list, every other type in the delivery list (a connection that becomes 1 or 2 stays).
    int m_iType = RT_TYPE_UNSET;
};
