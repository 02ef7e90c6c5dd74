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

    void SetUp() override;
    void TearDown() override;

    std::filesystem::path Root() const { return m_root; }
    std::filesystem::path IpcDir() const { return m_root / "ipc"; }
    std::filesystem::path BufferPath() const { return IpcDir() / "LXIPC.lxd"; }

    // Writes a buffer file of cbFile bytes with the header a server writes when it makes one.
    void CreateBuffer(DWORD cbFile);

    void WriteFile(const std::vector<BYTE>& ab) const;
    std::vector<BYTE> ReadFile() const;

    static ULONG Pair(const std::vector<BYTE>& ab, size_t off);
    static void SetPair(BYTE* pb, size_t off, ULONG ul);
    static DWORDLONG FileTimeAt(const std::vector<BYTE>& ab, size_t off);
    static ULONG WordSum(const BYTE* pb, size_t cb);

    // The server's handles of the named objects; opened before any client signals, so that
    // the signals stay.
    void OpenServerObjects();
    void CloseServerObjects();
    bool IsSignalled(HANDLE hEvent) const { return WaitForSingleObject(hEvent, 0) == WAIT_OBJECT_0; }

    // What the server's reader does: under the mutex copy the used bytes and empty the
    // header (used bytes, checksum, counters 0). The records are appended to m_aRecords;
    // a checksum that does not match counts in m_cBadChecksums.
    void Drain();

    // Reads the records of a data area, unscrambling those of type 17.
    static std::vector<READRECORD> ReadRecords(std::vector<BYTE> abData);

    HANDLE m_hMutex = nullptr;
    HANDLE m_hevtNewMsgs = nullptr;
    HANDLE m_hevtLowMem = nullptr;
    std::vector<READRECORD> m_aRecords;
    int m_cBadChecksums = 0;

private:
    std::filesystem::path m_root;
};
