/*
 * Runs an engine's cache save and cache load, and its pickup of an IPC buffer left in another
 * directory, against real files under a per-test root. Helpers build cache and buffer files byte
 * by byte, so loading is tested on input the save did not write. What a save wrote is read back
 * through the core's record reader rather than through LoadCache. The tests pass messages through
 * the global server state gbls, and judge each step by four things: what gbls holds, which files
 * remain, which registry values remain, and which events or service messages were reported. Both
 * fixtures derive from CLifeTest and own a fresh m_core per test.
 */
#include "LifeTestSupport.h"

#include "support/RecordTestSupport.h"
#include "core/XHandleFile.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "platform/base/Guid.h"
#include "server/ServerFiles.h"

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// File11 puts this block in front of its header, so the loader has to recognise the older layout
// from the first 16 bytes of the file.
const Bytes kVersion11 = {0x4C, 0x00, 0x58, 0x00, 0x00, 0x00, 0x01, 0x01, 0xB3, 0xFF, 0xA7, 0xFF, 0xFF, 0xFF, 0xFE, 0xFE};
const Bytes kVersion13 = {0x00, 0x58, 0x00, 0x4C, 0x01, 0x03, 0x00, 0x00, 0xFF, 0xA7, 0xFF, 0xB3, 0xFE, 0xFC, 0xFF, 0xFF};
// Follows kVersion13 directly in the file that holds no record at all; a load must take that as an
// empty cache and not as damage.
const Bytes kEnd = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Odd numbers get the key K1 and even ones an empty key, so a run of two or more messages carries
// both through a file. The text ends in the number: NewMessage(5) reads "message 5", which is how
// a test tells where a message ended up. The bias is negative so that a lost sign would show. The
// object comes back as a raw pointer; callers add it to a CLXRefArray, and nothing here deletes
// it.
CLogMsg* NewMessage(int i)
{
    auto* plm = new CLogMsg;
    CoCreateGuid(&plm->m_guid);
    plm->m_lxsKey = CLXString(i % 2 ? u"K1" : u"");
    plm->m_ulType = _LX_INFO;
    plm->m_dwlGMT = 132000000000000000ull + static_cast<DWORDLONG>(i);
    plm->m_sBias = -60;
    plm->m_ulLine = static_cast<ULONG>(i);
    plm->m_ulPID = 100;
    plm->m_ulTID = 200;
    plm->m_lxsComponent = CLXString(u"Component");
    plm->m_lxsMachine = CLXString(u"host");
    plm->m_lxsMessage = CLXString(Utf8ToUtf16("message " + std::to_string(i)));
    return plm;
}

// EXPECT and not ASSERT, so that one run lists all the compared fields that differ instead of
// stopping at the first.
void ExpectSameMessage(const CLogMsg& a, const CLogMsg& b)
{
    EXPECT_EQ(a.m_guid, b.m_guid);
    EXPECT_EQ(a.m_lxsKey, b.m_lxsKey);
    EXPECT_EQ(a.m_ulType, b.m_ulType);
    EXPECT_EQ(a.m_dwlGMT, b.m_dwlGMT);
    EXPECT_EQ(a.m_sBias, b.m_sBias);
    EXPECT_EQ(a.m_ulLine, b.m_ulLine);
    EXPECT_EQ(a.m_ulPID, b.m_ulPID);
    EXPECT_EQ(a.m_lxsComponent, b.m_lxsComponent);
    EXPECT_EQ(a.m_lxsMachine, b.m_lxsMachine);
    EXPECT_EQ(a.m_lxsMessage, b.m_lxsMessage);
}

// The body of a cache record holding the messages (the count may be given otherwise).
Bytes CacheBody(const CLXRefArray<CLogMsg>& aplm, ULONG ulVersion, std::optional<ULONG> ulCount = std::nullopt)
{
    // The count goes in front of the messages and is not checked against them here. With ulCount
    // 100000 and three messages, the body claims far more than it contains, which is the corrupt
    // input one test needs.
    CXStream x(XTYPE_CACHE, 'F', ulVersion);
    x.WriteULONG(ulCount.value_or(aplm.GetSize()));
    for (const CLogMsg* plm : aplm)
        plm->Write(x, CLogMsg::formServer);
    return BodyOf(x);
}

// A 1.3 record file around a stream with the body.
std::string File13(ULONG ulType, const Bytes& body)
{
    // The body is copied in as raw bytes, already serialised, so a damaged or cut body gets a
    // stream of just its own length. What a loader then rejects is the content, not a disagreement
    // between the stream's size and its bytes.
    CXStream x(ulType, 'F', EX_META_VERSION);
    std::copy(body.begin(), body.end(), x.Alloc(static_cast<ULONG>(body.size())));
    const std::string strPath = (std::filesystem::temp_directory_path() / "record.lxd").string();
    EXPECT_TRUE(WriteRecordFile(strPath, x, 0644));
    // The file is read back and removed so that callers hold the bytes as a string, which they can
    // alter before writing, and later compare with what is on disk.
    std::string bytes = FileBytes(strPath).value_or("");
    std::filesystem::remove(strPath);
    return bytes;
}

// A 1.1 cache file: little-endian version block and header, the plain body, no prefix.
std::string File11(const Bytes& body)
{
    XHEADER h{};
    h.ulSize = static_cast<ULONG>(body.size());
    // The checksum is taken over the plain body, as nothing is sealed in this layout, and
    // SetComplements comes after the last field is assigned.
    h.ulChecksum = StreamChecksum(body.data(), h.ulSize);
    h.bCharSize = 2;
    h.bFormat = 'F';
    h.ulType = XTYPE_CACHE;
    h.ulVersion = EX_LOWEST_VERSION;
    h.SetComplements();
    BYTE abHeader[XHEADER::WIRE_SIZE];
    // The false argument selects the little-endian order; the header must agree with the version
    // block in front of it.
    h.Store(abHeader, false);
    return std::string(kVersion11.begin(), kVersion11.end()) + std::string(abHeader, abHeader + sizeof abHeader) +
           std::string(body.begin(), body.end());
}

// No file is left half written beside the cache file.
bool NoTemporaryFiles(const std::filesystem::path& dir)
{
    // A name that starts with a dot counts as a temporary file, because a save writes to such a
    // name first and moves it over the cache file at the end.
    for (const std::string& name : FolderEntries(dir))
        if (name[0] == '.')
            return false;
    return true;
}

// Tests of saving and loading the cache. The configured cache directory is Root() unless a test
// changes it, so CachePath() is where a save goes by default.
class CCacheFileTest : public CLifeTest {
protected:
    std::filesystem::path CachePath() const { return Root() / "LXCache.lxd"; }

    static void FillCache(CLXRefArray<CLogMsg>& aplm, int n)
    {
        for (int i = 0; i < n; i++)
            aplm.Add(NewMessage(i));
    }

    // The cache file as the core's record reader finds it: the record's messages.
    static CLXRefArray<CLogMsg> ReadWithTheRecordReader(const std::filesystem::path& path, ULONG* pulVersion = nullptr)
    {
        // The checks in here are EXPECT because ASSERT can only be used in a function that returns
        // void. A failed one is still reported, and the caller's check of the size then shows how
        // much was read.
        CLXRefArray<CLogMsg> aplm;
        CUniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        EXPECT_TRUE(file.IsValid());
        CXHandleFile xf;
        xf.Attach(file.Get());
        ULONG ulVersion = 0;
        EXPECT_EQ(xf.ReadVersion(&ulVersion), 0);
        if (pulVersion)
            *pulVersion = ulVersion;
        // The stream starts without a type or format, so the two checks after the read prove what
        // the file itself says.
        CXStream x(XTYPE_NONE, 0, 0);
        EXPECT_EQ(xf.ReadStream(x, EX_META_VERSION), 0);
        EXPECT_EQ(x.GetType(), XTYPE_CACHE);
        EXPECT_EQ(x.GetFormat(), 'F');
        const ULONG ulCount = x.ReadULONG();
        for (ULONG i = 0; i < ulCount; i++)
            aplm.Add(new CLogMsg(x, CLogMsg::formServer));
        // A second read must find the end marker right behind the one record. It reports
        // XERR_VERSION for the marker too, so only IsEnd tells a proper end from a bad prefix.
        CXStream end(XTYPE_NONE, 0, 0);
        EXPECT_EQ(xf.ReadStream(end, EX_META_VERSION), XERR_VERSION); // the end marker
        EXPECT_TRUE(xf.GetPrefix().IsEnd());
        return aplm;
    }

    // Empty when the registry value does not exist, which tests use to prove that no path was
    // recorded.
    std::optional<std::string> LKGCacheFile() const { return GetText(STR_LNG_KEY, STR_LNG_CACHE_DIR); }

    CLXServerCore m_core;
};

TEST_F(CCacheFileTest, TheCacheSurvivesAStopAndAStart)
{
    // The same objects go into this array and into gbls.m_aplm. The save empties the latter, and
    // the references held here keep the messages alive for the comparison with the file.
    CLXRefArray<CLogMsg> aplmSent;
    FillCache(aplmSent, 5);
    for (CLogMsg* plm : aplmSent)
        gbls.m_aplm.Add(plm);
    // What the distribution thread still has queued goes into the file after the cache.
    CDistThread dist(u"host");
    // A pointer to a local object: it has to be cleared again before the test returns, or gbls
    // would keep the address of a destroyed thread object.
    gbls.m_pDistThread = &dist;
    TestRecord r;
    r.strMessage = u"still queued";
    gbls.m_apIPCBlocks.Add(NewTestBlock(r.Bytes()));
    // So does a forwarded batch queued at the stop, delivered to nobody.
    auto* paplmForwarded = new CLXRefArray<CLogMsg>;
    paplmForwarded->Add(NewMessage(5));
    // The queue takes the array over; the test does not delete it, and expects the pending list to
    // be empty after the save.
    gbls.QueueMessages(paplmForwarded);

    DWORD dwBits = 0;
    // The save runs in the stopped state, as at a real stop; the state is put back afterwards
    // because the same test goes on to act as the next start.
    gbls.SetState(SERVER_STOPPED);
    m_core.SaveCache(&dwBits);
    gbls.SetState(SERVER_START_PENDING);
    gbls.m_pDistThread = nullptr;
    EXPECT_EQ(dwBits, 0u);
    EXPECT_TRUE(gbls.m_aplm.IsEmpty());
    EXPECT_TRUE(gbls.m_apIPCBlocks.IsEmpty());
    EXPECT_TRUE(gbls.m_apaplmPending.IsEmpty());
    EXPECT_EQ(LKGCacheFile(), CachePath().string());
    struct stat st{};
    ASSERT_EQ(::lstat(CachePath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(NoTemporaryFiles(Root()));

    CLXRefArray<CLogMsg> aplmFile = ReadWithTheRecordReader(CachePath());
    // Five cached messages, then one from the IPC block, then one from the pending batch: 5 + 1 +
    // 1 = 7. The order matters, as index 5 must be the IPC record and index 6 the forwarded
    // message.
    ASSERT_EQ(aplmFile.GetSize(), 7u);
    for (ULONG i = 0; i < 5; i++)
        ExpectSameMessage(*aplmFile[i], *aplmSent[i]);
    EXPECT_EQ(Text(aplmFile[5]->m_lxsMessage), "still queued");
    EXPECT_EQ(Text(aplmFile[6]->m_lxsMessage), "message 5");

    const std::string savedBytes = FileBytes(CachePath()).value_or("");
    // The last-known-good path is the configured path here, so a successful load has to record it
    // again without a warning.
    m_core.m_strLKGCacheFile = CachePath().string();
    m_core.LoadCache(0);
    ASSERT_EQ(gbls.m_aplm.GetSize(), 7u);
    for (ULONG i = 0; i < 7; i++) {
        ExpectSameMessage(*gbls.m_aplm[i], *aplmFile[i]);
        // A count of 1 means that the cache alone holds the loaded message, so removing it from
        // the array frees it.
        EXPECT_EQ(gbls.m_aplm[i]->GetRefCount(), 1);
    }
    // The file stays until a save replaces it: a start that never reaches its stop leaves it
    // for the next one.
    EXPECT_EQ(FileBytes(CachePath()), savedBytes);
    EXPECT_EQ(LKGCacheFile(), CachePath().string());
    EXPECT_TRUE(EventLines().empty());
    EXPECT_TRUE(TakeServiceMessages().empty());

    // The next save replaces it with the cache, which holds what was read once.
    gbls.m_aplm.Add(NewMessage(6));
    m_core.SaveCache(&dwBits);
    EXPECT_EQ(dwBits, 0u);
    const CLXRefArray<CLogMsg> aplmNext = ReadWithTheRecordReader(CachePath());
    // Seven loaded plus one new. A save that appended to the old file, or a load that left its
    // messages in twice, would give more than 8.
    ASSERT_EQ(aplmNext.GetSize(), 8u);
    for (ULONG i = 0; i < 7; i++)
        ExpectSameMessage(*aplmNext[i], *aplmFile[i]);
    EXPECT_TRUE(NoTemporaryFiles(Root()));
}

TEST_F(CCacheFileTest, EmptyCachesAndVersionOneOneFiles)
{
    // An empty cache is saved as a record of count 0.
    DWORD dwBits = 0;
    m_core.SaveCache(&dwBits);
    EXPECT_EQ(dwBits, 0u);
    // Even for an empty cache there is a record to read, with its count, before the end marker;
    // the reader checks both.
    EXPECT_EQ(ReadWithTheRecordReader(CachePath()).GetSize(), 0u);

    // A file holding only the end marker loads nothing.
    const std::string endOnly =
        std::string(kVersion13.begin(), kVersion13.end()) + std::string(kEnd.begin(), kEnd.end());
    WriteFileBytes(CachePath(), endOnly);
    m_core.LoadCache(0);
    EXPECT_TRUE(gbls.m_aplm.IsEmpty());
    EXPECT_EQ(FileBytes(CachePath()), endOnly);

    // A 1.1 file is read (and kept until the save); the next save writes 1.3.
    CLXRefArray<CLogMsg> aplm;
    FillCache(aplm, 3);
    const std::string file11 = File11(CacheBody(aplm, EX_LOWEST_VERSION));
    WriteFileBytes(CachePath(), file11);
    // The cache is still empty after the load of the end marker, so the three messages counted
    // next can only come from the 1.1 file.
    m_core.LoadCache(0);
    ASSERT_EQ(gbls.m_aplm.GetSize(), 3u);
    for (ULONG i = 0; i < 3; i++)
        ExpectSameMessage(*gbls.m_aplm[i], *aplm[i]);
    EXPECT_EQ(FileBytes(CachePath()), file11);
    m_core.SaveCache(&dwBits);
    ULONG ulVersion = 0;
    EXPECT_EQ(ReadWithTheRecordReader(CachePath(), &ulVersion).GetSize(), 3u);
    EXPECT_EQ(ulVersion, EX_META_VERSION);
    // Checked once for the whole test: neither the empty file nor the old version may be reported
    // as a failure.
    EXPECT_TRUE(EventLines().empty());
}

TEST_F(CCacheFileTest, AFileThatFailsLoadsNothingAndIsKept)
{
    CLXRefArray<CLogMsg> aplm;
    FillCache(aplm, 3);
    Bytes cut = CacheBody(aplm, EX_META_VERSION);
    // The cut is made before File13 wraps the body, so the first two messages are whole and the
    // failure comes only at the third. The test then requires an empty cache: messages read before
    // the error must not stay.
    cut.resize(cut.size() - 12); // the third message ends inside its text
    // Each case is a complete file and the text expected as the cause. The last one overwrites
    // bytes 4 and 5 inside the version block; the length 2 is given because the second byte is
    // zero, where a plain C string would end.
    struct Case {
        const char* name;
        std::string file;
        const char* insert;
    } cases[] = {
        {"a count the file cannot hold", File13(XTYPE_CACHE, CacheBody(aplm, EX_META_VERSION, 100000)), "The data is corrupt."},
        {"a record cut short", File13(XTYPE_CACHE, cut), "The data is corrupt."},
        {"a configuration record", File13(XTYPE_CONFIG, CacheBody(aplm, EX_META_VERSION)), "Incompatible version."},
        {"a broken version block", File13(XTYPE_CACHE, CacheBody(aplm, EX_META_VERSION)).replace(4, 2, "\x03\x00", 2),
         "The data is corrupt."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(CachePath(), c.file);
        m_core.LoadCache(0);
        EXPECT_TRUE(gbls.m_aplm.IsEmpty());
        EXPECT_EQ(FileBytes(CachePath()), c.file);
        // Each pass expects exactly one entry, which works because taking the messages also clears
        // them. The event log is not cleared between cases, so the check below looks at its last
        // line.
        EXPECT_EQ(TakeServiceMessages(),
                  (std::vector<std::pair<ULONG, std::string>>{{1014, "The cache file could not be read at message server start."}}));
        const auto lines = EventLines();
        ASSERT_FALSE(lines.empty());
        // In an event line, field 4 is the event code and the fields from 6 on are the inserted
        // texts, here the cause.
        EXPECT_EQ(lines.back()[4], "0x8000012E");
        EXPECT_EQ(lines.back()[6], c.insert);
    }
    // None of the loads succeeded, so no path may have been recorded as last known good.
    EXPECT_FALSE(LKGCacheFile());
}

TEST_F(CCacheFileTest, AMissingFileIsReportedUnlessTheInstallationIsFresh)
{
    // The same missing file both times: only the fresh-install flag makes the load silent, and
    // another flag value such as 0x200 does not.
    m_core.LoadCache(EXIT_FRESH_INSTALL);
    EXPECT_TRUE(EventLines().empty());
    EXPECT_TRUE(TakeServiceMessages().empty());

    m_core.LoadCache(0x200);
    EXPECT_EQ(TakeServiceMessages().size(), 1u);
    const auto lines = EventLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][4], "0x8000012D");
    EXPECT_EQ(lines[0][6], ErrorText(ERROR_FILE_NOT_FOUND));
}

TEST_F(CCacheFileTest, TheLastKnownGoodPathServesWhenTheConfiguredOneFails)
{
    // The configuration moved the cache directory: the old file is read through LKG "Cache dir".
    const std::filesystem::path oldDir = Root() / "old";
    std::filesystem::create_directories(oldDir);
    CLXRefArray<CLogMsg> aplm;
    FillCache(aplm, 2);
    // The same fallback with a changed and with an unchanged configuration. After a change the
    // configured file is expected to be missing, so only the second pass may add an event.
    for (BOOL blNewConfig : {TRUE, FALSE}) {
        SCOPED_TRACE(blNewConfig);
        gbls.m_blNewConfig = blNewConfig;
        // Without this the second pass would start with the two messages of the first, and a count
        // of 2 would no longer prove that this load read the file.
        gbls.m_aplm.RemoveAll();
        WriteFileBytes(oldDir / "LXCache.lxd", File13(XTYPE_CACHE, CacheBody(aplm, EX_META_VERSION)));
        m_core.m_strLKGCacheFile = (oldDir / "LXCache.lxd").string();
        m_core.LoadCache(0);
        EXPECT_EQ(gbls.m_aplm.GetSize(), 2u);
        EXPECT_TRUE(FileBytes(oldDir / "LXCache.lxd"));
        EXPECT_EQ(LKGCacheFile(), (oldDir / "LXCache.lxd").string());
    }
    const auto lines = EventLines(); // only the start with an unchanged configuration warns
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][4], "0x80000161");
    EXPECT_EQ(lines[0][6], ErrorText(ERROR_FILE_NOT_FOUND));

    // The stop saves to the configured directory, and LKG "Cache dir" follows it; the old
    // file, whose messages the new one holds, goes.
    DWORD dwBits = 0;
    // m_strLKGCacheFile still names the old file here. That is how the save knows which file to
    // remove once the new one is in place.
    m_core.SaveCache(&dwBits);
    EXPECT_EQ(dwBits, 0u);
    EXPECT_EQ(ReadWithTheRecordReader(CachePath()).GetSize(), 2u);
    EXPECT_EQ(LKGCacheFile(), CachePath().string());
    EXPECT_FALSE(FileBytes(oldDir / "LXCache.lxd"));
}

TEST_F(CCacheFileTest, AFailedSaveKeepsTheOldFileSetsItsBitsAndNamesTheCause)
{
    const std::filesystem::path lkgDir = Root() / "lkg";
    std::filesystem::create_directories(lkgDir);
    const std::string strLKG = (lkgDir / "LXCache.lxd").string();
    const std::string strMissing = (Root() / "missing" / "LXCache.lxd").string();
    const std::string strGone = (Root() / "gone" / "LXCache.lxd").string();
    // A save tries the configured path, then the last-known-good path if there is a different one.
    // EXIT_CACHE_NOT_SAVED is set when the first attempt fails; the second adds
    // EXIT_CACHE_SAVED_LKG or EXIT_CACHE_LOST. With strGone both attempts fail, so two bits and
    // two reported paths are expected.
    struct Case {
        const char* name;
        std::string lkg;
        DWORD bits;
        std::vector<std::string> failed; // the paths reported, in order
        DWORD nextStartEvent;            // what the next start reports for the bit 0x8
    } cases[] = {
        {"no directory, no last-known-good path", "", EXIT_CACHE_NOT_SAVED, {strMissing}, 0x80000163},
        {"no directory, a good last-known-good path", strLKG, EXIT_CACHE_NOT_SAVED | EXIT_CACHE_SAVED_LKG, {strMissing},
         0x8000015E},
        {"both missing", strGone, EXIT_CACHE_NOT_SAVED | EXIT_CACHE_LOST, {strMissing, strGone}, 0x8000015E},
        // Not tried twice, nor reported as a second attempt.
        {"the same path", strMissing, EXIT_CACHE_NOT_SAVED, {strMissing}, 0x80000163},
    };
    // This directory is never created, and the save must not create it either; each case therefore
    // fails at its first attempt.
    Config().m_lxsCacheDir = CLXString(Utf8ToUtf16((Root() / "missing").string()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file and the registry value are removed first, so that what is found after the save
        // was written in this pass and not by an earlier case.
        std::filesystem::remove(strLKG);
        DeleteRegValue(HKEY_LOCAL_MACHINE, STR_LNG_KEY, STR_LNG_CACHE_DIR);
        m_core.m_strLKGCacheFile = c.lkg;
        FillCache(gbls.m_aplm, 3);
        // The log grows over the cases; only the lines from this position on belong to the present
        // save.
        const size_t cBefore = EventLines().size();
        DWORD dwBits = 0;
        m_core.SaveCache(&dwBits);
        EXPECT_EQ(dwBits, c.bits);
        // The cache is emptied even when nothing could be written, so each case begins with
        // exactly the three messages it adds.
        EXPECT_TRUE(gbls.m_aplm.IsEmpty());
        if (c.bits & EXIT_CACHE_SAVED_LKG) {
            EXPECT_EQ(ReadWithTheRecordReader(strLKG).GetSize(), 3u);
            EXPECT_EQ(LKGCacheFile(), strLKG);
        } else {
            EXPECT_FALSE(LKGCacheFile());
        }
        const auto lines = EventLines();
        std::vector<std::string> failed;
        for (size_t i = cBefore; i < lines.size(); i++) {
            ASSERT_EQ(lines[i].size(), 8u);
            EXPECT_EQ(lines[i][4], "0x80000162");
            EXPECT_EQ(lines[i][5], "The Lexvan message server could not save its cache to '" + lines[i][6] +
                                       "':  " + ErrorText(ERROR_FILE_NOT_FOUND));
            failed.push_back(lines[i][6]);
        }
        EXPECT_EQ(failed, c.failed);
        // The next start tells of an attempt at the last-known-good path only when one was made.
        EXPECT_EQ(CLXServerCore::CacheNotSavedEvent(dwBits), c.nextStartEvent);
    }

    // A write that fails on the way, after a start read the file: the file read stays byte
    // for byte, no other file is left, the event names the cause, and the next start reads
    // the last saved cache again.
    Config().m_lxsCacheDir = CLXString(Utf8ToUtf16(Root().string()));
    m_core.m_strLKGCacheFile = CachePath().string();
    FillCache(gbls.m_aplm, 1);
    DWORD dwBits = 0;
    m_core.SaveCache(&dwBits);
    const std::string oldBytes = FileBytes(CachePath()).value();
    m_core.LoadCache(0);
    ASSERT_EQ(gbls.m_aplm.GetSize(), 1u);
    // With the loaded one this makes 2001 messages. 64 KiB leaves less than 33 bytes for each,
    // while the three texts of a message alone take at least 9 + 4 + 9 characters of two bytes, 44
    // bytes. The write is thus sure to hit the limit partway.
    FillCache(gbls.m_aplm, 2000);
    dwBits = 0;
    {
        // Room for the old file and the event log, not for the new file.
        CFileSizeLimit limit(64 * 1024);
        m_core.SaveCache(&dwBits);
    }
    EXPECT_EQ(dwBits, EXIT_CACHE_NOT_SAVED);
    EXPECT_EQ(FileBytes(CachePath()), oldBytes);
    EXPECT_TRUE(NoTemporaryFiles(Root()));
    const auto event = EventLines().back();
    EXPECT_EQ(event[4], "0x80000162");
    EXPECT_EQ(event[6], CachePath().string());
    EXPECT_EQ(event[7], ErrorText(ERROR_FILE_TOO_LARGE));
    // Gives 1 and not 2001: the failed save emptied the cache, and the load brings back just the
    // message of the last good save.
    m_core.LoadCache(0);
    EXPECT_EQ(gbls.m_aplm.GetSize(), 1u);
}

TEST_F(CCacheFileTest, ADiskFullIsNamedAndCostsNoFile)
{
    // The writer of the cache file over a device that is always full, as a file system is
    // when its disk has no room left: the write fails with the system's word for it.
    WriteFileBytes(CachePath(), "old");
    CReplacementFile file;
    ASSERT_TRUE(file.Create(CachePath().string(), 0600));
    CUniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full.IsValid());
    // dup3 makes the replacement file's own descriptor number refer to the full device, so the
    // writer needs no change. The temporary file stays in the folder under its name, and Abandon
    // still has it to remove.
    ASSERT_EQ(::dup3(full.Get(), file.GetHandle(), O_CLOEXEC), file.GetHandle());
    CXHandleFile xf;
    xf.Attach(file.GetHandle());
    CXStream x(XTYPE_CACHE, 'F', EX_META_VERSION);
    x.WriteULONG(0);
    // Cleared first, so the code read below can only come from the writes. The && chain stops at
    // the first call that fails, and no later call can overwrite its error.
    SetLastError(0);
    EXPECT_FALSE(xf.WriteVersion(EX_META_VERSION) && xf.WriteStream(x) && xf.WriteEnd());
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(ErrorText(GetLastError()), "There is not enough space on the disk.");
    // The new file never took the place of the cache file, so the old content must still be there
    // and the temporary name gone.
    file.Abandon();
    EXPECT_EQ(FileBytes(CachePath()), "old");
    EXPECT_TRUE(NoTemporaryFiles(Root()));
}

TEST_F(CCacheFileTest, WhatASaveCutShortLeftIsRemovedAtTheStart)
{
    const std::filesystem::path lkgDir = Root() / "lkg";
    std::filesystem::create_directories(lkgDir);
    m_core.m_strLKGCacheFile = (lkgDir / "LXCache.lxd").string();
    // Removed is only a dot, the cache file's name, a dot and exactly six letters or digits. The
    // other names each miss that by one thing: five characters, seven, a hyphen, no leading dot,
    // an X for the second dot, or another file's name.
    struct Case {
        std::string name;
        bool blRemoved;
    } cases[] = {
        {".LXCache.lxd.a1B2c3", true},
        {".LXCache.lxd.ZZZZZZ", true},
        {".LXCache.lxd.a1B2c", false},   // not a name the save makes
        {".LXCache.lxd.a1B2c3d", false},
        {".LXCache.lxd.a1-2c3", false},
        {"LXCache.lxd.a1B2c3", false},
        {".LXCache.lxdXa1B2c3", false},
        {".server.lxc.a1B2c3", false},   // another file's
    };
    // Both the configured directory and that of the last-known-good path are filled, since a save
    // can have been cut short in either.
    for (const std::filesystem::path& dir : {Root(), lkgDir})
        for (const Case& c : cases)
            WriteFileBytes(dir / c.name, std::string(1000, 'x'));
    // Only regular files: a folder or a link of that name, and what a link points to, stay.
    std::filesystem::create_directory(Root() / ".LXCache.lxd.dir000");
    std::filesystem::create_symlink(Root() / "target", Root() / ".LXCache.lxd.link00");
    WriteFileBytes(Root() / "target", "target");

    gbls.m_blNewConfig = TRUE; // no cache file is read, nor a warning for it
    m_core.LoadCache(EXIT_FRESH_INSTALL);
    for (const std::filesystem::path& dir : {Root(), lkgDir}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(dir / c.name);
            EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.blRemoved);
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(Root() / ".LXCache.lxd.dir000"));
    EXPECT_TRUE(std::filesystem::is_symlink(Root() / ".LXCache.lxd.link00"));
    EXPECT_EQ(FileBytes(Root() / "target"), "target");
    EXPECT_TRUE(EventLines().empty());
}

TEST_F(CCacheFileTest, TheCacheFileIsTheOwnersAloneWhateverTheUmask)
{
    // lstat, so that a link would be judged itself and not its target. The mask drops the file
    // type and keeps the permission bits, including the special ones.
    auto mode = [](const std::filesystem::path& path) {
        struct stat st{};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    };
    // Under 022 a file created too wide could pass as narrower than was asked for; under 0 nothing
    // is taken away, so 0600 has to come from the code itself.
    for (const mode_t umaskTest : {mode_t(0), mode_t(022)}) {
        SCOPED_TRACE(umaskTest);
        const mode_t umaskOld = ::umask(umaskTest);
        // The pointer serves as a scope guard: its deleter frees nothing and only sets the old
        // umask, also when an ASSERT leaves the test early. umaskOld is declared first so that it
        // still exists when the deleter reads it.
        const std::unique_ptr<const mode_t, void (*)(const mode_t*)> restore(&umaskOld,
                                                                             [](const mode_t* p) { ::umask(*p); });
        // The new file of a save, from its creation on.
        {
            // The inner block ends the object before the save below. It is never committed, and
            // its temporary file has to go with it, or the second pass would find two names
            // instead of one.
            CReplacementFile file;
            ASSERT_TRUE(file.Create(CachePath().string(), 0600));
            std::vector<std::string> names = FolderEntries(Root());
            std::erase_if(names, [](const std::string& name) { return name.rfind(".LXCache.lxd.", 0) != 0; });
            ASSERT_EQ(names.size(), 1u);
            EXPECT_EQ(mode(Root() / names[0]), 0600u);
        }
        // The saved file.
        FillCache(gbls.m_aplm, 2);
        DWORD dwBits = 0;
        m_core.SaveCache(&dwBits);
        EXPECT_EQ(mode(CachePath()), 0600u);
        // A wider file of an earlier version is narrowed when it is read.
        ASSERT_EQ(::chmod(CachePath().c_str(), 0644), 0);
        m_core.LoadCache(0);
        EXPECT_EQ(gbls.m_aplm.GetSize(), 2u);
        EXPECT_EQ(mode(CachePath()), 0600u);
        // The next pass adds two messages and expects two after its load; left in place, these
        // would make it four.
        gbls.m_aplm.RemoveAll();
    }
}

TEST_F(CCacheFileTest, TheCacheFileIsNeverReachedThroughALinkOrARelativePath)
{
    const std::filesystem::path target = Root() / "elsewhere.lxd";
    CLXRefArray<CLogMsg> aplm;
    // The target is a valid cache file with two messages, so an empty cache after the load can
    // only be due to the link.
    FillCache(aplm, 2);
    const std::string bytes = File13(XTYPE_CACHE, CacheBody(aplm, EX_META_VERSION));
    WriteFileBytes(target, bytes);
    std::filesystem::create_symlink(target, CachePath());

    m_core.LoadCache(0);
    EXPECT_TRUE(gbls.m_aplm.IsEmpty());
    ASSERT_EQ(EventLines().size(), 1u);
    EXPECT_EQ(EventLines()[0][4], "0x8000012D");
    EXPECT_EQ(EventLines()[0][6], ErrorText(ERROR_CANTOPEN));

    // The save replaces the link by a file of its own; the link's target stays as it was.
    FillCache(gbls.m_aplm, 1);
    DWORD dwBits = 0;
    m_core.SaveCache(&dwBits);
    EXPECT_EQ(dwBits, 0u);
    EXPECT_EQ(ReadWithTheRecordReader(CachePath()).GetSize(), 1u);
    EXPECT_FALSE(std::filesystem::is_symlink(CachePath()));
    EXPECT_EQ(FileBytes(target), bytes);

    // A relative cache directory is not used in either direction.
    Config().m_lxsCacheDir = CLXString(u"relative");
    m_core.LoadCache(0);
    EXPECT_EQ(EventLines().back()[6], ErrorText(ERROR_BAD_PATHNAME));
    FillCache(gbls.m_aplm, 1);
    m_core.SaveCache(&dwBits);
    EXPECT_EQ(dwBits, EXIT_CACHE_NOT_SAVED);
}

// --- the previous IPC buffer ----------------------------------------------------------------

class CPreviousIPCTest : public CLifeTest {
protected:
    // A directory apart from the configured IPC directory, unless a test makes the two the same.
    std::filesystem::path OldDir() const { return Root() / "oldipc"; }
    std::filesystem::path OldFile() const { return OldDir() / "LXIPC.lxd"; }

    // An IPC buffer file of dwFileSize bytes whose header holds the records.
    void WriteBuffer(const Bytes& records, DWORD dwFileSize = 4096, bool blBreakHeader = false)
    {
        // The block is built only for its header, which describes a buffer of dwFileSize bytes
        // holding these records; the unique_ptr frees it after the header is copied.
        std::unique_ptr<CIPCBlock> pBlock(NewTestBlock(records, dwFileSize));
        if (blBreakHeader)
            pBlock->m_header.pairMemOverruns.ulComplement = 0;
        std::string bytes(reinterpret_cast<const char*>(&pBlock->m_header), sizeof(IPCHEADER));
        bytes.append(records.begin(), records.end());
        // Zeros fill the file up to the size the header was built for. Without them the size check
        // would fail and an intact buffer would count as damaged.
        bytes.resize(dwFileSize, '\0');
        std::filesystem::create_directories(OldDir());
        WriteFileBytes(OldFile(), bytes);
    }
    void SetPrevious(const std::string& strDir) { SetBase(STR_PREVIOUS_IPC_BUFFER_DIR, strDir); }
    static bool PreviousValueExists() { return RegValueExists(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_PREVIOUS_IPC_BUFFER_DIR); }

    CLXServerCore m_core;
};

TEST_F(CPreviousIPCTest, ABufferLeftBehindIsTakenOverAsOneBlock)
{
    TestRecord r;
    r.strMessage = u"left behind";
    // Two records in one buffer: they have to arrive as a single block, not as one block each.
    const Bytes records = Concat({r.Bytes(), r.Bytes()});
    WriteBuffer(records);
    SetPrevious(OldDir().string());
    m_core.PickUpPreviousIPCBuffer();

    ASSERT_EQ(gbls.m_apIPCBlocks.GetSize(), 1u);
    const CIPCBlock& block = *gbls.m_apIPCBlocks[0];
    EXPECT_FALSE(block.m_blDamaged);
    // The block holds only the used part: the length of the two records, not the 4096 bytes of the
    // file with its padding.
    ASSERT_EQ(block.m_cbData, records.size());
    EXPECT_TRUE(std::equal(records.begin(), records.end(), block.m_pData.get()));
    EXPECT_FALSE(FileBytes(OldFile()));
    EXPECT_FALSE(PreviousValueExists());
    EXPECT_TRUE(TakeServiceMessages().empty());
}

TEST_F(CPreviousIPCTest, ABadHeaderGivesADamagedBlockAndAShortFileNone)
{
    TestRecord r;
    // The damaged cases still give a block, marked and without data, and no service message at
    // this point. A file too short for a header gives only the message. Either way the file and
    // the registry value must go, or the next start would meet the same buffer again.
    struct Case {
        const char* name;
        std::function<void()> write;
        bool blBlock;
    } cases[] = {
        {"a broken complement", [&] { WriteBuffer(r.Bytes(), 4096, true); }, true},
        {"a data size that is not the file's", [&] {
             WriteBuffer(r.Bytes(), 4096);
             // The header still describes 4096 bytes while the file now has 8192.
             std::filesystem::resize_file(OldFile(), 8192);
         }, true},
        {"a file shorter than a header", [&] {
             std::filesystem::create_directories(OldDir());
             WriteFileBytes(OldFile(), std::string(100, 'x'));
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        SetPrevious(OldDir().string());
        m_core.PickUpPreviousIPCBuffer();
        EXPECT_FALSE(FileBytes(OldFile()));
        EXPECT_FALSE(PreviousValueExists());
        if (c.blBlock) {
            ASSERT_EQ(gbls.m_apIPCBlocks.GetSize(), 1u);
            EXPECT_TRUE(gbls.m_apIPCBlocks[0]->m_blDamaged);
            EXPECT_FALSE(gbls.m_apIPCBlocks[0]->m_pData);
            EXPECT_TRUE(TakeServiceMessages().empty());
        } else {
            EXPECT_TRUE(gbls.m_apIPCBlocks.IsEmpty());
            EXPECT_EQ(TakeServiceMessages(),
                      (std::vector<std::pair<ULONG, std::string>>{{1024, "Unable to process previous IPC buffer at startup."}}));
        }
        // The array holds plain pointers, so each block is deleted before the array is cleared;
        // the next case again expects exactly one.
        for (CIPCBlock* pBlock : gbls.m_apIPCBlocks)
            delete pBlock;
        gbls.m_apIPCBlocks.RemoveAll();
    }
}

TEST_F(CPreviousIPCTest, WhatIsNotToBeTakenOverOnlyLosesTheRegistryValue)
{
    TestRecord r;
    // Written once for all the cases, because none of them may remove it.
    WriteBuffer(r.Bytes());
    struct Case {
        const char* name;
        std::optional<std::string> value;
        bool blMessage;
    } cases[] = {
        {"no value", std::nullopt, false},
        {"an empty value", "", false},
        {"the present directory", OldDir().string(), false},
        {"a relative directory", "oldipc", true},
        {"a directory without the file", (Root() / "nothing").string(), true},
    };
    // The old directory is made the configured one, so the third case names the buffer directory
    // in present use, which must not be taken over. That case is silent, while the relative and
    // the missing directory each cost one message.
    Config().m_lxsIPCDir = CLXString(Utf8ToUtf16(OldDir().string()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case without a value comes first and writes none; after that each pickup has to
        // delete what the case wrote.
        if (c.value)
            SetPrevious(*c.value);
        m_core.PickUpPreviousIPCBuffer();
        EXPECT_FALSE(PreviousValueExists());
        EXPECT_TRUE(gbls.m_apIPCBlocks.IsEmpty());
        EXPECT_TRUE(FileBytes(OldFile()));
        EXPECT_EQ(TakeServiceMessages().size(), c.blMessage ? 1u : 0u);
    }
}

} // namespace
