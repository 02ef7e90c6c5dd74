/*
 * Adapts the platform helpers to the server's string types. The two string wrappers fill a local
 * first and change the caller's object only when the helper has something to hand over; the error
 * text is written straight to the caller's buffer on NT and converted from 8-bit text elsewhere.
 */
#include "server/OSStrings.h"

#include "platform/base/OSVersion.h"
#include "platform/registry/RegistryHelpers.h"
#include "platform/files/ServerHelpers.h"
#include "platform/base/TextConvert.h"
#include "platform/base/Utf16.h"

#include <string>
#include <vector>

LONG RegEnumSubkeys(CLXStringArray& alxsNames, HKEY hRoot, LPCWSTR pszSubKey)
{
    // The list is emptied only once the key is open and its subkeys counted; a name no key can
    // have tells whether that happened.
    static const std::u16string kUntouched = u"\\";
    std::vector<std::u16string> astrNames{kUntouched};
    LONG l = RegEnumSubkeys(astrNames, hRoot, pszSubKey);
    if (astrNames.size() == 1 && astrNames[0] == kUntouched)
        return l;
    // Also reached when l is an error that came after some names were read, so the caller must
    // check the result even if the array is filled.
    alxsNames.RemoveAll();
    if (!astrNames.empty())
        alxsNames.SetGrowBy(static_cast<ULONG>(astrNames.size()));
    for (const auto& str : astrNames)
        alxsNames.Add(CLXString(std::u16string_view(str)));
    return l;
}

BOOL GetModuleDir(CLXString& lxsDir)
{
    std::u16string strDir;
    if (!GetModuleDir(strDir))
        return FALSE;
    lxsDir = CLXString(std::u16string_view(strDir));
    return TRUE;
}

void GetErrorTextW(DWORD dwError, WCHAR* pszBuffer, DWORD cchBuffer, LPCWSTR pszDefault)
{
    // There is no room even for the terminator, so nothing is written.
    if (cchBuffer == 0)
        return;
    if (g_osv.IsNT()) {
        GetSystemErrorText(dwError, pszBuffer, cchBuffer, pszDefault);
        return;
    }
    const std::string strDefault = pszDefault ? WTOM(std::u16string_view(pszDefault, WcsLen(pszDefault))) : std::string();
    std::vector<char> ach(cchBuffer);
    GetSystemErrorText(dwError, ach.data(), cchBuffer, pszDefault ? strDefault.c_str() : nullptr);
    // A failed conversion leaves an empty string, which keeps the buffer terminated.
    if (!MTOW(pszBuffer, ach.data(), static_cast<int>(cchBuffer), CP_ACP))
        pszBuffer[0] = 0;
}
