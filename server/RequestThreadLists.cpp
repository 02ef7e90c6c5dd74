/*
 * Keeps forwarders and all other request threads in separate lists, each with its own lock, so
 * work on one list does not wait for the other. The thread's type picks the list and lock anew in
 * each call.
 */
#include "server/RequestThreadLists.h"

#include "server/RequestThread.h"

void CRequestThreadLists::Add(CRequestThread* prt)
{
    if (prt->m_iType == RT_TYPE_FORWARDER) {
        CCriticalSectionLock lock(m_csForwarders);
        m_aprtForwarders.Add(prt);
    } else {
        CCriticalSectionLock lock(m_csDelivery);
        m_aprtDelivery.Add(prt);
    }
}

void CRequestThreadLists::Remove(CRequestThread* prt)
{
    // The type is read before the lock is taken, so it must not change to or from forwarder once
    // the thread is added, or the search would run in the wrong list.
    const bool blForwarder = prt->m_iType == RT_TYPE_FORWARDER;
    CLXPtrArray<CRequestThread>& aprt = blForwarder ? m_aprtForwarders : m_aprtDelivery;
    CCriticalSectionLock lock(blForwarder ? m_csForwarders : m_csDelivery);
    const ULONG ulIndex = aprt.Find(prt);
    if (ulIndex != LX_INVALID_ULONG)
        aprt.RemoveAt(ulIndex);
}

void CRequestThreadLists::SetActive(CRequestThread* prt, BOOL blActive)
{
    CCriticalSectionLock lock(prt->m_iType == RT_TYPE_FORWARDER ? m_csForwarders : m_csDelivery);
    prt->m_blActive = blActive;
}

void CRequestThreadLists::PostToForwarders(UINT message, WPARAM wParam, LPARAM lParam)
{
    CCriticalSectionLock lock(m_csForwarders);
    for (CRequestThread* prt : m_aprtForwarders)
        prt->PostThreadMessage(message, wParam, lParam);
}

void CRequestThreadLists::PostToAll(UINT message, WPARAM wParam, LPARAM lParam)
{
    {
        // The inner block releases this lock before PostToForwarders takes the other, so the two
        // are never held together here.
        CCriticalSectionLock lock(m_csDelivery);
        for (CRequestThread* prt : m_aprtDelivery)
            prt->PostThreadMessage(message, wParam, lParam);
    }
    PostToForwarders(message, wParam, lParam);
}
