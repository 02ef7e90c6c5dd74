/*
 * Links class names, CLSIDs and module paths through default text values of keys under
 * HKEY_CLASSES_ROOT, with nothing cached in memory. A lookup goes from ProgID to CLSID text to
 * CLSID, and from CLSID to the InprocServer32 path, which must start with a slash. Registration
 * first clears what the class had before. A class and its ProgID point at each other, and removal
 * checks that link before it deletes the name.
 */
#include "platform/com/ClassRegistry.h"

#include "platform/base/GuidText.h"
#include "platform/registry/Registry.h"
#include "platform/base/Utf16.h"
#include "platform/base/WinError.h"

#include <vector>

namespace {

constexpr DWORD kMaxTextBytes = 64 * 1024;   // far above any path or name stored here

std::u16string GuidString(REFGUID rguid)
{
    WCHAR sz[GUID_STRING_CHARS];
    StringFromGUID2(rguid, sz, GUID_STRING_CHARS);
    return sz;
}

std::u16string ClassKey(REFCLSID rclsid) { return u"CLSID\\" + GuidString(rclsid); }

// Reads the default value of hRoot\path as a REG_SZ; a value of another type is
// ERROR_INVALID_DATATYPE.
LONG ReadDefaultText(const std::u16string& strPath, std::u16string& strText)
{
    HKEY hkey = nullptr;
    LONG l = RegOpenKeyExW(HKEY_CLASSES_ROOT, strPath.c_str(), 0, KEY_QUERY_VALUE, &hkey);
    if (l != ERROR_SUCCESS)
        return l;
    DWORD dwType = 0, cb = 0;
    // Without a buffer the call yields only type and size, so both are checked before anything is
    // allocated.
    l = RegQueryValueExW(hkey, nullptr, nullptr, &dwType, nullptr, &cb);
    if (l == ERROR_SUCCESS && dwType != REG_SZ)
        l = ERROR_INVALID_DATATYPE;
    else if (l == ERROR_SUCCESS && cb > kMaxTextBytes)
        l = ERROR_MORE_DATA;
    if (l == ERROR_SUCCESS) {
        // One zeroed unit beyond the data ends text that was stored without a NUL: 10 bytes give 6
        // units, and 0 bytes an empty text.
        std::vector<WCHAR> buf(cb / sizeof(WCHAR) + 1, 0);
        l = RegQueryValueExW(hkey, nullptr, nullptr, &dwType, reinterpret_cast<BYTE*>(buf.data()), &cb);
        if (l == ERROR_SUCCESS)
            strText.assign(buf.data());
    }
    RegCloseKey(hkey);
    return l;
}

LONG WriteDefaultText(const std::u16string& strPath, std::u16string_view strText)
{
    HKEY hkey = nullptr;
    LONG l = RegCreateKeyExW(HKEY_CLASSES_ROOT, strPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                             nullptr, &hkey, nullptr);
    if (l != ERROR_SUCCESS)
        return l;
    // The view need not end in a NUL, so a copy supplies one, and it is stored too: 5 characters
    // make 12 bytes.
    std::u16string text(strText);
    l = RegSetValueExW(hkey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(hkey);
    return l;
}

} // namespace

HRESULT CLSIDFromProgID(LPCWSTR lpszProgID, CLSID* pclsid)
{
    if (!pclsid || !lpszProgID)
        return E_INVALIDARG;
    *pclsid = GUID_NULL;
    std::u16string strProgID(lpszProgID);
    if (RegCheckKeyName(strProgID) != ERROR_SUCCESS)
        return CO_E_CLASSSTRING;
    // Opened only to tell an unknown ProgID (CO_E_CLASSSTRING) from a known one without a CLSID
    // subkey (REGDB_E_CLASSNOTREG).
    HKEY hkey = nullptr;
    LONG l = RegOpenKeyExW(HKEY_CLASSES_ROOT, strProgID.c_str(), 0, KEY_QUERY_VALUE, &hkey);
    if (l == ERROR_FILE_NOT_FOUND)
        return CO_E_CLASSSTRING;
    if (l != ERROR_SUCCESS)
        return REGDB_E_READREGDB;
    RegCloseKey(hkey);

    std::u16string strClsid;
    l = ReadDefaultText(strProgID + u"\\CLSID", strClsid);
    if (l == ERROR_FILE_NOT_FOUND)
        return REGDB_E_CLASSNOTREG;
    if (l == ERROR_INVALID_DATATYPE)
        return CO_E_CLASSSTRING;
    if (l != ERROR_SUCCESS)
        return REGDB_E_READREGDB;
    return CLSIDFromString(strClsid.c_str(), pclsid);
}

HRESULT GetInprocServerPath(REFCLSID rclsid, std::string& strPath)
{
    std::u16string strText;
    LONG l = ReadDefaultText(ClassKey(rclsid) + u"\\InprocServer32", strText);
    if (l == ERROR_FILE_NOT_FOUND || l == ERROR_INVALID_DATATYPE || (l == ERROR_SUCCESS && strText.empty()))
        return REGDB_E_CLASSNOTREG;
    if (l != ERROR_SUCCESS)
        return REGDB_E_READREGDB;
    std::string path;
    if (!Utf16ToUtf8Strict(strText, path) || path[0] != '/')
        return CO_E_BAD_PATH;
    strPath = std::move(path);
    return S_OK;
}

bool IsValidProgID(std::u16string_view strProgID)
{
    // Removal deletes the ProgID's whole tree, so a ProgID named CLSID would take the class
    // registrations with it.
    if (strProgID.empty() || strProgID.size() > 39 || WcsICmp(std::u16string(strProgID).c_str(), u"CLSID") == 0)
        return false;
    auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    if (!letter(strProgID[0]))
        return false;
    for (char16_t c : strProgID) {
        if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'.')
            return false;
    }
    return true;
}

LONG RegisterInprocServer(REFCLSID rclsid, const std::string& strPath, std::u16string_view strProgID)
{
    if (strPath.empty() || strPath[0] != '/')
        return ERROR_BAD_PATHNAME;
    std::u16string strPathW;
    if (!Utf8ToUtf16Strict(strPath, strPathW))
        return ERROR_NO_UNICODE_TRANSLATION;
    if (!strProgID.empty() && !IsValidProgID(strProgID))
        return ERROR_INVALID_NAME;

    // Comes after the argument checks, so a refused call leaves the old registration in place. A
    // class that had none is no error here.
    LONG l = UnregisterInprocServer(rclsid);
    if (l != ERROR_SUCCESS && l != ERROR_FILE_NOT_FOUND)
        return l;
    std::u16string strKey = ClassKey(rclsid);
    l = WriteDefaultText(strKey + u"\\InprocServer32", strPathW);
    if (l == ERROR_SUCCESS && !strProgID.empty()) {
        l = WriteDefaultText(strKey + u"\\ProgID", strProgID);
        // If another class held this ProgID, the name now leads here, and unregistering that class
        // will leave it alone.
        if (l == ERROR_SUCCESS)
            l = WriteDefaultText(std::u16string(strProgID) + u"\\CLSID", GuidString(rclsid));
    }
    return l;
}

LONG UnregisterInprocServer(REFCLSID rclsid)
{
    std::u16string strKey = ClassKey(rclsid);
    std::u16string strProgID;
    CLSID clsidOfProgID;
    // The stored text is checked again because it names a tree to delete. A ProgID that now
    // resolves to another CLSID is kept.
    if (ReadDefaultText(strKey + u"\\ProgID", strProgID) == ERROR_SUCCESS && IsValidProgID(strProgID) &&
        CLSIDFromProgID(strProgID.c_str(), &clsidOfProgID) == S_OK && clsidOfProgID == rclsid) {
        // The name goes first: if this fails, the class key still holds its ProgID and a later
        // call can try again.
        LONG l = RegDeleteTreeW(HKEY_CLASSES_ROOT, strProgID.c_str());
        if (l != ERROR_SUCCESS)
            return l;
    }
    return RegDeleteTreeW(HKEY_CLASSES_ROOT, strKey.c_str());
}
