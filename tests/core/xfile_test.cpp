/*
 * Checks the record file format through its two fronts: CXFile, which works on a CFile and reports
 * failure by exception, and CXHandleFile, which works on a file descriptor and returns codes or
 * success flags. The expected files are spelled out as byte constants, so a mistake made alike in
 * writing and reading still shows. Tests put crafted bytes into a temporary directory and open
 * them with one or both fronts. Reads depend on order: the version block comes first, then the
 * records, each read going on where the last one stopped. ViewerCode turns the exceptions of
 * CXFile into numbers that can stand beside the returned codes.
 */
#include "core/XFile.h"
#include "core/XHandleFile.h"

#include "platform/base/WinError.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& b : parts)
        all.insert(all.end(), b.begin(), b.end());
    return all;
}

// Four big-endian words: the signature 0x0058004C, the version 0x01030000, then the complement of
// each. Byte 1 (0x58) thus pairs with byte 9 (0xA7), and the version at offset 4 with its
// complement at offset 12.
const Bytes kVersion13 = {0x00, 0x58, 0x00, 0x4C, 0x01, 0x03, 0x00, 0x00, 0xFF, 0xA7, 0xFF, 0xB3, 0xFE, 0xFC, 0xFF, 0xFF};
// The same four words stored little-endian, so version 0x01010000 reads 00 00 01 01. The first
// byte (0x4C here, 0x00 above) already tells the two byte orders apart.
const Bytes kVersion11 = {0x4C, 0x00, 0x58, 0x00, 0x00, 0x00, 0x01, 0x01, 0xB3, 0xFF, 0xA7, 0xFF, 0xFF, 0xFF, 0xFE, 0xFE};
// A prefix with no body: version 0, length 0 and their complements. The version of 0 sets it apart
// from a record of length 0, which still carries a real version.
const Bytes kEnd = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// A workspace record whose body is the ULONG 01020304, sealed: prefix, header, body.
const Bytes kRecord = {
    0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0xFE, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD3, // prefix
    0x00, 0x00, 0x00, 0x04, 0x04, 0x03, 0x02, 0x01, 0x00, 0x11, 0x02, 'F',                          // size, checksum, type 17, width 2
    0x00, 0x00, 0x00, 0x03, 0x01, 0x03, 0x00, 0x00,                                                 // XTYPE_WORKSPACE, 1.3
    0xFF, 0xFF, 0xFF, 0xFB, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0xEE, 0xFD, 0xB9,                         // complements
    0xFF, 0xFF, 0xFF, 0xFC, 0xFE, 0xFC, 0xFF, 0xFF,
    0x92, 0xDC, 0x5E, 0x40, // the scrambled body
};

void FillRecord(CXStream& x)
{
    x.WriteULONG(0x01020304);
}

// Gives each test a fresh directory that is removed with all its contents afterwards, so fixed
// file names cannot clash between tests or between runs at the same time.
class XFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty TMPDIR counts as unset; otherwise the template would start at the root
        // directory.
        const char* pszTmp = std::getenv("TMPDIR");
        std::string strTemplate = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/lxcore-xfile-XXXXXX";
        std::vector<char> buf(strTemplate.begin(), strTemplate.end());
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer that
        // ends in a null character.
        buf.push_back(0);
        ASSERT_NE(mkdtemp(buf.data()), nullptr) << strTemplate;
        m_dir = buf.data();
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Path(const char* pszName) const { return (m_dir / pszName).string(); }
    std::string WriteBytes(const char* pszName, const Bytes& bytes) const
    {
        const std::string strPath = Path(pszName);
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the file is complete before its path is returned. An existing file of that name is
        // replaced, which the table tests rely on when they reuse one name.
        std::ofstream(strPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return strPath;
    }
    static Bytes ReadBytes(const std::string& strPath)
    {
        // A file that cannot be opened gives an empty vector, not an error.
        std::ifstream in(strPath, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path m_dir;
};

// The viewer's code for a failed read: the thrown code, or 1 for an end-of-file exception.
template <class F>
LONG ViewerCode(F f, const std::string& strPath = {})
{
    // Only these two exception types are turned into codes; any other passes through to the test.
    // A CFileException must mean end of file, and its file name is compared only when the caller
    // passes a path.
    try {
        f();
    } catch (const CXException& e) {
        return e.GetCode();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::endOfFile);
        if (!strPath.empty()) {
            EXPECT_EQ(e.m_strFileName, strPath);
        }
        return 1;
    }
    return 0;
}

} // namespace

TEST_F(XFileTest, BothFrontsWriteTheSameWholeFile)
{
    const Bytes expected = Concat({kVersion13, kRecord, kEnd});
    {
        // Constructing CXFile with a version writes the version block itself, which is why no
        // WriteVersion call appears here while the descriptor front needs one. The enclosing scope
        // destroys the file object before the bytes are read back.
        CFile file(Path("viewer.lxw"), CFile::modeCreate | CFile::modeWrite);
        CXFile xf(&file, EX_META_VERSION);
        CXStream x(3, 'F', EX_META_VERSION);
        FillRecord(x);
        xf.WriteStream(x);
        EXPECT_TRUE(x.IsSealed());
        // The length in the prefix counts the header and the body but not the prefix: 40 + 4 = 44,
        // the 0x2C in kRecord.
        EXPECT_EQ(xf.GetPrefix().dwLength, 44u);
        xf.WriteEnd();
    }
    EXPECT_EQ(ReadBytes(Path("viewer.lxw")), expected);

    const int fd = ::open(Path("server.lxd").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    CXHandleFile xf;
    xf.Attach(fd);
    CXStream x(3, 'F', EX_META_VERSION);
    FillRecord(x);
    EXPECT_TRUE(xf.WriteVersion(EX_META_VERSION));
    EXPECT_TRUE(xf.WriteStream(x));
    EXPECT_TRUE(xf.WriteEnd());
    ::close(fd);
    EXPECT_EQ(ReadBytes(Path("server.lxd")), expected);
}

TEST_F(XFileTest, BothFrontsReadTheRecordBack)
{
    const std::string strPath = WriteBytes("one.lxd", Concat({kVersion13, kRecord, kEnd}));
    {
        CFile file(strPath, CFile::modeRead);
        CXFile xf(&file);
        EXPECT_EQ(xf.ReadVersion(), EX_META_VERSION);
        // The zeros are placeholders: type, format and version are taken from the record's header
        // during the read.
        CXStream x(0, 0, 0);
        xf.ReadStream(x, EX_META_VERSION);
        EXPECT_EQ(x.GetType(), 3u);
        EXPECT_EQ(x.GetFormat(), 'F');
        EXPECT_EQ(x.ReadULONG(), 0x01020304u);
        EXPECT_EQ(ViewerCode([&] { xf.ReadStream(x, EX_META_VERSION); }), XERR_VERSION); // the end marker
    }
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    CXHandleFile xf;
    xf.Attach(fd);
    ULONG ulVersion = 0;
    EXPECT_EQ(xf.ReadVersion(&ulVersion), 0);
    EXPECT_EQ(ulVersion, EX_META_VERSION);
    CXStream x(0, 0, 0);
    EXPECT_EQ(xf.ReadStream(x, EX_META_VERSION), 0);
    EXPECT_EQ(x.ReadULONG(), 0x01020304u);
    // The end marker's version 0 does not match the version asked for, hence the version error.
    // Its 16 bytes are consumed all the same, so the next read finds the file at its end, although
    // asking for version 0 would have matched a marker.
    EXPECT_EQ(xf.ReadStream(x, EX_META_VERSION), XERR_VERSION);
    EXPECT_EQ(xf.ReadStream(x, 0), static_cast<LONG>(ERROR_READ_FAULT)); // nothing left: short read
    ::close(fd);
}

TEST_F(XFileTest, VersionBlockRules)
{
    // Overwrites four bytes at off in big-endian order and returns the changed copy. Each version
    // is set at offset 4 and its complement at 12, so that only the version itself is in question:
    // 0x01000000 gives 01 00 00 00 and FE FF FF FF.
    auto withWord = [](Bytes b, size_t off, DWORD dw) {
        b[off] = static_cast<BYTE>(dw >> 24);
        b[off + 1] = static_cast<BYTE>(dw >> 16);
        b[off + 2] = static_cast<BYTE>(dw >> 8);
        b[off + 3] = static_cast<BYTE>(dw);
        return b;
    };
    const Bytes big11 = withWord(withWord(kVersion13, 4, EX_LOWEST_VERSION), 12, ~EX_LOWEST_VERSION);
    const Bytes big30 = withWord(withWord(kVersion13, 4, EX_LI_VERSION), 12, ~EX_LI_VERSION);
    const Bytes big301 = withWord(withWord(kVersion13, 4, 0x03000001), 12, ~0x03000001u);
    const Bytes big10 = withWord(withWord(kVersion13, 4, 0x01000000), 12, ~0x01000000u);
    Bytes badSignature = kVersion13;
    badSignature[1] = 0x59;
    Bytes badComplement = kVersion13;
    badComplement[15] ^= 1;
    struct Case {
        const char* name;
        Bytes bytes;
        LONG lViewer; // 1: end of file
        LONG lServer;
        ULONG ulVersion;
    } cases[] = {
        {"1.1 little-endian", kVersion11, 0, 0, EX_LOWEST_VERSION},
        {"1.1 big-endian", big11, 0, 0, EX_LOWEST_VERSION},
        {"1.3", kVersion13, 0, 0, EX_META_VERSION},
        {"3.0", big30, 0, 0, EX_LI_VERSION},
        {"above 3.0", big301, XERR_VERSION, XERR_VERSION, 0},
        {"below 1.1", big10, XERR_VERSION, XERR_VERSION, 0},
        {"wrong signature", badSignature, XERR_SIGNATURE, XERR_SIGNATURE, 0},
        {"wrong complement", badComplement, XERR_SIGNATURE, XERR_SIGNATURE, 0},
        {"short file", Bytes(kVersion13.begin(), kVersion13.begin() + 10), 1, static_cast<LONG>(ERROR_READ_FAULT), 0},
    };
    // Both fronts read the same file. On failure the version must stay 0: the exception skips the
    // assignment for CXFile, and CXHandleFile has to leave its output argument alone.
    for (const Case& c : cases) {
        const std::string strPath = WriteBytes("version.lxw", c.bytes);
        CFile file(strPath, CFile::modeRead);
        CXFile xf(&file);
        ULONG ulVersion = 0;
        EXPECT_EQ(ViewerCode([&] { ulVersion = xf.ReadVersion(); }, strPath), c.lViewer) << c.name;
        EXPECT_EQ(ulVersion, c.ulVersion) << c.name;

        const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
        CXHandleFile xh;
        xh.Attach(fd);
        ulVersion = 0;
        EXPECT_EQ(xh.ReadVersion(&ulVersion), c.lServer) << c.name;
        EXPECT_EQ(ulVersion, c.ulVersion) << c.name;
        ::close(fd);
    }
}

TEST_F(XFileTest, DamagedRecordsFailWithTheirCodes)
{
    Bytes badFormatComplement = kRecord;
    // Skips the 16 bytes of prefix to reach header byte 31, the complement of the format byte
    // (0xB9 for 'F', 0x46).
    badFormatComplement[16 + 31] ^= 0x01;
    Bytes badChecksum = kRecord;
    // Only the scrambled body changes, so the header's complements still hold and the checksum
    // alone can catch it.
    badChecksum.back() ^= 0x80;
    Bytes badPrefix = kRecord;
    badPrefix[15] ^= 1;
    Bytes hugeBody = kRecord; // a body size of 0xFFFFFFF0 (complement kept right) in a small file
    hugeBody[16] = hugeBody[17] = hugeBody[18] = 0xFF;
    hugeBody[19] = 0xF0;
    // The complement of the size lies 20 bytes into the header, at 16 + 20 = 36. With ~0xFFFFFFF0
    // = 0x0000000F stored there the header passes its check, and the read has to fail for lack of
    // bytes instead.
    hugeBody[36] = hugeBody[37] = hugeBody[38] = 0x00;
    hugeBody[39] = 0x0F;
    const Bytes truncated(kRecord.begin(), kRecord.end() - 2);
    Bytes emptyRecord = {0x01, 0x03, 0x00, 0x00, 0, 0, 0, 0, 0xFE, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        const char* name;
        Bytes record;
        LONG lViewer;
        LONG lServer;
    } cases[] = {
        {"format complement", badFormatComplement, XERR_HEADER, XERR_HEADER},
        {"checksum", badChecksum, XERR_CORRUPT, XERR_CORRUPT},
        {"prefix complement (the server does not check it)", badPrefix, XERR_SIGNATURE, 0},
        {"body size beyond the file", hugeBody, 1, static_cast<LONG>(ERROR_READ_FAULT)},
        {"body cut short", truncated, 1, static_cast<LONG>(ERROR_READ_FAULT)},
        {"record of length 0", emptyRecord, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string strPath = WriteBytes("damaged.lxd", Concat({kVersion13, c.record}));
        CFile file(strPath, CFile::modeRead);
        CXFile xf(&file);
        xf.ReadVersion();
        // Starting values that differ from those in the record, so that anything left over from
        // before the read would show.
        CXStream x(7, 'S', 0x03000000);
        EXPECT_EQ(ViewerCode([&] { xf.ReadStream(x, EX_META_VERSION); }, strPath), c.lViewer) << c.name;

        const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
        CXHandleFile xh;
        xh.Attach(fd);
        ULONG ulVersion;
        xh.ReadVersion(&ulVersion);
        CXStream y(7, 'S', 0x03000000);
        EXPECT_EQ(xh.ReadStream(y, EX_META_VERSION), c.lServer) << c.name;
        ::close(fd);
        // A record of length 0 reads successfully but has no header to take values from, so the
        // stream must come back cleared instead of keeping 7, 'S' and 3.0.
        if (c.record == emptyRecord) {
            EXPECT_EQ(y.GetType(), 0u);
            EXPECT_EQ(y.GetVersion(), 0u);
            EXPECT_EQ(y.GetFormat(), 0);
        }
    }
}

TEST_F(XFileTest, VersionOneOneFilesAreRead)
{
    // A 1.1 file: little-endian version block and header, no prefix; a body of ULONG 7 unscrambled.
    XHEADER h{};
    h.ulSize = 4;
    // The body's integers are big-endian even though the version block and header of this file are
    // little-endian.
    const BYTE abBody[4] = {0, 0, 0, 7};
    h.ulChecksum = StreamChecksum(abBody, 4);
    h.bCharSize = 2;
    h.bFormat = 'F';
    h.ulType = 3;
    h.ulVersion = EX_LOWEST_VERSION;
    h.SetComplements();
    BYTE abHeader[40];
    h.Store(abHeader, false);
    const std::string strPath = WriteBytes("old.lxw", Concat({kVersion11, Bytes(abHeader, abHeader + 40), Bytes(abBody, abBody + 4)}));
    CFile file(strPath, CFile::modeRead);
    CXFile xf(&file);
    ASSERT_EQ(xf.ReadVersion(), EX_LOWEST_VERSION);
    CXStream x(0, 0, 0);
    xf.ReadStream11(x);
    EXPECT_EQ(x.GetVersion(), EX_LOWEST_VERSION);
    EXPECT_EQ(x.ReadULONG(), 7u);

    h.ulVersion = EX_META_VERSION; // a 1.1 layout must hold a 1.1 record
    // The complements are computed again so that the header is consistent and the version is the
    // only thing the read can object to.
    h.SetComplements();
    h.Store(abHeader, false);
    const std::string strWrong = WriteBytes("wrong.lxw", Concat({kVersion11, Bytes(abHeader, abHeader + 40), Bytes(abBody, abBody + 4)}));
    const int fd = ::open(strWrong.c_str(), O_RDONLY | O_CLOEXEC);
    CXHandleFile xh;
    xh.Attach(fd);
    ULONG ulVersion;
    ASSERT_EQ(xh.ReadVersion(&ulVersion), 0);
    EXPECT_EQ(xh.ReadStream11(x), XERR_VERSION);
    ::close(fd);
}

TEST_F(XFileTest, RawRecordsSurviveARewriteOfTheFirstRecord)
{
    // A file with three records and the end marker; the first record is replaced as the
    // workspace save does, and the others stay byte for byte.
    const Bytes second = Concat({{0x01, 0x03, 0x00, 0x00, 0, 0, 0, 2, 0xFE, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD}, {0xAB, 0xCD}});
    const Bytes third = Concat({{0x02, 0x00, 0x00, 0x00, 0, 0, 0, 1, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, {0xEF}});
    const std::string strPath = WriteBytes("keep.lxw", Concat({kVersion13, kRecord, second, third, kEnd}));

    // modeNoTruncate keeps the existing content despite modeCreate; the records to be carried over
    // have yet to be read from it.
    CFile file(strPath, CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate | CFile::shareExclusive);
    CLXArray<XRECORD> arec;
    {
        CXFile xf(&file);
        ASSERT_EQ(xf.ReadVersion(), EX_META_VERSION);
        xf.SkipRecord();
        xf.ReadAllRecords(arec);
    }
    // The end marker is kept as the last entry, after the two remaining records, so writing the
    // array back also ends the file and no WriteEnd is needed.
    ASSERT_EQ(arec.GetSize(), 3u);
    EXPECT_EQ(arec[0].m_abData, (Bytes{0xAB, 0xCD}));
    EXPECT_TRUE(arec[2].m_mv.IsEnd());

    file.SetLength(0);
    // The new size is set in advance: version block 16, prefix 16, header 40, body 8, then 18, 17
    // and 16 for what is carried over, 131 in all. The old file had 127, as its first body was 4
    // bytes long. Writing must then start from the beginning, since reading left the position
    // further on.
    file.SetLength(16 + 16 + 40 + 8 + 18 + 17 + 16);
    file.SeekToBegin();
    CXFile xf(&file, EX_META_VERSION);
    CXStream x(3, 'F', EX_META_VERSION);
    x.WriteDWORDLONG(0x1122334455667788ull);
    xf.WriteStream(x);
    xf.WriteAllRecords(arec);
    file.Close();

    const Bytes all = ReadBytes(strPath);
    const Bytes tail = Concat({second, third, kEnd});
    ASSERT_EQ(all.size(), 16 + 16 + 40 + 8 + tail.size());
    // The size alone proves little after the length was set beforehand; comparing the tail shows
    // that the records were really written, and at the right place.
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), all.end() - tail.size()));
    CFile in(strPath, CFile::modeRead);
    CXFile xr(&in);
    xr.ReadVersion();
    CXStream y(0, 0, 0);
    xr.ReadStream(y, EX_META_VERSION);
    EXPECT_EQ(y.ReadDWORDLONG(), 0x1122334455667788ull);
}

TEST_F(XFileTest, AFileOfOnlyTheEndMarker)
{
    const std::string strPath = WriteBytes("empty.lxw", Concat({kVersion13, kEnd}));
    CFile file(strPath, CFile::modeRead);
    CXFile xf(&file);
    xf.ReadVersion();
    CLXArray<XRECORD> arec;
    xf.ReadAllRecords(arec);
    ASSERT_EQ(arec.GetSize(), 1u);
    EXPECT_TRUE(arec[0].m_mv.IsEnd());
    EXPECT_TRUE(arec[0].m_abData.empty());
}

TEST_F(XFileTest, WriteFailuresAreReported)
{
    const std::string strPath = WriteBytes("readonly.lxd", {});
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    CXHandleFile xh;
    xh.Attach(fd);
    // Clears the last error so that a value left by an earlier call cannot satisfy the check
    // below.
    SetLastError(0);
    EXPECT_FALSE(xh.WriteVersion(EX_META_VERSION));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    ::close(fd);

    CFile file(strPath, CFile::modeRead);
    CXFile xf(&file);
    // No version is given to CXFile here, so the first write, and the failure expected, happens in
    // WriteStream inside the try block.
    CXStream x(3, 'F', EX_META_VERSION);
    try {
        xf.WriteStream(x);
        ADD_FAILURE() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_strFileName, strPath);
        EXPECT_EQ(e.m_lOsError, static_cast<LONG>(ERROR_INVALID_HANDLE));
    }
}

TEST_F(XFileTest, FileOpensShareAndTruncateAsAsked)
{
    CFileException e;
    CFile missing;
    EXPECT_FALSE(missing.Open(Path("missing"), CFile::modeRead, &e));
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(e.m_strFileName, Path("missing"));

    const std::string strPath = WriteBytes("shared.lxw", {1, 2, 3});
    CFile reader(strPath, CFile::modeRead | CFile::shareDenyWrite);
    CFile writer;
    // modeCreate without modeNoTruncate would empty the file, so the sharing check has to refuse
    // the open before anything is cut; the size check below depends on that order.
    EXPECT_FALSE(writer.Open(strPath, CFile::modeReadWrite | CFile::modeCreate | CFile::shareExclusive, &e));
    EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
    EXPECT_EQ(ReadBytes(strPath).size(), 3u); // the refused open truncated nothing
    // Two readers that each deny writing can hold the file together. Both must be closed before
    // the exclusive open below can succeed.
    CFile otherReader(strPath, CFile::modeRead | CFile::shareDenyWrite);
    reader.Close();
    otherReader.Close();
    CFile truncating(strPath, CFile::modeWrite | CFile::modeCreate | CFile::shareExclusive);
    EXPECT_EQ(truncating.GetLength(), 0u);
}
