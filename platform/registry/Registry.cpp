/*
 * Carries out the registry calls on keys kept as folders. A call checks and splits its path,
 * resolves its handle to a CKeyRef, which holds the folder and the rights for that one call, and
 * then works through CRegKeyFolder and CRegKeyFile. The A calls widen their names to UTF-16 and
 * join the same helpers or the W call itself. An open handle holds a folder and rights but no
 * values, so values and subkeys are read from the store anew at each call. A handle made by open
 * or create belongs to the caller until RegCloseKey.
 */
#include "platform/registry/Registry.h"

#include "platform/base/Utf16.h"
#include "platform/base/WinError.h"
#include "platform/files/UniqueFd.h"
#include "platform/registry/RegKeyFolder.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

// An open key: its folder, and the rights it was opened with.
struct LXRegKey {
    CUniqueFd fd;
    // The rights exactly as asked for at open or create; they are not compared with those of the
    // handle the key was reached from.
    REGSAM sam;
    bool blRoot;   // the folder of a predefined root (it has no name and is never deleted)
};

namespace {

// Counted in UTF-16 units: a name of 255 passes, one of 256 does not.
constexpr size_t kMaxKeyName = 255;

// Runs the body of a call and turns a failed allocation into an error code. As the function is
// noexcept, an exception of another type ends the process instead of reaching the caller.
template <class F>
LONG NoThrow(F&& f) noexcept
{
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

bool IsPredefined(HKEY h)
{
    auto v = reinterpret_cast<std::uintptr_t>(h);
    // The range is wider than the three roots of the store, so that other predefined values, such
    // as 0x80000003, are answered with ERROR_INVALID_HANDLE and not followed as pointers.
    return v >= 0x80000000u && v <= 0x800000FFu;
}

// --- handles ----------------------------------------------------------------------------------

// The key of a handle for one call: an open key's folder, or a root's opened for the call,
// and the rights the call may use (all of them on a root).
struct CKeyRef {
    // For an open key this borrows the handle's descriptor, so the handle must stay open during
    // the call; for a root it owns the folder and closes it with the CKeyRef.
    CRegKeyFolder folder;
    REGSAM sam = 0;
};

LONG ResolveKey(HKEY h, bool blCreateRoot, CKeyRef& ref)
{
    if (!h)
        return ERROR_INVALID_HANDLE;
    // Must come before h is dereferenced below: a root is a fixed number with no LXRegKey behind
    // it.
    if (IsPredefined(h)) {
        if (!CRegKeyFolder::IsStoreRoot(h))
            return ERROR_INVALID_HANDLE;
        // Calls that set values or create keys pass true and make a missing root folder; those
        // that read, list, open or delete pass false and get ERROR_FILE_NOT_FOUND.
        if (LONG l = ref.folder.OpenRoot(h, blCreateRoot))
            return l;
        ref.sam = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    ref.folder = CRegKeyFolder(h->fd.Get(), h->blRoot);
    ref.sam = h->sam;
    return ERROR_SUCCESS;
}

// Resolves the handle and checks that it was opened with the right the call needs.
LONG ResolveKeyFor(HKEY h, REGSAM samNeeded, bool blCreateRoot, CKeyRef& key)
{
    if (LONG l = ResolveKey(h, blCreateRoot, key))
        return l;
    // One common bit is enough, so samNeeded should be a single right. A handle opened with
    // KEY_READ (0x20019) passes for KEY_QUERY_VALUE (0x0001) but gives 0 for KEY_SET_VALUE
    // (0x0002) and is denied.
    return (key.sam & samNeeded) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// How every call that reads values reaches them: resolves the handle, checks that it may
// query values and reads them. The key stays resolved for the rest of the call.
LONG ReadKeyValues(HKEY h, CKeyRef& key, CRegKeyFile& kf)
{
    if (LONG l = ResolveKeyFor(h, KEY_QUERY_VALUE, false, key))
        return l;
    return key.folder.ReadValues(kf);
}

// How every call that changes values makes its change: resolves the handle, checks that it
// may set values and changes them under the key's locks.
LONG ChangeKeyValues(HKEY h, bool blCreateRoot, const std::function<LONG(CRegKeyFile&)>& change)
{
    CKeyRef key;
    if (LONG l = ResolveKeyFor(h, KEY_SET_VALUE, blCreateRoot, key))
        return l;
    return key.folder.ChangeValues(change);
}

LONG NewHandle(CUniqueFd fd, REGSAM sam, bool blRoot, PHKEY phkResult)
{
    // If the allocation fails, fd is still owned by the parameter and closes on return, and
    // *phkResult is not written.
    auto* p = new (std::nothrow) LXRegKey{std::move(fd), sam, blRoot};
    if (!p)
        return ERROR_NOT_ENOUGH_MEMORY;
    *phkResult = p;
    return ERROR_SUCCESS;
}

// --- paths ------------------------------------------------------------------------------------

LONG SplitPath(LPCWSTR psz, CRegKeyFolder::Path& parts)
{
    // The parts are views into psz, so that text must outlive them. A null or empty path gives no
    // parts, which means the key of the handle itself.
    parts.clear();
    if (!psz || !*psz)
        return ERROR_SUCCESS;
    std::u16string_view s(psz);
    for (size_t b = 0;;) {
        size_t e = s.find(u'\\', b);
        std::u16string_view part = s.substr(b, e == std::u16string_view::npos ? e : e - b);
        // "A\B" gives "A" and "B"; a leading, trailing or doubled backslash gives an empty part
        // and ends here. Testing this before RegCheckKeyName keeps ERROR_BAD_PATHNAME apart from
        // the ERROR_INVALID_NAME it would return for an empty name.
        if (part.empty())
            return ERROR_BAD_PATHNAME;
        if (LONG l = RegCheckKeyName(part))
            return l;
        parts.push_back(part);
        if (e == std::u16string_view::npos)
            return ERROR_SUCCESS;
        b = e + 1;
    }
}

// Splits the path given to a call and resolves the handle it starts from.
LONG ResolvePath(HKEY h, LPCWSTR lpSubKey, bool blCreateRoot, CRegKeyFolder::Path& parts, CKeyRef& key)
{
    // The path comes first, so that a malformed one fails before ResolveKey can create a root
    // folder. Rights are left to the caller: RegCreateKeyExW looks at KEY_CREATE_SUB_KEY, while
    // opening and deleting ask for none.
    if (LONG l = SplitPath(lpSubKey, parts))
        return l;
    return ResolveKey(h, blCreateRoot, key);
}

// An 8-bit name or path as UTF-16 (a null pointer as the empty text); false for ill-formed UTF-8.
bool Widen(LPCSTR psz, std::u16string& out)
{
    out.clear();
    return !psz || Utf8ToUtf16Strict(psz, out);
}

// --- keys and values --------------------------------------------------------------------------

LONG DeleteKey(HKEY hKey, LPCWSTR lpSubKey, bool blTree)
{
    // Without names the path would mean the key of the handle itself, and CRegKeyFolder::DeleteKey
    // needs at least one name.
    if (!lpSubKey || !*lpSubKey)
        return ERROR_INVALID_PARAMETER;   // the path of a subkey is needed
    CRegKeyFolder::Path parts;
    CKeyRef key;
    if (LONG l = ResolvePath(hKey, lpSubKey, false, parts, key))
        return l;
    return key.folder.DeleteKey(parts, blTree);
}

LONG QueryValue(HKEY hKey, std::u16string_view name, bool blWide, DWORD* lpType, BYTE* lpData, DWORD* lpcbData)
{
    // CopyData returns success without copying when it has no size, so the caller would take an
    // unfilled buffer for data.
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    CKeyRef key;
    CRegKeyFile kf;
    if (LONG l = ReadKeyValues(hKey, key, kf))
        return l;
    // v points into kf, which must live until the data has been copied.
    const CRegValue* v = kf.Find(name);
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    return v->CopyData(blWide, lpType, lpData, lpcbData);
}

LONG SetValue(HKEY hKey, std::u16string_view name, DWORD dwType, const BYTE* lpData, DWORD cbData, bool blWide)
{
    CRegValue nv;
    // The data is checked and converted before the handle is resolved, so bad data takes no lock
    // and creates no root folder.
    if (LONG l = nv.FromData(dwType, lpData, cbData, blWide))
        return l;
    nv.strName = name;
    // The change moves nv away, so it may run only once for each SetValue. A value already there
    // is replaced in its place in the list; a new one goes to the end.
    return ChangeKeyValues(hKey, true, [&](CRegKeyFile& kf) -> LONG {
        if (CRegValue* v = kf.Find(name)) {
            nv.strName = v->strName;   // the name keeps the letter case it was first set with
            *v = std::move(nv);
        } else {
            kf.m_aValues.push_back(std::move(nv));
        }
        return ERROR_SUCCESS;
    });
}

LONG DeleteValue(HKEY hKey, std::u16string_view name)
{
    return ChangeKeyValues(hKey, false, [&](CRegKeyFile& kf) -> LONG {
        // The error for a missing name also makes ChangeValues leave the file as it is.
        return kf.Remove(name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LONG EnumKey(HKEY hKey, DWORD dwIndex, CRegKeyFolder::SUBKEY& subkey)
{
    CKeyRef key;
    if (LONG l = ResolveKeyFor(hKey, KEY_ENUMERATE_SUB_KEYS, false, key))
        return l;
    // The list is built anew for each index, so changes between two calls shift it. With A, B and
    // C, deleting A after index 0 makes index 1 give C, and B is skipped; a caller that deletes
    // while listing should stay at index 0 or go from the end.
    std::vector<CRegKeyFolder::SUBKEY> subkeys = key.folder.ListSubkeys();
    if (dwIndex >= subkeys.size())
        return ERROR_NO_MORE_ITEMS;
    subkey = std::move(subkeys[dwIndex]);
    return ERROR_SUCCESS;
}

// Copies a name with its terminator into a buffer of *pcch characters.
template <class Char>
LONG CopyName(std::basic_string_view<Char> name, Char* psz, DWORD* pcch)
{
    if (!psz || !pcch)
        return ERROR_INVALID_PARAMETER;
    // The size going in counts the terminator, the size coming out on success does not. "Run"
    // needs 4: given 3, the call fails and sets 4; given 4, it succeeds and sets 3. A caller that
    // loops must therefore set the size again each time. In the A calls the unit is a byte of
    // UTF-8.
    if (*pcch <= name.size()) {
        *pcch = static_cast<DWORD>(name.size() + 1);
        return ERROR_MORE_DATA;
    }
    std::copy(name.begin(), name.end(), psz);
    psz[name.size()] = 0;
    *pcch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

template <class Char>
void EmptyClass(Char* pszClass, DWORD* pcchClass)
{
    // Keys have no class here, so an empty one is reported. With a size of 0 there is no room even
    // for the terminator and the buffer stays untouched.
    if (pszClass && pcchClass && *pcchClass)
        pszClass[0] = 0;
    if (pcchClass)
        *pcchClass = 0;
}

} // namespace

// --- the calls --------------------------------------------------------------------------------

LONG RegCheckKeyName(std::u16string_view strName)
{
    // "." and ".." mean the folder itself and its parent in a file system, and "/" separates its
    // paths. The length 3 is needed to get the NUL into the set: a view made from the literal
    // alone would stop before it.
    if (strName.empty() || strName.size() > kMaxKeyName || strName == u"." || strName == u".." ||
        strName.find_first_of(std::u16string_view(u"\\/\0", 3)) != std::u16string_view::npos)
        return ERROR_INVALID_NAME;
    return ERROR_SUCCESS;
}

std::string RegRootDirectory(HKEY hKey)
{
    return CRegKeyFolder::RootPath(hKey);
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    return NoThrow([&]() -> LONG {
        // The result is set to null before the path and handle are looked at, so a failure in
        // either leaves no stale handle behind.
        if (!phkResult)
            return ERROR_INVALID_PARAMETER;
        *phkResult = nullptr;
        CRegKeyFolder::Path parts;
        CKeyRef key;
        if (LONG l = ResolvePath(hKey, lpSubKey, false, parts, key))
            return l;
        CUniqueFd fd;
        // With no names this opens the same key again under a descriptor of its own, so the two
        // handles can be closed in either order.
        if (LONG l = key.folder.OpenPath(parts, parts.size(), fd))
            return l;
        // The new key is a root only when the path is empty and the start was a root: "Software"
        // below HKEY_LOCAL_MACHINE is not one, an empty path there is.
        return NewHandle(std::move(fd), samDesired, key.folder.IsRoot() && parts.empty(), phkResult);
    });
}

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult)
{
    return NoThrow([&]() -> LONG {
        std::u16string sub;
        if (!Widen(lpSubKey, sub))
            return ERROR_NO_UNICODE_TRANSLATION;
        // A null path has become an empty one, which SplitPath treats alike.
        return RegOpenKeyExW(hKey, sub.c_str(), ulOptions, samDesired, phkResult);
    });
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD dwOptions, REGSAM samDesired, const void*,
                     PHKEY phkResult, DWORD* lpdwDisposition)
{
    return NoThrow([&]() -> LONG {
        if (!phkResult)
            return ERROR_INVALID_PARAMETER;
        *phkResult = nullptr;
        if (dwOptions != REG_OPTION_NON_VOLATILE)
            return ERROR_INVALID_PARAMETER;
        CRegKeyFolder::Path parts;
        CKeyRef key;
        if (LONG l = ResolvePath(hKey, lpSubKey, true, parts, key))
            return l;
        CUniqueFd fd;
        bool blCreated = false;
        // The right matters only when the first name is missing, so a handle opened for reading
        // can still use this call to open a key that exists.
        if (LONG l = key.folder.CreatePath(parts, (key.sam & KEY_CREATE_SUB_KEY) != 0, fd, blCreated))
            return l;
        // A key made just above stays in the store if no handle can be allocated; the disposition
        // is then not written.
        if (LONG l = NewHandle(std::move(fd), samDesired, key.folder.IsRoot() && parts.empty(), phkResult))
            return l;
        if (lpdwDisposition)
            *lpdwDisposition = blCreated ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR, DWORD dwOptions, REGSAM samDesired,
                     const void* lpSecurityAttributes, PHKEY phkResult, DWORD* lpdwDisposition)
{
    return NoThrow([&]() -> LONG {
        std::u16string sub;
        if (!Widen(lpSubKey, sub))
            return ERROR_NO_UNICODE_TRANSLATION;
        // The class is dropped in both widths, so none needs converting.
        return RegCreateKeyExW(hKey, sub.c_str(), Reserved, nullptr, dwOptions, samDesired, lpSecurityAttributes,
                               phkResult, lpdwDisposition);
    });
}

LONG RegCloseKey(HKEY hKey)
{
    if (!hKey)
        return ERROR_INVALID_HANDLE;
    // Roots have nothing to free, so closing one succeeds and it can still be used afterwards.
    // They must be caught before the delete below.
    if (IsPredefined(hKey))
        return CRegKeyFolder::IsStoreRoot(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    delete hKey;   // closes its folder
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD*, DWORD* lpType, BYTE* lpData, DWORD* lpcbData)
{
    // A null name means the same as an empty one: the key's default value.
    return NoThrow([&] {
        return QueryValue(hKey, lpValueName ? lpValueName : u"", true, lpType, lpData, lpcbData);
    });
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, DWORD*, DWORD* lpType, BYTE* lpData, DWORD* lpcbData)
{
    return NoThrow([&]() -> LONG {
        std::u16string name;
        if (!Widen(lpValueName, name))
            return ERROR_NO_UNICODE_TRANSLATION;
        // The width changes the size as well as the bytes: a text of one "é" takes 3 bytes here
        // (two of UTF-8 and the terminator) but 4 through RegQueryValueExW.
        return QueryValue(hKey, name, false, lpType, lpData, lpcbData);
    });
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    // cbData counts bytes, not characters: "ab" with its terminator is 6.
    return NoThrow([&] { return SetValue(hKey, lpValueName ? lpValueName : u"", dwType, lpData, cbData, true); });
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    return NoThrow([&]() -> LONG {
        std::u16string name;
        if (!Widen(lpValueName, name))
            return ERROR_NO_UNICODE_TRANSLATION;
        // Here the texts in the data must be well-formed UTF-8 too, not just the name; REG_BINARY
        // and REG_DWORD data is taken as it is.
        return SetValue(hKey, name, dwType, lpData, cbData, false);
    });
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
    return NoThrow([&] { return DeleteValue(hKey, lpValueName ? lpValueName : u""); });
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName)
{
    return NoThrow([&]() -> LONG {
        std::u16string name;
        if (!Widen(lpValueName, name))
            return ERROR_NO_UNICODE_TRANSLATION;
        return DeleteValue(hKey, name);
    });
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey)
{
    return NoThrow([&] { return DeleteKey(hKey, lpSubKey, false); });
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey)
{
    return NoThrow([&]() -> LONG {
        std::u16string sub;
        if (!Widen(lpSubKey, sub))
            return ERROR_NO_UNICODE_TRANSLATION;
        // A null path arrives as an empty one, and DeleteKey refuses both with
        // ERROR_INVALID_PARAMETER.
        return DeleteKey(hKey, sub.c_str(), false);
    });
}

LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey)
{
    return NoThrow([&] { return DeleteKey(hKey, lpSubKey, true); });
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD* lpcchName, DWORD*, LPWSTR lpClass,
                   DWORD* lpcchClass, FILETIME* lpftLastWriteTime)
{
    return NoThrow([&]() -> LONG {
        CRegKeyFolder::SUBKEY subkey;
        if (LONG l = EnumKey(hKey, dwIndex, subkey))
            return l;
        // When the name does not fit, the call ends before the class and the time are written; the
        // same index can be asked for again with a larger buffer.
        if (LONG l = CopyName<char16_t>(subkey.strName, lpName, lpcchName))
            return l;
        EmptyClass(lpClass, lpcchClass);
        if (lpftLastWriteTime)
            *lpftLastWriteTime = subkey.ftLastWrite;
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD* lpcchName, DWORD*, LPSTR lpClass,
                   DWORD* lpcchClass, FILETIME* lpftLastWriteTime)
{
    return NoThrow([&]() -> LONG {
        CRegKeyFolder::SUBKEY subkey;
        if (LONG l = EnumKey(hKey, dwIndex, subkey))
            return l;
        // The converted string is a temporary that lives until CopyName has returned, long enough
        // for the view made of it. The size needed is that of the UTF-8 form: a name of one "é"
        // needs 3.
        if (LONG l = CopyName<char>(Utf16ToUtf8(subkey.strName), lpName, lpcchName))
            return l;
        EmptyClass(lpClass, lpcchClass);
        if (lpftLastWriteTime)
            *lpftLastWriteTime = subkey.ftLastWrite;
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, DWORD* lpcchValueName, DWORD*, DWORD* lpType,
                   BYTE* lpData, DWORD* lpcbData)
{
    return NoThrow([&]() -> LONG {
        // Both sizes are read through their pointers below, so they are checked before the store
        // is touched.
        if (!lpValueName || !lpcchValueName || (lpData && !lpcbData))
            return ERROR_INVALID_PARAMETER;
        CKeyRef key;
        CRegKeyFile kf;
        if (LONG l = ReadKeyValues(hKey, key, kf))
            return l;
        if (dwIndex >= kf.m_aValues.size())
            return ERROR_NO_MORE_ITEMS;
        const CRegValue& v = kf.m_aValues[dwIndex];
        // Strictly greater, to leave room for the terminator.
        bool blNameFits = *lpcchValueName > v.strName.size();
        bool blDataFits = !lpData || *lpcbData >= v.Data(true).size();
        // Both buffers are judged before either is written, so one call reports both sizes needed
        // and a name is not handed out without its data.
        if (!blNameFits || !blDataFits) {
            *lpcchValueName = static_cast<DWORD>(v.strName.size() + 1);
            // Without a buffer CopyData gives just the type and the size and cannot fail.
            v.CopyData(true, lpType, nullptr, lpcbData);
            return ERROR_MORE_DATA;
        }
        // The result can be ignored, as the pointers and the room were checked above.
        CopyName<char16_t>(v.strName, lpValueName, lpcchValueName);
        return v.CopyData(true, lpType, lpData, lpcbData);
    });
}

LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, DWORD* lpcchClass, DWORD*, DWORD* lpcSubKeys,
                      DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues, DWORD* lpcbMaxValueNameLen,
                      DWORD* lpcbMaxValueLen, DWORD* lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime)
{
    return NoThrow([&]() -> LONG {
        CKeyRef key;
        CRegKeyFile kf;
        if (LONG l = ReadKeyValues(hKey, key, kf))
            return l;
        // Values, subkeys and time are read one after the other without a lock, so a change made
        // in between may show in one and not in another. KEY_QUERY_VALUE alone is enough for the
        // subkey figures as well.
        std::vector<CRegKeyFolder::SUBKEY> subkeys = key.folder.ListSubkeys();
        size_t cchMaxSubkey = 0, cchMaxValueName = 0, cbMaxValue = 0;
        // Name lengths are in characters without the terminator: for a longest subkey "Run" the
        // caller gets 3 and needs a buffer of 4 in RegEnumKeyExW.
        for (const CRegKeyFolder::SUBKEY& s : subkeys)
            cchMaxSubkey = std::max(cchMaxSubkey, s.strName.size());
        for (const CRegValue& v : kf.m_aValues) {
            cchMaxValueName = std::max(cchMaxValueName, v.strName.size());
            // Unlike the names, this is in bytes and includes the terminators: a REG_SZ "ab"
            // counts 6, the size the W calls need for it.
            cbMaxValue = std::max(cbMaxValue, v.Data(true).size());
        }
        EmptyClass(lpClass, lpcchClass);
        if (lpcSubKeys)
            *lpcSubKeys = static_cast<DWORD>(subkeys.size());
        if (lpcbMaxSubKeyLen)
            *lpcbMaxSubKeyLen = static_cast<DWORD>(cchMaxSubkey);
        if (lpcbMaxClassLen)
            *lpcbMaxClassLen = 0;
        if (lpcValues)
            *lpcValues = static_cast<DWORD>(kf.m_aValues.size());
        if (lpcbMaxValueNameLen)
            *lpcbMaxValueNameLen = static_cast<DWORD>(cchMaxValueName);
        if (lpcbMaxValueLen)
            *lpcbMaxValueLen = static_cast<DWORD>(cbMaxValue);
        if (lpcbSecurityDescriptor)
            *lpcbSecurityDescriptor = 0;
        if (lpftLastWriteTime) {
            // This comes last and can fail, in which case the figures above have already been
            // written.
            if (LONG l = key.folder.LastWriteTime(*lpftLastWriteTime))
                return l;
        }
        return ERROR_SUCCESS;
    });
}
