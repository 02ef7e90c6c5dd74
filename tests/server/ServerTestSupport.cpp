/*
 * Isolates server tests from each other and produces binary IPC input for them. SetUp creates the
 * sandbox folder, publishes it through LEXVAN_ROOT and resets the globals; TearDown resets them
 * again, along with the test clock and time zone, before the folder goes. Records from
 * TestRecord::Bytes can be joined with Concat and wrapped by NewTestBlock, which adds a matching
 * header.
 */
#include "ServerTestSupport.h"

#include "support/TestFolder.h"

void ResetGlobals()
{
    gbls.SetState(SERVER_START_PENDING);
    gbls.m_pDistThread = nullptr;
    gbls.m_pMaintThread = nullptr;
    gbls.m_pMainThread = nullptr;
    gbls.m_blWindowed = FALSE;
    gbls.m_ulIdxOfFirstNotToPurge = 0;
    gbls.m_ullRemoved = 0;
    gbls.m_szMachine[0] = 0;
    gbls.m_aplm.RemoveAll();
    // The blocks are deleted one by one here, then the array is emptied so that no dangling
    // pointers stay in it.
    for (CIPCBlock* pBlock : gbls.m_apIPCBlocks)
        delete pBlock;
    gbls.m_apIPCBlocks.RemoveAll();
    for (CLXRefArray<CLogMsg>* paplm : gbls.m_apaplmPending)
        delete paplm;
    gbls.m_apaplmPending.RemoveAll();
    gbls.m_rtl.m_aprtDelivery.RemoveAll();
    gbls.m_rtl.m_aprtForwarders.RemoveAll();
}

void CServerTest::SetUp()
{
    m_root = MakeTestFolder("lxsrvtest");
    ASSERT_FALSE(m_root.empty());
    setenv("LEXVAN_ROOT", m_root.c_str(), 1);
    ResetGlobals();
}

void CServerTest::TearDown()
{
    ResetGlobals();
    SetTestSystemTime(std::nullopt);
    SetTestTimeZoneBias(std::nullopt);
    unsetenv("LEXVAN_ROOT");
    std::error_code ec;
    // The error code keeps a failed removal from throwing out of the teardown.
    std::filesystem::remove_all(m_root, ec);
}

std::string CServerTest::ReadFile(const std::filesystem::path& path)
{
    return ReadFileText(path);
}

std::vector<std::vector<std::string>> CServerTest::EventLines() const
{
    return TabFields(ReadFile(m_root / "log" / "events.log"));
}

std::vector<BYTE> TestRecord::Bytes() const
{
    const bool blFormat1 = usFormat == 1;
    // The string offsets start at 32, 4 bytes each, with the 2-byte bias after them. Format 1 has
    // 7 strings: 32 + 28 + 2 = 62. Format 2 adds the machine: 32 + 32 + 2 = 66.
    const size_t cbFixed = blFormat1 ? 62 : 66;
    std::vector<BYTE> b(cbFixed, 0);
    auto put16 = [&](size_t o, WORD v) { StoreLE16(b.data() + o, v); };
    auto put32 = [&](size_t o, DWORD v) { StoreLE32(b.data() + o, v); };
    std::vector<const std::u16string*> strings = {&strKey, &strComponent, &strContext, &strProcess, &strModule};
    if (!blFormat1)
        strings.push_back(&strMachine);
    strings.push_back(&strFile);
    strings.push_back(&strMessage);
    size_t field = 32;
    for (const std::u16string* s : strings) {
        // The current size is where the string will start. In format 2 a key of "AB" starts at 66
        // and takes 6 bytes with its terminator, so the component starts at 72.
        put32(field, static_cast<DWORD>(b.size()));
        field += 4;
        for (char16_t ch : *s) {
            b.push_back(static_cast<BYTE>(ch & 0xFF));
            b.push_back(static_cast<BYTE>(ch >> 8));
        }
        b.push_back(0);
        b.push_back(0);
    }
    // Eight empty strings in format 2 give 66 + 16 = 82 bytes, padded to 84. The size stored next
    // includes the padding.
    while (b.size() % 4)
        b.push_back(0);
    put32(0, static_cast<DWORD>(b.size()));
    put16(4, usFormat);
    put16(6, usEncryption);
    put32(8, static_cast<DWORD>(dwlGMT));
    put32(12, static_cast<DWORD>(dwlGMT >> 32));
    put32(16, ulType);
    put32(20, ulLine);
    put32(24, ulPID);
    put32(28, ulTID);
    put16(blFormat1 ? 60 : 64, static_cast<WORD>(sBias));
    // Must come last, as the fields above are written in plain form. The first 16 bytes, with
    // size, format, encryption and time, stay readable.
    if (usEncryption == ENCRYPTION_TYPE_4BYTE)
        ScrambleStream(b.data() + 16, static_cast<ULONG>(b.size() - 16), usEncryption);
    return b;
}

CIPCBlock* NewTestBlock(const std::vector<BYTE>& data, DWORD dwFileSize)
{
    // The caller owns the block unless it hands it on.
    auto* pBlock = new CIPCBlock;
    ResetIPCHeader(pBlock->m_header, dwFileSize);
    pBlock->m_header.pairUsedBytes.Set(static_cast<ULONG>(data.size()));
    pBlock->m_header.pairChecksum.Set(
        CalcChecksum(data.data(), static_cast<ULONG>(data.size()), XCHECKSUM_WORD_SUM).value_or(0));
    if (!data.empty())
        std::copy(data.begin(), data.end(), pBlock->AllocData(static_cast<ULONG>(data.size())));
    return pBlock;
}

std::vector<BYTE> Concat(std::initializer_list<std::vector<BYTE>> parts)
{
    std::vector<BYTE> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::string Text(const CLXString& lxs)
{
    return ToUtf8(lxs.GetText());
}
