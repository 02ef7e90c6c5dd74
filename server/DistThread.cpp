#include "server/DistThread.h"

#include "core/ByteOrder.h"
#include "core/XScrambler.h"
#include "core/XTypes.h"
#include "platform/objects/EventObject.h"
#include "platform/base/Guid.h"
#include "platform/base/MemoryException.h"
#include "platform/files/ServerHelpers.h"
#include "platform/base/Time.h"
#include "server/DeliveryThread.h"
#include "server/EventReport.h"
#include "server/Globals.h"
#include "server/IPCBlock.h"
#include "server/MessageTable.h"
#include "server/ParallelRuns.h"
#include "server/ServiceMsg.h"
#include "server/ServiceMsgTexts.h"

#include <algorithm>
#include <functional>
#include <new>
#include <thread>
#include <utility>
#include <vector>

BEGIN_MESSAGE_MAP(CDistThread, CWinThread)
    ON_THREAD_MESSAGE(MSG_DIST_NEW_DATA, OnNewData)
    ON_THREAD_MESSAGE(MSG_DIST_INIT_REQUEST, OnInitRequest)
    ON_THREAD_MESSAGE(MSG_DIST_UPDATE_IDX, OnUpdateIdx)
    ON_THREAD_MESSAGE(MSG_DIST_STOP, OnDistStop)
    ON_THREAD_MESSAGE(MSG_DIST_SERVICE_MSG, OnServiceMsg)
END_MESSAGE_MAP()

namespace {
// The cache index of the message with this GUID, searched from the newest backwards, or
// LX_INVALID_ULONG (gbls.m_csCache held).
ULONG FindInCache(const GUID& guid)
{
    for (ULONG i = gbls.m_aplm.GetSize(); i-- > 0;) {
        if (gbls.m_aplm[i]->m_guid == guid)
            return i;
    }
    return LX_INVALID_ULONG;
}

// The time now and its bias, for the service messages dated "now".
DWORDLONG Now(SHORT& sBias)
{
    const DWORDLONG dwlNow = GetSystemTimeU64();
    sBias = GetBiasOfTime(dwlNow);
    return dwlNow;
}

// The system text of a semaphore failure's Windows error.
std::u16string SemaphoreErrorText(DWORD dwError)
{
    if (dwError == 0)
        return u"The wait timed out.";
    WCHAR szError[512];
    GetSystemErrorText(dwError, szError, 512, u"Unknown Windows error.");
    return szError;
}
} // namespace

CDistThread::CDistThread(LPCWSTR pszMachine) : m_lxsMachine(pszMachine)
{
    m_bAutoDelete = FALSE;
}

CDistThread::~CDistThread()
{
    // Its parts are done before the runs go.
    m_pNext.reset();
}

BOOL CDistThread::InitInstance()
{
    InstallMemoryExceptionHandler();
    SetEvent(gbls.m_hevtStart);
    SetThreadPriority(THREAD_PRIORITY_LOWEST);
    bool blQueued;
    {
        CCriticalSectionLock lock(gbls.m_csIPCBlocks);
        blQueued = !gbls.m_apIPCBlocks.IsEmpty();
    }
    if (!blQueued) {
        CCriticalSectionLock lock(gbls.m_csPending);
        blQueued = !gbls.m_apaplmPending.IsEmpty();
    }
    if (blQueued)
        PostThreadMessage(MSG_DIST_NEW_DATA, 0, 0);
    return TRUE;
}

void CDistThread::OnDistStop(WPARAM, LPARAM)
{
    PostQuitMessage(0);
}

void CDistThread::OnNewData(WPARAM, LPARAM bFinal)
{
    if (gbls.IsStopped() && !bFinal)
        return;
    if (!bFinal) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, MSG_DIST_STOP, MSG_DIST_INIT_REQUEST, PM_REMOVE)) {
            if (msg.message == MSG_DIST_STOP)
                PostQuitMessage(0);
            else if (msg.message == MSG_DIST_INIT_REQUEST)
                OnInitRequest(msg.wParam, msg.lParam);
            if (gbls.IsStopped())
                return;
        }
    }

    // The passes of this call: the one begun by the call before (its parts read meanwhile),
    // or else one taken now; the final pass takes every block left after it too.
    std::unique_ptr<CPass> apPasses[2];
    CLXRefArray<CLogMsg> aplm;
    try {
        // A backlog is taken in passes of some PASS_BYTES each, so that the messages of the
        // first blocks go on to the subscribers while the next ones are read (one pass over
        // all of them would hold every message back until the last block is read, and the
        // next pass would find an even larger backlog). The final pass takes everything.
        bool blMore;
        apPasses[0] = std::move(m_pNext);
        if (!apPasses[0] || bFinal) {
            CLXPtrArray<CIPCBlock> apBlocks;
            blMore = TakeBlocks(apBlocks, bFinal ? 0 : PASS_BYTES);
            apPasses[apPasses[0] ? 1 : 0] = BeginPass(apBlocks);
        } else {
            CCriticalSectionLock lock(gbls.m_csIPCBlocks);
            blMore = !gbls.m_apIPCBlocks.IsEmpty();
        }
        // The next pass is begun before this one is handed on: the helpers read its blocks
        // while this thread adds this one's messages to the cache and distributes them.
        if (blMore && !bFinal) {
            CLXPtrArray<CIPCBlock> apBlocks;
            TakeBlocks(apBlocks, PASS_BYTES);
            m_pNext = BeginPass(apBlocks);
        }
        aplm.SetGrowBy(1024);
        for (const std::unique_ptr<CPass>& pPass : apPasses)
            if (pPass)
                EndPass(*pPass, aplm);
        // Caught up: the copies kept through the backlog go back before its last messages
        // are handed on.
        if (!blMore)
            CIPCBlock::TrimKeptMappings();
        TakePendingMessages(aplm, static_cast<BOOL>(bFinal));
        AddToCache(aplm, static_cast<BOOL>(bFinal));
    } catch (const std::bad_alloc&) {
        aplm.RemoveAll();
        for (std::unique_ptr<CPass>& pPass : apPasses)
            pPass.reset();
        ReportOutOfMemory();
    }
    if (m_pNext)
        PostThreadMessage(MSG_DIST_NEW_DATA, 0, 0);
}

bool CDistThread::TakeBlocks(CLXPtrArray<CIPCBlock>& apBlocks, ULONG cbPass)
{
    CCriticalSectionLock lock(gbls.m_csIPCBlocks);
    const ULONG ulQueued = gbls.m_apIPCBlocks.GetSize();
    ULONG ulTake = 0;
    for (ULONG cbTaken = 0; ulTake < ulQueued && (cbPass == 0 || cbTaken < cbPass); ulTake++)
        cbTaken += gbls.m_apIPCBlocks[ulTake]->m_cbData;
    if (ulTake == ulQueued) {
        apBlocks = std::move(gbls.m_apIPCBlocks);
        return false;
    }
    apBlocks.SetSize(0);
    apBlocks.ReserveForAppend(ulTake);
    for (ULONG i = 0; i < ulTake; i++)
        apBlocks.Add(gbls.m_apIPCBlocks[i]);
    gbls.m_apIPCBlocks.RemoveAt(0, ulTake);
    return true;
}

void CDistThread::AddToCache(CLXRefArray<CLogMsg>& aplm, BOOL blFinal)
{
    if (aplm.IsEmpty())
        return;
    // Whether any message has a key, noted while each is at hand.
    bool blKeys = false;
    {
        CCriticalSectionLock lock(gbls.m_csCache);
        gbls.m_aplm.ReserveForAppend(aplm.GetSize());
        for (const CLXRefPtr<CLogMsg>& plm : aplm) {
            gbls.m_aplm.Add(plm);
            blKeys = blKeys || !plm->m_lxsKey.IsEmpty();
        }
    }
    if (gbls.IsStopped() || blFinal)
        return;
    CLXArray<GUID> aguidCookies;
    Distribute(aplm, aguidCookies, !blKeys);
    aplm.RemoveAll();
    if (!gbls.IsStopped())
        UpdatePurgeIndex(aguidCookies);
}

// A pass's blocks on their way to messages: what each block gives, and the parts of the
// blocks whose records are read, all in one round of the parallel runs.
struct CDistThread::CPass {
    enum class EBlock { kInvalid, kChecksum, kRecords, kEmpty };
    struct CBlockPlan {
        EBlock eKind = EBlock::kEmpty;
        size_t iFirstRun = 0; // its parts: aRuns[iFirstRun, iFirstRun + cRuns)
        size_t cRuns = 0;
    };

    CPass() = default;
    CPass(const CPass&) = delete;
    CPass& operator=(const CPass&) = delete;
    ~CPass()
    {
        // The parts may still be reading the blocks.
        if (pRuns && !blWaited) {
            try {
                pRuns->Wait(round);
            } catch (...) {
            }
        }
        for (CIPCBlock* pBlock : apBlocks)
            delete pBlock;
    }

    CLXPtrArray<CIPCBlock> apBlocks;
    std::vector<CBlockPlan> aPlans; // one a block
    std::vector<CRecordRun> aRuns;
    std::vector<CIPCBlock*> apRunBlocks; // the block of each part
    std::function<void(unsigned)> fnPart;
    CParallelRuns* pRuns = nullptr; // the runs the round was started on, or null
    CParallelRuns::ROUND round = 0;
    bool blWaited = false;
};

void CDistThread::ParseIPCBlocks(CLXPtrArray<CIPCBlock>& apBlocks, CLXRefArray<CLogMsg>& aplm)
{
    aplm.RemoveAll();
    aplm.SetGrowBy(1024);
    std::unique_ptr<CPass> pPass = BeginPass(apBlocks);
    EndPass(*pPass, aplm);
}

std::unique_ptr<CDistThread::CPass> CDistThread::BeginPass(CLXPtrArray<CIPCBlock>& apBlocks)
{
    auto pPass = std::make_unique<CPass>();
    CPass& pass = *pPass;
    pass.apBlocks = std::move(apBlocks);
    apBlocks.RemoveAll();
    pass.aPlans.resize(pass.apBlocks.GetSize());
    bool blLarge = false;
    for (ULONG i = 0; i < pass.apBlocks.GetSize(); i++) {
        CIPCBlock& block = *pass.apBlocks[i];
        const IPCHEADER& hdr = block.m_header;
        CPass::CBlockPlan& plan = pass.aPlans[i];
        if (block.m_blDamaged || block.m_cbData != hdr.pairUsedBytes.ulValue) {
            plan.eKind = CPass::EBlock::kInvalid;
            continue;
        }
        if (block.m_cbData == 0)
            continue;
        // The reader that copied the block may have added its words up already.
        const std::optional<ULONG> checksum = block.m_blScanned && hdr.ChecksumKind() == XCHECKSUM_WORD_SUM
                                                  ? std::optional<ULONG>(block.m_ulWordSum)
                                                  : CalcChecksum(block.m_pData.get(), block.m_cbData, hdr.ChecksumKind());
        if (checksum != hdr.pairChecksum.ulValue) {
            plan.eKind = CPass::EBlock::kChecksum;
            continue;
        }
        plan.eKind = CPass::EBlock::kRecords;
        const bool blBlockLarge = block.m_cbData >= PARALLEL_FROM;
        if (!m_pRuns && blBlockLarge)
            m_pRuns = std::make_unique<CParallelRuns>(CParallelRuns::WorkersFor(std::thread::hardware_concurrency()));
        blLarge = blLarge || blBlockLarge;
        plan.iFirstRun = pass.aRuns.size();
        // Twice as many parts as threads, so that they end about together.
        CutIntoRuns(block, blBlockLarge ? 2 * (m_pRuns->GetWorkers() + 1) : 1, pass.aRuns);
        plan.cRuns = pass.aRuns.size() - plan.iFirstRun;
        pass.apRunBlocks.resize(pass.aRuns.size(), &block);
    }
    if (pass.aRuns.empty())
        return pPass;
    pass.fnPart = [&pass, &lxsMachine = m_lxsMachine](unsigned i) {
        WalkRecordRun(*pass.apRunBlocks[i], pass.aRuns[i], lxsMachine);
    };
    // Small blocks alone are read by this thread when the pass ends.
    if (blLarge) {
        pass.round = m_pRuns->Start(static_cast<unsigned>(pass.aRuns.size()), pass.fnPart);
        pass.pRuns = m_pRuns.get();
    }
    return pPass;
}

void CDistThread::CutIntoRuns(const CIPCBlock& block, unsigned nMaxParts, std::vector<CRecordRun>& aRuns)
{
    // A large block is read in parts: cut at record starts into parts of about equal size
    // (the starts the reader found while it copied the block, else from the records' lengths
    // alone; where a length is not valid the walk stops, and the last part meets that
    // record).
    const size_t iFirst = aRuns.size();
    aRuns.emplace_back();
    const ULONG cbPart = block.m_cbData / nMaxParts;
    ULONG ulPartStart = 0;
    // A part begins at this record start once the part before holds enough.
    auto cutAt = [&](ULONG ulStart) {
        if (ulStart - ulPartStart >= cbPart && ulStart < block.m_cbData) {
            aRuns.back().ulEnd = ulStart;
            aRuns.emplace_back();
            aRuns.back().ulBegin = ulPartStart = ulStart;
        }
    };
    auto cParts = [&] { return aRuns.size() - iFirst; };
    if (nMaxParts > 1 && block.m_blScanned) {
        for (auto it = block.m_aulCuts.begin(); it != block.m_aulCuts.end() && cParts() < nMaxParts; ++it)
            cutAt(*it);
    } else if (nMaxParts > 1) {
        const BYTE* const pbData = block.m_pData.get();
        for (ULONG ulOffset = 0; ulOffset + IPC_RECORD_PREFIX_SIZE <= block.m_cbData && cParts() < nMaxParts;) {
            const ULONG cbRecord = LoadLE32(pbData + ulOffset);
            if (cbRecord < IPC_RECORD_PREFIX_SIZE || cbRecord > block.m_cbData - ulOffset)
                break;
            ulOffset += cbRecord;
            cutAt(ulOffset);
        }
    }
    aRuns.back().ulEnd = block.m_cbData;
}

void CDistThread::EndPass(CPass& pass, CLXRefArray<CLogMsg>& aplm)
{
    if (pass.pRuns) {
        pass.blWaited = true;
        pass.pRuns->Wait(pass.round);
    } else {
        for (unsigned i = 0; i < pass.aRuns.size(); i++)
            pass.fnPart(i);
    }
    ULONG ulUnknownFormat = 0;
    ULONG ulUnknownEncryption = 0;
    for (ULONG i = 0; i < pass.apBlocks.GetSize(); i++) {
        CIPCBlock*& pBlock = pass.apBlocks[i];
        const CPass::CBlockPlan& plan = pass.aPlans[i];
        switch (plan.eKind) {
        case CPass::EBlock::kInvalid:
            aplm.Add(MakeServiceMsg(SMT_IPC_INVALID, pBlock, 0));
            break;
        case CPass::EBlock::kChecksum:
            aplm.Add(MakeServiceMsg(SMT_IPC_CHECKSUM, pBlock, pBlock->m_cbData));
            break;
        case CPass::EBlock::kRecords:
            // The parts in order, as one walk: a damaged record ends it.
            for (size_t j = plan.iFirstRun; j < plan.iFirstRun + plan.cRuns; j++) {
                CRecordRun& run = pass.aRuns[j];
                ulUnknownFormat += run.ulUnknownFormat;
                ulUnknownEncryption += run.ulUnknownEncryption;
                aplm.MoveAppend(run.aplm);
                if (run.blDamaged) {
                    aplm.Add(MakeServiceMsg(SMT_IPC_INVALID, pBlock, 0));
                    break;
                }
            }
            break;
        case CPass::EBlock::kEmpty:
            break;
        }
        if (plan.eKind != CPass::EBlock::kInvalid)
            AddBlockNotices(*pBlock, aplm);
        delete pBlock;
        pBlock = nullptr;
    }
    pass.apBlocks.RemoveAll();
    if (ulUnknownFormat != 0)
        aplm.Add(MakeServiceMsg(SMT_UNKNOWN_FORMAT, nullptr, ulUnknownFormat));
    if (ulUnknownEncryption != 0)
        aplm.Add(MakeServiceMsg(SMT_UNKNOWN_ENCRYPTION, nullptr, ulUnknownEncryption));
}

void CDistThread::WalkRecordRun(CIPCBlock& block, CRecordRun& run, const CLXString& lxsServerMachine)
{
    CLXRefArray<CLogMsg>& aplm = run.aplm;
    BYTE* const pbData = block.m_pData.get();
    IPCRECORD rec;
    // The fields that repeat from record to record are copied into the messages with their
    // references counted in one step for each run of equal texts (the threads reading the
    // parts of a block would otherwise each write to the same counts for every message). The
    // copiers count what they copied when the walk ends, also by an exception, before the
    // messages can be dropped.
    struct {
        CLXStringCopier key, component, context, process, module, file, machine;
    } copiers;
    // The messages' own texts are interned a few hundred at a time (each part of the string
    // map once for all of its texts). Should that fail, the exception drops the run's
    // messages with their empty texts.
    CLXStringBatch texts;
    std::u16string_view svMessage;
    for (ULONG ulOffset = run.ulBegin; ulOffset < run.ulEnd && !run.blDamaged;) {
        ULONG cbRecord = 0;
        switch (ReadIPCRecord(pbData + ulOffset, block.m_cbData - ulOffset, &cbRecord, rec, &svMessage)) {
        case EIPCRecord::kDamaged:
            run.blDamaged = true;
            break;
        case EIPCRecord::kUnknownEncryption:
            ++run.ulUnknownEncryption;
            break;
        case EIPCRecord::kUnknownFormat:
            ++run.ulUnknownFormat;
            break;
        case EIPCRecord::kMessage: {
            const CLXString& lxsMachine =
                rec.usFormat == IPC_RECORD_FORMAT_1 || rec.lxsMachine.IsEmpty() ? lxsServerMachine : rec.lxsMachine;
            if (rec.ulType == _LX_INVALID)
                aplm.Add(MakeBadTypeMsg(rec, lxsMachine));
            // The message goes into the array at once (the array's is its first reference),
            // before the first uncounted copy: nothing may throw between them.
            aplm.ReserveForAppend(1);
            CLogMsg* const plm = new CLogMsg;
            aplm.Add(plm);
            CoCreateGuid(&plm->m_guid);
            plm->m_dwlGMT = rec.dwlGMT;
            plm->m_ulType = rec.ulType;
            plm->m_ulLine = rec.ulLine;
            plm->m_ulPID = rec.ulPID;
            plm->m_ulTID = rec.ulTID;
            plm->m_sBias = rec.sBias;
            // The text goes to the message with its reference (the texts of two records seldom
            // repeat; the next record's is then read anew).
            plm->m_lxsMessage = std::move(rec.lxsMessage);
            rec.acch[7] = 0;
            if (!svMessage.empty() && texts.Add(svMessage, plm->m_lxsMessage))
                texts.Flush();
            copiers.key.CopyTo(rec.lxsKey, plm->m_lxsKey);
            copiers.component.CopyTo(rec.lxsComponent, plm->m_lxsComponent);
            copiers.context.CopyTo(rec.lxsContext, plm->m_lxsContext);
            copiers.process.CopyTo(rec.lxsProcess, plm->m_lxsProcess);
            copiers.module.CopyTo(rec.lxsModule, plm->m_lxsModule);
            copiers.file.CopyTo(rec.lxsFile, plm->m_lxsFile);
            copiers.machine.CopyTo(lxsMachine, plm->m_lxsMachine);
            break;
        }
        }
        ulOffset += cbRecord;
    }
    texts.Flush();
}

void CDistThread::AddBlockNotices(const CIPCBlock& block, CLXRefArray<CLogMsg>& aplm)
{
    const IPCHEADER& hdr = block.m_header;
    const ULONG ulNotices = hdr.pairNotices.ulValue;
    if (ulNotices & IPC_NOTICE_SHRUNK)
        aplm.Add(MakeServiceMsg(SMT_IPC_SHRUNK, &block, 0));
    if (ulNotices & IPC_NOTICE_CORRUPT)
        aplm.Add(MakeServiceMsg(SMT_IPC_CORRUPT, &block, 0));
    if (ulNotices & IPC_NOTICE_RECREATED)
        aplm.Add(MakeServiceMsg(SMT_IPC_RECREATED, &block, 0));
    const struct {
        ULONG ulCount;
        int iFirst;
        int iLast;
    } counters[] = {
        {hdr.pairSemFailures.ulValue, SMT_SEM_FAIL, SMT_SEM_FAIL_END},
        {hdr.pairMemOverruns.ulValue, SMT_MEM_OVERRUN, SMT_MEM_OVERRUN_END},
        {hdr.pairAccessViolations.ulValue, SMT_ACCESS_VIOLATION, SMT_ACCESS_VIOLATION_END},
    };
    for (const auto& c : counters) {
        if (c.ulCount > 0)
            InsertByTime(aplm, MakeServiceMsg(c.iFirst, &block, 0));
        if (c.ulCount > 1)
            InsertByTime(aplm, MakeServiceMsg(c.iLast, &block, 0));
    }
}

void CDistThread::TakePendingMessages(CLXRefArray<CLogMsg>& aplm, BOOL blFinal)
{
    // After the stop the arrays wait for the final pass, which takes them all: a batch a
    // forwarder queued (its position already stored past it) must reach the cache and so
    // the saved file, even though nobody is delivered to any more.
    if (gbls.IsStopped() && !blFinal)
        return;
    CLXPtrArray<CLXRefArray<CLogMsg>> apaplm;
    {
        CCriticalSectionLock lock(gbls.m_csPending);
        apaplm = std::move(gbls.m_apaplmPending);
    }
    try {
        for (CLXRefArray<CLogMsg>* paplm : apaplm)
            aplm.MoveAppend(*paplm);
    } catch (...) {
        for (CLXRefArray<CLogMsg>* paplm : apaplm)
            delete paplm;
        throw;
    }
    for (CLXRefArray<CLogMsg>* paplm : apaplm)
        delete paplm;
}

void CDistThread::Distribute(CLXRefArray<CLogMsg>& aplm, CLXArray<GUID>& aguidCookies, bool blNoKeys)
{
    aguidCookies.RemoveAll();
    aguidCookies.SetGrowBy(8);
    // Every active thread gets the pass's array itself: its references need not be taken again.
    CMessageBatchRef paplm;
    CCriticalSectionLock lock(gbls.m_rtl.m_csDelivery);
    for (CRequestThread* prt : gbls.m_rtl.m_aprtDelivery) {
        if (!prt->m_blActive)
            continue;
        if (!paplm) {
            auto paplmNew = std::make_shared<CMessageBatch>(std::move(aplm));
            paplmNew->m_blNoKeys = blNoKeys;
            paplm = std::move(paplmNew);
        }
        // Every member of the delivery list is a delivery thread.
        CDeliveryThread* pdt = static_cast<CDeliveryThread*>(prt);
        const GUID guidCookie = QueueToThread(pdt, paplm);
        pdt->PostThreadMessage(MSG_RT_NEW_DATA, 0, 0);
        aguidCookies.Add(guidCookie);
    }
}

GUID CDistThread::QueueToThread(CDeliveryThread* pdt, const CMessageBatchRef& paplm)
{
    CCriticalSectionLock lock(pdt->m_cs);
    pdt->m_apaplmBatches.push_back(paplm);
    return pdt->m_guidCookie;
}

CDeliveryThread* CDistThread::FindDeliveryThread(CRequestThread* prt)
{
    // Compared as a pointer only: a thread that has left the list may be gone.
    if (gbls.m_rtl.m_aprtDelivery.Find(prt) == LX_INVALID_ULONG)
        return nullptr;
    return static_cast<CDeliveryThread*>(prt);
}

void CDistThread::OnInitRequest(WPARAM, LPARAM lParam)
{
    CRequestThread* const prt = reinterpret_cast<CRequestThread*>(lParam);
    if (gbls.IsStopped())
        return;
    GUID guidCookie;
    {
        CCriticalSectionLock lock(gbls.m_rtl.m_csDelivery);
        CDeliveryThread* pdt = FindDeliveryThread(prt);
        if (!pdt)
            return;
        guidCookie = pdt->GetCookie();
    }

    const bool blEnd = guidCookie == GUID_END;
    GUID guidNewCookie = GUID_NULL;
    BOOL blMissed = FALSE;
    std::shared_ptr<CMessageBatch> paplmBacklog;
    try {
        CCriticalSectionLock lock(gbls.m_csCache);
        const ULONG ulCount = gbls.m_aplm.GetSize();
        ULONG ulFirst = ulCount;
        if (blEnd) {
            if (ulCount != 0)
                guidNewCookie = gbls.m_aplm[ulCount - 1]->m_guid;
        } else if (guidCookie == GUID_NULL) {
            ulFirst = 0;
        } else {
            const ULONG ulFound = FindInCache(guidCookie);
            ulFirst = ulFound == LX_INVALID_ULONG ? 0 : ulFound + 1;
            blMissed = ulFound == LX_INVALID_ULONG;
        }
        if (ulFirst < ulCount) {
            paplmBacklog = std::make_shared<CMessageBatch>(ulCount - ulFirst);
            bool blKeys = false;
            for (ULONG i = ulFirst; i < ulCount; i++) {
                paplmBacklog->Add(gbls.m_aplm[i]);
                blKeys = blKeys || !gbls.m_aplm[i]->m_lxsKey.IsEmpty();
            }
            paplmBacklog->m_blNoKeys = !blKeys;
        }
    } catch (const std::bad_alloc&) {
        paplmBacklog.reset();
        ReportOutOfMemory();
    }

    CCriticalSectionLock lock(gbls.m_rtl.m_csDelivery);
    CDeliveryThread* pdt = FindDeliveryThread(prt);
    if (!pdt)
        return;
    if (blEnd)
        pdt->SetCookie(guidNewCookie);
    pdt->m_blActive = TRUE;
    if (paplmBacklog) {
        try {
            QueueToThread(pdt, paplmBacklog);
        } catch (const std::bad_alloc&) {
            paplmBacklog.reset();
            ReportOutOfMemory();
        }
    }
    pdt->PostThreadMessage(MSG_RT_NEW_DATA, blMissed, TRUE);
}

ULONG CDistThread::IndexAfterOldestCookie(const CLXArray<GUID>& aguidCookies, std::vector<CCookieSeen>& aSeen)
{
    const ULONG cCache = gbls.m_aplm.GetSize();
    const ULONGLONG ullFirst = gbls.m_ullRemoved; // the number of the message at index 0
    ULONG ulIndex = cCache;
    // A cookie found the time before is where it was unless it has left the cache. The others
    // are looked for among the messages numbered from their ullFrom on: all of the cache for a
    // cookie new to this thread, only the messages that came since for one not found before.
    ULONG cLeft = 0;
    ULONG ulWalkTo = cCache; // the lowest index that some cookie left needs looked at
    for (const GUID& guid : aguidCookies) {
        CCookieSeen seen{guid, ABSENT, 0};
        const auto itBefore =
            std::find_if(m_aSeen.begin(), m_aSeen.end(), [&](const CCookieSeen& s) { return s.guid == guid; });
        if (itBefore != m_aSeen.end() && itBefore->ullAt != ABSENT) {
            const ULONGLONG ullAt = itBefore->ullAt;
            if (ullAt >= ullFirst && ullAt - ullFirst < cCache &&
                gbls.m_aplm[static_cast<ULONG>(ullAt - ullFirst)]->m_guid == guid)
                seen.ullAt = ullAt;
        } else if (itBefore != m_aSeen.end() && itBefore->ullFrom > ullFirst) {
            seen.ullFrom = itBefore->ullFrom;
        }
        if (seen.ullAt != ABSENT) {
            ulIndex = std::min(ulIndex, static_cast<ULONG>(seen.ullAt - ullFirst) + 1);
        } else {
            seen.ullFrom = std::max(seen.ullFrom, ullFirst);
            ulWalkTo = std::min(ulWalkTo, static_cast<ULONG>(std::min<ULONGLONG>(seen.ullFrom - ullFirst, cCache)));
            cLeft++;
        }
        aSeen.push_back(seen);
    }
    // One walk from the newest message back for all those left, ending when each has been met.
    for (ULONG i = cCache; i-- > ulWalkTo && cLeft > 0;) {
        const GUID& guid = gbls.m_aplm[i]->m_guid;
        const ULONGLONG ullNumber = ullFirst + i;
        for (CCookieSeen& seen : aSeen) {
            if (seen.ullAt == ABSENT && seen.ullFrom <= ullNumber && seen.guid == guid) {
                seen.ullAt = ullNumber;
                ulIndex = std::min(ulIndex, i + 1);
                cLeft--;
            }
        }
    }
    // Those not met: the messages below the newest hold none of them.
    for (CCookieSeen& seen : aSeen)
        if (seen.ullAt == ABSENT)
            seen.ullFrom = ullFirst + cCache;
    return ulIndex;
}

void CDistThread::UpdatePurgeIndex(const CLXArray<GUID>& aguidCookies)
{
    // Where the cookies were is kept for the next time: the position of a consumer that is
    // not moving (a viewer that stopped reading) is then not looked for again through every
    // message that came since. Without memory for it they are looked for anew.
    std::vector<CCookieSeen> aSeen;
    try {
        aSeen.reserve(aguidCookies.GetSize());
    } catch (const std::bad_alloc&) {
        m_aSeen.clear();
    }
    ULONG ulBefore;
    ULONG ulIndex;
    {
        CCriticalSectionLock lock(gbls.m_csCache);
        ulBefore = gbls.m_ulIdxOfFirstNotToPurge;
        if (aSeen.capacity() >= aguidCookies.GetSize()) {
            ulIndex = IndexAfterOldestCookie(aguidCookies, aSeen);
        } else {
            ulIndex = gbls.m_aplm.GetSize();
            for (const GUID& guid : aguidCookies) {
                const ULONG ulFound = FindInCache(guid);
                if (ulFound != LX_INVALID_ULONG && ulFound + 1 < ulIndex)
                    ulIndex = ulFound + 1;
            }
        }
        gbls.m_ulIdxOfFirstNotToPurge = ulIndex;
    }
    m_aSeen = std::move(aSeen);
    if (ulIndex != 0 && ulIndex != ulBefore && gbls.m_pMaintThread)
        gbls.m_pMaintThread->PostThreadMessage(MSG_MAINT_PURGE, 0, 0);
}

void CDistThread::OnUpdateIdx(WPARAM, LPARAM)
{
    MSG msg;
    if (gbls.IsStopped() || PeekMessage(&msg, nullptr, MSG_DIST_STOP, MSG_DIST_SERVICE_MSG, PM_NOREMOVE))
        return;
    CLXArray<GUID> aguidCookies(8);
    try {
        CCriticalSectionLock lock(gbls.m_rtl.m_csDelivery);
        for (CRequestThread* prt : gbls.m_rtl.m_aprtDelivery) {
            if (prt->m_blActive)
                aguidCookies.Add(static_cast<CDeliveryThread*>(prt)->GetCookie());
        }
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
    }
    if (!gbls.IsStopped())
        UpdatePurgeIndex(aguidCookies);
}

void CDistThread::OnServiceMsg(WPARAM dwValue, LPARAM iKind)
{
    try {
        CLXRefPtr<CLogMsg> plm = MakeServiceMsg(static_cast<int>(iKind), nullptr, static_cast<DWORD>(dwValue));
        if (!plm)
            return;
        CLXRefArray<CLogMsg> aplm(1);
        aplm.Add(plm);
        AddToCache(aplm, FALSE);
    } catch (const std::bad_alloc&) {
        ReportServiceEvent(EVT_NO_MEMORY, 0, 0, nullptr);
    }
}

void CDistThread::ReportOutOfMemory()
{
    ReportServiceEvent(EVT_NO_MEMORY, 0, 0, nullptr);
    PostThreadMessage(MSG_DIST_SERVICE_MSG, 0, SMT_NO_MEMORY);
}

CLXRefPtr<CLogMsg> CDistThread::MakeServiceMsg(int iKind, const CIPCBlock* pBlock, DWORD dwValue)
{
    static const IPCHEADER s_hdrNone{};
    const IPCHEADER& hdr = pBlock ? pBlock->m_header : s_hdrNone;
    ULONG ulCode = 0;
    std::u16string strText;
    SHORT sBias = 0;
    DWORDLONG dwlTime = 0;
    // An incident of the block's header, dated by it.
    auto incident = [&](int iTime) {
        if (!pBlock) {
            dwlTime = Now(sBias);
            return;
        }
        dwlTime = FileTimeToU64(hdr.aftIncidents[iTime]);
        sBias = hdr.asBiases[iTime];
    };
    switch (iKind) {
    case SMT_SEM_FAIL:
        ulCode = hdr.pairSemFailures.ulValue == 1 ? SM_SEM_FAILURE : SM_SEM_FAILURE_BEGIN;
        strText = FormatServiceMsgText(GetServiceMsgText(ulCode), {SemaphoreErrorText(hdr.ulSemError).c_str()});
        incident(IPC_TIME_FIRST_SEM_FAILURE);
        break;
    case SMT_SEM_FAIL_END:
        ulCode = SM_SEM_FAILURE_END;
        strText = FormatServiceMsgText(GetServiceMsgText(ulCode), {hdr.pairSemFailures.ulValue,
                                                                   SemaphoreErrorText(hdr.ulSemError).c_str()});
        incident(IPC_TIME_LAST_SEM_FAILURE);
        break;
    case SMT_MEM_OVERRUN:
        ulCode = hdr.pairMemOverruns.ulValue == 1 ? SM_MEM_OVERRUN : SM_MEM_OVERRUN_BEGIN;
        strText = GetServiceMsgText(ulCode);
        incident(IPC_TIME_FIRST_OVERRUN);
        break;
    case SMT_MEM_OVERRUN_END:
        ulCode = SM_MEM_OVERRUN_END;
        strText = FormatServiceMsgText(GetServiceMsgText(ulCode), {hdr.pairMemOverruns.ulValue});
        incident(IPC_TIME_LAST_OVERRUN);
        break;
    case SMT_ACCESS_VIOLATION:
        ulCode = hdr.pairAccessViolations.ulValue == 1 ? SM_ACCESS_VIOLATION : SM_ACCESS_VIOLATIONS_BEGIN;
        strText = GetServiceMsgText(ulCode);
        incident(IPC_TIME_FIRST_ACCESS_VIOLATION);
        break;
    case SMT_ACCESS_VIOLATION_END:
        ulCode = SM_ACCESS_VIOLATIONS_END;
        strText = FormatServiceMsgText(GetServiceMsgText(ulCode), {hdr.pairAccessViolations.ulValue});
        incident(IPC_TIME_LAST_ACCESS_VIOLATION);
        break;
    default: {
        static const struct {
            int iKind;
            ULONG ulCode;
        } s_nowKinds[] = {
            {SMT_IPC_INVALID, SM_IPC_RESET},
            {SMT_IPC_CORRUPT, SM_IPC_RESET},
            {SMT_IPC_CHECKSUM, SM_IPC_BYTES_LOST},
            {SMT_UNKNOWN_FORMAT, SM_UNKNOWN_FORMAT},
            {SMT_IPC_SHRUNK, SM_IPC_SHRUNK},
            {SMT_NO_MEMORY, SM_NO_MEMORY},
            {SMT_UNKNOWN_ENCRYPTION, SM_UNKNOWN_ENCRYPTION},
            {SMT_IPC_RECREATED, SM_IPC_RECREATED},
            {SMT_TAXING_RESOURCES, SM_TAXING_RESOURCES},
            {SMT_RT_FAIL, SM_REQUEST_NO_MEMORY},
            {SMT_WAIT_FAILED, SM_WAIT_FAILED},
        };
        for (const auto& k : s_nowKinds) {
            if (k.iKind == iKind)
                ulCode = k.ulCode;
        }
        if (ulCode == 0)
            return nullptr;
        strText = FormatServiceMsgText(GetServiceMsgText(ulCode), {dwValue});
        dwlTime = Now(sBias);
        break;
    }
    }
    return NewServiceMsg(dwlTime, sBias, CLXString(std::u16string_view(strText)), ulCode, iKind != SMT_NO_MEMORY, TRUE);
}

CLXRefPtr<CLogMsg> CDistThread::MakeBadTypeMsg(const IPCRECORD& rec, const CLXString& lxsMachine)
{
    const std::u16string strText = FormatServiceMsgText(GetServiceMsgText(SM_BAD_MSG_TYPE), {rec.ulLine});
    CLXRefPtr<CLogMsg> plm(new CLogMsg);
    plm->m_ulType = _LX_INTERNAL;
    plm->m_ulLine = SM_BAD_MSG_TYPE;
    plm->m_lxsMessage = CLXString(std::u16string_view(strText));
    CoCreateGuid(&plm->m_guid);
    plm->m_dwlGMT = rec.dwlGMT - 1;
    plm->m_sBias = rec.sBias;
    plm->m_ulPID = rec.ulPID;
    plm->m_ulTID = rec.ulTID;
    plm->m_lxsComponent = CLXString(u"API");
    plm->m_lxsProcess = rec.lxsProcess;
    plm->m_lxsModule = rec.lxsModule;
    plm->m_lxsFile = rec.lxsFile;
    plm->m_lxsMachine = lxsMachine;
    return plm;
}

void InsertByTime(CLXRefArray<CLogMsg>& aplm, CLogMsg* plm)
{
    for (ULONG i = 0; i < aplm.GetSize(); i++) {
        const CLogMsg* plmAt = aplm[i];
        if (plmAt->m_lxsMachine == plm->m_lxsMachine && plmAt->m_ulType != _LX_INTERNAL &&
            plmAt->m_dwlGMT > plm->m_dwlGMT) {
            aplm.InsertAt(i, plm);
            return;
        }
    }
    aplm.Add(plm);
}
