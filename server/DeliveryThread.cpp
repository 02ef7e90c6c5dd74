#include "server/DeliveryThread.h"

#include "core/Filter.h"
#include "platform/base/Time.h"
#include "server/Globals.h"
#include "server/ServiceMsg.h"
#include "server/ServiceMsgTexts.h"

#include <algorithm>
#include <new>

BEGIN_MESSAGE_MAP(CDeliveryThread, CRequestThread)
    ON_THREAD_MESSAGE(MSG_RT_NEW_DATA, OnNewData)
END_MESSAGE_MAP()

namespace {
// Batches taken off a thread's queue; released on every way out.
struct CTakenBatches {
    std::vector<CMessageBatchRef> apaplm;

    void Release() noexcept { apaplm.clear(); }
    // The first message of the first batch, or null.
    const CLogMsg* First() const
    {
        return !apaplm.empty() && !apaplm[0]->IsEmpty() ? (*apaplm[0])[0] : nullptr;
    }
    // The last message of the last batch that holds any, or null.
    const CLogMsg* Last() const
    {
        for (size_t i = apaplm.size(); i-- > 0;) {
            if (!apaplm[i]->IsEmpty())
                return (*apaplm[i])[apaplm[i]->GetSize() - 1];
        }
        return nullptr;
    }
};
} // namespace

CDeliveryThread::~CDeliveryThread()
{
    // Out of the list first, so that the distribution thread no longer queues to a thread
    // whose batches are being freed.
    gbls.m_rtl.Remove(this);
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

BOOL CDeliveryThread::IsActive()
{
    CCriticalSectionLock lock(gbls.m_rtl.m_csDelivery);
    return m_blActive;
}

void CDeliveryThread::OnNewData(WPARAM wParam, LPARAM lParam)
{
    const BOOL blMissed = wParam != 0;
    const BOOL blFirst = lParam != 0;
    if (gbls.IsStopped() || !IsActive())
        return;

    CTakenBatches batches;
    {
        CCriticalSectionLock lock(m_cs);
        batches.apaplm = std::move(m_apaplmBatches);
    }
    if (gbls.IsStopped())
        return;
    const BOOL blTaken = !batches.apaplm.empty();

    try {
        if (blFirst && blMissed) {
            const CLogMsg* plmFirst = batches.First();
            const DWORDLONG dwlTime =
                plmFirst ? (plmFirst->m_dwlGMT != 0 ? plmFirst->m_dwlGMT - 1 : 0) : GetSystemTimeU64();
            SetCookie(GUID_NULL);
            AddOwn(MakeMissedNotice(dwlTime));
        }
        for (const CMessageBatchRef& paplm : batches.apaplm)
            Select(paplm);
        if (const CLogMsg* plmLast = batches.Last())
            SetCookie(plmLast->m_guid);
        batches.Release();

        if (!HandOff(blFirst)) {
            OnFailure();
            return;
        }
    } catch (const std::bad_alloc&) {
        batches.Release();
        OnFailure();
        gbls.ReportOutOfMemory();
        return;
    }

    if (blTaken) {
        try {
            gbls.PostDistMessage(MSG_DIST_UPDATE_IDX, 0, 0);
        } catch (const std::bad_alloc&) {
            // The next batch taken moves the purge index.
        }
    }
}

void CDeliveryThread::Select(const CMessageBatchRef& paplmBatch)
{
    const CMessageBatch& aplmBatch = *paplmBatch;
    const BOOL blKeys = m_iType != RT_TYPE_FORWARDED;
    const ULONG ulFirst = m_aplm.GetSize();
    const ULONG ulSkippedBefore = m_ulSkipped;
    try {
        if ((!m_pFilter || m_pFilter->PassesEverything()) && (!blKeys || aplmBatch.m_blNoKeys)) {
            // Every message is taken: the batch's messages are not looked at.
            m_aplm.ReserveForAppend(aplmBatch.GetSize());
            for (const CLXRefPtr<CLogMsg>& plm : aplmBatch)
                m_aplm.Add(plm.Get());
            if (!aplmBatch.IsEmpty())
                m_ulSkipped = 0;
        } else {
            ULONG ulLeft = aplmBatch.GetSize();
            for (const CLXRefPtr<CLogMsg>& plm : aplmBatch) {
                if ((!blKeys || plm->m_lxsKey.IsEmpty() || IsKeyWanted(plm->m_lxsKey)) &&
                    (!m_pFilter || m_pFilter->Matches(plm))) {
                    // A full queue makes room for the rest of the batch at once, growing
                    // geometrically (a backlog of the whole cache would otherwise be copied
                    // again and again); nothing is reserved for a batch of which nothing is
                    // taken.
                    if (m_aplm.GetSize() == m_aplm.GetAllocatedSize())
                        m_aplm.ReserveForAppend(ulLeft);
                    m_aplm.Add(plm);
                    m_ulSkipped = 0;
                } else {
                    m_ulSkipped++;
                }
                ulLeft--;
            }
        }
        const ULONG ulTaken = m_aplm.GetSize() - ulFirst;
        if (ulTaken == 0)
            return;
        CMessageBatchRef paplmHeld = paplmBatch;
        if (ulTaken * 2 < aplmBatch.GetSize()) {
            auto paplmTaken = std::make_shared<CMessageBatch>(ulTaken);
            for (ULONG i = ulFirst; i < m_aplm.GetSize(); i++)
                paplmTaken->Add(m_aplm[i]);
            paplmHeld = std::move(paplmTaken);
        }
        m_aHeld.push_back({std::move(paplmHeld), m_ullSelected + ulTaken});
        m_ullSelected += ulTaken;
    } catch (...) {
        // Nothing of the batch stays selected without what holds it.
        m_aplm.SetSize(ulFirst);
        m_ulSkipped = ulSkippedBefore;
        throw;
    }
}

void CDeliveryThread::AddOwn(const CLXRefPtr<CLogMsg>& plm)
{
    auto paplm = std::make_shared<CMessageBatch>(1);
    paplm->Add(plm);
    m_aplm.ReserveForAppend(1);
    m_aHeld.push_back({std::move(paplm), m_ullSelected + 1});
    m_aplm.Add(plm);
    m_ullSelected++;
}

void CDeliveryThread::ReplaceFirst(const CLXRefPtr<CLogMsg>& plm)
{
    auto paplm = std::make_shared<CMessageBatch>(1);
    paplm->Add(plm);
    // Released with the first message, before everything held now.
    m_aHeld.push_front({std::move(paplm), m_ullDelivered + 1});
    m_aplm[0] = plm.Get();
}

BOOL CDeliveryThread::IsKeyWanted(const CLXString& lxsKey) const noexcept
{
    if (!m_palxsKeys)
        return FALSE;
    return std::find(m_palxsKeys->begin(), m_palxsKeys->end(), lxsKey) != m_palxsKeys->end();
}

CLXRefPtr<CLogMsg> CDeliveryThread::MakeMissedNotice(DWORDLONG dwlGMT)
{
    return NewServiceMsg(dwlGMT, GetBiasOfTime(dwlGMT), CLXString(), SM_MISSED_MESSAGES, FALSE, FALSE);
}

BOOL CDeliveryThread::HandOff(BOOL blFirst)
{
    if (m_aplm.IsEmpty()) {
        if (!blFirst && m_ulSkipped <= POSITION_SKIP_LIMIT)
            return TRUE;
        if (!(blFirst ? SendPosition() : SendPositionIfIdle()))
            return FALSE;
        m_ulSkipped = 0;
        return TRUE;
    }
    const ULONG ulDelivered = SendMessages();
    if (ulDelivered == 0)
        return FALSE;
    RemoveDelivered(ulDelivered);
    if (!m_aplm.IsEmpty())
        PostThreadMessage(MSG_RT_NEW_DATA, 0, 0);
    else
        m_ulSkipped = 0;
    return TRUE;
}

ULONG CDeliveryThread::CountToBatchEnd() const noexcept
{
    return static_cast<ULONG>(std::min<ULONGLONG>(m_aplm.GetSize(), m_aHeld.front().ullEnd - m_ullDelivered));
}

void CDeliveryThread::RemoveDelivered(ULONG ulDelivered)
{
    ulDelivered = std::min(ulDelivered, m_aplm.GetSize());
    m_aplm.RemoveHead(ulDelivered);
    m_ullDelivered += ulDelivered;
    while (!m_aHeld.empty() && m_aHeld.front().ullEnd <= m_ullDelivered)
        m_aHeld.pop_front();
    // A drained queue gives back storage beyond one grow-by step.
    if (m_aplm.IsEmpty() && m_aplm.GetAllocatedSize() > m_aplm.GetGrowBy())
        m_aplm.RemoveAll();
}

void CDeliveryThread::DiscardQueued()
{
    CTakenBatches batches;
    {
        CCriticalSectionLock lock(m_cs);
        batches.apaplm = std::move(m_apaplmBatches);
    }
    m_aplm.RemoveAll();
    m_aHeld.clear();
    m_ullSelected = m_ullDelivered = 0;
    m_ulSkipped = 0;
}
