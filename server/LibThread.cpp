#include "server/LibThread.h"

#include "platform/objects/EventObject.h"
#include "platform/base/MemoryException.h"
#include "platform/objects/MutexObject.h"
#include "platform/threads/ThreadObject.h"
#include "platform/objects/Wait.h"
#include "server/EventReport.h"
#include "server/Globals.h"
#include "server/IPCBlock.h"
#include "server/IPCBuffer.h"
#include "server/MemoryWatch.h"
#include "server/MessageTable.h"

#include <chrono>
#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <new>

namespace {
constexpr ULONG kSmallPass = 64 * 1024;
constexpr auto kGatherPause = std::chrono::microseconds(200);
// A pass copies the used bytes it finds without the mutex from this many on.
constexpr ULONG kEarlyFrom = 8 * 1024;
// The rounds of copying without the mutex in a pass, at most.
constexpr int kEarlyRounds = 3;

// The two readers' passes, one at a time: a pass's early copy holds only while no other
// reader empties the buffer.
std::mutex g_mtxPass;

enum class EWait { kStop, kObject, kFailed };

// Waits without limit for the stop event or the object; an abandoned mutex counts as owned.
EWait WaitForStopOr(HANDLE hObject)
{
    const HANDLE ah[2] = {gbls.m_hevtStop, hObject};
    const DWORD dw = WaitForMultipleObjects(2, ah, FALSE, INFINITE);
    if (dw == WAIT_OBJECT_0)
        return EWait::kStop;
    if (dw == WAIT_OBJECT_0 + 1 || dw == WAIT_ABANDONED + 1)
        return EWait::kObject;
    return EWait::kFailed;
}

// Takes the IPC buffer's mutex, or sees the stop event. The mutex is waited for alone, which
// sleeps in the mutex itself (its releases wake this thread without a FIFO write), in slices
// after which the stop event is looked at.
EWait WaitForStopOrMutex()
{
    constexpr DWORD kSlice = 100; // ms between looks at the stop event
    for (;;) {
        const DWORD dwStop = WaitForSingleObject(gbls.m_hevtStop, 0);
        if (dwStop == WAIT_OBJECT_0)
            return EWait::kStop;
        if (dwStop != WAIT_TIMEOUT)
            return EWait::kFailed;
        const DWORD dw = WaitForSingleObject(g_ipcbuf.m_hmtx, kSlice);
        if (dw == WAIT_OBJECT_0 || dw == WAIT_ABANDONED)
            return EWait::kObject;
        if (dw != WAIT_TIMEOUT)
            return EWait::kFailed;
    }
}

// A failed wait stops the server.
DWORD WaitFailed()
{
    ReportServiceEvent(EVT_WAIT_FAILURE, static_cast<LONG>(GetLastError()), 0, nullptr);
    gbls.PostMainMessage(MSG_MAIN_STOP, 0, EVT_WAIT_FAILURE);
    return 0;
}

bool IsPausedOrSuspended()
{
    const LONG lState = gbls.GetState();
    return lState == SERVER_PAUSED || lState == SERVER_SUSPENDED;
}

// The records copied before the mutex is taken for the rest of a pass.
struct CEarlyCopy {
    std::unique_ptr<CIPCBlock> pBlock; // its data holds the first cb bytes, with room behind them
    ULONG cb = 0;
    ULONG cbRoom = 0;
    const void* pView = nullptr;       // the view and size they were copied from
    DWORD dwFileSize = 0;
    CBlockScan scan;                   // of the first cb bytes
};

// Under the mutex: the used bytes of a sound header, else 0. The file's size is not asked
// here (a system call while the writers wait): a header that does not fit the view gives 0,
// a cut file fails the copy, and the pass's take follows the size as always.
ULONG PeekUsedBytes()
{
    IPCHEADER hdr;
    if (!g_ipcbuf.ReadHeader(hdr) || !IsValidIPCHeader(hdr, g_ipcbuf.m_dwFileSize))
        return 0;
    return hdr.pairUsedBytes.ulValue;
}

// Without the mutex: copies the first cb used bytes, which the writers no longer touch (they
// append behind the used bytes, and only a reader empties the buffer, the two in turn). The
// rest of the pass then copies only what came since, under the mutex, and the writers wait
// for that part alone. An empty copy when memory ran out or the view could not be read.
CEarlyCopy CopyEarly(ULONG cb)
{
    CEarlyCopy early;
    try {
        early.pBlock = std::make_unique<CIPCBlock>();
        // Room for whatever the writers add meanwhile: the whole data area (the copies'
        // mappings are kept and reused, and only the pages a copy touches are in memory), so
        // that the part copied under the mutex is always only what came since.
        early.cbRoom = g_ipcbuf.m_dwFileSize - IPC_HEADER_SIZE;
        // Its pages come in at once, those of what the writers add meanwhile too (a quarter
        // more, and 64 KiB), which the rest of the pass copies while they wait.
        const ULONG cbAhead = std::min<ULONG>(early.cbRoom, cb + cb / 4 + 64 * 1024);
        BYTE* const pb = early.pBlock->AllocData(early.cbRoom, cbAhead);
        if (!g_ipcbuf.ReadData(pb, cb))
            return CEarlyCopy{};
        early.scan.Add(pb, 0, cb);
    } catch (const std::bad_alloc&) {
        return CEarlyCopy{};
    }
    early.cb = cb;
    early.pView = g_ipcbuf.m_pHeader;
    early.dwFileSize = g_ipcbuf.m_dwFileSize;
    return early;
}

// Without the mutex: the used bytes from early.cb up to cb (what the writers added while the
// early copy was made) behind the early copy, when they fit its room and the view is still
// the one it was copied from; a copy that fails drops the early copy.
void CopyMoreEarly(CEarlyCopy& early, ULONG cb)
{
    if (!early.pBlock || cb <= early.cb || cb > early.cbRoom || early.pView != g_ipcbuf.m_pHeader ||
        early.dwFileSize != g_ipcbuf.m_dwFileSize)
        return;
    BYTE* const pb = early.pBlock->m_pData.get();
    // The writers may go on as fast while this part is copied: the pages of a quarter more
    // (and 64 KiB) come in with it.
    early.pBlock->BringIn(std::min<ULONG>(early.cbRoom, cb + (cb - early.cb) / 4 + 64 * 1024));
    early.pBlock->SetDataSize(cb);
    if (!g_ipcbuf.ReadDataAt(pb + early.cb, early.cb, cb - early.cb)) {
        early = CEarlyCopy{};
        return;
    }
    early.scan.Add(pb, early.cb, cb);
    early.cb = cb;
}

// Under the mutex: the used bytes into the block, after the part copied early (when it still
// holds: the view is the same, and the buffer was not emptied or rebuilt since). FALSE when
// the view could not be read.
BOOL ReadUsedBytes(CIPCBlock& block, ULONG cbUsed, CEarlyCopy& early)
{
    if (early.pBlock && early.pView == g_ipcbuf.m_pHeader && early.dwFileSize == g_ipcbuf.m_dwFileSize &&
        cbUsed >= early.cb && cbUsed <= early.cbRoom) {
        early.pBlock->BringIn(cbUsed);
        block.m_pData = std::move(early.pBlock->m_pData);
        block.SetDataSize(cbUsed);
        if (cbUsed != early.cb && !g_ipcbuf.ReadDataAt(block.m_pData.get() + early.cb, early.cb, cbUsed - early.cb))
            return FALSE;
        early.scan.Add(block.m_pData.get(), early.cb, cbUsed);
        early.scan.MoveTo(block);
        return TRUE;
    }
    return g_ipcbuf.ReadData(block.AllocData(cbUsed), cbUsed);
}

// Under the mutex: copies the buffer into a new block and empties the buffer. Null when
// memory ran out, which leaves the buffer untouched. blFollow: the file's size was found
// changed before the mutex was taken.
std::unique_ptr<CIPCBlock> TakeBuffer(CEarlyCopy& early, bool blFollow)
{
    if (blFollow)
        g_ipcbuf.FollowFileSize();
    std::unique_ptr<CIPCBlock> pBlock;
    try {
        pBlock = std::make_unique<CIPCBlock>();
        IPCHEADER& hdr = pBlock->m_header;
        if (!g_ipcbuf.ReadHeader(hdr)) {
            hdr = IPCHEADER{}; // the file was cut under the view
            pBlock->m_blDamaged = TRUE;
        } else if (!IsValidIPCHeader(hdr, g_ipcbuf.m_dwFileSize)) {
            pBlock->m_blDamaged = TRUE;
        } else if (const ULONG cbUsed = hdr.pairUsedBytes.ulValue; cbUsed != 0) {
            if (!ReadUsedBytes(*pBlock, cbUsed, early)) {
                pBlock->AllocData(0);
                pBlock->m_blDamaged = TRUE;
            }
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    IPCHEADER hdrEmpty = pBlock->m_header;
    ResetIPCHeader(hdrEmpty, pBlock->m_blDamaged ? g_ipcbuf.m_dwFileSize : 0);
    g_ipcbuf.WriteHeader(hdrEmpty);
    return pBlock;
}
} // namespace

DWORD LibThreadProc(LPVOID pvEvent)
{
    const HANDLE hevt = static_cast<HANDLE>(pvEvent);
    const bool blLowMemory = hevt == g_ipcbuf.m_hevtLowMem;
    InstallMemoryExceptionHandler();

    switch (WaitForStopOr(gbls.m_hevtStart)) {
    case EWait::kStop: return 0;
    case EWait::kFailed: return WaitFailed();
    case EWait::kObject: break;
    }
    if (blLowMemory)
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);

    bool blOutOfMemory = false;
    bool blLowMemorySeen = false;
    for (;;) {
        if (blOutOfMemory)
            gbls.PostDistMessage(MSG_DIST_UPDATE_IDX, 0, 0);
        blOutOfMemory = false;
        if (blLowMemory)
            WatchMemory();

        switch (WaitForStopOr(hevt)) {
        case EWait::kStop: return 0;
        case EWait::kFailed: return WaitFailed();
        case EWait::kObject: break;
        }
        if (blLowMemory && !blLowMemorySeen) {
            blLowMemorySeen = true;
            gbls.PostDistMessage(MSG_DIST_SERVICE_MSG, 0, SMT_TAXING_RESOURCES);
            ReportServiceEvent(EVT_TAXING_RESOURCES, 0, 0, nullptr);
        }
        while (IsPausedOrSuspended()) {
            switch (WaitForStopOr(gbls.m_hevtStart)) {
            case EWait::kStop: return 0;
            case EWait::kFailed: return WaitFailed();
            case EWait::kObject: break;
            }
        }
        // The two readers take the buffer in turn, a pass at a time.
        std::lock_guard<std::mutex> pass(g_mtxPass);
        // Another process may have resized the file since the last pass: its size is asked
        // before each take of the mutex, and followed under it when it changed.
        bool blFollow = !g_ipcbuf.FileSizeMatches();
        switch (WaitForStopOrMutex()) {
        case EWait::kStop: return 0;
        case EWait::kFailed: return WaitFailed();
        case EWait::kObject: break;
        }
        // A buffer that holds much is copied mostly without the mutex, in a few rounds while
        // the writers add much during each: the part copied under it is what came last.
        CEarlyCopy early;
        for (int iRound = 0; iRound < kEarlyRounds; iRound++) {
            const ULONG cbNow = PeekUsedBytes();
            if (cbNow < early.cb + kEarlyFrom || (iRound > 0 && !early.pBlock))
                break;
            ReleaseMutex(g_ipcbuf.m_hmtx);
            if (iRound == 0)
                early = CopyEarly(cbNow);
            else
                CopyMoreEarly(early, cbNow);
            blFollow = !g_ipcbuf.FileSizeMatches();
            switch (WaitForStopOrMutex()) {
            case EWait::kStop: return 0;
            case EWait::kFailed: return WaitFailed();
            case EWait::kObject: break;
            }
        }

        std::unique_ptr<CIPCBlock> pBlock = TakeBuffer(early, blFollow);
        const ULONG cbTaken = pBlock ? pBlock->m_cbData : 0;
        if (!pBlock) {
            ReleaseMutex(g_ipcbuf.m_hmtx);
            gbls.ReportOutOfMemory();
            blOutOfMemory = true;
            continue;
        }
        // The block joins the queue before the buffer is let go: the two readers take the
        // buffer in turn, and a block queued after the mutex was released could overtake
        // the other reader's earlier one, putting a writer's messages out of order.
        bool blQueued = false;
        try {
            CCriticalSectionLock lock(gbls.m_csIPCBlocks);
            gbls.m_apIPCBlocks.Add(pBlock.get());
            pBlock.release();
            blQueued = true;
        } catch (const std::bad_alloc&) {
            pBlock.reset(); // the buffer was emptied: these records are lost
        }
        ReleaseMutex(g_ipcbuf.m_hmtx);
        if (!blQueued) {
            gbls.ReportOutOfMemory();
            blOutOfMemory = true;
            continue;
        }
        gbls.PostDistMessage(MSG_DIST_NEW_DATA, 0, 0);
        // A pass that took little lets the writers fill the buffer a moment before the next:
        // fewer, larger passes cost the server and the writers less.
        if (!blLowMemory && cbTaken < kSmallPass)
            std::this_thread::sleep_for(kGatherPause);
    }
}
