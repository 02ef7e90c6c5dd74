// Helpers of the server tests: a sandbox root per test with the global state reset, event-log
// lines, thread objects that record what is posted to them, IPC records written byte by byte
// and IPC blocks around them.
#pragma once

#include "core/ByteOrder.h"
#include "core/XScrambler.h"
#include "platform/base/Time.h"
#include "platform/base/Utf16.h"
#include "platform/objects/Wait.h"
#include "server/DeliveryThread.h"
#include "server/DistThread.h"
#include "server/Globals.h"
#include "server/IPCBlock.h"
#include "support/TabFields.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// Puts the global state back to what the process starts with (the test's own objects are
// gone by then).
inline void ResetGlobals()
{
    gbls.SetState(SERVER_START_PENDING);
    gbls.m_pDistThread = nullptr;
    gbls.m_pMaintThread = nullptr;
    gbls.m_pMainThread = nullptr;
    gbls.m_blWindowed = FALSE;
    gbls.m_ulIdxOfFirstNotToPurge = 0;
    gbls.m_szMachine[0] = 0;
    gbls.m_aplm.RemoveAll();
    for (CIPCBlock* pBlock : gbls.m_apIPCBlocks)
        delete pBlock;
    gbls.m_apIPCBlocks.RemoveAll();
    for (CLXRefArray<CLogMsg>* paplm : gbls.m_apaplmPending)
        delete paplm;
    gbls.m_apaplmPending.RemoveAll();
    gbls.m_rtl.m_aprtDelivery.RemoveAll();
    gbls.m_rtl.m_aprtForwarders.RemoveAll();
}

// Each test gets its own LEXVAN_ROOT (removed afterwards) and a fresh global state.
class CServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/lxsrvtest-XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_root = templ;
        setenv("LEXVAN_ROOT", m_root.c_str(), 1);
        ResetGlobals();
    }
    void TearDown() override
    {
        ResetGlobals();
        SetTestSystemTime(std::nullopt);
        SetTestTimeZoneBias(std::nullopt);
        unsetenv("LEXVAN_ROOT");
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    const std::filesystem::path& Root() const { return m_root; }

    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The lines of the event log, each split at its tabs: time, source, severity,
    // category, id, text, inserts.
    std::vector<std::vector<std::string>> EventLines() const
    {
        return TabFields(ReadFile(m_root / "log" / "events.log"));
    }

private:
    std::filesystem::path m_root;
};

// A thread object that records every thread message posted to it. Start runs it; the
// destructor quits it and waits for its end.
template <class TBase>
class CRecorder : public TBase {
public:
    template <class... TArgs>
    explicit CRecorder(TArgs&&... args) : TBase(std::forward<TArgs>(args)...)
    {
        this->m_bAutoDelete = FALSE;
    }
    ~CRecorder() override { Quit(); }

    void Start() { ASSERT_TRUE(this->CreateThread()); }
    void Quit()
    {
        if (this->m_hThread && WaitForSingleObject(this->m_hThread, 0) != WAIT_OBJECT_0) {
            this->PostThreadMessage(WM_QUIT, 0, 0);
            WaitForSingleObject(this->m_hThread, INFINITE);
        }
    }

    BOOL InitInstance() override { return TRUE; }
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        std::lock_guard lock(m_mtx);
        m_amsg.push_back(*pMsg);
        m_cv.notify_all();
        return TRUE;
    }

    // Waits (generously) until n messages have arrived; the messages so far.
    std::vector<MSG> WaitFor(size_t n)
    {
        std::unique_lock lock(m_mtx);
        m_cv.wait_for(lock, std::chrono::seconds(30), [&] { return m_amsg.size() >= n; });
        return m_amsg;
    }
    // Waits (generously) until n messages of this id have arrived; the messages so far.
    std::vector<MSG> WaitFor(UINT message, size_t n)
    {
        std::unique_lock lock(m_mtx);
        m_cv.wait_for(lock, std::chrono::seconds(30), [&] {
            return static_cast<size_t>(std::count_if(m_amsg.begin(), m_amsg.end(),
                                                     [&](const MSG& m) { return m.message == message; })) >= n;
        });
        return m_amsg;
    }

private:
    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::vector<MSG> m_amsg;
};

// A delivery thread whose consumer takes nothing; it records what is posted to it once it runs.
class CTestDeliveryThread : public CDeliveryThread {
public:
    void CancelBlocking() override {}
    BOOL SendPosition() override { return TRUE; }
    ULONG SendMessages() override { return 0; }
    BOOL SendPositionIfIdle() override { return TRUE; }
};
using CRecordingDelivery = CRecorder<CTestDeliveryThread>;
using CRecordingThread = CRecorder<CWinThread>;

// One IPC record written byte by byte: the fixed fields, then the strings in field order.
struct TestRecord {
    USHORT usFormat = 2;
    USHORT usEncryption = 0;
    DWORDLONG dwlGMT = 0;
    ULONG ulType = 0x4;
    ULONG ulLine = 0;
    ULONG ulPID = 0;
    ULONG ulTID = 0;
    SHORT sBias = 0;
    std::u16string strKey, strComponent, strContext, strProcess, strModule, strMachine, strFile, strMessage;

    std::vector<BYTE> Bytes() const
    {
        const bool blFormat1 = usFormat == 1;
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
            put32(field, static_cast<DWORD>(b.size()));
            field += 4;
            for (char16_t ch : *s) {
                b.push_back(static_cast<BYTE>(ch & 0xFF));
                b.push_back(static_cast<BYTE>(ch >> 8));
            }
            b.push_back(0);
            b.push_back(0);
        }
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
        if (usEncryption == ENCRYPTION_TYPE_4BYTE)
            ScrambleStream(b.data() + 16, static_cast<ULONG>(b.size() - 16), usEncryption);
        return b;
    }
};

// A valid, undamaged block holding the bytes as its used data, with their checksum.
inline CIPCBlock* NewTestBlock(const std::vector<BYTE>& data, DWORD dwFileSize = 1000000)
{
    auto* pBlock = new CIPCBlock;
    ResetIPCHeader(pBlock->m_header, dwFileSize);
    pBlock->m_header.pairUsedBytes.Set(static_cast<ULONG>(data.size()));
    pBlock->m_header.pairChecksum.Set(
        CalcChecksum(data.data(), static_cast<ULONG>(data.size()), XCHECKSUM_WORD_SUM).value_or(0));
    if (!data.empty())
        std::copy(data.begin(), data.end(), pBlock->AllocData(static_cast<ULONG>(data.size())));
    return pBlock;
}

inline std::vector<BYTE> Concat(std::initializer_list<std::vector<BYTE>> parts)
{
    std::vector<BYTE> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline std::string Text(const CLXString& lxs) { return ToUtf8(lxs.GetText()); }
