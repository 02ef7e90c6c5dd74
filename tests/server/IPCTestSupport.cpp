/*
 * Gives a test its own buffer folder and writes that folder and a buffer size to the registry. A
 * buffer file can then be built whole, replaced by raw bytes or patched in one header field, while
 * AppendRecords works on an open buffer under its mutex. WriteFile and AppendRecords set the used
 * byte count and the checksum together; WriteRaw and PatchHeader leave both to the caller.
 */
#include "IPCTestSupport.h"

void CIPCTest::SetUp()
{
    CServerTest::SetUp();
    m_dir = Root() / "ipc";
    std::filesystem::create_directories(m_dir);
    SetDir(STR_IPC_BUFFER_DIR, m_dir);
    SetSize("200000");
}

void CIPCTest::TearDown()
{
    // The global buffer starts over for the next test of this process.
    g_ipcbuf.Uninitialize(0, 1);
    // Rebuilding in place keeps the global's address. The two steps belong together, as the next
    // test would otherwise meet a destroyed object.
    std::destroy_at(&g_ipcbuf);
    std::construct_at(&g_ipcbuf);
    CServerTest::TearDown();
}

void CIPCTest::SetDir(LPCWSTR pszValue, const std::filesystem::path& dir)
{
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, pszValue, MTOW(dir.string()).c_str(), TRUE), ERROR_SUCCESS);
}

void CIPCTest::SetSize(const char* pszSize)
{
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_IPC_BUFFER_SIZE, MTOW(pszSize).c_str(), TRUE),
              ERROR_SUCCESS);
}

std::u16string CIPCTest::GetValue(LPCWSTR pszValue)
{
    WCHAR sz[1024] = {};
    DWORD cb = sizeof sz;
    return GetRegValue(sz, HKEY_LOCAL_MACHINE, STR_BASE_KEY, pszValue, &cb) == ERROR_SUCCESS ? sz : u"<none>";
}

IPCHEADER CIPCTest::FileHeader(const std::filesystem::path& path)
{
    // Starts zeroed, so a missing file gives an all-zero header.
    IPCHEADER hdr{};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(&hdr), sizeof hdr);
    return hdr;
}

void CIPCTest::WriteFile(DWORD dwSize, const std::vector<BYTE>& records) const
{
    // dwSize must cover IPC_HEADER_SIZE plus the records, since the copy below does not check it.
    std::vector<BYTE> file(dwSize, 0);
    IPCHEADER hdr{};
    ResetIPCHeader(hdr, dwSize);
    hdr.pairUsedBytes.Set(static_cast<ULONG>(records.size()));
    hdr.pairChecksum.Set(CalcChecksum(records.data(), static_cast<ULONG>(records.size()), 1).value_or(0));
    std::memcpy(file.data(), &hdr, sizeof hdr);
    std::copy(records.begin(), records.end(), file.begin() + IPC_HEADER_SIZE);
    WriteRaw(file);
}

void CIPCTest::WriteRaw(const std::vector<BYTE>& bytes) const
{
    std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void CIPCTest::PatchHeader(size_t offset, ULONG ulValue) const
{
    // Opening for in and out without trunc keeps the other bytes of the file.
    std::fstream f(FilePath(), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char*>(&ulValue), sizeof ulValue);
}

int CIPCTest::RunSecondUser(const char* pszAction)
{
    CChildProcess::SETUP setup;
    // The DISABLED_ prefix keeps the helper out of normal runs, so the child needs the extra flag
    // besides the filter.
    setup.argv = {std::filesystem::read_symlink("/proc/self/exe").string(),
                  "--gtest_filter=IPCSecondUser.DISABLED_Run", "--gtest_also_run_disabled_tests"};
    setup.env = CChildProcess::Environment();
    setup.env->insert(setup.env->begin(), std::string("LX_IPC_HELPER=") + pszAction);
    setup.out = CChildProcess::Output::discard;
    return CChildProcess::Run(setup).nStatus;
}

bool AppendRecords(const CIPCBuffer& buf, const std::vector<BYTE>& records)
{
    const DWORD dwWait = WaitForSingleObject(buf.m_hmtx, 30000);
    // An abandoned mutex still passes to the waiter, so it counts as acquired.
    if (dwWait != WAIT_OBJECT_0 && dwWait != WAIT_ABANDONED)
        return false;
    IPCHEADER* pHdr = buf.m_pHeader;
    BYTE* pbData = reinterpret_cast<BYTE*>(pHdr) + IPC_HEADER_SIZE;
    const ULONG cbUsed = pHdr->pairUsedBytes.ulValue;
    // An exact fit is allowed: 100 used and 40 new bytes need 140 bytes after the header.
    const bool blFits = IPC_HEADER_SIZE + cbUsed + records.size() <= buf.m_dwFileSize;
    if (blFits) {
        std::memcpy(pbData + cbUsed, records.data(), records.size());
        const ULONG cbNew = cbUsed + static_cast<ULONG>(records.size());
        pHdr->pairUsedBytes.Set(cbNew);
        pHdr->pairChecksum.Set(CalcChecksum(pbData, cbNew, 1).value_or(0));
    }
    ReleaseMutex(buf.m_hmtx);
    SetEvent(buf.m_hevtNewMsgs);
    return blFits;
}
