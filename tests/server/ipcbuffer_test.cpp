/*
 * Opens CIPCBuffer on a real file under many starting conditions and checks what is left behind:
 * the file's size, its header, the directory values, the reader's event and the event log. A
 * typical test sets the values, writes or patches a file, calls Open and reads the header back.
 * Settings and files have to be in place before Open, because the first user sizes and repairs the
 * file while a later one only joins it. Tests that loop over cases on the file therefore call
 * Uninitialize at the end of each. The behaviour of a later user is checked with a second process,
 * whose action arrives in an environment variable and whose result is its exit code.
 */
#include "IPCTestSupport.h"

namespace {
// The actions of the second process.
int SecondUser(const std::string& strAction)
{
    // The result becomes the process's exit code: 0 for success, 1 for a failed action, 2 for an
    // unknown one. The separate 2 keeps a mistyped action from passing where a test expects Open
    // to fail with 1.
    CIPCBuffer buf;
    if (strAction == "open")
        return buf.Open() ? 0 : 1;
    if (strAction == "log") { // logs one message as a client does
        TestRecord r;
        r.strMessage = u"from the second process";
        r.ulPID = static_cast<ULONG>(getpid());
        // The conditional applies to the whole && expression, so a failed Open gives 1 without
        // trying to append.
        return buf.Open() && AppendRecords(buf, r.Bytes()) ? 0 : 1;
    }
    return 2;
}

// Picks field 4, the event id, of each log line. A line with fewer than five fields gives an empty
// string instead of being dropped, so positions still match those of the lines. Callers that use
// back() need at least one event in the log.
std::vector<std::string> EventIds(const std::vector<std::vector<std::string>>& lines)
{
    std::vector<std::string> ids;
    for (const auto& l : lines)
        ids.push_back(l.size() > 4 ? l[4] : "");
    return ids;
}

// With the default of 0 ms this polls without blocking. A successful wait also has to consume the
// signal: tests check for a signal and later expect none, with no reset in between.
bool IsSignalled(HANDLE hevt, DWORD dwMs = 0) { return WaitForSingleObject(hevt, dwMs) == WAIT_OBJECT_0; }
} // namespace

// The DISABLED_ prefix makes GoogleTest skip this in a normal run; it has to be asked for
// explicitly, together with the variable that names the action.
TEST(IPCSecondUser, DISABLED_Run)
{
    const char* pszAction = std::getenv("LX_IPC_HELPER");
    // A null pointer must not reach the std::string parameter of SecondUser, and ASSERT leaves the
    // test before that.
    ASSERT_NE(pszAction, nullptr);
    // _Exit ends the process at once, without static destructors or GoogleTest's own result, so
    // the parent sees exactly the action's code.
    std::_Exit(SecondUser(pszAction));
}

TEST_F(CIPCTest, FirstUserCreatesTheFileWithAFreshHeaderAndNotice)
{
    CIPCBuffer buf;
    ASSERT_TRUE(buf.Open());
    EXPECT_EQ(buf.m_lState, IPCBUF_OPEN);
    ASSERT_EQ(FileSize(FilePath()), 200000u);
    EXPECT_EQ(buf.m_dwFileSize, 200000u);
    const IPCHEADER hdr = FileHeader();
    EXPECT_TRUE(IsValidIPCHeader(hdr, 200000));
    EXPECT_EQ(hdr.pairVersion1.ulValue, IPC_VERSION);
    // Each header value is stored with its bitwise complement: ~0xFEFAFFFF is 0x01050000, the
    // version, and in the next check ~0xFFFFFBFF is 0x400, the data offset of 1024.
    EXPECT_EQ(hdr.pairVersion1.ulComplement, 0xFEFAFFFFu);
    EXPECT_EQ(hdr.pairDataOffset.ulComplement, 0xFFFFFBFFu);
    EXPECT_EQ(hdr.pairDataSize.ulValue, 200000u - 1024);
    EXPECT_EQ(hdr.pairUsedBytes.ulValue, 0u);
    EXPECT_EQ(hdr.pairNotices.ulValue, IPC_NOTICE_RECREATED);
    EXPECT_TRUE(IsSignalled(buf.m_hevtNewMsgs));

    // A second process is not the first user: it keeps the size and the header.
    SetSize("300000");
    EXPECT_EQ(RunSecondUser("open"), 0);
    EXPECT_EQ(FileSize(FilePath()), 200000u);
    const IPCHEADER hdrAfter = FileHeader();
    EXPECT_EQ(std::memcmp(&hdr, &hdrAfter, sizeof hdr), 0);
    EXPECT_FALSE(IsSignalled(buf.m_hevtNewMsgs));
    // Finding the header unsound, it only signals the reader.
    PatchHeader(offsetof(IPCHEADER, pairChecksum) + 4, 1234);
    EXPECT_EQ(RunSecondUser("open"), 0);
    EXPECT_TRUE(IsSignalled(buf.m_hevtNewMsgs, 30000));
    // The patch went into the complement half, 4 bytes into the pair. Finding 1234 still there
    // shows that the second user did not repair the header itself.
    EXPECT_EQ(FileHeader().pairChecksum.ulComplement, 1234u);
}

TEST_F(CIPCTest, FreshInstallationCreatesTheFileWithoutNotice)
{
    // This exit code is what makes the missing file count as a new installation. Without it, the
    // same missing file gives IPC_NOTICE_RECREATED.
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_EXIT_CODE, 2u, TRUE), ERROR_SUCCESS);
    CIPCBuffer buf;
    ASSERT_TRUE(buf.Open());
    EXPECT_EQ(FileHeader().pairNotices.ulValue, 0u);
    EXPECT_FALSE(IsSignalled(buf.m_hevtNewMsgs));
}

TEST_F(CIPCTest, SecondUserWithoutFileFailsAndLeavesNone)
{
    CIPCBuffer first;
    ASSERT_TRUE(first.Open());
    // Only the name goes away; the first user still has the buffer open, so the other process is
    // not a first user and must fail rather than create a file that nobody else shares.
    std::filesystem::remove(FilePath());
    EXPECT_EQ(RunSecondUser("open"), 1);
    EXPECT_FALSE(std::filesystem::exists(FilePath()));
    EXPECT_EQ(EventIds(EventLines()).back(), "0xC000006C");
}

TEST_F(CIPCTest, ShrinkingWithRecordsGivesNoticeOneGrowingKeepsThem)
{
    const std::vector<BYTE> records = TestRecord{}.Bytes();
    struct Case {
        DWORD dwFound;
        const char* pszSize;
        bool blRecords;
        DWORDLONG dwlSize;
        ULONG ulNotice;
        ULONG ulUsed;
    } cases[] = {
        {2000000, "1000000", true, 1000000, IPC_NOTICE_SHRUNK, 0},
        {2000000, "1000000", false, 1000000, 0, 0},
        {1000000, "2000000", true, 2000000, 0, static_cast<ULONG>(records.size())},
    };
    // Shrinking from 2000000 to 1000000 drops even a single record that would still fit, hence the
    // used size of 0 and the notice. With no records there is nothing to report, and growing only
    // enlarges the data size, to 2000000 - 1024 = 1998976.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszSize);
        WriteFile(c.dwFound, c.blRecords ? records : std::vector<BYTE>{});
        SetSize(c.pszSize);
        CIPCBuffer buf;
        ASSERT_TRUE(buf.Open());
        EXPECT_EQ(FileSize(FilePath()), c.dwlSize);
        const IPCHEADER hdr = FileHeader();
        EXPECT_TRUE(IsValidIPCHeader(hdr, c.dwlSize));
        EXPECT_EQ(hdr.pairNotices.ulValue, c.ulNotice);
        EXPECT_EQ(hdr.pairUsedBytes.ulValue, c.ulUsed);
        EXPECT_EQ(hdr.pairDataSize.ulValue, c.dwlSize - 1024);
        // Records waiting, or a notice, wake the reader.
        EXPECT_EQ(IsSignalled(buf.m_hevtNewMsgs), c.ulNotice != 0 || c.ulUsed != 0);
        // Releases the buffer before the next case writes its file, so that the next Open is again
        // that of a first user.
        buf.Uninitialize(0, 1);
    }
}

TEST_F(CIPCTest, UnsoundHeaderIsResetWithNoticeTwo)
{
    std::vector<size_t> offsets;
    // The pairs fill 0x58 = 88 bytes, 8 bytes each with the value first, so the complements lie at
    // 4, 12 and so on up to 84.
    for (size_t o = 4; o < 0x58; o += 8)
        offsets.push_back(o); // each of the eleven complements
    for (size_t o : offsets) {
        SCOPED_TRACE(o);
        WriteFile(200000, TestRecord{}.Bytes());
        PatchHeader(o, 0x12345678);
        CIPCBuffer buf;
        ASSERT_TRUE(buf.Open());
        const IPCHEADER hdr = FileHeader();
        EXPECT_TRUE(IsValidIPCHeader(hdr, 200000));
        EXPECT_EQ(hdr.pairNotices.ulValue, IPC_NOTICE_CORRUPT);
        EXPECT_EQ(hdr.pairUsedBytes.ulValue, 0u);
        buf.Uninitialize(0, 1);
    }
    // Versions whose top bytes differ, a data offset other than 1024, used bytes beyond the
    // data size, a data size that does not match the file.
    const struct {
        size_t offset;
        ULONG value;
    } patches[] = {
        {offsetof(IPCHEADER, pairVersion2), 0x02050000},
        {offsetof(IPCHEADER, pairDataOffset), 2048},
        {offsetof(IPCHEADER, pairUsedBytes), 200000},
        {offsetof(IPCHEADER, pairDataSize), 100000},
    };
    for (const auto& p : patches) {
        SCOPED_TRACE(p.offset);
        WriteFile(200000);
        PatchHeader(p.offset, p.value);
        // The complement is patched to match, so the pair itself is sound and only the check of
        // the value can reject it. For example, used bytes of 200000 exceed the data size of
        // 200000 - 1024 = 198976.
        PatchHeader(p.offset + 4, ~p.value);
        CIPCBuffer buf;
        ASSERT_TRUE(buf.Open());
        EXPECT_EQ(FileHeader().pairNotices.ulValue, IPC_NOTICE_CORRUPT);
        EXPECT_TRUE(IsValidIPCHeader(FileHeader(), 200000));
        buf.Uninitialize(0, 1);
    }
}

TEST_F(CIPCTest, VersionsAreBroughtToTheCurrentOne)
{
    const struct {
        size_t offset;
        ULONG value;
    } patches[] = {{offsetof(IPCHEADER, pairVersion1), 0x01040000}, {offsetof(IPCHEADER, pairVersion2), 0x01060000}};
    // One version is lower and one higher than the current 0x01050000, but both share its top byte
    // 0x01. That is enough for the header to be accepted and rewritten, where 0x02050000 makes it
    // unsound.
    for (const auto& p : patches) {
        WriteFile(200000, TestRecord{}.Bytes());
        PatchHeader(p.offset, p.value);
        PatchHeader(p.offset + 4, ~p.value);
        CIPCBuffer buf;
        ASSERT_TRUE(buf.Open());
        const IPCHEADER hdr = FileHeader();
        EXPECT_EQ(hdr.pairVersion1.ulValue, IPC_VERSION);
        EXPECT_EQ(hdr.pairVersion2.ulValue, IPC_VERSION);
        EXPECT_EQ(hdr.pairNotices.ulValue, 0u);
        EXPECT_NE(hdr.pairUsedBytes.ulValue, 0u); // the records stay
        buf.Uninitialize(0, 1);
    }
}

TEST_F(CIPCTest, ConfiguredSizeOutsideItsRangeFallsBackWithAWarning)
{
    const struct {
        const char* pszValue;
        DWORD dwSize;
        const char* pszEvent;
    } cases[] = {
        {"5000", 1000000, "0x80000096"},   {"200000000", 1000000, "0x80000096"}, {"abc", 1000000, "0x80000096"},
        {"10000", 10000, nullptr},         {"100000000", 100000000, nullptr},    {"99999999999999999999", 1000000, "0x80000096"},
    };
    CIPCBuffer buf;
    buf.m_blNT = TRUE;
    // Both limits, 10000 and 100000000, are themselves accepted. The twenty-digit value does not
    // fit in 64 bits, so it shows that an overflowing number falls back to 1000000 instead of
    // wrapping into the range.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszValue);
        // Counting from here lets each case prove that it added exactly one event, or none for an
        // accepted size.
        const size_t cBefore = EventLines().size();
        SetSize(c.pszValue);
        EXPECT_EQ(buf.GetConfiguredSize(), c.dwSize);
        const auto lines = EventLines();
        ASSERT_EQ(lines.size(), cBefore + (c.pszEvent ? 1 : 0));
        if (c.pszEvent) {
            EXPECT_EQ(lines.back()[4], c.pszEvent);
            EXPECT_EQ(lines.back()[2], "Warning");
            EXPECT_EQ(lines.back()[6], "IPC buffer size");
            EXPECT_EQ(lines.back()[7], "1000000");
        }
    }
    // A missing value gives the same default as a bad one but a different event, whose id has the
    // informational severity (leading 4) instead of the warning one (leading 8).
    ASSERT_EQ(DeleteRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_IPC_BUFFER_SIZE), ERROR_SUCCESS);
    EXPECT_EQ(buf.GetConfiguredSize(), 1000000u);
    EXPECT_EQ(EventLines().back()[4], "0x400000FA");

    // Opened with "5000", the file gets 1000000 bytes.
    SetSize("5000");
    ASSERT_TRUE(buf.Open());
    EXPECT_EQ(FileSize(FilePath()), 1000000u);
}

TEST_F(CIPCTest, NextDirectoryMovesTheBuffer)
{
    const std::filesystem::path next = Root() / "ipc-next";
    std::filesystem::create_directories(next);
    SetDir(STR_NEXT_IPC_BUFFER_DIR, next);
    CIPCBuffer buf;
    ASSERT_TRUE(buf.Open());
    EXPECT_TRUE(std::filesystem::exists(next / IPC_FILE_NAME));
    EXPECT_FALSE(std::filesystem::exists(FilePath()));
    // The move shifts the values along: next becomes current, current becomes previous, and next
    // is cleared so that no move stays pending.
    EXPECT_EQ(GetValue(STR_IPC_BUFFER_DIR), MTOW(next.string()));
    EXPECT_EQ(GetValue(STR_PREVIOUS_IPC_BUFFER_DIR), MTOW(m_dir.string()));
    EXPECT_EQ(GetValue(STR_NEXT_IPC_BUFFER_DIR), u"<none>");
    // A moved buffer carries no notice.
    EXPECT_EQ(FileHeader(next / IPC_FILE_NAME).pairNotices.ulValue, 0u);
}

TEST_F(CIPCTest, NextDirectoryThatIsTheCurrentOneIsDropped)
{
    SetDir(STR_NEXT_IPC_BUFFER_DIR, m_dir);
    CIPCBuffer buf;
    ASSERT_TRUE(buf.Open());
    EXPECT_TRUE(std::filesystem::exists(FilePath()));
    EXPECT_EQ(GetValue(STR_NEXT_IPC_BUFFER_DIR), u"<none>");
    // Nothing moved, so the previous directory must not be set; it would name the directory still
    // in use.
    EXPECT_EQ(GetValue(STR_PREVIOUS_IPC_BUFFER_DIR), u"<none>");
}

TEST_F(CIPCTest, UnusableNextDirectoryLeavesTheBufferWithAWarning)
{
    // Neither level of this path exists, and Open is not expected to create them: it stays in the
    // current directory and logs the warning.
    SetDir(STR_NEXT_IPC_BUFFER_DIR, Root() / "missing" / "dir");
    CIPCBuffer buf;
    ASSERT_TRUE(buf.Open());
    EXPECT_TRUE(std::filesystem::exists(FilePath()));
    EXPECT_EQ(GetValue(STR_IPC_BUFFER_DIR), MTOW(m_dir.string()));
    const auto lines = EventLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front()[4], "0x80000098");
    EXPECT_EQ(lines.front()[6], "Next IPC buffer directory");
}

TEST_F(CIPCTest, FailuresAreReportedAndLaterOpensFail)
{
    ASSERT_EQ(DeleteRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_IPC_BUFFER_DIR), ERROR_SUCCESS);
    CIPCBuffer buf;
    EXPECT_FALSE(buf.Open());
    EXPECT_EQ(buf.m_lState, IPCBUF_OPEN_FAILED);
    SetDir(STR_IPC_BUFFER_DIR, m_dir);
    // The failed state sticks to the object: the directory is valid again, yet this Open fails too
    // and logs its own event, 0xC0000067, instead of the first cause.
    EXPECT_FALSE(buf.Open());
    EXPECT_EQ(EventIds(EventLines()), (std::vector<std::string>{"0xC00000CB", "0xC0000067"}));
    EXPECT_FALSE(std::filesystem::exists(FilePath()));

    // A directory that cannot hold the file.
    CIPCBuffer other;
    SetDir(STR_IPC_BUFFER_DIR, Root() / "no" / "such");
    EXPECT_FALSE(other.Open());
    EXPECT_EQ(EventIds(EventLines()).back(), "0xC000006B");
    // The objects of the failed call are gone: a new first user starts clean.
    SetDir(STR_IPC_BUFFER_DIR, m_dir);
    CIPCBuffer again;
    ASSERT_TRUE(again.Open());
    // The notice proves that this object was a first user. Had the failed Open left its shared
    // objects behind, this one would have counted as a later user, which does not create a missing
    // file.
    EXPECT_EQ(FileHeader().pairNotices.ulValue, IPC_NOTICE_RECREATED);
}

TEST_F(CIPCTest, RelativeDirectoriesAreRefused)
{
    // Neither the buffer's directory nor the next one may depend on the working directory.
    for (const char* pszDir : {"", "relative/dir"}) {
        SCOPED_TRACE(std::string("directory \"") + pszDir + "\"");
        SetDir(STR_IPC_BUFFER_DIR, pszDir);
        CIPCBuffer buf;
        EXPECT_FALSE(buf.Open());
        EXPECT_EQ(EventIds(EventLines()).back(), "0xC000006B");
        // For the empty directory this path is the bare file name, so the check covers the working
        // directory, where a relative path would have put the file.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(pszDir) / IPC_FILE_NAME));
    }
    SetDir(STR_IPC_BUFFER_DIR, m_dir);
    SetDir(STR_NEXT_IPC_BUFFER_DIR, "relative/dir");
    CIPCBuffer buf;
    ASSERT_TRUE(buf.Open());
    EXPECT_TRUE(std::filesystem::exists(FilePath()));
    EXPECT_EQ(EventIds(EventLines()).back(), "0x80000098");
}

TEST_F(CIPCTest, OpenAfterTheReleaseSucceedsAndWarnsOnce)
{
    CIPCBuffer buf;
    ASSERT_TRUE(buf.Open());
    buf.Uninitialize(0, 0);
    EXPECT_EQ(buf.m_lState, IPCBUF_RELEASED);
    EXPECT_EQ(buf.m_pHeader, nullptr);
    EXPECT_TRUE(buf.Open());
    EXPECT_TRUE(buf.Open());
    const auto ids = EventIds(EventLines());
    // Counted over the whole log, since both calls to Open succeed after the release but only one
    // of them may warn.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "0x800002EE"), 1);
    // Released, the buffer is no longer in use: the next user is the first again and sizes it.
    SetSize("300000");
    CIPCBuffer next;
    ASSERT_TRUE(next.Open());
    EXPECT_EQ(FileSize(FilePath()), 300000u);
}

TEST_F(CIPCTest, AResizedFileIsRebuiltForItsSizeAndReported)
{
    // About 20 KB of records, so that a file shrunk to a usable size can still cut into them.
    std::vector<BYTE> records;
    for (int i = 0; i < 200; i++)
        records = Concat({records, TestRecord{}.Bytes()});
    const auto cbRecords = static_cast<ULONG>(records.size());
    // A 12000-byte file has 10976 bytes of data, so the records must be longer than that for the
    // shrink to cut into them.
    ASSERT_GT(cbRecords, 12000u - 1024);
    struct Case {
        const char* pszName;
        DWORDLONG dwlResized; // what another process makes of the 200000-byte file
        DWORD dwRebuilt;      // the size the buffer is rebuilt for
        bool blKept;          // the records stay
        bool blHeaderCut;     // the header went with the resize
    } cases[] = {
        {"grown", 300000, 300000, true, false},
        {"shrunk behind the records", 150000, 150000, true, false},
        {"shrunk into the records", 12000, 12000, false, false},
        {"shrunk into the records, below the smallest size", 500, 200000, false, false},
        {"shrunk into the header", 40, 200000, false, true},
        {"emptied", 0, 200000, false, true},
        {"grown past the largest size", 100000001, 200000, true, false},
    };
    // A new size within 10000 to 100000000 is adopted; 500, 40, 0 and 100000001 are not, and the
    // file goes back to the 200000 bytes mapped. Unlike a shrink at Open, records survive here
    // when they lie wholly within the resized file, as at 150000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        WriteFile(200000, records);
        CIPCBuffer buf;
        ASSERT_TRUE(buf.Open());
        EXPECT_TRUE(buf.FollowFileSize()); // the size is the one mapped: nothing to do
        const size_t cEvents = EventLines().size();

        std::filesystem::resize_file(FilePath(), c.dwlResized);
        // The result is also true when there was nothing to do, so the rebuild itself is proved by
        // the checks of size, header and events that follow.
        ASSERT_TRUE(buf.FollowFileSize());
        EXPECT_EQ(FileSize(FilePath()), c.dwRebuilt);
        EXPECT_EQ(buf.m_dwFileSize, c.dwRebuilt);
        IPCHEADER hdr;
        ASSERT_TRUE(buf.ReadHeader(hdr));
        EXPECT_TRUE(IsValidIPCHeader(hdr, c.dwRebuilt));
        EXPECT_EQ(hdr.pairUsedBytes.ulValue, c.blKept ? cbRecords : 0u);
        // At 500 bytes the 88 bytes of pairs survive, so the loss counts as shrinking; at 40 or 0
        // they do not, and the header is reported as corrupt.
        EXPECT_EQ(hdr.pairNotices.ulValue, c.blKept ? 0u : c.blHeaderCut ? IPC_NOTICE_CORRUPT : IPC_NOTICE_SHRUNK);
        if (c.blKept) {
            std::vector<BYTE> copy(cbRecords);
            ASSERT_TRUE(buf.ReadData(copy.data(), cbRecords));
            EXPECT_EQ(copy, records);
        }
        // One event names the file, the sizes and what was lost.
        const auto lines = EventLines();
        ASSERT_EQ(lines.size(), cEvents + 1);
        std::vector<std::string> inserts = {FilePath().string(), "200000", std::to_string(c.dwlResized),
                                            std::to_string(c.dwRebuilt)};
        // With the header gone the number of used bytes is unknown, so that event has four inserts
        // and its own id; otherwise a fifth gives the bytes lost, 0 when the records stay.
        if (!c.blHeaderCut) // the bytes of records lost
            inserts.push_back(c.blKept ? "0" : std::to_string(cbRecords));
        // Six fields come before the inserts, so the line has 10 or 11 in all and the inserts
        // start at index 6.
        ASSERT_EQ(lines.back().size(), 6 + inserts.size());
        EXPECT_EQ(lines.back()[2], "Warning");
        EXPECT_EQ(lines.back()[4], c.blHeaderCut ? "0x8000009B" : "0x8000009A");
        EXPECT_EQ(std::vector<std::string>(lines.back().begin() + 6, lines.back().end()), inserts);

        // Writers go on in the rebuilt buffer, and nothing more is reported.
        EXPECT_TRUE(buf.FollowFileSize());
        EXPECT_TRUE(AppendRecords(buf, TestRecord{}.Bytes()));
        EXPECT_EQ(EventLines().size(), cEvents + 1);
        buf.Uninitialize(0, 1);
    }
}
