// The server's side of the IPC buffer as the client tests need it: a sandbox root whose
// registry names the buffer's directory, a fresh buffer file, the named objects as the
// server holds them, a drain that empties the buffer the way the server's reader does, and a
// reader of the records.
#pragma once

#include "core/ByteOrder.h"
#include "core/XScrambler.h"
#include "platform/objects/EventObject.h"
#include "platform/objects/MutexObject.h"
#include "platform/registry/RegistryHelpers.h"
#include "platform/base/Utf16.h"
#include "platform/objects/Wait.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

inline constexpr DWORD kLongWait = 10000; // a wait that must succeed: generous for loaded machines

// One record as read back from the buffer.
struct READRECORD {
    ULONG ulLength = 0;
    USHORT usFormat = 0;
    USHORT usEncryption = 0;
    DWORDLONG dwlTime = 0;
    ULONG ulType = 0, ulLine = 0, ulPID = 0, ulTID = 0;
    SHORT sBias = 0;
    // key, component, context, process, module, machine (empty for format 1), file, message
    std::vector<std::u16string> astrTexts;
    const std::u16string& Message() const { return astrTexts.back(); }
};

class CIPCBufferTest : public ::testing::Test {
protected:
    static constexpr size_t kHeaderSize = 1024;

    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/lxclienttest-XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_root = templ;
        setenv("LEXVAN_ROOT", m_root.c_str(), 1);
        std::filesystem::create_directories(IpcDir());
        ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tandrel\\Lexvan", u"IPC buffer directory",
                              Utf8ToUtf16(IpcDir().string()).c_str(), TRUE),
                  ERROR_SUCCESS);
    }
    void TearDown() override
    {
        CloseServerObjects();
        unsetenv("LEXVAN_ROOT");
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    std::filesystem::path Root() const { return m_root; }
    std::filesystem::path IpcDir() const { return m_root / "ipc"; }
    std::filesystem::path BufferPath() const { return IpcDir() / "LXIPC.lxd"; }

    // Writes a buffer file of cbFile bytes with the header a server writes when it makes one.
    void CreateBuffer(DWORD cbFile)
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

    void WriteFile(const std::vector<BYTE>& ab) const
    {
        std::ofstream out(BufferPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(ab.data()), static_cast<std::streamsize>(ab.size()));
    }
    std::vector<BYTE> ReadFile() const
    {
        std::ifstream in(BufferPath(), std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static ULONG Pair(const std::vector<BYTE>& ab, size_t off)
    {
        const ULONG ul = LoadLE32(ab.data() + off);
        EXPECT_EQ(LoadLE32(ab.data() + off + 4), ~ul) << "complement at " << off;
        return ul;
    }
    static void SetPair(BYTE* pb, size_t off, ULONG ul)
    {
        StoreLE32(pb + off, ul);
        StoreLE32(pb + off + 4, ~ul);
    }
    static DWORDLONG FileTimeAt(const std::vector<BYTE>& ab, size_t off)
    {
        return LoadLE32(ab.data() + off) | (static_cast<DWORDLONG>(LoadLE32(ab.data() + off + 4)) << 32);
    }
    static ULONG WordSum(const BYTE* pb, size_t cb)
    {
        return *CalcChecksum(pb, static_cast<ULONG>(cb), XCHECKSUM_WORD_SUM);
    }

    // The server's handles of the named objects; opened before any client signals, so that
    // the signals stay.
    void OpenServerObjects()
    {
        m_hMutex = CreateMutexW(nullptr, FALSE, u"Global\\LX_MTX");
        m_hevtNewMsgs = CreateEvent(nullptr, FALSE, FALSE, u"Global\\LX_EVT_NEW_MSGS");
        m_hevtLowMem = CreateEvent(nullptr, FALSE, FALSE, u"Global\\LX_EVT_LOW_MEM");
        ASSERT_NE(m_hMutex, nullptr);
        ASSERT_NE(m_hevtNewMsgs, nullptr);
        ASSERT_NE(m_hevtLowMem, nullptr);
    }
    void CloseServerObjects()
    {
        for (HANDLE* ph : {&m_hMutex, &m_hevtNewMsgs, &m_hevtLowMem}) {
            if (*ph)
                CloseHandle(*ph);
            *ph = nullptr;
        }
    }
    bool IsSignalled(HANDLE hEvent) const { return WaitForSingleObject(hEvent, 0) == WAIT_OBJECT_0; }

    // What the server's reader does: under the mutex copy the used bytes and empty the
    // header (used bytes, checksum, counters 0). The records are appended to m_aRecords;
    // a checksum that does not match counts in m_cBadChecksums.
    void Drain()
    {
        const DWORD dwWait = WaitForSingleObject(m_hMutex, kLongWait);
        ASSERT_TRUE(dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED_0);
        const int fd = open(BufferPath().c_str(), O_RDWR);
        struct stat st{};
        fstat(fd, &st);
        auto* pb = static_cast<BYTE*>(mmap(nullptr, st.st_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        close(fd);
        const ULONG ulUsed = LoadLE32(pb + 0x30);
        std::vector<BYTE> abData(pb + kHeaderSize, pb + kHeaderSize + ulUsed);
        if (WordSum(abData.data(), abData.size()) != LoadLE32(pb + 0x38))
            ++m_cBadChecksums;
        for (size_t off : {0x18, 0x30, 0x38, 0x40, 0x48, 0x50})
            SetPair(pb, off, 0);
        StoreLE32(pb + 0x9C, 0);
        munmap(pb, st.st_size);
        ReleaseMutex(m_hMutex);
        for (READRECORD& rec : ReadRecords(abData))
            m_aRecords.push_back(std::move(rec));
    }

    // Reads the records of a data area, unscrambling those of type 17.
    static std::vector<READRECORD> ReadRecords(std::vector<BYTE> abData)
    {
        std::vector<READRECORD> a;
        for (size_t pos = 0; pos + 8 <= abData.size();) {
            BYTE* pb = abData.data() + pos;
            READRECORD rec;
            rec.ulLength = LoadLE32(pb);
            rec.usFormat = LoadLE16(pb + 4);
            rec.usEncryption = LoadLE16(pb + 6);
            const ULONG ulFixed = rec.usFormat == 2 ? 66 : 62;
            EXPECT_TRUE(rec.usFormat == 1 || rec.usFormat == 2);
            EXPECT_EQ(rec.ulLength % 4, 0u);
            if (rec.ulLength < ulFixed || rec.ulLength > abData.size() - pos) {
                ADD_FAILURE() << "bad record length " << rec.ulLength << " at " << pos;
                break;
            }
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
                EXPECT_LT(off + 2 * str.size() + 1, rec.ulLength) << "text " << i << " runs past its record";
                rec.astrTexts.push_back(str);
            }
            if (rec.usFormat == 1)
                rec.astrTexts.insert(rec.astrTexts.begin() + 5, u"");
            pos += rec.ulLength;
            a.push_back(std::move(rec));
        }
        return a;
    }

    HANDLE m_hMutex = nullptr;
    HANDLE m_hevtNewMsgs = nullptr;
    HANDLE m_hevtLowMem = nullptr;
    std::vector<READRECORD> m_aRecords;
    int m_cBadChecksums = 0;

private:
    std::filesystem::path m_root;
};
