/*
 * Plays the message server for the client tests, working on the same buffer file and named objects
 * that the client uses. SetUp makes a sandbox and registers its directory, CreateBuffer writes an
 * empty buffer there, and Drain takes the records out under the mutex and hands them to
 * ReadRecords. Most header fields are pairs of a value and its complement, which Pair checks and
 * SetPair writes. Drain needs OpenServerObjects to have run, since it waits on m_hMutex.
 */
#include "ClientTestSupport.h"

#include "support/TestFolder.h"

void CIPCBufferTest::SetUp()
{
    m_root = MakeTestFolder("lxclienttest");
    ASSERT_FALSE(m_root.empty());
    // Set before the registry value is written, because that value belongs to the registry under
    // this root.
    setenv("LEXVAN_ROOT", m_root.c_str(), 1);
    std::filesystem::create_directories(IpcDir());
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tandrel\\Lexvan", u"IPC buffer directory",
                          Utf8ToUtf16(IpcDir().string()).c_str(), TRUE),
              ERROR_SUCCESS);
}

void CIPCBufferTest::TearDown()
{
    CloseServerObjects();
    unsetenv("LEXVAN_ROOT");
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
}

// The file is a header of 1024 bytes and the data area behind it, so cbFile must be at least 1024;
// 2048 gives a data area of 1024. The zero counters need SetPair even in a zeroed vector, since
// the complement of 0 is 0xFFFFFFFF.
void CIPCBufferTest::CreateBuffer(DWORD cbFile)
{
    std::vector<BYTE> ab(cbFile, 0);
    SetPair(ab.data(), 0x00, 0x0058004C);
    SetPair(ab.data(), 0x08, 0x01050000);
    SetPair(ab.data(), 0x10, 0x01050000);
    for (size_t off : {0x18, 0x30, 0x38, 0x40, 0x48, 0x50})
        SetPair(ab.data(), off, 0);
    SetPair(ab.data(), 0x20, 1024);
    SetPair(ab.data(), 0x28, cbFile - 1024);
    WriteFile(ab);
}

void CIPCBufferTest::WriteFile(const std::vector<BYTE>& ab) const
{
    std::ofstream out(BufferPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(ab.data()), static_cast<std::streamsize>(ab.size()));
}

std::vector<BYTE> CIPCBufferTest::ReadFile() const
{
    std::ifstream in(BufferPath(), std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ULONG CIPCBufferTest::Pair(const std::vector<BYTE>& ab, size_t off)
{
    const ULONG ul = LoadLE32(ab.data() + off);
    EXPECT_EQ(LoadLE32(ab.data() + off + 4), ~ul) << "complement at " << off;
    return ul;
}

void CIPCBufferTest::SetPair(BYTE* pb, size_t off, ULONG ul)
{
    StoreLE32(pb + off, ul);
    StoreLE32(pb + off + 4, ~ul);
}

DWORDLONG CIPCBufferTest::FileTimeAt(const std::vector<BYTE>& ab, size_t off)
{
    return LoadLE32(ab.data() + off) | (static_cast<DWORDLONG>(LoadLE32(ab.data() + off + 4)) << 32);
}

ULONG CIPCBufferTest::WordSum(const BYTE* pb, size_t cb)
{
    return *CalcChecksum(pb, static_cast<ULONG>(cb), XCHECKSUM_WORD_SUM);
}

// Both events reset themselves: a wait that succeeds, IsSignalled included, uses the signal up.
void CIPCBufferTest::OpenServerObjects()
{
    m_hMutex = CreateMutexW(nullptr, FALSE, u"Global\\LX_MTX");
    m_hevtNewMsgs = CreateEvent(nullptr, FALSE, FALSE, u"Global\\LX_EVT_NEW_MSGS");
    m_hevtLowMem = CreateEvent(nullptr, FALSE, FALSE, u"Global\\LX_EVT_LOW_MEM");
    ASSERT_NE(m_hMutex, nullptr);
    ASSERT_NE(m_hevtNewMsgs, nullptr);
    ASSERT_NE(m_hevtLowMem, nullptr);
}

void CIPCBufferTest::CloseServerObjects()
{
    // Each handle is nulled through its pointer, so TearDown can call this again after a test has
    // done so.
    for (HANDLE* ph : {&m_hMutex, &m_hevtNewMsgs, &m_hevtLowMem}) {
        if (*ph)
            CloseHandle(*ph);
        *ph = nullptr;
    }
}

void CIPCBufferTest::Drain()
{
    const DWORD dwWait = WaitForSingleObject(m_hMutex, kLongWait);
    // An abandoned mutex is owned by the waiter too, so the drain goes on.
    ASSERT_TRUE(dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED_0);
    const int fd = open(BufferPath().c_str(), O_RDWR);
    struct stat st{};
    fstat(fd, &st);
    // Shared, so that the emptied header reaches the clients that have the file mapped. The
    // mapping outlives the descriptor closed below.
    auto* pb = static_cast<BYTE*>(mmap(nullptr, st.st_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    close(fd);
    const ULONG ulUsed = LoadLE32(pb + 0x30);
    std::vector<BYTE> abData(pb + kHeaderSize, pb + kHeaderSize + ulUsed);
    if (WordSum(abData.data(), abData.size()) != LoadLE32(pb + 0x38))
        ++m_cBadChecksums;
    for (size_t off : {0x18, 0x30, 0x38, 0x40, 0x48, 0x50})
        SetPair(pb, off, 0);
    // A single word without a complement, unlike the pairs above.
    StoreLE32(pb + 0x9C, 0);
    munmap(pb, st.st_size);
    ReleaseMutex(m_hMutex);
    // Parsed from the copy after the release, so clients are held up only for the copying and the
    // reset.
    for (READRECORD& rec : ReadRecords(abData))
        m_aRecords.push_back(std::move(rec));
}

std::vector<READRECORD> CIPCBufferTest::ReadRecords(std::vector<BYTE> abData)
{
    std::vector<READRECORD> a;
    for (size_t pos = 0; pos + 8 <= abData.size();) {
        BYTE* pb = abData.data() + pos;
        READRECORD rec;
        rec.ulLength = LoadLE32(pb);
        rec.usFormat = LoadLE16(pb + 4);
        rec.usEncryption = LoadLE16(pb + 6);
        // 32 bytes of numbers, one 4-byte offset per text and the 2-byte bias: 32 + 8 * 4 + 2 =
        // 66, or 62 with the 7 texts of format 1.
        const ULONG ulFixed = rec.usFormat == 2 ? 66 : 62;
        EXPECT_TRUE(rec.usFormat == 1 || rec.usFormat == 2);
        EXPECT_EQ(rec.ulLength % 4, 0u);
        // Also keeps the loop moving: a length of 0 would never advance pos.
        if (rec.ulLength < ulFixed || rec.ulLength > abData.size() - pos) {
            ADD_FAILURE() << "bad record length " << rec.ulLength << " at " << pos;
            break;
        }
        // The first 16 bytes are never scrambled, so length, format and encryption type can be
        // read beforehand. This works in place, which is why abData is taken by value.
        UnscrambleStream(pb + 16, rec.ulLength - 16, rec.usEncryption);
        rec.dwlTime = LoadLE32(pb + 8) | (static_cast<DWORDLONG>(LoadLE32(pb + 12)) << 32);
        rec.ulType = LoadLE32(pb + 16);
        rec.ulLine = LoadLE32(pb + 20);
        rec.ulPID = LoadLE32(pb + 24);
        rec.ulTID = LoadLE32(pb + 28);
        rec.sBias = static_cast<SHORT>(LoadLE16(pb + ulFixed - 2));
        const size_t cTexts = rec.usFormat == 2 ? 8 : 7;
        for (size_t i = 0; i < cTexts; ++i) {
            const ULONG off = LoadLE32(pb + 32 + 4 * i);
            std::u16string str;
            for (ULONG o = off; o + 1 < rec.ulLength && LoadLE16(pb + o) != 0; o += 2)
                str += static_cast<char16_t>(LoadLE16(pb + o));
            // The terminator must lie inside the record as well: "Hi" at offset 102 of a 108-byte
            // record ends with byte 107.
            EXPECT_LT(off + 2 * str.size() + 1, rec.ulLength) << "text " << i << " runs past its record";
            rec.astrTexts.push_back(str);
        }
        // Format 1 has no machine text; an empty one at index 5 puts file and message at the same
        // places for both formats.
        if (rec.usFormat == 1)
            rec.astrTexts.insert(rec.astrTexts.begin() + 5, u"");
        pos += rec.ulLength;
        a.push_back(std::move(rec));
    }
    return a;
}
