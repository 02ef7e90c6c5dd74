// CRequestThreadLists: the server's request threads (gbls.m_rtl). The order of its locks with
// the other locks of the server is given in Globals.h.
#pragma once

#include "core/LXArray.h"
#include "platform/threads/CriticalSection.h"
#include "platform/base/WinTypes.h"

class CRequestThread;

// The request threads of the server, in two lists that do not own their members: a request
// thread adds itself when it starts and removes itself in its destructor; the stop deletes
// the members that are left.
class CRequestThreadLists {
public:
    CRequestThreadLists() = default;
    CRequestThreadLists(const CRequestThreadLists&) = delete;
    CRequestThreadLists& operator=(const CRequestThreadLists&) = delete;

    // Appends the thread to the forwarder list when its type is 4, else to the delivery list,
    // under that list's lock. May raise the memory exception.
    void Add(CRequestThread* prt);
    // Removes the first occurrence from the list chosen by the same rule, keeping the order of
    // the others; nothing when it is absent.
    void Remove(CRequestThread* prt);
    // Sets the thread's m_blActive under the lock of its list.
    void SetActive(CRequestThread* prt, BOOL blActive);
    // Posts the thread message to every forwarder, first to last, under m_csForwarders.
    void PostToForwarders(UINT message, WPARAM wParam, LPARAM lParam);
    // Posts it to every request thread: the delivery list's under m_csDelivery, then the
    // forwarders (the stop's order).
    void PostToAll(UINT message, WPARAM wParam, LPARAM lParam);

    CLXPtrArray<CRequestThread> m_aprtDelivery{64};   // every request thread that is not a forwarder
    CLXPtrArray<CRequestThread> m_aprtForwarders{64}; // the forwarders (type 4)
    CRITICAL_SECTION m_csDelivery;   // the delivery list and its members' m_blActive
    CRITICAL_SECTION m_csForwarders; // the forwarder list and its members' m_blActive
};
