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
#include <memory>
#include <thread>
#include <new>

namespace {
constexpr ULONG kSmallPass = 64 * 1024;
constexpr auto kGatherPause = std::chrono::microseconds(200);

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

// Under the mutex: copies the buffer into a new block and empties the buffer. Null when
// memory ran out, which leaves the buffer untouched.
std::unique_ptr<CIPCBlock> TakeBuffer()
{
    // Another process may have resized the file since the last pass.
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
            if (!g_ipcbuf.ReadData(pBlock->AllocData(cbUsed), cbUsed)) {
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
        switch (WaitForStopOrMutex()) {
        case EWait::kStop: return 0;
        case EWait::kFailed: return WaitFailed();
        case EWait::kObject: break;
        }

        std::unique_ptr<CIPCBlock> pBlock = TakeBuffer();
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
