/*
 * Runs single registry operations: a call opens the key into a CKeyHandle, does its one piece of
 * work, and the handle's destructor closes the key on every way out. OpenKey, QueryValue, SetValue
 * and DeleteValue come in pairs that differ in character type, so the templates and generic
 * lambdas reach the UTF-16 or the 8-bit call through the type of the names they hold.
 * WithSystemNames picks that type at run time from g_osv, while GetRegValue and the text forms of
 * SetRegValue go straight to ReadValue or WriteValue with the caller's own type. Results are error
 * codes with zero for success, so "if (LONG l = ...)" means "on failure".
 */
#include "platform/registry/RegistryHelpers.h"

#include "platform/base/OSVersion.h"
#include "platform/base/TextConvert.h"
#include "platform/base/WinError.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace {

// A key name has at most 255 units, so its UTF-16 form needs 256 with the terminator and fits.
constexpr DWORD kMaxSubkeyName = 260;   // characters, terminator included

// Closes the key when the helper is done with it.
struct CKeyHandle {
    // Null means there is nothing to close; OpenKey has the registry call store the handle here
    // directly.
    HKEY h = nullptr;
    CKeyHandle() = default;
    // A copy would close the same key a second time.
    CKeyHandle(const CKeyHandle&) = delete;
    CKeyHandle& operator=(const CKeyHandle&) = delete;
    ~CKeyHandle()
    {
        if (h)
            RegCloseKey(h);
    }
};

// A null name turns into an empty view, so the 9x path hands on "" where the NT path hands on
// null.
std::u16string_view View(LPCWSTR psz) { return psz ? std::u16string_view(psz) : std::u16string_view(); }

LONG OpenKey(HKEY hRoot, LPCWSTR pszSubKey, REGSAM sam, BOOL bCreate, CKeyHandle& key)
{
    return bCreate ? RegCreateKeyExW(hRoot, pszSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &key.h, nullptr)
                   : RegOpenKeyExW(hRoot, pszSubKey, 0, sam, &key.h);
}

LONG OpenKey(HKEY hRoot, const char* pszSubKey, REGSAM sam, BOOL bCreate, CKeyHandle& key)
{
    return bCreate ? RegCreateKeyExA(hRoot, pszSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &key.h, nullptr)
                   : RegOpenKeyExA(hRoot, pszSubKey, 0, sam, &key.h);
}

LONG QueryValue(HKEY hKey, LPCWSTR pszValue, DWORD* pType, void* pData, DWORD* pcb)
{
    return RegQueryValueExW(hKey, pszValue, nullptr, pType, static_cast<BYTE*>(pData), pcb);
}

LONG QueryValue(HKEY hKey, const char* pszValue, DWORD* pType, void* pData, DWORD* pcb)
{
    return RegQueryValueExA(hKey, pszValue, nullptr, pType, static_cast<BYTE*>(pData), pcb);
}

LONG SetValue(HKEY hKey, LPCWSTR pszValue, DWORD dwType, const BYTE* pb, DWORD cb)
{
    return RegSetValueExW(hKey, pszValue, 0, dwType, pb, cb);
}

LONG SetValue(HKEY hKey, const char* pszValue, DWORD dwType, const BYTE* pb, DWORD cb)
{
    return RegSetValueExA(hKey, pszValue, 0, dwType, pb, cb);
}

LONG DeleteValue(HKEY hKey, LPCWSTR pszValue) { return RegDeleteValueW(hKey, pszValue); }
LONG DeleteValue(HKEY hKey, const char* pszValue) { return RegDeleteValueA(hKey, pszValue); }

template <class Char>
LONG ReadValue(HKEY hRoot, const Char* pszSubKey, const Char* pszValue, DWORD* pType, void* pData, DWORD* pcb)
{
    CKeyHandle key;
    if (LONG l = OpenKey(hRoot, pszSubKey, KEY_QUERY_VALUE, FALSE, key))
        return l;
    // The result is computed before key is destroyed, so the query still runs on an open handle.
    return QueryValue(key.h, pszValue, pType, pData, pcb);
}

template <class Char>
LONG WriteValue(HKEY hRoot, const Char* pszSubKey, const Char* pszValue, DWORD dwType, const BYTE* pb, DWORD cb,
                BOOL bCreate)
{
    CKeyHandle key;
    // Creating may add subkeys on the way, which takes KEY_WRITE; an existing key needs only the
    // right to set values.
    if (LONG l = OpenKey(hRoot, pszSubKey, bCreate ? KEY_WRITE : KEY_SET_VALUE, bCreate, key))
        return l;
    return SetValue(key.h, pszValue, dwType, pb, cb);
}

// Runs op with the key path and value name in the form the system's family calls for:
// as given on NT, converted to 8-bit text on 9x. Running out of memory is an error result.
template <class F>
LONG WithSystemNames(LPCWSTR pszSubKey, LPCWSTR pszValue, F&& op)
{
    // The try covers op as well as the conversions, so an allocation that fails inside a lambda,
    // such as the growing list in RegEnumSubkeys, also ends as an error code.
    try {
        if (g_osv.IsNT())
            return op(pszSubKey, pszValue);
        // Both strings must live until op returns, because op gets pointers into them.
        std::string strSubKey = WTOM(View(pszSubKey)), strValue = WTOM(View(pszValue));
        return op(strSubKey.c_str(), strValue.c_str());
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// Reads the 8-bit text into a scratch string, converts it and copies it out only when the UTF-16
// form fits; until then pszBuffer is untouched.
LONG GetRegString9x(WCHAR* pszBuffer, HKEY hRoot, const char* pszSubKey, const char* pszValue, DWORD* pcb)
{
    std::string text(pszBuffer ? *pcb : 0, '\0');
    // The query overwrites its size argument, so it gets a copy and *pcb keeps the caller's
    // capacity for the later check.
    DWORD cb = *pcb;
    LONG l = ReadValue(hRoot, pszSubKey, pszValue, nullptr, pszBuffer ? text.data() : nullptr, &cb);
    // One byte of UTF-8 gives at most one UTF-16 unit, so twice the byte count is an upper bound:
    // "abc" has cb 4 and reports 8, which is exact, while a text with multi-byte characters needs
    // less.
    if (l == ERROR_MORE_DATA || (!l && !pszBuffer)) {
        *pcb = 2 * cb;   // room for the UTF-16 form of cb bytes of text
        return l;
    }
    if (l)
        return l;
    // cb counts the terminator, which must not be converted as text: "abc" arrives as 4 bytes and
    // is cut to 3.
    text.resize(strnlen(text.data(), cb));
    std::u16string w = MTOW(text);
    auto cbNeeded = static_cast<DWORD>((w.size() + 1) * sizeof(WCHAR));
    // Fitting as bytes does not mean fitting as UTF-16. With *pcb 6, the 4 bytes of "abc" are
    // read, but (3 + 1) * 2 = 8 are needed, so the caller gets ERROR_MORE_DATA and 8.
    if (cbNeeded > *pcb) {
        *pcb = cbNeeded;
        return ERROR_MORE_DATA;
    }
    std::memcpy(pszBuffer, w.c_str(), cbNeeded);
    *pcb = cbNeeded;
    return ERROR_SUCCESS;
}

} // namespace

LONG GetRegValue(void* pData, HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValue, DWORD* pcb)
{
    return ReadValue(hRoot, pszSubKey, pszValue, nullptr, pData, pcb);
}

LONG GetRegValue(void* pData, HKEY hRoot, const char* pszSubKey, const char* pszValue, DWORD* pcb)
{
    return ReadValue(hRoot, pszSubKey, pszValue, nullptr, pData, pcb);
}

LONG GetRegValue(DWORD* pdw, HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValue)
{
    DWORD dwType = 0, dw = 0, cb = sizeof dw;
    LONG l = ReadValue(hRoot, pszSubKey, pszValue, &dwType, &dw, &cb);
    // The type is judged before the size, so a longer value of another type is a wrong type, not a
    // short buffer. Size alone would not do: the UTF-16 text "1" with its terminator is also 4
    // bytes.
    if ((!l || l == ERROR_MORE_DATA) && dwType != REG_DWORD)
        return ERROR_INVALID_DATATYPE;
    if (!l)
        *pdw = dw;
    return l;
}

LONG GetRegStringW(WCHAR* pszBuffer, HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValue, DWORD* pcb)
{
    if (!pcb)
        return ERROR_INVALID_PARAMETER;
    // The lambda is compiled for both name types, and if constexpr keeps in each only the branch
    // that matches. Only the 8-bit branch has to convert the text it reads.
    return WithSystemNames(pszSubKey, pszValue, [&](auto pszSub, auto pszName) -> LONG {
        if constexpr (std::is_same_v<decltype(pszSub), LPCWSTR>)
            return ReadValue(hRoot, pszSub, pszName, nullptr, pszBuffer, pcb);
        else
            return GetRegString9x(pszBuffer, hRoot, pszSub, pszName, pcb);
    });
}

LONG SetRegValue(HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValue, LPCWSTR pszText, BOOL bCreate)
{
    if (!pszText)
        return ERROR_INVALID_PARAMETER;
    // The size is in bytes, terminator included: "ab" gives (2 + 1) * 2 = 6, against 3 in the
    // 8-bit overload.
    auto cb = static_cast<DWORD>((WcsLen(pszText) + 1) * sizeof(WCHAR));
    return WriteValue(hRoot, pszSubKey, pszValue, REG_SZ, reinterpret_cast<const BYTE*>(pszText), cb, bCreate);
}

LONG SetRegValue(HKEY hRoot, const char* pszSubKey, const char* pszValue, const char* pszText, BOOL bCreate)
{
    if (!pszText)
        return ERROR_INVALID_PARAMETER;
    auto cb = static_cast<DWORD>(std::strlen(pszText) + 1);
    return WriteValue(hRoot, pszSubKey, pszValue, REG_SZ, reinterpret_cast<const BYTE*>(pszText), cb, bCreate);
}

LONG SetRegValue(HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValue, DWORD dwValue, BOOL bCreate)
{
    return WithSystemNames(pszSubKey, pszValue, [&](auto pszSub, auto pszName) {
        return WriteValue(hRoot, pszSub, pszName, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue,
                          bCreate);
    });
}

LONG SetRegValue(HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValue, const BYTE* pbData, DWORD cbData, BOOL bCreate)
{
    // Only the key path and the value name are converted for 9x; the data bytes go through as they
    // are.
    return WithSystemNames(pszSubKey, pszValue, [&](auto pszSub, auto pszName) {
        return WriteValue(hRoot, pszSub, pszName, REG_BINARY, pbData, cbData, bCreate);
    });
}

LONG DeleteRegValue(HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValue)
{
    return WithSystemNames(pszSubKey, pszValue, [&](auto pszSub, auto pszName) {
        CKeyHandle key;
        if (LONG l = OpenKey(hRoot, pszSub, KEY_SET_VALUE, FALSE, key))
            return l;
        return DeleteValue(key.h, pszName);
    });
}

BOOL RegValueExists(HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValue)
{
    return WithSystemNames(pszSubKey, pszValue, [&](auto pszSub, auto pszName) {
               // With no buffer the query only asks for the size, so a value of any type or length
               // counts. Any error, even running out of memory, reads as FALSE.
               DWORD cb = 0;
               return ReadValue(hRoot, pszSub, pszName, nullptr, nullptr, &cb);
           }) == ERROR_SUCCESS;
}

LONG RegEnumSubkeys(std::vector<std::u16string>& astrNames, HKEY hRoot, LPCWSTR pszSubKey)
{
    return WithSystemNames(pszSubKey, nullptr, [&](auto pszSub, auto) -> LONG {
        CKeyHandle key;
        if (LONG l = OpenKey(hRoot, pszSub, KEY_READ, FALSE, key))
            return l;
        DWORD cSubKeys = 0;
        if (LONG l = RegQueryInfoKeyW(key.h, nullptr, nullptr, nullptr, &cSubKeys, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr))
            return l;
        astrNames.clear();
        astrNames.reserve(cSubKeys);
        LONG l = ERROR_SUCCESS;
        // The count is a snapshot. Subkeys beyond it are not read, and if some vanish meanwhile,
        // the enumeration error ends the loop and is returned.
        for (DWORD i = 0; i < cSubKeys && !l; ++i) {
            if constexpr (std::is_same_v<decltype(pszSub), LPCWSTR>) {
                WCHAR szName[kMaxSubkeyName];
                // Set anew for each name, since the call replaces the capacity with the length of
                // the name, without terminator, that the next line uses.
                DWORD cch = kMaxSubkeyName;
                if (!(l = RegEnumKeyExW(key.h, i, szName, &cch, nullptr, nullptr, nullptr, nullptr)))
                    astrNames.emplace_back(szName, cch);
            } else {
                char szName[kMaxSubkeyName];
                DWORD cch = kMaxSubkeyName;
                if (!(l = RegEnumKeyExA(key.h, i, szName, &cch, nullptr, nullptr, nullptr, nullptr)))
                    astrNames.push_back(MTOW(std::string_view(szName, cch)));
            }
        }
        return l;
    });
}
