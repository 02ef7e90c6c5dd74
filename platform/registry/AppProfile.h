// A program's per-user settings, kept the way the application framework keeps them: under
// HKEY_CURRENT_USER\Software\<maker>\<application>, one key per section, numbers as REG_DWORD
// and texts as REG_SZ. A read that fails for any reason gives the default; writes create the
// keys they need.
#pragma once

#include "platform/base/WinTypes.h"

#include <string>
#include <string_view>

class CAppProfile {
public:
    CAppProfile(std::u16string_view strMaker, std::u16string_view strApplication);

    // Software\<maker>\<application>.
    const std::u16string& GetKeyPath() const { return m_strKey; }

    // The number (a REG_DWORD, read as a signed int), or nDefault.
    int GetProfileInt(std::u16string_view strSection, std::u16string_view strEntry, int nDefault) const;
    // The text (a REG_SZ), or strDefault.
    std::u16string GetProfileString(std::u16string_view strSection, std::u16string_view strEntry,
                                    std::u16string_view strDefault = {}) const;
    // TRUE when written.
    BOOL WriteProfileInt(std::u16string_view strSection, std::u16string_view strEntry, int nValue) const;
    BOOL WriteProfileString(std::u16string_view strSection, std::u16string_view strEntry,
                            std::u16string_view strValue) const;
    // Removes the entry; TRUE also when there was none.
    BOOL DeleteProfileEntry(std::u16string_view strSection, std::u16string_view strEntry) const;

private:
    std::u16string SectionKey(std::u16string_view strSection) const;

    std::u16string m_strKey;
};
