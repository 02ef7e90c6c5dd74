/*
 * Gives each test a registry root of its own through LEXVAN_ROOT, and reduces registry calls and
 * waitpid to one result that a test can compare.
 */
#include "RegistryTestSupport.h"

#include "support/TestFolder.h"

void CSandboxTest::SetUp()
{
    m_root = MakeTestFolder("lxregtest");
    ASSERT_FALSE(m_root.empty());
    setenv("LEXVAN_ROOT", m_root.c_str(), 1);
}

void CSandboxTest::TearDown()
{
    unsetenv("LEXVAN_ROOT");
    // With an error_code, remove_all reports a failure there instead of throwing out of the
    // teardown.
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
}

std::string CSandboxTest::ReadFile(const std::filesystem::path& path)
{
    return ReadFileText(path);
}

CTestKey::~CTestKey()
{
    if (m_h)
        RegCloseKey(m_h);
}

int WaitChild(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

LONG SetString(HKEY hKey, const char16_t* pszName, std::u16string_view text)
{
    // A string_view need not end in a NUL, so the text is copied to get one.
    std::u16string t(text);
    // The size is in bytes and counts the NUL: "ab" is stored as 6.
    return RegSetValueExW(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(t.c_str()),
                          static_cast<DWORD>((t.size() + 1) * sizeof(char16_t)));
}

LONG SetDword(HKEY hKey, const char16_t* pszName, DWORD dw)
{
    return RegSetValueExW(hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw), sizeof dw);
}

LONG GetString(HKEY hKey, const char16_t* pszName, std::u16string& text)
{
    char16_t sz[4096];
    DWORD cb = sizeof sz, dwType = 0;
    LONG l = RegQueryValueExW(hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(sz), &cb);
    // A value of another type leaves text unchanged.
    if (l == ERROR_SUCCESS && dwType != REG_SZ)
        l = ERROR_INVALID_DATATYPE;
    if (l == ERROR_SUCCESS)
        text = sz;
    return l;
}
