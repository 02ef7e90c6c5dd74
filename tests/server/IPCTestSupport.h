// Helpers of the IPC buffer tests: the registry values of the buffer, its file read and
// written directly, a second process that uses the buffer, and a writer that appends records
// as a client does.
#pragma once

#include "ServerTestSupport.h"

#include "platform/objects/EventObject.h"
#include "platform/objects/MutexObject.h"
#include "platform/base/TextConvert.h"
#include "platform/files/ChildProcess.h"
#include "platform/registry/RegistryHelpers.h"
#include "server/IPCBuffer.h"
#include "server/RegistryNames.h"

#include <cstring>
#include <memory>

class CIPCTest : public CServerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static void SetDir(LPCWSTR pszValue, const std::filesystem::path& dir);
    static void SetSize(const char* pszSize);
    static std::u16string GetValue(LPCWSTR pszValue);

    std::filesystem::path FilePath() const { return m_dir / IPC_FILE_NAME; }

    // The header as it lies in the file.
    IPCHEADER FileHeader() const { return FileHeader(FilePath()); }
    static IPCHEADER FileHeader(const std::filesystem::path& path);

    // Writes a buffer file of dwSize bytes with a valid header and the records.
    void WriteFile(DWORD dwSize, const std::vector<BYTE>& records = {}) const;
    void WriteRaw(const std::vector<BYTE>& bytes) const;
    void PatchHeader(size_t offset, ULONG ulValue) const;

    static DWORDLONG FileSize(const std::filesystem::path& path) { return std::filesystem::file_size(path); }

    // Runs the test program again as a second process using the buffer: it runs the helper
    // test below with LX_IPC_HELPER set to the action; its exit status, or -1.
    static int RunSecondUser(const char* pszAction);

    std::filesystem::path m_dir;
};

// Appends records to the open buffer as a client does: under the mutex, keeping the used
// bytes and the checksum, then signals the new-messages event.
bool AppendRecords(const CIPCBuffer& buf, const std::vector<BYTE>& records);
