// CMaintThread: the maintenance thread. It keeps the message cache within the configured
// average memory size by removing its oldest messages, never one that an active consumer
// still needs (those from gbls.m_ulIdxOfFirstNotToPurge on), and it runs the pause timer:
// while the server is suspended for memory use, a 1000 ms timer repeats the memory watch and
// asks for a purge every second.
//
// The cache estimate in bytes: the byte count of the process-wide string map
// (CLXString::m_map) + 4 x the allocated slots of gbls.m_aplm + 88 x the cached messages. A
// purge starts when the estimate reaches the purge limit and works in slices of a tenth of
// the cache (plus one), each under a short hold of gbls.m_csCache, until the estimate is at
// most 70 % of the limit or a slice removes nothing; the removed messages are released after
// the lock is left. Then the cache's storage is shrunk.
//
// Thread messages: MSG_MAINT_PURGE (from the distribution thread when the purge index
// changed, and from the pause timer), MSG_DIST_STOP (the stop), MSG_MAINT_START_TIMER and
// MSG_MAINT_STOP_TIMER (the start and end of a memory suspension, or a pause by request).
#pragma once

#include "core/LXArray.h"
#include "core/LogMsg.h"
#include "platform/threads/WinThread.h"

class CMaintThread : public CWinThread {
public:
    // Not auto-deleting; the stop deletes it (gbls.m_pMaintThread). dwPurgeLimit: the
    // configured average memory size.
    explicit CMaintThread(DWORD dwPurgeLimit);

    // The framework's new handler, idle priority.
    BOOL InitInstance() override;

    void OnPurge(WPARAM wParam, LPARAM lParam);
    // Kills a running pause timer, then ends the thread.
    void OnStop(WPARAM wParam, LPARAM lParam);
    // Starts the pause timer unless it runs.
    void OnStartTimer(WPARAM wParam, LPARAM lParam);
    // Kills the pause timer when it runs.
    void OnStopTimer(WPARAM wParam, LPARAM lParam);

    // Gives back to the system the memory that freed messages and texts leave: this thread's
    // cached blocks, the small-block heap's spare chunks and unused pages, the allocator's
    // free pages; blSuspended: also the mappings kept for the next IPC copies (no copy is
    // made while the server is suspended), so that the memory watch sees what a purge freed.
    static void ReleaseFreeMemory(bool blSuspended) noexcept;

    // The cache estimate of the figures given.
    static DWORDLONG EstimateCache(DWORDLONG dwlStringBytes, ULONG ulAllocatedSlots, ULONG ulMessages) noexcept;

    DWORD m_dwPurgeLimit;          // bytes
    UINT_PTR m_uiPauseTimerId = 0; // 0 while no pause timer runs

protected:
    DECLARE_MESSAGE_MAP()

private:
    // The estimate of the cache now.
    static DWORDLONG EstimateCacheNow();
    // Shrinks the cache's storage to its grow-by (when that holds every message and is not
    // more than now) or else to exactly its count.
    static void ShrinkCache();
    // Moves the oldest messages out of the cache: a tenth of it plus one, never one from the
    // purge index on; the purge index is lowered with them. Returns how many.
    static ULONG RemoveSlice(CLXRefArray<CLogMsg>& aplmRemoved);
    void KillPauseTimer();
};

// The pause timer's procedure (on the maintenance thread, once a second while it runs): gives
// back the memory freed meanwhile (messages released by consumers after the last purge), runs
// the memory watch (MemoryWatch.h), asks the distribution thread for the purge index again
// (MSG_DIST_UPDATE_IDX: a consumer may have gone), then posts MSG_MAINT_PURGE to its own
// thread.
void PauseTimerProc(HWND hwnd, UINT uMsg, UINT_PTR idEvent, DWORD dwTime);
