// CDistThread: the distribution thread, the one thread that adds messages to the message
// cache gbls.m_aplm. It turns the IPC blocks of the IPC readers into messages (a pass at a
// time, of up to PASS_BYTES of blocks; a large block's records in parts, read together with a
// few helper threads of its own, which read the next pass while this one is handed on), takes the ready-made arrays queued by other threads
// (service messages, forwarded messages), appends everything to the cache in order of arrival
// and hands a referenced copy of the new messages to every active delivery thread. It answers a new subscriber's request for its
// backlog, keeps the purge index (gbls.m_ulIdxOfFirstNotToPurge) that bounds the
// maintenance thread's purge, and makes the service messages of the IPC buffer's troubles
// and of the other threads' shortages.
//
// Locks: gbls.m_csIPCBlocks, gbls.m_csPending and gbls.m_csCache are each taken alone;
// gbls.m_rtl.m_csDelivery is taken before a thread's CDeliveryThread::m_cs and never while
// gbls.m_csCache is held.
#pragma once

#include "core/LXArray.h"
#include "core/LogMsg.h"
#include "platform/threads/WinThread.h"
#include "server/DeliveryThread.h"
#include "server/IPCRecord.h"

#include <memory>
#include <vector>

class CDeliveryThread;
class CParallelRuns;
class CIPCBlock;
class CRequestThread;

class CDistThread : public CWinThread {
public:
    // Not auto-deleting; the stop deletes it (gbls.m_pDistThread).
    explicit CDistThread(LPCWSTR pszMachine);
    ~CDistThread() override;

    // Installs the memory-exception handler, signals gbls.m_hevtStart, runs at the lowest
    // priority, and posts itself MSG_DIST_NEW_DATA when IPC blocks or pending arrays are
    // already queued.
    BOOL InitInstance() override;

    // The thread messages.
    void OnNewData(WPARAM wParam, LPARAM bFinal);
    void OnInitRequest(WPARAM wParam, LPARAM prt);
    void OnUpdateIdx(WPARAM wParam, LPARAM lParam);
    void OnDistStop(WPARAM wParam, LPARAM lParam);
    void OnServiceMsg(WPARAM dwValue, LPARAM iKind);

    // Turns the blocks into messages (appended to aplm, which is emptied first) and frees
    // them; the array is left empty (also by the memory exception, which frees them). Each block: a damaged one gives SMT_IPC_INVALID; a wrong
    // checksum SMT_IPC_CHECKSUM; otherwise its records (a damaged record ends the walk of the
    // block with one SMT_IPC_INVALID, the messages before it kept); then its notices and,
    // placed by time, its counters. The records of unknown formats and encryption types of
    // the whole call are counted in one SMT_UNKNOWN_FORMAT and one SMT_UNKNOWN_ENCRYPTION at
    // the end. May raise the memory exception.
    void ParseIPCBlocks(CLXPtrArray<CIPCBlock>& apBlocks, CLXRefArray<CLogMsg>& aplm);
    // A block of at least this many bytes has its records read in parts by several threads.
    static constexpr ULONG PARALLEL_FROM = 64 * 1024;

    // A pass of the distribution thread takes the queued IPC blocks up to this many bytes
    // (at least one block); the rest waits for the next pass.
    static constexpr ULONG PASS_BYTES = 512 * 1024;
    // Moves queued blocks, in order, from gbls.m_apIPCBlocks to apBlocks (which must be
    // empty): all of them when cbPass is 0, else as many as reach cbPass bytes of data, at
    // least one. Whether blocks are left in the queue.
    static bool TakeBlocks(CLXPtrArray<CIPCBlock>& apBlocks, ULONG cbPass);
    // Moves the messages of every pending array to the end of aplm and deletes the arrays;
    // once the server is stopped only the final pass (blFinal) takes them.
    void TakePendingMessages(CLXRefArray<CLogMsg>& aplm, BOOL blFinal);
    // Queues the messages, as one batch (blNoKeys: none has a key), to every active delivery
    // thread (the array is left empty then), posts each MSG_RT_NEW_DATA, and collects their
    // cookies (aguidCookies is emptied first).
    void Distribute(CLXRefArray<CLogMsg>& aplm, CLXArray<GUID>& aguidCookies, bool blNoKeys = false);
    // Appends the batch (the thread now owns it) to the thread's batches under its lock and
    // returns the thread's cookie of that moment. May raise the memory exception (the batch
    // is then still the caller's).
    static GUID QueueToThread(CDeliveryThread* pdt, const CMessageBatchRef& paplm);
    // Sets the purge index: the cache count, lowered to one past each cookie found in the
    // cache; posts MSG_MAINT_PURGE when it changed and is not 0.
    void UpdatePurgeIndex(const CLXArray<GUID>& aguidCookies);
    // A service message of the kind (SMT_*, not SMT_BAD_MSG_TYPE); the kinds 0 to 5 take
    // their counts and incident times from the block. Null for a kind that is not one.
    static CLXRefPtr<CLogMsg> MakeServiceMsg(int iKind, const CIPCBlock* pBlock, DWORD dwValue);
    // The notice of a record of type 0 (SMT_BAD_MSG_TYPE), 100 ns before the record, with
    // the machine the record's message gets.
    static CLXRefPtr<CLogMsg> MakeBadTypeMsg(const IPCRECORD& rec, const CLXString& lxsMachine);

    CLXString m_lxsMachine; // the server's machine name

protected:
    DECLARE_MESSAGE_MAP()

private:
    // Out of memory: event EVT_NO_MEMORY, and the service message SMT_NO_MEMORY queued to this
    // thread for when memory is back.
    void ReportOutOfMemory();

    // The records of a part of a block, from ulBegin (a record's start) to ulEnd, as read.
    struct CRecordRun {
        ULONG ulBegin = 0;
        ULONG ulEnd = 0;
        CLXRefArray<CLogMsg> aplm;
        ULONG ulUnknownFormat = 0;
        ULONG ulUnknownEncryption = 0;
        bool blDamaged = false; // the walk ended at a damaged record
    };

    struct CPass;
    // Takes the blocks (the array is left empty), checks each and begins reading the records
    // of those that pass, the parts of large ones on the helper threads. May raise the memory
    // exception (the blocks are freed then).
    std::unique_ptr<CPass> BeginPass(CLXPtrArray<CIPCBlock>& apBlocks);
    // Waits for the pass's parts (reading those not begun) and appends its messages to aplm,
    // block by block as ParseIPCBlocks describes; frees the blocks. May raise the memory
    // exception.
    void EndPass(CPass& pass, CLXRefArray<CLogMsg>& aplm);
    // Appends the parts of a block's records, at most nMaxParts.
    static void CutIntoRuns(const CIPCBlock& block, unsigned nMaxParts, std::vector<CRecordRun>& aRuns);
    static void WalkRecordRun(CIPCBlock& block, CRecordRun& run, const CLXString& lxsServerMachine);
    void AddBlockNotices(const CIPCBlock& block, CLXRefArray<CLogMsg>& aplm);
    // Appends to the cache and, unless the server is stopped or blFinal, distributes; then
    // updates the purge index when they were distributed.
    void AddToCache(CLXRefArray<CLogMsg>& aplm, BOOL blFinal);
    // The delivery thread in the delivery list, or null (gbls.m_rtl.m_csDelivery held).
    static CDeliveryThread* FindDeliveryThread(CRequestThread* prt);

    // Where a cookie was found in the cache, as the message's number (its index plus
    // gbls.m_ullRemoved), or that the messages below ullFrom do not hold it.
    struct CCookieSeen {
        GUID guid;
        ULONGLONG ullAt;
        ULONGLONG ullFrom;
    };
    static constexpr ULONGLONG ABSENT = ~ULONGLONG{0};
    // The purge index for the cookies (gbls.m_csCache held), from where they were found the
    // time before (m_aSeen); appends where each is now to aSeen, which has room for them.
    ULONG IndexAfterOldestCookie(const CLXArray<GUID>& aguidCookies, std::vector<CCookieSeen>& aSeen);

    std::vector<CCookieSeen> m_aSeen; // the cookies of the last purge index
    std::unique_ptr<CParallelRuns> m_pRuns; // made with the first large block
    std::unique_ptr<CPass> m_pNext;         // the pass begun while the one before was handed on
};

// Inserts the message, with one more reference, before the first message of the array that
// has the same machine, a type other than exactly _LX_INTERNAL and a later GMT; appends it
// when there is none. Service messages are thus placed among this machine's logged
// messages by the time of their incident.
void InsertByTime(CLXRefArray<CLogMsg>& aplm, CLogMsg* plm);
