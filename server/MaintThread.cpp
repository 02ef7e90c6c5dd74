#include "server/MaintThread.h"

#include "core/SmallBlockHeap.h"
#include "platform/base/MemoryException.h"
#include "platform/files/ServerHelpers.h"
#include "server/Globals.h"
#include "server/IPCBlock.h"
#include "server/MemoryWatch.h"

#include <algorithm>
#include <utility>

// One range of PeekMessage takes both messages that a purge folds into itself.
static_assert(MSG_DIST_STOP == MSG_MAINT_PURGE + 1);

namespace {
constexpr UINT PAUSE_TIMER_INTERVAL = 1000; // ms
}

BEGIN_MESSAGE_MAP(CMaintThread, CWinThread)
    ON_THREAD_MESSAGE(MSG_MAINT_PURGE, OnPurge)
    ON_THREAD_MESSAGE(MSG_DIST_STOP, OnStop)
    ON_THREAD_MESSAGE(MSG_MAINT_START_TIMER, OnStartTimer)
    ON_THREAD_MESSAGE(MSG_MAINT_STOP_TIMER, OnStopTimer)
END_MESSAGE_MAP()

CMaintThread::CMaintThread(DWORD dwPurgeLimit) : m_dwPurgeLimit(dwPurgeLimit)
{
    m_bAutoDelete = FALSE;
}

BOOL CMaintThread::InitInstance()
{
    InstallMemoryExceptionHandler();
    SetThreadPriority(THREAD_PRIORITY_IDLE);
    return TRUE;
}

DWORDLONG CMaintThread::EstimateCache(DWORDLONG dwlStringBytes, ULONG ulAllocatedSlots, ULONG ulMessages) noexcept
{
    return dwlStringBytes + 4ull * ulAllocatedSlots + 88ull * ulMessages;
}

void CMaintThread::ReleaseFreeMemory(bool blSuspended) noexcept
{
    CSmallBlockHeap::FlushThreadCache();
    CSmallBlockHeap::Trim();
    if (blSuspended)
        CIPCBlock::ReleaseKeptMappings();
    ReleaseFreeHeapMemory();
}

DWORDLONG CMaintThread::EstimateCacheNow()
{
    CCriticalSectionLock lock(gbls.m_csCache);
    return EstimateCache(CLXString::m_map.GetByteCount(), gbls.m_aplm.GetAllocatedSize(), gbls.m_aplm.GetSize());
}

void CMaintThread::ShrinkCache()
{
    CCriticalSectionLock lock(gbls.m_csCache);
    if (gbls.IsStopped())
        return;
    CLXRefArray<CLogMsg>& aplm = gbls.m_aplm;
    const ULONG ulCount = aplm.GetSize();
    const ULONG ulAllocated = aplm.GetAllocatedSize();
    const ULONG ulGrowBy = aplm.GetGrowBy();
    const ULONG ulNew = ulGrowBy != 0 && ulGrowBy >= ulCount && ulGrowBy <= ulAllocated ? ulGrowBy : ulCount;
    if (ulNew == ulAllocated)
        return;
    if (ulCount == 0) {
        aplm.RemoveAll();
        return;
    }
    // An array whose step is the new allocation gets exactly that many slots for the count.
    CLXRefArray<CLogMsg> aplmNew(ulNew);
    aplmNew.SetSize(ulCount);
    std::move(aplm.begin(), aplm.end(), aplmNew.begin());
    aplm = std::move(aplmNew); // the cache keeps its own grow-by
}

ULONG CMaintThread::RemoveSlice(CLXRefArray<CLogMsg>& aplmRemoved)
{
    CCriticalSectionLock lock(gbls.m_csCache);
    CLXRefArray<CLogMsg>& aplm = gbls.m_aplm;
    const ULONG ulCount = aplm.GetSize();
    const ULONG ulRemove = std::min({ulCount / 10 + 1, gbls.m_ulIdxOfFirstNotToPurge, ulCount});
    if (ulRemove == 0)
        return 0;
    aplmRemoved.SetSize(ulRemove);
    std::move(aplm.begin(), aplm.begin() + ulRemove, aplmRemoved.begin());
    aplm.RemoveAt(0, ulRemove);
    gbls.m_ulIdxOfFirstNotToPurge -= ulRemove;
    gbls.m_ullRemoved += ulRemove;
    return ulRemove;
}

void CMaintThread::OnPurge(WPARAM, LPARAM)
{
    try {
        if (gbls.IsStopped())
            return;
        {
            CCriticalSectionLock lock(gbls.m_csCache);
            if (gbls.m_aplm.IsEmpty())
                return;
        }
        // Requests queued meanwhile are folded into this one; a stop ends the thread at once.
        MSG msg;
        BOOL blStop = FALSE;
        while (PeekMessage(&msg, nullptr, MSG_MAINT_PURGE, MSG_DIST_STOP, PM_REMOVE))
            blStop |= msg.message == MSG_DIST_STOP;
        if (blStop) {
            OnStop(0, 0);
            return;
        }
        DWORDLONG dwlEstimate = EstimateCacheNow();
        if (dwlEstimate < m_dwPurgeLimit)
            return;
        const double dLowWater = 0.7 * m_dwPurgeLimit;
        ULONG ulRemoved = 1; // the first slice is always tried
        while (!gbls.IsStopped()) {
            if (ulRemoved == 0 || static_cast<double>(dwlEstimate) <= dLowWater) {
                ShrinkCache();
                // So that the memory watch sees the purge.
                ReleaseFreeMemory(gbls.GetState() == SERVER_SUSPENDED);
                break;
            }
            CLXRefArray<CLogMsg> aplmRemoved;
            ulRemoved = RemoveSlice(aplmRemoved);
            // A slice whose every message is still held elsewhere (a consumer's queue) frees
            // nothing: purging on would empty the cache without lowering the memory. The next
            // purge request tries again.
            const bool blFreesNothing =
                ulRemoved != 0 &&
                std::all_of(aplmRemoved.begin(), aplmRemoved.end(), [](const CLXRefPtr<CLogMsg>& plm) {
                    return plm->GetRefCount() > 1;
                });
            aplmRemoved.RemoveAll(); // the last release frees a message, outside the cache lock
            if (gbls.IsStopped())
                break;
            if (blFreesNothing) {
                ShrinkCache();
                ReleaseFreeMemory(gbls.GetState() == SERVER_SUSPENDED);
                break;
            }
            if (ulRemoved != 0)
                dwlEstimate = EstimateCacheNow();
        }
    } catch (const std::bad_alloc&) {
        gbls.ReportOutOfMemory();
    }
}

void CMaintThread::KillPauseTimer()
{
    if (m_uiPauseTimerId != 0) {
        KillTimer(nullptr, m_uiPauseTimerId);
        m_uiPauseTimerId = 0;
    }
}

void CMaintThread::OnStop(WPARAM, LPARAM)
{
    KillPauseTimer();
    PostQuitMessage(0);
}

void CMaintThread::OnStartTimer(WPARAM, LPARAM)
{
    if (m_uiPauseTimerId == 0)
        m_uiPauseTimerId = SetTimer(nullptr, 0, PAUSE_TIMER_INTERVAL, PauseTimerProc);
}

void CMaintThread::OnStopTimer(WPARAM, LPARAM)
{
    KillPauseTimer();
}

void PauseTimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    CMaintThread::ReleaseFreeMemory(gbls.GetState() == SERVER_SUSPENDED);
    WatchMemory();
    // No batch moves while the server is suspended, so nothing else tells the distribution
    // thread that a consumer which held messages back has gone.
    try {
        gbls.PostDistMessage(MSG_DIST_UPDATE_IDX, 0, 0);
    } catch (const std::bad_alloc&) {
        // The next tick asks again.
    }
    if (CWinThread* pThread = AfxGetThread())
        pThread->PostThreadMessage(MSG_MAINT_PURGE, 0, 0);
}
