/*
 * Builds the surroundings that configuration and maintenance tests need: a configuration held in
 * the globals, a TMPDIR inside the sandbox and a recorder standing in as main thread. TearDown
 * undoes this before the base class resets the globals and removes the folder. The remaining
 * helpers read back what a test left behind in the registry, the pending message lists, the event
 * log and the file system.
 */
#include "LifeTestSupport.h"

void CLifeTest::SetUp()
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

void CLifeTest::TearDown()
{
    // The pointer is cleared before the recorder ends, so nothing can be posted through it to a
    // finished thread.
    gbls.m_pMainThread = nullptr;
    m_main.Quit();
    gbls.m_sockListen.Close();
    delete gbls.m_pConfig;
    gbls.m_pConfig = nullptr;
    gbls.m_blNewConfig = FALSE;
    // Empty stands for a variable that was not set.
    if (m_strOldTmpDir.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", m_strOldTmpDir.c_str(), 1);
    CServerTest::TearDown();
}

void CLifeTest::SetBase(LPCWSTR pszValue, const std::string& strText)
{
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, pszValue, Utf8ToUtf16(strText).c_str(), TRUE), 0);
}

std::optional<std::string> CLifeTest::GetText(LPCWSTR pszKey, LPCWSTR pszValue)
{
    WCHAR sz[1024];
    DWORD cb = sizeof sz;
    if (GetRegStringW(sz, HKEY_LOCAL_MACHINE, pszKey, pszValue, &cb) != 0)
        return std::nullopt;
    return ToUtf8(sz);
}

std::vector<std::pair<ULONG, std::string>> CLifeTest::TakeServiceMessages()
{
    std::vector<std::pair<ULONG, std::string>> msgs;
    for (CLXRefArray<CLogMsg>* paplm : gbls.m_apaplmPending) {
        for (CLogMsg* plm : *paplm)
            msgs.emplace_back(plm->m_ulLine, Text(plm->m_lxsMessage));
        // The texts are already copied into msgs, so the list can go; RemoveAll below then drops
        // the dangling pointers.
        delete paplm;
    }
    gbls.m_apaplmPending.RemoveAll();
    return msgs;
}

std::vector<std::string> CLifeTest::EventIds() const
{
    std::vector<std::string> ids;
    for (const auto& line : EventLines())
        ids.push_back(line.size() > 4 ? line[4] : std::string());
    return ids;
}

std::vector<std::string> CLifeTest::Event(const std::string& strId) const
{
    for (const auto& line : EventLines())
        if (line.size() > 4 && line[4] == strId)
            return line;
    return {};
}

CFileSizeLimit::CFileSizeLimit(rlim_t cbMax)
{
    getrlimit(RLIMIT_FSIZE, &m_old);
    // Ignored before the limit drops, because the signal's default action ends the process.
    m_pfnOld = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = m_old;
    // Only the soft limit changes. The hard limit stays, so the destructor may raise the soft one
    // again without privileges.
    lim.rlim_cur = cbMax;
    setrlimit(RLIMIT_FSIZE, &lim);
}

CFileSizeLimit::~CFileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_pfnOld);
}

std::optional<std::string> FileBytes(const std::filesystem::path& path)
{
    std::error_code ec;
    // symlink_status does not follow links, so a link to a regular file also gives nullopt.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> FolderEntries(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}
