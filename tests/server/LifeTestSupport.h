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
    void SetUp() override
    {
        CServerTest::SetUp();
        const char* pszTmp = std::getenv("TMPDIR");
        m_strOldTmpDir = pszTmp ? pszTmp : "";
        std::filesystem::create_directories(TmpDir());
        setenv("TMPDIR", TmpDir().c_str(), 1);
        gbls.m_pConfig = new CServerConfig;
        gbls.m_pConfig->m_lxsCacheDir = CLXString(Utf8ToUtf16(Root().string()));
        gbls.m_pConfig->m_lxsIPCDir = CLXString(Utf8ToUtf16(Root().string()));
        gbls.m_blNewConfig = FALSE;
        m_main.Start();
        gbls.m_pMainThread = &m_main;
    }
    void TearDown() override
    {
        gbls.m_pMainThread = nullptr;
        m_main.Quit();
        gbls.m_sockListen.Close();
        delete gbls.m_pConfig;
        gbls.m_pConfig = nullptr;
        gbls.m_blNewConfig = FALSE;
        if (m_strOldTmpDir.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", m_strOldTmpDir.c_str(), 1);
        CServerTest::TearDown();
    }

    std::filesystem::path TmpDir() const { return Root() / "tmp"; }
    CServerConfig& Config() { return *gbls.m_pConfig; }

    static void SetBase(LPCWSTR pszValue, const std::string& strText)
    {
        ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, pszValue, Utf8ToUtf16(strText).c_str(), TRUE), 0);
    }
    // A text value of a key, or nullopt when it cannot be read.
    static std::optional<std::string> GetText(LPCWSTR pszKey, LPCWSTR pszValue)
    {
        WCHAR sz[1024];
        DWORD cb = sizeof sz;
        if (GetRegStringW(sz, HKEY_LOCAL_MACHINE, pszKey, pszValue, &cb) != 0)
            return std::nullopt;
        return ToUtf8(sz);
    }

    // The service messages queued so far, as (code, text), and the queue emptied.
    static std::vector<std::pair<ULONG, std::string>> TakeServiceMessages()
    {
        std::vector<std::pair<ULONG, std::string>> msgs;
        for (CLXRefArray<CLogMsg>* paplm : gbls.m_apaplmPending) {
            for (CLogMsg* plm : *paplm)
                msgs.emplace_back(plm->m_ulLine, Text(plm->m_lxsMessage));
            delete paplm;
        }
        gbls.m_apaplmPending.RemoveAll();
        return msgs;
    }

    // The ids of the events reported so far, as the log writes them ("0xC00000CF").
    std::vector<std::string> EventIds() const
    {
        std::vector<std::string> ids;
        for (const auto& line : EventLines())
            ids.push_back(line.size() > 4 ? line[4] : std::string());
        return ids;
    }
    // The first event with the id, or an empty line.
    std::vector<std::string> Event(const std::string& strId) const
    {
        for (const auto& line : EventLines())
            if (line.size() > 4 && line[4] == strId)
                return line;
        return {};
    }

    // The main-thread messages posted so far (waiting for at least n).
    std::vector<MSG> MainMessages(size_t n = 0) { return m_main.WaitFor(n); }

private:
    CRecordingThread m_main;
    std::string m_strOldTmpDir;
};

// A file's bytes, or nullopt when it does not exist.
inline std::optional<std::string> FileBytes(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The names of a folder's entries.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Files of the process cannot grow beyond cbMax bytes while this object lives: a write past
// it fails (EFBIG) instead of raising SIGXFSZ. The way to make a write fail for root.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t cbMax)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_pfnOld = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = m_old;
        lim.rlim_cur = cbMax;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~CFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_pfnOld);
    }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_pfnOld)(int) = nullptr;
};
