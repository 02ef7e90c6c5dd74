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
void ResetGlobals();

// Each test gets its own LEXVAN_ROOT (removed afterwards) and a fresh global state.
class CServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& Root() const { return m_root; }

    static std::string ReadFile(const std::filesystem::path& path);

    // The lines of the event log, each split at its tabs: time, source, severity,
    // category, id, text, inserts.
    std::vector<std::vector<std::string>> EventLines() const;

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

    // The record's bytes: the fixed fields, the strings, padded to 4 bytes; scrambled as asked.
    std::vector<BYTE> Bytes() const;
};

// A valid, undamaged block holding the bytes as its used data, with their checksum.
CIPCBlock* NewTestBlock(const std::vector<BYTE>& data, DWORD dwFileSize = 1000000);

// The parts one after the other.
std::vector<BYTE> Concat(std::initializer_list<std::vector<BYTE>> parts);

std::string Text(const CLXString& lxs);
