// Helpers of the tests of the server's configuration, listener, cache file and maintenance:
// a loaded configuration, a temporary directory of the test's own, a recorder as the main
// thread, the registry values of the base key, the service messages queued and the events
// reported.
#pragma once

#include "ServerTestSupport.h"

#include "core/ServerConfig.h"
#include "platform/registry/RegistryHelpers.h"
#include "server/LXServerCore.h"
#include "server/RegistryNames.h"
#include "server/ServerConfigIO.h"

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <utility>

class CLifeTest : public CServerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path TmpDir() const { return Root() / "tmp"; }
    CServerConfig& Config() { return *gbls.m_pConfig; }

    static void SetBase(LPCWSTR pszValue, const std::string& strText);
    // A text value of a key, or nullopt when it cannot be read.
    static std::optional<std::string> GetText(LPCWSTR pszKey, LPCWSTR pszValue);

    // The service messages queued so far, as (code, text), and the queue emptied.
    static std::vector<std::pair<ULONG, std::string>> TakeServiceMessages();

    // The ids of the events reported so far, as the log writes them ("0xC00000CF").
    std::vector<std::string> EventIds() const;
    // The first event with the id, or an empty line.
    std::vector<std::string> Event(const std::string& strId) const;

    // The main-thread messages posted so far (waiting for at least n).
    std::vector<MSG> MainMessages(size_t n = 0) { return m_main.WaitFor(n); }

private:
    CRecordingThread m_main;
    std::string m_strOldTmpDir;
};

// A file's bytes, or nullopt when it does not exist.
std::optional<std::string> FileBytes(const std::filesystem::path& path);

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// The names of a folder's entries.
std::vector<std::string> FolderEntries(const std::filesystem::path& dir);

// Files of the process cannot grow beyond cbMax bytes while this object lives: a write past
// it fails (EFBIG) instead of raising SIGXFSZ. The way to make a write fail for root.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t cbMax);
    ~CFileSizeLimit();
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_pfnOld)(int) = nullptr;
};
