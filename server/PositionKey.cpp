/*
 * Finds where a consumer resumes by opening its registry key, reading the stored text and turning
 * it into a GUID. OpenPositionKey supplies the key that the other registry functions take.
 * ReadStartPosition picks the reset text or the stored cookie and passes it to ParseCookieText,
 * and WriteCookieValue stores a position in the braced form that ParseCookieText accepts. No state
 * is kept between calls.
 */
#include "server/PositionKey.h"

#include "core/XTypes.h"
#include "platform/base/GuidText.h"
#include "platform/base/OSVersion.h"
#include "platform/registry/Registry.h"
#include "platform/base/TextConvert.h"
#include "platform/base/WinError.h"

#include <algorithm>
#include <vector>

namespace {
bool EqualsNoCaseAscii(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](WCHAR x, WCHAR y) {
               return WcToLowerAscii(x) == WcToLowerAscii(y);
           });
}
} // namespace

LONG OpenPositionKey(LPCWSTR pszBase, const CLXString& lxsName, HKEY* phkey)
{
    *phkey = nullptr;
    // The check comes before the path is joined: a name holding a backslash would otherwise
    // address a key further down instead of one directly below pszBase.
    if (const LONG l = RegCheckKeyName(lxsName.View()); l != ERROR_SUCCESS)
        return l;
    std::u16string strPath(pszBase);
    strPath += u'\\';
    strPath += lxsName.View();
    DWORD dwDisposition = 0;
    if (g_osv.IsNT()) {
        return RegCreateKeyExW(HKEY_LOCAL_MACHINE, strPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_READ | KEY_WRITE, nullptr, phkey, &dwDisposition);
    }
    const std::string strPath8 = WTOM(strPath);
    return RegCreateKeyExA(HKEY_LOCAL_MACHINE, strPath8.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_READ | KEY_WRITE, nullptr, phkey, &dwDisposition);
}

LONG ReadKeyText(HKEY hkey, LPCWSTR pszValue, DWORD cbMax, std::u16string& strText)
{
    strText.clear();
    DWORD dwType = 0;
    DWORD cb = cbMax;
    LONG l;
    if (g_osv.IsNT()) {
        // One element more than cbMax bytes can fill stays zero, so a value stored without a
        // terminator still ends: 520 bytes fill 260 of 261 characters.
        std::vector<WCHAR> awc(cbMax / sizeof(WCHAR) + 1, 0);
        l = RegQueryValueExW(hkey, pszValue, nullptr, &dwType, reinterpret_cast<BYTE*>(awc.data()), &cb);
        if (l == ERROR_SUCCESS && dwType == REG_SZ)
            strText.assign(awc.data());
    } else {
        std::vector<char> ach(cbMax + 1, 0);
        const std::string strValue = WTOM(std::u16string_view(pszValue));
        l = RegQueryValueExA(hkey, strValue.c_str(), nullptr, &dwType, reinterpret_cast<BYTE*>(ach.data()), &cb);
        if (l == ERROR_SUCCESS && dwType == REG_SZ)
            strText = MTOW(std::string_view(ach.data()));
    }
    if (l == ERROR_SUCCESS && dwType != REG_SZ)
        l = static_cast<LONG>(ERROR_INVALID_DATATYPE);
    return l;
}

LONG WriteKeyText(HKEY hkey, LPCWSTR pszValue, LPCWSTR pszText)
{
    const std::u16string_view strText(pszText);
    if (g_osv.IsNT()) {
        // The size is in bytes and counts the terminator: "End" takes (3 + 1) * 2 = 8 bytes here
        // and 4 in the 8-bit branch.
        return RegSetValueExW(hkey, pszValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszText),
                              static_cast<DWORD>((strText.size() + 1) * sizeof(WCHAR)));
    }
    const std::string strValue = WTOM(std::u16string_view(pszValue));
    const std::string strText8 = WTOM(strText);
    return RegSetValueExA(hkey, strValue.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(strText8.c_str()),
                          static_cast<DWORD>(strText8.size() + 1));
}

LONG ReadKeyDWORD(HKEY hkey, LPCWSTR pszValue, DWORD* pdw)
{
    DWORD dwType = 0;
    DWORD dw = 0;
    DWORD cb = sizeof dw;
    LONG l = RegQueryValueExW(hkey, pszValue, nullptr, &dwType, reinterpret_cast<BYTE*>(&dw), &cb);
    // A REG_DWORD value can be stored with fewer than four bytes, so the size is checked too;
    // reading into dw keeps partial data out of *pdw.
    if (l == ERROR_SUCCESS && (dwType != REG_DWORD || cb != sizeof dw))
        l = static_cast<LONG>(ERROR_INVALID_DATATYPE);
    if (l == ERROR_SUCCESS)
        *pdw = dw;
    return l;
}

LONG WriteKeyDWORD(HKEY hkey, LPCWSTR pszValue, DWORD dwValue)
{
    return RegSetValueExW(hkey, pszValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue);
}

HRESULT ParseCookieText(std::u16string_view strText, GUID* pguid)
{
    *pguid = GUID_END;
    if (strText.empty())
        return S_OK;
    if (strText[0] == u'{') {
        // A view need not end in a NUL, which CLSIDFromString relies on. Parsing into a local GUID
        // leaves *pguid at GUID_END when the text is malformed.
        const std::u16string str(strText);
        GUID guid;
        const HRESULT hr = CLSIDFromString(str.c_str(), &guid);
        if (FAILED(hr))
            return hr;
        *pguid = guid;
        return S_OK;
    }
    if (EqualsNoCaseAscii(strText, u"Begin")) {
        *pguid = GUID_NULL;
        return S_OK;
    }
    if (strText == u"End")
        return S_OK;
    return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
}

HRESULT ReadStartPosition(HKEY hkey, const CLXString& lxsReset, BOOL blNewConfig, GUID* pguid, LONG* plReadError)
{
    *plReadError = ERROR_SUCCESS;
    std::u16string strText;
    if (blNewConfig && !lxsReset.IsEmpty()) {
        strText = lxsReset.View();
    } else {
        const LONG l = ReadKeyText(hkey, u"Cookie", COOKIE_MAX_BYTES, strText);
        // After a failed read strText is empty, so the parse below still gives GUID_END with S_OK;
        // *plReadError is what tells this apart from an empty cookie.
        if (l != ERROR_SUCCESS && !blNewConfig)
            *plReadError = l;
    }
    return ParseCookieText(strText, pguid);
}

LONG WriteCookieValue(HKEY hkey, const GUID& guid)
{
    WCHAR sz[GUID_STRING_CHARS];
    StringFromGUID2(guid, sz, GUID_STRING_CHARS);
    return WriteKeyText(hkey, u"Cookie", sz);
}
