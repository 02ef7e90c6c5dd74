#include "server/OSStrings.h"

#include "platform/RegistryHelpers.h"
#include "platform/ServerHelpers.h"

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
