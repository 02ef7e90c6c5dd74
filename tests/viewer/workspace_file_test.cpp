// The workspace file: its exact bytes, what survives a save, the conversion of a 1.1 file, the
// refusal of damaged and foreign files, and a save that never costs the file it replaces.
#include "core/ServerConfig.h"
#include "core/XFile.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "platform/files/File.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "support/RecordTestSupport.h"
#include "support/TestFolder.h"
#include "viewer/LXConnection.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/LXViewerApp.h"
#include "viewer/WorkspaceFileStrings.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <linux/capability.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// Checks workspace files both as raw bytes and through CLXDoc. The helpers build files from hex
// text, as sealed record files or as 1.1 files, and CWorkspaceFileTest gives each test a fresh
// folder for work.lxw. A test writes or saves that file, opens it with a CLXDoc, then compares the
// document, the bytes and the folder's entries. Message boxes end up in m_recorder, so an answer
// has to be queued before the call that asks, and the tests that run several cases clear it to
// keep box counts exact. Two guard objects make saves fail and undo their setting when they leave
// scope.
Bytes FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // The stream buffer iterators read raw characters without skipping white space. A file that
    // cannot be opened gives empty Bytes, not an error.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    // Truncation matters where a test writes several cases to one path: a shorter case must not
    // keep the tail of a longer one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Takes pairs of upper-case hex digits with spaces between pairs, so "1C" gives 1 * 16 + 12 = 28.
// The digits are not checked: a lower-case letter would give a wrong value, and a pair must not be
// split by a space.
Bytes Hex(const char* psz)
{
    Bytes bytes;
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    for (const char* p = psz; *p; p++) {
        if (*p == ' ')
            continue;
        bytes.push_back(static_cast<BYTE>(digit(p[0]) * 16 + digit(p[1])));
        // Passes the second digit of the pair; the loop's own step then passes the first one's
        // place.
        p++;
    }
    return bytes;
}

// A record file of version ulFileVersion whose first record is the stream (sealed here), then
// the end marker: what a writer of workspaces would make.
Bytes RecordFile(CXStream& xs, ULONG ulFileVersion = EX_META_VERSION)
{
    const std::filesystem::path path = MakeTestFolder("lxrecord") / "f";
    {
        // The inner block destroys xf before the file it points to, and both before FileBytes
        // reads the path back.
        CFile file(path.string(), CFile::modeCreate | CFile::modeReadWrite);
        CXFile xf(&file);
        xf.WriteVersion(ulFileVersion);
        xf.WriteStream(xs);
        xf.WriteEnd();
    }
    Bytes bytes = FileBytes(path);
    std::filesystem::remove_all(path.parent_path());
    return bytes;
}

// A file of version 1.1: version block and header little-endian, one record, no prefix.
Bytes File11(CXStream& xs)
{
    // Sealed before the header and body are copied, so that both are taken in their final form.
    xs.Seal(ENCRYPTION_TYPE_4BYTE);
    Bytes bytes(EX_VERSION::WIRE_SIZE + XHEADER::WIRE_SIZE);
    EX_VERSION exv;
    exv.Set(EX_LOWEST_VERSION);
    exv.Store(bytes.data(), false);
    // The header goes directly behind the version block, into space already sized for both. The
    // body is appended after it, and no end marker follows.
    xs.GetHeader().Store(bytes.data() + EX_VERSION::WIRE_SIZE, false);
    bytes.insert(bytes.end(), xs.GetBody(), xs.GetBody() + xs.GetSize());
    return bytes;
}

// A workspace body of the given counts for fields 1 to 7, nothing inside.
void WriteCounts(CXStream& xs, std::initializer_list<ULONG> counts)
{
    // The values land in the body in list order. Callers may split the seven fields over several
    // calls and write string arrays in between.
    for (ULONG ul : counts)
        xs.WriteULONG(ul);
}

// The folders of the test's files, and the temporary files a save might leave there.
std::vector<std::string> Entries(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no fixed order, so they are sorted to be comparable with
    // a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::filesystem::path& path)
{
    // stat follows links, so for a link this is the mode of its target. The mask drops the file
    // type: 0100640 becomes 0640. If stat fails, the failure is recorded and 0 comes back.
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The calling thread without the capabilities that let root pass over file permissions, while
// this object lives: a folder without write permission is then closed to it as to any user.
class CNoPermissionOverride {
public:
    CNoPermissionOverride()
    {
        // This version of the interface splits the 64 capability bits over two 32-bit structures,
        // which is why the data arrays have two elements. A pid of 0 means the calling thread.
        m_hdr.version = _LINUX_CAPABILITY_VERSION_3;
        m_hdr.pid = 0;
        EXPECT_EQ(::syscall(SYS_capget, &m_hdr, m_old), 0);
        __user_cap_data_struct data[2] = {m_old[0], m_old[1]};
        // The three capabilities have numbers below 32 and so sit in data[0]. Just the effective
        // set is cut; the permitted set stays, and that is what lets the destructor raise them
        // again without further privilege.
        data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        EXPECT_EQ(::syscall(SYS_capset, &m_hdr, data), 0);
    }
    ~CNoPermissionOverride() { ::syscall(SYS_capset, &m_hdr, m_old); }
    CNoPermissionOverride(const CNoPermissionOverride&) = delete;
    CNoPermissionOverride& operator=(const CNoPermissionOverride&) = delete;

private:
    __user_cap_header_struct m_hdr{};
    // The sets as the constructor found them, put back by the destructor. Copying is deleted
    // because a second object would restore them a second time, perhaps too early.
    __user_cap_data_struct m_old[2]{};
};

// Files of the process cannot grow beyond cbMax bytes while this object lives: a write past
// it fails (EFBIG) instead of raising SIGXFSZ.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t cbMax)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // The signal is ignored before the limit is lowered, and the destructor raises the limit
        // before it restores the handler. In the opposite order a write in between could end the
        // process by SIGXFSZ.
        m_pfnOld = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = m_old;
        // The soft limit alone is lowered. With the hard limit unchanged, the destructor may raise
        // it again without privilege.
        lim.rlim_cur = cbMax;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~CFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_pfnOld);
    }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_pfnOld)(int) = nullptr;
};

class CWorkspaceFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = MakeTestFolder("lxworkspace");
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty folder path.
        ASSERT_FALSE(m_dir.empty());
        m_path = m_dir / "work.lxw";
    }
    void TearDown() override
    {
        std::error_code ec;
        // A test may leave the folder without write permission, and then its entries could not be
        // removed. The error_code overloads keep a failed cleanup from throwing out of TearDown.
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_dir, ec);
    }
    QString Path() const { return QString::fromStdString(m_path.string()); }

    // A workspace holding one of everything, its filters naming its selectors.
    static void Populate(CLXDoc& doc)
    {
        // The selectors' order is relied on: Errors has index 0 and Mine index 1, and the tests
        // look them up by these positions after reading. Populate appends, so a second call on one
        // document doubles its contents.
        auto* pErrors = new CSelector;
        pErrors->m_lxsName = u"Errors";
        pErrors->m_ulExcludedTypes = ~_LX_ERROR;
        doc.m_aSelectors.Add(pErrors);
        auto* pMine = new CSelector;
        pMine->m_lxsName = u"Mine";
        pMine->m_lxsComponent = u"comp*";
        doc.m_aSelectors.Add(pMine);

        auto* pQuery = new CLXQuery;
        pQuery->m_strName = u"Query 1";
        pQuery->m_filter.m_blInclusion = TRUE;
        // The filter takes the same pointers that m_aSelectors holds. Mine goes to the main list
        // and Errors to the exceptions, so exchanged lists or indexes would show after reading.
        pQuery->m_filter.m_asMain.Add(pMine);
        pQuery->m_filter.m_asExcept.Add(pErrors);
        pQuery->m_aFields[fieldLocalTime].SetSort(0, TRUE);
        pQuery->m_astrTimeFormats[1] = u"%H:%M";
        pQuery->m_bOpen = FALSE;
        doc.m_aQueries.Add(pQuery);

        auto* pConnection = new CLXConnection(u"Server", u"127.0.0.1", 4321);
        pConnection->m_guidPosition = GUID{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
        pConnection->m_dwlLastTime = 0x01D0000000000001ULL;
        pConnection->m_filter.m_asMain.Add(pErrors);
        doc.m_aConnections.Add(pConnection);

        doc.m_alxsKeys.Add(u"AB");
        doc.m_alxsDescriptions.Add(u"the key AB");

        auto* pConfig = new CServerConfig;
        pConfig->m_lxsName = u"Test server";
        pConfig->m_lxsDescription = u"for the tests";
        pConfig->m_ulPort = 4000;
        doc.m_aConfigs.Add(pConfig);

        for (int i = 0; i < 2; i++) {
            CLXRefPtr<CLogMsg> plm(new CLogMsg);
            plm->m_ulType = i == 0 ? _LX_ERROR : _LX_INFO;
            plm->m_ulLine = 10 + i;
            plm->m_ulPID = 100;
            plm->m_ulTID = 200 + i;
            plm->m_sBias = -60;
            plm->m_dwlGMT = 0x01D0000000000000ULL + i;
            plm->m_lxsComponent = u"comp";
            plm->m_lxsMessage = i == 0 ? u"Grüße" : u"second";
            doc.m_aplmMessages.Add(plm.Get());
        }
    }

    // gtest builds a new fixture object for each test, so settings made on m_app and boxes held by
    // m_recorder do not carry over to the next one.
    CLXViewerApp m_app;
    CMessageBoxRecorder m_recorder;
    std::filesystem::path m_dir;
    std::filesystem::path m_path;
};

TEST_F(CWorkspaceFileTest, AnEmptyWorkspaceIsItsExactBytesAndReadsBackEmpty)
{
    CLXDoc doc;
    ASSERT_TRUE(doc.OnSaveDocument(Path()));
    // Blocks hold their fields followed by the fields' bitwise complement: 44 is paired with BB
    // and 1C with E3. The prefix length 68 is the 40-byte stream header plus 28 body bytes, and
    // the whole file is 16 + 16 + 68 + 16 = 116 bytes.
    EXPECT_EQ(FileBytes(m_path), Hex("00 58 00 4C 01 03 00 00 FF A7 FF B3 FE FC FF FF"    // version block 1.3
                                     "01 03 00 00 00 00 00 44 FE FC FF FF FF FF FF BB"    // prefix: 68 bytes follow
                                     "00 00 00 1C 00 00 00 00 00 11 02 46 00 00 00 03"    // size 28, sum 0, 'F', type 3
                                     "01 03 00 00 FF FF FF E3 FF FF FF FF FF EE FD B9"
                                     "FF FF FF FC FE FC FF FF"
                                     "D5 8F 5B 3C 5B 3C 5B 3C 5B 3C 5B 3C 5B 3C 5B 3C"    // seven counts of 0, scrambled
                                     "5B 3C 5B 3C 5B 3C 5B 3C 5B 3C 5B 3C"
                                     "00 00 00 00 00 00 00 00 FF FF FF FF FF FF FF FF")); // end marker
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(m_app.m_strLastWorkspace, m_path.u16string());

    // A second document reads the file, so what it holds can have come from the file alone.
    CLXDoc read;
    ASSERT_TRUE(read.OpenWorkspace(Path()));
    EXPECT_TRUE(m_recorder.Boxes().empty());
    EXPECT_FALSE(read.IsModified());
    // The counts are unsigned, so a sum of 0 means that none of these arrays has an element. A
    // record with seven zero counts therefore gives no connection, unlike a record of length 0.
    EXPECT_EQ(read.m_aSelectors.GetSize() + read.m_aQueries.GetSize() + read.m_aConnections.GetSize() +
                  read.m_alxsKeys.GetSize() + read.m_aConfigs.GetSize() + read.m_aplmMessages.GetSize(),
              0u);
}

TEST_F(CWorkspaceFileTest, AnEmptyFirstRecordGivesTheDefaultConnection)
{
    // Version block 1.3, a record of length 0, the end marker.
    WriteBytes(m_path, Hex("00 58 00 4C 01 03 00 00 FF A7 FF B3 FE FC FF FF"
                           "01 03 00 00 00 00 00 00 FE FC FF FF FF FF FF FF"
                           "00 00 00 00 00 00 00 00 FF FF FF FF FF FF FF FF"));
    // Set before opening, because the default connection takes its port from here. The unusual
    // number shows that the value was really read from m_app.
    m_app.m_dwLKGPort = 5678;
    CLXDoc doc;
    ASSERT_TRUE(doc.OpenWorkspace(Path()));
    ASSERT_EQ(doc.m_aConnections.GetSize(), 1u);
    EXPECT_EQ(doc.m_aConnections[0]->m_uPort, 5678u);
    EXPECT_EQ(doc.m_aConnections[0]->m_strName, u"Local");
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(CWorkspaceFileTest, APopulatedWorkspaceKeepsItsBytesOverSaveOpenSave)
{
    Bytes first;
    {
        // The first document is gone before the second one opens the file, so no pointer can
        // survive from one to the other.
        CLXDoc doc;
        Populate(doc);
        ASSERT_TRUE(doc.OnSaveDocument(Path()));
        first = FileBytes(m_path);
    }
    CLXDoc doc;
    ASSERT_TRUE(doc.OpenWorkspace(Path()));
    EXPECT_TRUE(m_recorder.Boxes().empty());
    // Everything came back, the filters naming the workspace's own selectors.
    ASSERT_EQ(doc.m_aSelectors.GetSize(), 2u);
    EXPECT_EQ(doc.m_aSelectors[1]->m_lxsName.View(), u"Mine");
    ASSERT_EQ(doc.m_aQueries.GetSize(), 1u);
    const CLXQuery& query = *doc.m_aQueries[0];
    EXPECT_EQ(query.m_strName, u"Query 1");
    ASSERT_EQ(query.m_filter.m_asMain.GetSize(), 1u);
    // Pointers are compared, not names: a filter has to refer to the selector object the new
    // document owns a place for, and an equal copy would fail here.
    EXPECT_EQ(query.m_filter.m_asMain[0], doc.m_aSelectors[1]);
    EXPECT_EQ(query.m_filter.m_asExcept[0], doc.m_aSelectors[0]);
    EXPECT_EQ(query.m_astrTimeFormats[1], u"%H:%M");
    ASSERT_EQ(doc.m_aConnections.GetSize(), 1u);
    EXPECT_EQ(doc.m_aConnections[0]->m_strAddress, u"127.0.0.1");
    EXPECT_EQ(doc.m_aConnections[0]->m_filter.m_asMain[0], doc.m_aSelectors[0]);
    EXPECT_EQ(doc.m_alxsDescriptions[0].View(), u"the key AB");
    ASSERT_EQ(doc.m_aConfigs.GetSize(), 1u);
    EXPECT_EQ(doc.m_aConfigs[0]->m_lxsDescription.View(), u"for the tests");
    EXPECT_EQ(doc.m_aConfigs[0]->m_ulPort, 4000u);
    ASSERT_EQ(doc.m_aplmMessages.GetSize(), 2u);
    EXPECT_EQ(doc.m_aplmMessages[0]->m_lxsMessage.View(), u"Grüße");
    EXPECT_EQ(doc.m_aplmMessages[1]->m_ulTID, 201u);
    EXPECT_EQ(doc.m_aplmMessages[1]->m_sBias, -60);

    // Saving what was just read must give the first bytes again. A written value that reading
    // drops or changes would show here even if no line above looks at it.
    ASSERT_TRUE(doc.OnSaveDocument(Path()));
    EXPECT_EQ(FileBytes(m_path), first);
}

TEST_F(CWorkspaceFileTest, AQueryNeverKeptInTheWorkspaceIsNotWritten)
{
    CLXDoc doc;
    struct Case {
        const char16_t* pszName;
        // A value below 0 leaves the query without a frame, so its m_pFrame stays as the
        // constructor set it.
        int nState; // of its window; -1 for none
    } cases[] = {
        {u"no window", -1},
        {u"new", CLXFrame::QUERY_STATE_NEW},
        {u"changed", CLXFrame::QUERY_STATE_CHANGED},
        {u"saved", CLXFrame::QUERY_STATE_SAVED},
    };
    // m_pFrame points at the frames, so each is allocated on its own: the vector may move its
    // elements as it grows, but the frames keep their addresses.
    std::vector<std::unique_ptr<CLXFrame>> frames;
    for (const Case& c : cases) {
        auto* pQuery = new CLXQuery;
        pQuery->m_strName = c.pszName;
        doc.m_aQueries.Add(pQuery);
        if (c.nState >= 0) {
            frames.push_back(std::make_unique<CLXFrame>());
            frames.back()->m_nQueryState = c.nState;
            // Frame and query are tied in both directions, as for a query with an open window.
            frames.back()->m_pQuery = pQuery;
            pQuery->m_pFrame = frames.back().get();
        }
    }
    ASSERT_TRUE(doc.OnSaveDocument(Path()));
    CLXDoc read;
    ASSERT_TRUE(read.OpenWorkspace(Path()));
    std::vector<std::u16string> names;
    for (ULONG i = 0; i < read.m_aQueries.GetSize(); i++)
        names.push_back(read.m_aQueries[i]->m_strName);
    // Just the query in the new state is left out; the other three come back in the order in which
    // they were added.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"no window", u"changed", u"saved"}));
}

TEST_F(CWorkspaceFileTest, RecordsBehindTheFirstSurviveEverySave)
{
    {
        CLXDoc doc;
        ASSERT_TRUE(doc.OnSaveDocument(Path()));
    }
    // Two records of another kind behind the workspace record, taken raw: a prefix of their
    // own version and length, and whatever bytes they hold.
    const Bytes foreign = Hex("01 03 00 00 00 00 00 03 FE FC FF FF FF FF FF FC AA BB CC"
                              "02 00 00 00 00 00 00 05 FD FF FF FF FF FF FF FA 01 02 03 04 05"
                              "00 00 00 00 00 00 00 00 FF FF FF FF FF FF FF FF");
    Bytes bytes = FileBytes(m_path);
    // The old end marker is cut off first, since records behind it would lie past the end. The
    // file goes from 116 to 100 bytes and then, with the 56 of foreign, to 156.
    bytes.resize(bytes.size() - XPREFIX::WIRE_SIZE);
    bytes.insert(bytes.end(), foreign.begin(), foreign.end());
    WriteBytes(m_path, bytes);

    CLXDoc doc;
    ASSERT_TRUE(doc.OpenWorkspace(Path()));
    // Each pass enlarges the workspace record and so moves the records behind it. The second pass
    // saves over the file the first one wrote, which shows that they are carried along more than
    // once.
    for (int nSave = 0; nSave < 2; nSave++) {
        Populate(doc);
        ASSERT_TRUE(doc.OnSaveDocument(Path()));
        const Bytes saved = FileBytes(m_path);
        // Keeps the iterator arithmetic below inside the vector.
        ASSERT_GT(saved.size(), foreign.size());
        EXPECT_EQ(Bytes(saved.end() - static_cast<std::ptrdiff_t>(foreign.size()), saved.end()), foreign);
    }
    CLXDoc read;
    ASSERT_TRUE(read.OpenWorkspace(Path()));
    // Two passes of Populate added two messages each.
    EXPECT_EQ(read.m_aplmMessages.GetSize(), 4u);
}

TEST_F(CWorkspaceFileTest, AVersion11FileIsConvertedAfterTheQuestion)
{
    CXStream xs(XTYPE_WORKSPACE, 'F', EX_LOWEST_VERSION);
    // In a 1.1 body the keys and descriptions follow three counts, as in 1.3, but four ULONGs then
    // stand where 1.3 has its configuration count. They are not 0 here, so taking one of them for
    // a count would upset the reading of the message.
    WriteCounts(xs, {0, 0, 0});
    xs.WriteStringArray(std::vector<std::u16string>{u"K"});
    xs.WriteStringArray(std::vector<std::u16string>{u"the key"});
    WriteCounts(xs, {7, 7, 7, 7, 1}); // the four ULONGs of 1.1, one message
    CLogMsg msg;
    msg.m_ulType = _LX_WARNING;
    msg.m_lxsMessage = u"old";
    msg.Write(xs, CLogMsg::formViewer);
    const Bytes old = File11(xs);
    WriteBytes(m_path, old);

    // The import's reader refuses it silently.
    {
        CLXDoc doc;
        CFile file(m_path.string(), CFile::modeRead);
        CXFile xf(&file);
        // With FALSE as its last argument, ReadWorkspace ends an old version with XERR_CANCELLED
        // and shows no box.
        EXPECT_EQ(CodeOf([&] { doc.ReadWorkspace(xf, Path(), FALSE); }), XERR_CANCELLED);
        EXPECT_TRUE(m_recorder.Boxes().empty());
    }
    // Cancelled: nothing open, nothing else shown, the file as it was.
    {
        // The answer is queued first because the question comes and is answered inside
        // OpenWorkspace.
        m_recorder.Answer(IDCANCEL);
        CLXDoc doc;
        EXPECT_FALSE(doc.OpenWorkspace(Path()));
        ASSERT_EQ(m_recorder.Boxes().size(), 1u);
        const auto& box = m_recorder.Boxes()[0];
        EXPECT_EQ(box.strText, QStringLiteral("The workspace '%1' is an earlier version than this viewer.\nContinuing "
                                              "will convert to the latest version.  The workspace will then not be "
                                              "readable by earlier viewers.")
                                   .arg(Path()));
        EXPECT_EQ(box.nButtons, MB_OKCANCEL);
        EXPECT_EQ(box.nIcon, MB_ICONQUESTION);
        EXPECT_EQ(doc.m_aplmMessages.GetSize(), 0u);
        EXPECT_EQ(FileBytes(m_path), old);
    }
    // OK: read, written as 1.3 at once, open and not modified.
    m_recorder.Clear();
    m_recorder.Answer(IDOK);
    CLXDoc doc;
    ASSERT_TRUE(doc.OpenWorkspace(Path()));
    EXPECT_EQ(m_recorder.Boxes().size(), 1u);
    EXPECT_FALSE(doc.IsModified());
    ASSERT_EQ(doc.m_aplmMessages.GetSize(), 1u);
    EXPECT_EQ(doc.m_aplmMessages[0]->m_lxsMessage.View(), u"old");
    EXPECT_EQ(doc.m_alxsDescriptions[0].View(), u"the key");
    const Bytes converted = FileBytes(m_path);
    ASSERT_GE(converted.size(), 8u);
    // The first eight bytes are the signature and the version, now big-endian and 1.3.
    EXPECT_EQ(Bytes(converted.begin(), converted.begin() + 8), Hex("00 58 00 4C 01 03 00 00"));
    EXPECT_EQ(Entries(m_dir), std::vector<std::string>{"work.lxw"});
    m_recorder.Clear();
    // Opening once more without a question shows that the converted file, not just the document in
    // memory, is complete.
    CLXDoc again;
    ASSERT_TRUE(again.OpenWorkspace(Path()));
    EXPECT_TRUE(m_recorder.Boxes().empty());
    EXPECT_EQ(again.m_aplmMessages.GetSize(), 1u);
}

TEST_F(CWorkspaceFileTest, AFileOfAnotherVersionIsRefusedAsSuch)
{
    // Yields 28 bytes: the complement of the version is still absent from bytes 12 to 15 and is
    // put there by withComplement. The empty record would give a default connection in a 1.3 file.
    auto file32 = [](const char* pszVersion) {
        // The version block, then an empty first record: 32 bytes.
        return Hex((std::string("00 58 00 4C ") + pszVersion + " FF A7 FF B3 " + "" +
                    "01 03 00 00 00 00 00 00 FE FC FF FF FF FF FF FF")
                       .c_str());
    };
    auto withComplement = [](Bytes bytes, ULONG ulVersion) {
        // Inserts the inverted version bytes, highest first: 0x02000000 gives FD FF FF FF. A
        // correct complement makes the version itself the reason for the refusal, not damage to
        // the block.
        for (int i = 0; i < 4; i++)
            bytes.insert(bytes.begin() + 12 + i, static_cast<BYTE>(~(ulVersion >> (24 - 8 * i))));
        return bytes;
    };
    // A 1.3 record whose stream header says 1.2 (the body's checksum does not cover it).
    CXStream xs12(XTYPE_WORKSPACE, 'F', EX_META_VERSION);
    WriteCounts(xs12, {0, 0, 0, 0, 0, 0, 0});
    Bytes file12 = RecordFile(xs12);
    // The stream header starts at 32, behind version block and prefix. Byte 17 is the minor
    // version, and byte 37 its complement: 03 and FC become 02 and FD, so the header stays
    // consistent.
    file12[32 + 17] = 0x02;
    file12[32 + 37] = 0xFD;
    CXStream xsCache(XTYPE_CACHE, 'F', EX_META_VERSION);
    WriteCounts(xsCache, {0});
    struct Case {
        const char* pszName;
        Bytes bytes;
        int nAnswer; // to the conversion question, when it comes
    } cases[] = {
        {"a 2.0 file whose first record is empty", withComplement(file32("02 00 00 00"), 0x02000000), 0},
        {"a 4.0 file", withComplement(file32("04 00 00 00"), 0x04000000), 0},
        {"a stream of version 1.2", file12, IDOK},
        {"a stream of another type", RecordFile(xsCache), 0},
    };
    // Guards the hand-made layout: 28 bytes and the 4 inserted ones.
    ASSERT_EQ(cases[0].bytes.size(), 32u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        WriteBytes(m_path, c.bytes);
        m_recorder.Clear();
        if (c.nAnswer)
            m_recorder.Answer(c.nAnswer);
        CLXDoc doc;
        EXPECT_FALSE(doc.OpenWorkspace(Path()));
        ASSERT_FALSE(m_recorder.Boxes().empty());
        const auto& box = m_recorder.Boxes().back();
        EXPECT_EQ(box.strText, QStringLiteral("Unable to open file '%1'.  Invalid version.").arg(Path()));
        EXPECT_EQ(box.nIDHelp, IDP_WORKSPACE_BAD_VERSION);
        EXPECT_EQ(box.nIcon, MB_ICONHAND);
        // Version 1.2 counts as an earlier one, so the conversion question comes first and the
        // refusal second. For the others the refusal is the only box.
        EXPECT_EQ(m_recorder.Boxes().size(), c.nAnswer ? 2u : 1u);
        // The empty record of the first two cases must not have led to a default connection.
        EXPECT_EQ(doc.m_aConnections.GetSize(), 0u);
    }
}

TEST_F(CWorkspaceFileTest, ADamagedFileIsRefusedAsCorrupt)
{
    // A valid workspace to cut and flip.
    CXStream xsGood(XTYPE_WORKSPACE, 'F', EX_META_VERSION);
    WriteCounts(xsGood, {0, 0, 0, 0, 0, 0, 0});
    // These are 116 bytes. The cut at 60 falls 28 bytes into the 40-byte stream header, and the
    // cut at 10 falls inside the 16-byte version block.
    const Bytes good = RecordFile(xsGood);

    // Wraps a body in a properly sealed record, so prefix, header and checksum are right and the
    // contents alone are at fault.
    auto body = [](const std::function<void(CXStream&)>& fill) {
        CXStream xs(XTYPE_WORKSPACE, 'F', EX_META_VERSION);
        fill(xs);
        return RecordFile(xs);
    };
    // The counts include values that overflow when multiplied: 0x40000000 elements of 4 bytes come
    // to 0 in 32 bits. The small counts 1 and 2 reach past the body by an ordinary amount.
    struct Case {
        const char* pszName;
        Bytes bytes;
    } cases[] = {
        {"a selector count beyond the body", body([](CXStream& xs) { WriteCounts(xs, {0xFFFFFFFF, 0, 0, 0, 0, 0, 0}); })},
        {"a query count beyond the body", body([](CXStream& xs) { WriteCounts(xs, {0, 2, 0, 0, 0, 0, 0}); })},
        {"a connection count beyond the body", body([](CXStream& xs) { WriteCounts(xs, {0, 0, 0x40000000, 0, 0, 0, 0}); })},
        {"a key count beyond the body", body([](CXStream& xs) { WriteCounts(xs, {0, 0, 0, 0x7FFFFFFF, 0, 0, 0}); })},
        {"a configuration count beyond the body", body([](CXStream& xs) { WriteCounts(xs, {0, 0, 0, 0, 0, 1, 0}); })},
        {"a message count beyond the body", body([](CXStream& xs) { WriteCounts(xs, {0, 0, 0, 0, 0, 0, 0xFFFFFFFF}); })},
        {"more descriptions than keys",
         body([](CXStream& xs) {
             WriteCounts(xs, {0, 0, 0});
             xs.WriteStringArray(std::vector<std::u16string>{u"A"});
             xs.WriteStringArray(std::vector<std::u16string>{u"a", u"b"});
             WriteCounts(xs, {0, 0});
         })},
        {"a key without a description",
         body([](CXStream& xs) {
             WriteCounts(xs, {0, 0, 0});
             xs.WriteStringArray(std::vector<std::u16string>{u"A"});
             WriteCounts(xs, {0, 0, 0});
         })},
        {"a query filter naming a selector that is not there",
         body([](CXStream& xs) {
             // No selectors and one query. Everything after this is laid out as a complete query,
             // so that reading gets as far as the bad index.
             WriteCounts(xs, {0, 1});
             xs.WriteUSHORT(0x000F);
             xs.WriteIndexedString(std::u16string_view(u"Q"));
             xs.WriteStringArray(std::vector<std::u16string>{u"", u"", u""});
             for (int i = 0; i < FIELD_COUNT; i++)
                 xs.WriteULONG(0x0E0E003C);
             xs.WriteUSHORT(1);
             WriteCounts(xs, {1, 5, 0}); // main list: index 5 of none
             // Zero counts for connections, keys, descriptions, configurations and messages
             // complete the body, so it is not refused for being short.
             WriteCounts(xs, {0, 0, 0, 0, 0});
         })},
        {"a body cut short", body([](CXStream& xs) { WriteCounts(xs, {0, 0, 0, 0, 0, 0}); })},
        {"a file cut inside its first record", Bytes(good.begin(), good.begin() + 60)},
        {"a file cut inside its version block", Bytes(good.begin(), good.begin() + 10)},
        {"a flipped body bit", [&] {
             Bytes b = good;
             // Offset 77 is byte 5 of the body, behind version block, prefix and stream header.
             // Those three stay intact.
             b[16 + 16 + 40 + 5] ^= 0x10;
             return b;
         }()},
        {"a wrong signature", [&] {
             Bytes b = good;
             b[1] = 0x59;
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        WriteBytes(m_path, c.bytes);
        m_recorder.Clear();
        CLXDoc doc;
        EXPECT_FALSE(doc.OpenWorkspace(Path()));
        // Exactly one box also means that none of these files brings up the conversion question.
        ASSERT_EQ(m_recorder.Boxes().size(), 1u);
        const auto& box = m_recorder.Boxes()[0];
        EXPECT_EQ(box.strText,
                  QStringLiteral("Unable to open file '%1'.  The file is corrupt or is not a valid LX workspace.").arg(Path()));
        EXPECT_EQ(box.nIDHelp, IDP_WORKSPACE_CORRUPT);
        EXPECT_EQ(box.nIcon, MB_ICONHAND);
        // The document was emptied again.
        EXPECT_EQ(doc.m_aSelectors.GetSize() + doc.m_aQueries.GetSize() + doc.m_alxsKeys.GetSize() +
                      doc.m_alxsDescriptions.GetSize() + doc.m_aplmMessages.GetSize(),
                  0u);
    }
}

TEST_F(CWorkspaceFileTest, AFailedSaveLeavesTheOldFileAndNoOther)
{
    {
        CLXDoc doc;
        ASSERT_TRUE(doc.OnSaveDocument(Path()));
    }
    // An empty workspace of 116 bytes; the populated documents below would leave clearly different
    // bytes.
    const Bytes old = FileBytes(m_path);
    struct Case {
        const char* pszName;
        std::function<BOOL(CLXDoc&)> save;
        QString strText;
    } cases[] = {
        {"a folder closed to writing",
         [&](CLXDoc& doc) {
             // Without write permission no entry can be made in the folder, though work.lxw can
             // still be reached and its own mode is untouched.
             std::filesystem::permissions(m_dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
             CNoPermissionOverride noOverride;
             const BOOL bSaved = doc.OnSaveDocument(Path());
             // The folder is opened again before the lambda returns, whatever the save gave,
             // because the next case needs to write in it.
             std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all);
             return bSaved;
         },
         QStringLiteral("Access to %1 was denied.").arg(Path())},
        {"a write that fails on the way",
         [&](CLXDoc& doc) {
             // That is 216 bytes: the save can begin writing, but the populated workspace does not
             // fit.
             CFileSizeLimit limit(old.size() + 100);
             return doc.OnSaveDocument(Path());
         },
         QStringLiteral("Failed to save document.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_recorder.Clear();
        CLXDoc doc;
        Populate(doc);
        // Set by hand so that the check after the save can tell whether a failed save wrongly
        // cleared it.
        doc.SetModifiedFlag(TRUE);
        EXPECT_FALSE(c.save(doc));
        ASSERT_EQ(m_recorder.Boxes().size(), 1u);
        EXPECT_EQ(m_recorder.Boxes()[0].strText, c.strText);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(FileBytes(m_path), old);
        EXPECT_EQ(Entries(m_dir), std::vector<std::string>{"work.lxw"});
    }
}

TEST_F(CWorkspaceFileTest, TheSaveKeepsTheModeAndWritesThroughALink)
{
    // A new file is made as any new file, with the umask.
    for (const mode_t umaskTest : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(umaskTest);
        // The file has to be absent for the save to create it. On the first pass there is nothing
        // to remove, which is no error.
        std::filesystem::remove(m_path);
        // The umask belongs to the whole process. It is restored before ASSERT_TRUE, which leaves
        // the function on failure.
        const mode_t umaskOld = ::umask(umaskTest);
        CLXDoc doc;
        const BOOL bSaved = doc.OnSaveDocument(Path());
        ::umask(umaskOld);
        ASSERT_TRUE(bSaved);
        // 0666 without 022 is 0644, and without 077 it is 0600.
        EXPECT_EQ(ModeOf(m_path), 0666 & ~umaskTest);
    }
    for (const mode_t mode : {mode_t(0600), mode_t(0640)}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(m_path.c_str(), mode), 0);
        CLXDoc doc;
        Populate(doc);
        ASSERT_TRUE(doc.OnSaveDocument(Path()));
        // A new file would get its mode from the umask, 0644 with 022 for instance, so 0600 and
        // 0640 have to be taken over from the file being replaced.
        EXPECT_EQ(ModeOf(m_path), mode);
    }

    // A link, relative to its folder, to a link to the workspace: the workspace is written.
    std::filesystem::create_symlink("work.lxw", m_dir / "middle.lxw");
    std::filesystem::create_symlink("middle.lxw", m_dir / "link.lxw");
    CLXDoc doc;
    // This document is empty while the file still holds a populated one, so a size of 116 below
    // proves that the save went through both links.
    ASSERT_TRUE(doc.OnSaveDocument(QString::fromStdString((m_dir / "link.lxw").string())));
    EXPECT_TRUE(std::filesystem::is_symlink(m_dir / "link.lxw"));
    EXPECT_TRUE(std::filesystem::is_symlink(m_dir / "middle.lxw"));
    EXPECT_EQ(FileBytes(m_path).size(), 116u);
    // 0640 is what the last pass of the loop above left on the workspace.
    EXPECT_EQ(ModeOf(m_path), 0640u);
    EXPECT_EQ(Entries(m_dir), (std::vector<std::string>{"link.lxw", "middle.lxw", "work.lxw"}));

    // A loop of links is refused, and nothing is written.
    std::filesystem::create_symlink("loop2.lxw", m_dir / "loop1.lxw");
    std::filesystem::create_symlink("loop1.lxw", m_dir / "loop2.lxw");
    EXPECT_FALSE(doc.OnSaveDocument(QString::fromStdString((m_dir / "loop1.lxw").string())));
    // The recorder was not cleared in this test, so a count of 1 also says that the earlier saves
    // showed no box.
    EXPECT_EQ(m_recorder.Boxes().size(), 1u);
    EXPECT_TRUE(std::filesystem::is_symlink(m_dir / "loop1.lxw"));
}

} // namespace
