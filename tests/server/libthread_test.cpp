/*
 * Runs LibThreadProc on threads of its own against an open IPC buffer and checks the blocks it
 * queues, the header it leaves behind and what it reports. Records go from AppendRecords into
 * g_ipcbuf, and a reader moves them into gbls.m_apIPCBlocks and tells the distribution thread with
 * MSG_DIST_NEW_DATA, which is what the tests wait for. That thread is a recorder here, so the
 * blocks stay in the array to be examined. Readers do no work until gbls.m_hevtStart is set and
 * end on gbls.m_hevtStop; both live in the shared globals, so the readers must have ended before
 * the fixture closes them.
 */
#include "IPCTestSupport.h"

#include "platform/threads/ThreadObject.h"
#include "server/LibThread.h"

#include "core/ByteOrder.h"

#include <algorithm>
#include <thread>

namespace {
// The global buffer opened by this process, the server's events, a recording distribution
// thread, and the reader threads the test starts.
class CReaderTest : public CIPCTest {
protected:
    void SetUp() override
    {
        CIPCTest::SetUp();
        // As after a fresh installation: the new file carries no notice.
        ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_EXIT_CODE, 2u, TRUE), ERROR_SUCCESS);
        ASSERT_TRUE(g_ipcbuf.Open());
        // Both events are manual-reset and start unsignaled: one SetEvent releases all readers,
        // and a reader started after it still finds the event set.
        gbls.m_hevtStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        gbls.m_hevtStart = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        gbls.m_pDistThread = &m_dist;
        m_dist.Start();
    }
    // The order matters: the readers are told to stop and waited for while the recorder and the
    // events still exist, because a running reader waits on those events and posts to that thread.
    void TearDown() override
    {
        SetEvent(gbls.m_hevtStop);
        for (HANDLE h : m_ahReaders) {
            EXPECT_EQ(WaitForSingleObject(h, 30000), WAIT_OBJECT_0);
            CloseHandle(h);
        }
        m_dist.Quit();
        CloseHandle(gbls.m_hevtStop);
        CloseHandle(gbls.m_hevtStart);
        gbls.m_hevtStop = gbls.m_hevtStart = nullptr;
        CIPCTest::TearDown();
    }

    // The event becomes the thread's parameter and decides which signal this reader answers. The
    // handle is kept for TearDown; a failed creation returns before the push, so no null handle is
    // waited for there.
    void StartReader(HANDLE hevt)
    {
        HANDLE h = CreateThread(nullptr, 0, &LibThreadProc, hevt, 0, nullptr);
        ASSERT_NE(h, nullptr);
        m_ahReaders.push_back(h);
    }
    // Waits for the n-th MSG_DIST_NEW_DATA and returns the blocks queued so far.
    std::vector<CIPCBlock*> WaitForBlocks(size_t n)
    {
        // The wait comes before the lock, since a reader needs the same critical section to queue
        // its block. The pointers returned still belong to the global array and hold only while
        // the blocks stay there.
        m_dist.WaitFor(MSG_DIST_NEW_DATA, n);
        CCriticalSectionLock lock(gbls.m_csIPCBlocks);
        return std::vector<CIPCBlock*>(gbls.m_apIPCBlocks.begin(), gbls.m_apIPCBlocks.end());
    }
    IPCHEADER ViewHeader() const
    {
        IPCHEADER hdr;
        // EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(g_ipcbuf.ReadHeader(hdr));
        return hdr;
    }

    CRecorder<CDistThread> m_dist{u"SERVER"};
    std::vector<HANDLE> m_ahReaders;
};

std::vector<BYTE> Data(const CIPCBlock& block)
{
    return std::vector<BYTE>(block.m_pData.get(), block.m_pData.get() + block.m_cbData);
}
} // namespace

TEST_F(CReaderTest, StopBeforeTheStartEndsTheReadersQuietly)
{
    StartReader(g_ipcbuf.m_hevtNewMsgs);
    StartReader(g_ipcbuf.m_hevtLowMem);
    SetEvent(gbls.m_hevtStop);
    // The handles stay in the list; TearDown can wait for them again at once, as the handle of an
    // ended thread remains signaled.
    for (HANDLE h : m_ahReaders)
        EXPECT_EQ(WaitForSingleObject(h, 30000), WAIT_OBJECT_0);
    EXPECT_FALSE(std::filesystem::exists(Root() / "log" / "events.log"));
}

TEST_F(CReaderTest, RecordsAreCopiedAndTheBufferEmptied)
{
    const std::vector<BYTE> records = Concat({TestRecord{}.Bytes(), TestRecord{}.Bytes()});
    SetEvent(gbls.m_hevtStart);
    StartReader(g_ipcbuf.m_hevtNewMsgs);
    ASSERT_TRUE(AppendRecords(g_ipcbuf, records));
    const std::vector<CIPCBlock*> apBlocks = WaitForBlocks(1);
    ASSERT_GE(apBlocks.size(), 1u);
    EXPECT_FALSE(apBlocks[0]->m_blDamaged);
    EXPECT_EQ(Data(*apBlocks[0]), records);
    // The block carries the header as it was when the records were taken, while the live header
    // read below has already been reset.
    EXPECT_EQ(apBlocks[0]->m_header.pairUsedBytes.ulValue, records.size());
    const IPCHEADER hdr = ViewHeader();
    EXPECT_EQ(hdr.pairUsedBytes.ulValue, 0u);
    EXPECT_EQ(hdr.pairChecksum.ulValue, 0u);
    EXPECT_TRUE(IsValidIPCHeader(hdr, g_ipcbuf.m_dwFileSize));
}

TEST_F(CReaderTest, ABlockIsQueuedBeforeTheBufferIsLetGo)
{
    // Two readers take the buffer in turn; the one that took it first must have queued its
    // block before the other can take the next records, or the blocks (and a writer's
    // messages) could end up in the wrong order.
    SetEvent(gbls.m_hevtStart);
    StartReader(g_ipcbuf.m_hevtNewMsgs);
    StartReader(g_ipcbuf.m_hevtLowMem);
    const std::vector<BYTE> first = TestRecord{}.Bytes();
    {
        // Must be held before the append, or the reader could queue its block before the test
        // looks at the mutex.
        CCriticalSectionLock queue(gbls.m_csIPCBlocks); // the reader cannot queue yet
        ASSERT_TRUE(AppendRecords(g_ipcbuf, first));
        // The used bytes falling to 0 show that the records were taken. The unsigned difference
        // survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 it gives 0x20, that is 32 ms.
        for (DWORD dwStart = GetTickCount(); ViewHeader().pairUsedBytes.ulValue != 0; Sleep(1))
            ASSERT_LT(GetTickCount() - dwStart, 30000u) << "the records were never taken";
        // Taken, not yet queued: the buffer is still the reader's.
        EXPECT_EQ(WaitForSingleObject(g_ipcbuf.m_hmtx, 200), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    const DWORD dwWait = WaitForSingleObject(g_ipcbuf.m_hmtx, 30000);
    // An abandoned mutex is owned by the waiter just like a signaled one, so both results need the
    // release that follows.
    ASSERT_TRUE(dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED);
    ReleaseMutex(g_ipcbuf.m_hmtx);
    const std::vector<CIPCBlock*> apBlocks = WaitForBlocks(1);
    ASSERT_GE(apBlocks.size(), 1u);
    EXPECT_EQ(Data(*apBlocks[0]), first);
}

TEST_F(CReaderTest, AStreamOfAppendsReachesTheBlocksWholeAndInOrder)
{
    // Both readers take the buffer while a writer keeps appending: a pass that copies most of
    // a full buffer before it takes the mutex for the rest must join the two parts exactly,
    // and the readers must not empty the buffer under each other's early copy.
    SetEvent(gbls.m_hevtStart);
    StartReader(g_ipcbuf.m_hevtNewMsgs);
    StartReader(g_ipcbuf.m_hevtLowMem);
    std::vector<BYTE> all;
    ULONG ulLine = 0;
    for (int iBurst = 0; iBurst < 400; ++iBurst) {
        std::vector<BYTE> bytes;
        for (int i = 0; i < 24; ++i) {
            TestRecord r;
            // The running number makes each record different, so a lost, doubled or swapped one
            // shows in the final comparison of bytes.
            r.ulLine = ++ulLine;
            r.strMessage = u"record of a stream";
            const std::vector<BYTE> record = r.Bytes();
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
        // A full buffer is emptied by the readers once they are told.
        for (DWORD dwStart = GetTickCount(); !AppendRecords(g_ipcbuf, bytes); std::this_thread::yield())
            ASSERT_LT(GetTickCount() - dwStart, 30000u) << "the buffer was never emptied";
        // Added only once the append has succeeded, so a burst that was refused and tried again is
        // expected once.
        all.insert(all.end(), bytes.begin(), bytes.end());
        // Bursts 0, 8, 16 and so on up to 392 also wake the low-memory reader, which makes the two
        // readers compete for the buffer.
        if (iBurst % 8 == 0)
            SetEvent(g_ipcbuf.m_hevtLowMem);
    }
    std::vector<BYTE> taken;
    // WaitForBlocks returns the whole queue each time, so the bytes are gathered anew in each
    // round while one more message is awaited.
    for (size_t n = 1; taken.size() < all.size(); ++n) {
        const std::vector<CIPCBlock*> apBlocks = WaitForBlocks(n);
        taken.clear();
        for (const CIPCBlock* pBlock : apBlocks) {
            ASSERT_FALSE(pBlock->m_blDamaged);
            const std::vector<BYTE> data = Data(*pBlock);
            // Where no checksum can be given, 0 is compared, the value an emptied header carries.
            const ULONG ulSum = CalcChecksum(data.data(), static_cast<ULONG>(data.size()), 1).value_or(0);
            ASSERT_EQ(ulSum, pBlock->m_header.pairChecksum.ulValue);
            // A block copied in rounds carries the sum and the record starts of all of them.
            if (pBlock->m_blScanned) {
                ASSERT_EQ(pBlock->m_ulWordSum, ulSum);
                std::vector<ULONG> aulStarts;
                // A record begins with its length in four little-endian bytes, so adding it leads
                // to the next start. Lengths of 80 and 96 in a block of 176 bytes give the starts
                // 0 and 80; at 176 no length fits and the walk ends. The starts ascend, as
                // binary_search requires, and the end of the data is not among them, so a cut
                // there fails.
                for (ULONG ul = 0; ul + 4 <= data.size(); ul += LoadLE32(data.data() + ul))
                    aulStarts.push_back(ul);
                for (ULONG ulCut : pBlock->m_aulCuts)
                    ASSERT_TRUE(std::binary_search(aulStarts.begin(), aulStarts.end(), ulCut)) << ulCut;
            }
            taken.insert(taken.end(), data.begin(), data.end());
        }
        // More bytes than were written means that some records were taken twice.
        ASSERT_LE(taken.size(), all.size());
    }
    EXPECT_TRUE(taken == all);
}

TEST_F(CReaderTest, MessageOfAnotherProcessReachesTheBlocks)
{
    SetEvent(gbls.m_hevtStart);
    StartReader(g_ipcbuf.m_hevtNewMsgs);
    ASSERT_EQ(RunSecondUser("log"), 0);
    std::vector<CIPCBlock*> apBlocks = WaitForBlocks(1);
    ASSERT_GE(apBlocks.size(), 1u);
    CLXPtrArray<CIPCBlock> apTaken;
    {
        // The reader is still running and may queue another block, so the array is moved out under
        // its lock. The blocks then belong to apTaken.
        CCriticalSectionLock lock(gbls.m_csIPCBlocks);
        apTaken = std::move(gbls.m_apIPCBlocks);
    }
    CLXRefArray<CLogMsg> aplm;
    // The recorder leaves the blocks unparsed, so a temporary distribution thread object parses
    // them here, on the test's own thread.
    CDistThread(u"SERVER").ParseIPCBlocks(apTaken, aplm);
    ASSERT_EQ(aplm.GetSize(), 1u);
    EXPECT_EQ(Text(aplm[0]->m_lxsMessage), "from the second process");
    EXPECT_NE(aplm[0]->m_ulPID, static_cast<ULONG>(getpid()));
}

TEST_F(CReaderTest, EmptyBufferStillGivesABlockWithItsCounters)
{
    IPCHEADER hdr = ViewHeader();
    hdr.pairMemOverruns.Set(4);
    ASSERT_TRUE(g_ipcbuf.WriteHeader(hdr));
    SetEvent(gbls.m_hevtStart);
    StartReader(g_ipcbuf.m_hevtNewMsgs);
    // Nothing is appended, so the event is set by hand to make the reader take a pass.
    SetEvent(g_ipcbuf.m_hevtNewMsgs);
    const std::vector<CIPCBlock*> apBlocks = WaitForBlocks(1);
    ASSERT_GE(apBlocks.size(), 1u);
    EXPECT_FALSE(apBlocks[0]->m_blDamaged);
    EXPECT_EQ(apBlocks[0]->m_pData, nullptr);
    EXPECT_EQ(apBlocks[0]->m_header.pairMemOverruns.ulValue, 4u);
    // The count has moved into the block and starts again at 0, so the next block does not report
    // the same overruns.
    EXPECT_EQ(ViewHeader().pairMemOverruns.ulValue, 0u);
}

TEST_F(CReaderTest, BrokenHeaderGivesADamagedBlockAndIsRebuilt)
{
    IPCHEADER hdr = ViewHeader();
    hdr.pairUsedBytes.Set(100);
    // Changing the complement alone breaks the pair, which makes the header invalid although the
    // used bytes were set properly.
    hdr.pairSemFailures.ulComplement = 7;
    ASSERT_TRUE(g_ipcbuf.WriteHeader(hdr));
    SetEvent(gbls.m_hevtStart);
    StartReader(g_ipcbuf.m_hevtNewMsgs);
    SetEvent(g_ipcbuf.m_hevtNewMsgs);
    const std::vector<CIPCBlock*> apBlocks = WaitForBlocks(1);
    ASSERT_GE(apBlocks.size(), 1u);
    EXPECT_TRUE(apBlocks[0]->m_blDamaged);
    EXPECT_EQ(apBlocks[0]->m_pData, nullptr);
    const IPCHEADER hdrAfter = ViewHeader();
    EXPECT_TRUE(IsValidIPCHeader(hdrAfter, g_ipcbuf.m_dwFileSize));
    EXPECT_EQ(hdrAfter.pairUsedBytes.ulValue, 0u);
    // The first 1024 bytes of the file are not counted as data: a file of 200000 bytes leaves
    // 198976.
    EXPECT_EQ(hdrAfter.pairDataSize.ulValue, g_ipcbuf.m_dwFileSize - 1024);
}

TEST_F(CReaderTest, FileCutUnderTheViewIsRebuiltAndTheRecordsGoOn)
{
    IPCHEADER hdr = ViewHeader();
    hdr.pairUsedBytes.Set(100000); // valid, but the records lie past the end another process cuts
    ASSERT_TRUE(g_ipcbuf.WriteHeader(hdr));
    std::filesystem::resize_file(FilePath(), 8192); // below the smallest size: the configured one comes back
    SetEvent(gbls.m_hevtStart);
    StartReader(g_ipcbuf.m_hevtNewMsgs);
    SetEvent(g_ipcbuf.m_hevtNewMsgs);
    std::vector<CIPCBlock*> apBlocks = WaitForBlocks(1);
    ASSERT_GE(apBlocks.size(), 1u);
    // The header itself was valid, so the block is not damaged; the loss is told by the notice
    // instead.
    EXPECT_FALSE(apBlocks[0]->m_blDamaged);
    EXPECT_EQ(apBlocks[0]->m_pData, nullptr);
    EXPECT_EQ(apBlocks[0]->m_header.pairNotices.ulValue, IPC_NOTICE_SHRUNK); // the lost records are told
    EXPECT_EQ(FileSize(FilePath()), 200000u);
    EXPECT_EQ(EventLines().back()[4], "0x8000009A");

    // Writers go on.
    const std::vector<BYTE> records = TestRecord{}.Bytes();
    ASSERT_TRUE(AppendRecords(g_ipcbuf, records));
    apBlocks = WaitForBlocks(2);
    ASSERT_GE(apBlocks.size(), 2u);
    EXPECT_EQ(Data(*apBlocks[1]), records);
}

TEST_F(CReaderTest, RecordsWrittenWhilePausedAreTakenTogetherAfterTheContinue)
{
    gbls.SetState(SERVER_PAUSED);
    SetEvent(gbls.m_hevtStart);
    StartReader(g_ipcbuf.m_hevtNewMsgs);
    ResetEvent(gbls.m_hevtStart);
    const std::vector<BYTE> first = TestRecord{}.Bytes();
    TestRecord r;
    r.ulLine = 2;
    const std::vector<BYTE> second = r.Bytes();
    ASSERT_TRUE(AppendRecords(g_ipcbuf, first));
    ASSERT_TRUE(AppendRecords(g_ipcbuf, second));
    // The state changes before the event is set, so a reader released by the event already finds
    // the server running.
    gbls.SetState(SERVER_RUNNING);
    SetEvent(gbls.m_hevtStart);
    const std::vector<CIPCBlock*> apBlocks = WaitForBlocks(1);
    ASSERT_GE(apBlocks.size(), 1u);
    // Had the reader taken anything during the pause, the first block would hold the first record
    // alone.
    EXPECT_EQ(Data(*apBlocks[0]), Concat({first, second}));
}

TEST_F(CReaderTest, FirstLowMemorySignalIsReportedOnce)
{
    SetEvent(gbls.m_hevtStart);
    StartReader(g_ipcbuf.m_hevtLowMem);
    SetEvent(g_ipcbuf.m_hevtLowMem);
    // The first signal must have been handled before the next is set, because setting an event
    // that is still signaled has no effect and the two would count as one.
    WaitForBlocks(1);
    SetEvent(g_ipcbuf.m_hevtLowMem);
    WaitForBlocks(2);
    const std::vector<MSG> amsg = m_dist.WaitFor(0);
    const auto taxing = std::count_if(amsg.begin(), amsg.end(), [](const MSG& m) {
        return m.message == MSG_DIST_SERVICE_MSG && m.lParam == SMT_TAXING_RESOURCES;
    });
    EXPECT_EQ(taxing, 1);
    const auto lines = EventLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][4], "0x800001A4");
}

TEST_F(CReaderTest, FailedWaitStopsTheServer)
{
    CRecordingThread main;
    gbls.m_pMainThread = &main;
    main.Start();
    // A value that no call returned as a handle. The step through intptr_t widens it to the size
    // of a pointer before the cast.
    HANDLE hBad = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x7FFF0001));
    SetEvent(gbls.m_hevtStart);
    StartReader(hBad); // its wait for the event fails
    const MSG msg = main.WaitFor(1).at(0);
    EXPECT_EQ(msg.message, MSG_MAIN_STOP);
    // LPARAM is signed and may be wider than the code: 0xC0000194 can arrive as
    // 0xFFFFFFFFC0000194, and the cast keeps the low 32 bits.
    EXPECT_EQ(static_cast<DWORD>(msg.lParam), 0xC0000194u);
    // The stop event has not been set here, so the reader ended by itself after the failed wait.
    EXPECT_EQ(WaitForSingleObject(m_ahReaders.back(), 30000), WAIT_OBJECT_0);
    EXPECT_EQ(EventLines().at(0)[4], "0xC0000194");
}
