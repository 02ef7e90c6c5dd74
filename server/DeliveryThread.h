// CDeliveryThread: a request thread that receives message batches from the distribution
// thread, selects what its consumer wants and keeps the consumer's position. The
// distribution thread writes m_apaplmBatches and reads m_guidCookie under m_cs, always while
// it holds gbls.m_rtl.m_csDelivery; the delivery thread takes only m_cs, and never while it
// sends. Everything else belongs to the delivery thread alone.
//
// The selection and the hand-off to the consumer belong to the delivery threads' own code,
// which extends this class; the three hand-off operations are the concrete threads'.
#pragma once

#include "core/LXArray.h"
#include "core/LogMsg.h"
#include "platform/CriticalSection.h"
#include "server/RequestThread.h"

class CFilter;

class CDeliveryThread : public CRequestThread {
public:
    CDeliveryThread() = default;
    // Leaves the request-thread list, then releases and frees every queued batch and
    // releases m_aplm. The filter and key list belong to the derived class.
    ~CDeliveryThread() override;

    // Tells the consumer m_guidCookie without messages; FALSE on failure.
    virtual BOOL SendPosition() = 0;
    // Delivers messages from the front of m_aplm (never empty here); how many, 0 on failure.
    virtual ULONG SendMessages() = 0;
    // SendPosition when m_aplm is empty, else TRUE.
    virtual BOOL SendPositionIfIdle() = 0;

    // m_guidCookie, read and written under m_cs.
    GUID GetCookie();
    void SetCookie(const GUID& guid);

    ULONG m_ulSkipped = 0;                  // messages passed over since the last one taken
    CFilter* m_pFilter = nullptr;           // the consumer's filter
    CLXStringArray* m_palxsKeys = nullptr;  // the consumer's message keys
    CLXRefArray<CLogMsg> m_aplm{1024};      // selected messages waiting for delivery, oldest first
    CRITICAL_SECTION m_cs;                  // m_apaplmBatches and m_guidCookie
    CLXPtrArray<CLXRefArray<CLogMsg>> m_apaplmBatches{8}; // owned: batches of the distribution thread
    // The consumer's position: the GUID of the newest message this thread has looked at.
    GUID m_guidCookie = GUID_NULL;
};
