#include "server/DeliveryThread.h"

#include "server/Globals.h"

CDeliveryThread::~CDeliveryThread()
{
    // Out of the list first, so that the distribution thread no longer queues to a thread
    // whose batches are being freed.
    gbls.m_rtl.Remove(this);
    for (CLXRefArray<CLogMsg>* paplm : m_apaplmBatches)
        delete paplm;
}

GUID CDeliveryThread::GetCookie()
{
    CCriticalSectionLock lock(m_cs);
    return m_guidCookie;
}

void CDeliveryThread::SetCookie(const GUID& guid)
{
    CCriticalSectionLock lock(m_cs);
    m_guidCookie = guid;
}
