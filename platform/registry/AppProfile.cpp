/*
 * Turns a section and an entry name into registry calls under one base path, which the constructor
 * builds once. Each call derives the section's key afresh through SectionKey, so the object holds
 * no open handle and no cached value, and a read sees what another program wrote meanwhile.
 * GetProfileString opens the key itself to check the type and learn the size first; the other
 * methods go through the registry helpers.
 */
#include "platform/registry/AppProfile.h"

#include "platform/base/WinError.h"
#include "platform/registry/RegistryHelpers.h"

#include <vector>

CAppProfile::CAppProfile(std::u16string_view strMaker, std::u16string_view strApplication)
{
    m_strKey = u"Software\\";
    m_strKey += strMaker;
    m_strKey += u'\\';
    m_strKey += strApplication;
}

std::u16string CAppProfile::SectionKey(std::u16string_view strSection) const
{
    std::u16string strKey = m_strKey;
    strKey += u'\\';
    strKey += strSection;
    return strKey;
}

int CAppProfile::GetProfileInt(std::u16string_view strSection, std::u16string_view strEntry, int nDefault) const
{
    DWORD dw = 0;
    // A string_view need not end in a NUL, but the registry calls take NUL-terminated names, hence
    // the copy here and in the methods below.
    const std::u16string strEntryZ(strEntry);
    if (GetRegValue(&dw, HKEY_CURRENT_USER, SectionKey(strSection).c_str(), strEntryZ.c_str()) != ERROR_SUCCESS)
        return nDefault;
    // Undoes the cast in WriteProfileInt: -1 is stored as 0xFFFFFFFF and comes back as -1.
    return static_cast<int>(dw);
}

std::u16string CAppProfile::GetProfileString(std::u16string_view strSection, std::u16string_view strEntry,
                                             std::u16string_view strDefault) const
{
    const std::u16string strKey = SectionKey(strSection);
    const std::u16string strEntryZ(strEntry);
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, strKey.c_str(), 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return std::u16string(strDefault);
    std::u16string strValue(strDefault);
    DWORD dwType = 0;
    DWORD cb = 0;
    if (RegQueryValueExW(hKey, strEntryZ.c_str(), nullptr, &dwType, nullptr, &cb) == ERROR_SUCCESS &&
        dwType == REG_SZ) {
        // cb counts bytes. The extra zeroed unit ends the text even when the stored data has no
        // terminator: 8 bytes give 5 units, of which the query may fill 4.
        std::vector<WCHAR> buffer(cb / sizeof(WCHAR) + 1, 0);
        if (RegQueryValueExW(hKey, strEntryZ.c_str(), nullptr, &dwType, reinterpret_cast<BYTE*>(buffer.data()), &cb) ==
                ERROR_SUCCESS &&
            dwType == REG_SZ)
            strValue.assign(buffer.data());
    }
    RegCloseKey(hKey);
    return strValue;
}

BOOL CAppProfile::WriteProfileInt(std::u16string_view strSection, std::u16string_view strEntry, int nValue) const
{
    const std::u16string strEntryZ(strEntry);
    return SetRegValue(HKEY_CURRENT_USER, SectionKey(strSection).c_str(), strEntryZ.c_str(),
                       static_cast<DWORD>(nValue), TRUE) == ERROR_SUCCESS;
}

BOOL CAppProfile::WriteProfileString(std::u16string_view strSection, std::u16string_view strEntry,
                                     std::u16string_view strValue) const
{
    const std::u16string strEntryZ(strEntry), strValueZ(strValue);
    return SetRegValue(HKEY_CURRENT_USER, SectionKey(strSection).c_str(), strEntryZ.c_str(), strValueZ.c_str(),
                       TRUE) == ERROR_SUCCESS;
}

BOOL CAppProfile::DeleteProfileEntry(std::u16string_view strSection, std::u16string_view strEntry) const
{
    const std::u16string strEntryZ(strEntry);
    const LONG l = DeleteRegValue(HKEY_CURRENT_USER, SectionKey(strSection).c_str(), strEntryZ.c_str());
    // A missing entry counts as done, so CRecentFileList::WriteList can delete unused places
    // without checking them first.
    return l == ERROR_SUCCESS || l == ERROR_FILE_NOT_FOUND;
}
