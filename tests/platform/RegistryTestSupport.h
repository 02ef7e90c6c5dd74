// A temporary sandbox root per test, and small helpers for the registry tests.
#pragma once

#include "platform/registry/Registry.h"
#include "platform/base/WinError.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Each test gets its own LEXVAN_ROOT, removed afterwards.
class CSandboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/lxregtest-XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_root = templ;
        setenv("LEXVAN_ROOT", m_root.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("LEXVAN_ROOT");
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    std::filesystem::path Root() const { return m_root; }
    std::filesystem::path Machine() const { return m_root / "registry" / "machine"; }

    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path m_root;
};

// Runs fn in a child process, which exits with fn's result.
template <class F>
pid_t ForkChild(F&& fn)
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(fn());
    return pid;
}

// The exit status of a child, or -1 when it did not exit normally.
inline int WaitChild(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// An open key closed at the end of the scope.
class CTestKey {
public:
    CTestKey() = default;
    CTestKey(const CTestKey&) = delete;
    CTestKey& operator=(const CTestKey&) = delete;
    ~CTestKey()
    {
        if (m_h)
            RegCloseKey(m_h);
    }
    HKEY* operator&() { return &m_h; }
    operator HKEY() const { return m_h; }

private:
    HKEY m_h = nullptr;
};

inline LONG CreateKey(HKEY hRoot, const char16_t* pszPath, CTestKey& key, DWORD* pdwDisposition = nullptr,
                      REGSAM sam = KEY_ALL_ACCESS)
{
    return RegCreateKeyExW(hRoot, pszPath, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &key, pdwDisposition);
}

inline LONG SetString(HKEY hKey, const char16_t* pszName, std::u16string_view text)
{
    std::u16string t(text);
    return RegSetValueExW(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(t.c_str()),
                          static_cast<DWORD>((t.size() + 1) * sizeof(char16_t)));
}

inline LONG SetDword(HKEY hKey, const char16_t* pszName, DWORD dw)
{
    return RegSetValueExW(hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw), sizeof dw);
}

// Reads a REG_SZ value.
inline LONG GetString(HKEY hKey, const char16_t* pszName, std::u16string& text)
{
    char16_t sz[4096];
    DWORD cb = sizeof sz, dwType = 0;
    LONG l = RegQueryValueExW(hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(sz), &cb);
    if (l == ERROR_SUCCESS && dwType != REG_SZ)
        l = ERROR_INVALID_DATATYPE;
    if (l == ERROR_SUCCESS)
        text = sz;
    return l;
}
