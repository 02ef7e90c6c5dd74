/*
 * Passes batches from one adding thread to one worker thread through a ring of SLOTS slots. The
 * mutex guards the ring's counters, the flags and the handed position, not the slots' contents: an
 * uncounted slot belongs to the adder, a counted one to the worker and its helpers. Add fills a
 * slot and counts it; ThreadMain has HandOn work on the oldest, then frees it, which wakes Add and
 * Drain.
 */
#include "server/ForwardedBatchQueue.h"

#include "core/MessageBatch.h"
#include "core/XStream.h"
#include "server/ParallelRuns.h"
#include "platform/objects/KernelObject.h"
#include "platform/threads/ThreadObject.h"

#include <algorithm>
#include <new>
#include <exception>

CForwardedBatchQueue::CForwardedBatchQueue(HANDON fnHandOn) : m_fnHandOn(std::move(fnHandOn)) {}

CForwardedBatchQueue::~CForwardedBatchQueue()
{
    {
        // Set under the lock, so that the worker cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard<std::mutex> lock(m_mtx);
        m_blEnd = true;
    }
    m_cvQueued.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CForwardedBatchQueue::Add(CXStream& rxtrm)
{
    size_t iSlot;
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        m_cvHanded.wait(lock, [this] { return m_cQueued < SLOTS; });
        // With head 3 and 2 queued this is slot (3 + 2) % 4 = 1. It stays right after unlocking,
        // as the worker moves head and count together (head 0, 1 queued: again 1), but nothing
        // reserves it: only one thread may add at a time.
        iSlot = (m_iHead + m_cQueued) % SLOTS;
    }
    // The slot is the caller's until it is counted as queued.
    SLOT& slot = m_aSlots[iSlot];
    if (CForwardedBatchReader::ReadsInSteps(rxtrm)) {
        // A dropped small batch can leave its array here, and HandOn takes a null paplm to mean a
        // body still to be made.
        slot.paplm.reset();
        slot.reader.Check(rxtrm, slot.guidPosition);
        rxtrm.ExchangeBody(slot.abBody, slot.cbBuffer);
    } else {
        auto paplm = std::make_unique<CLXRefArray<CLogMsg>>();
        slot.reader.Read(rxtrm, *paplm, slot.guidPosition);
        slot.paplm = std::move(paplm);
    }
    if (!Start())
        throw std::bad_alloc();
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_cQueued++;
    }
    m_cvQueued.notify_one();
}

bool CForwardedBatchQueue::Start() noexcept
{
    if (m_thread.joinable())
        return true;
    try {
        m_thread = std::thread([this] { ThreadMain(); });
    } catch (const std::exception&) {
        // No thread (std::system_error) or no memory for it.
        return false;
    }
    return true;
}

void CForwardedBatchQueue::ThreadMain()
{
    // Started by the forwarder at its idle priority, the thread would keep it.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    std::unique_lock<std::mutex> lock(m_mtx);
    for (;;) {
        m_cvQueued.wait(lock, [this] { return m_cQueued > 0 || m_blEnd; });
        if (m_blEnd)
            break;
        SLOT& slot = m_aSlots[m_iHead];
        // A batch queued behind it is the adder's no more.
        SLOT* const pslotNext = m_cQueued > 1 ? &m_aSlots[(m_iHead + 1) % SLOTS] : nullptr;
        // Once one batch fails, those behind it must be dropped too, or the position would pass
        // over it; so call Reset only after Drain.
        const bool blDrop = m_blFailed;
        lock.unlock();
        bool blHanded = false;
        if (!blDrop) {
            try {
                HandOn(slot, pslotNext);
                blHanded = true;
            } catch (const std::bad_alloc&) {
                slot.paplm.reset();
            }
        }
        // Helpers may already be reading this slot's body, so wait for them before the slot is
        // freed for Add.
        if (!blHanded)
            slot.reader.Abandon();
        lock.lock();
        if (blHanded) {
            m_guidHanded = slot.guidPosition;
            m_blHanded = true;
        } else {
            m_blFailed = true;
        }
        m_iHead = (m_iHead + 1) % SLOTS;
        m_cQueued--;
        m_cvHanded.notify_all();
    }
    lock.unlock();
    // The strings of a batch begun are still being interned.
    for (SLOT& slot : m_aSlots)
        slot.reader.Abandon();
}

void CForwardedBatchQueue::HandOn(SLOT& slot, SLOT* pslotNext)
{
    std::unique_ptr<CLXRefArray<CLogMsg>> paplm = std::move(slot.paplm);
    if (!paplm) {
        paplm = std::make_unique<CLXRefArray<CLogMsg>>();
        // Made here, so that the helpers have this thread's priority.
        if (!m_pRuns)
            m_pRuns = std::make_unique<CParallelRuns>(CParallelRuns::WorkersFor(std::thread::hardware_concurrency()));
        if (!slot.reader.IsMaking())
            slot.reader.BeginMake(slot.abBody.get(), *m_pRuns);
        slot.reader.ContinueMake(*paplm);
        // While these messages are made, the helpers go on to the next batch's strings.
        if (pslotNext && !pslotNext->paplm && !pslotNext->reader.IsMaking()) {
            // Caught here because leaving now would destroy the array that the helpers are still
            // filling for this batch.
            try {
                pslotNext->reader.BeginMake(pslotNext->abBody.get(), *m_pRuns);
            } catch (const std::bad_alloc&) {
                // It begins in its turn.
            }
        }
        slot.reader.EndMake();
    }
    m_fnHandOn(std::move(paplm));
}

void CForwardedBatchQueue::Drain()
{
    // Dropped batches count as done too, so ask Failed afterwards.
    std::unique_lock<std::mutex> lock(m_mtx);
    m_cvHanded.wait(lock, [this] { return m_cQueued == 0; });
}

bool CForwardedBatchQueue::TakeHandedPosition(GUID& rguid, bool* pblBusy)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    if (pblBusy)
        *pblBusy = m_cQueued > 0;
    if (!m_blHanded)
        return false;
    rguid = m_guidHanded;
    // Each position is reported once; several hand-ons between calls yield only the latest.
    m_blHanded = false;
    return true;
}

bool CForwardedBatchQueue::Failed()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_blFailed;
}

void CForwardedBatchQueue::Reset()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    m_blFailed = false;
}
