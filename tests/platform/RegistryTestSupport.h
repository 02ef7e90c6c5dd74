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
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path Root() const { return m_root; }
    std::filesystem::path Machine() const { return m_root / "registry" / "machine"; }

    static std::string ReadFile(const std::filesystem::path& path);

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
int WaitChild(pid_t pid);

// An open key closed at the end of the scope.
class CTestKey {
public:
    CTestKey() = default;
    CTestKey(const CTestKey&) = delete;
    CTestKey& operator=(const CTestKey&) = delete;
    ~CTestKey();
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

LONG SetString(HKEY hKey, const char16_t* pszName, std::u16string_view text);

LONG SetDword(HKEY hKey, const char16_t* pszName, DWORD dw);

// Reads a REG_SZ value.
LONG GetString(HKEY hKey, const char16_t* pszName, std::u16string& text);
