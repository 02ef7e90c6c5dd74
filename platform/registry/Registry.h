// The registry stand-in: HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and HKEY_CLASSES_ROOT as
// folder trees under the sandbox root, one folder per key and one text file per key for its
// values (docs/platform.md, "Registry"). The calls have the Win32 shapes and result codes
// (ERROR_SUCCESS 0, ERROR_FILE_NOT_FOUND 2, ERROR_ACCESS_DENIED 5, ERROR_MORE_DATA 234, ...),
// never raise exceptions, and are safe from many threads and several processes at once.
//
// Paths given to the calls separate keys with '\'. Every key name is one opaque component:
// an empty component is ERROR_BAD_PATHNAME; a component that is "." or "..", holds '/' or
// is longer than 255 units is ERROR_INVALID_NAME. Key and value names compare with ASCII
// letters folded and keep the letter case they were created with.
//
// The 8-bit (A) forms take and give UTF-8: ill-formed UTF-8 in a name or a text given to
// them is ERROR_NO_UNICODE_TRANSLATION; texts read through them are converted from UTF-16.
#pragma once

#include "platform/registry/RegTypes.h"

#include <string>
#include <string_view>

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// Opens or creates every key of the path. lpClass and lpSecurityAttributes are ignored;
// dwOptions must be REG_OPTION_NON_VOLATILE.
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, const void* lpSecurityAttributes, PHKEY phkResult,
                     DWORD* lpdwDisposition);
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, const void* lpSecurityAttributes, PHKEY phkResult,
                     DWORD* lpdwDisposition);
// Closing a predefined root does nothing and succeeds.
LONG RegCloseKey(HKEY hKey);

// *lpcbData is the buffer's size in and the value's size out; a buffer that is too small
// gives ERROR_MORE_DATA with the needed size and is left unchanged; no buffer asks for the
// size. Texts always come with their terminator (a multi-string with an empty string after
// its last one), counted in the size.
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData);
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData);
// dwType REG_SZ keeps the text up to its first NUL; REG_MULTI_SZ the strings up to the first
// empty one; REG_DWORD needs cbData 4; REG_BINARY keeps the bytes. Other types are refused
// with ERROR_INVALID_PARAMETER.
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);
LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some).
LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
// Deletes a key with all its subkeys.
LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);

// Subkeys are listed in name order (ASCII letters folded); an index past the last gives
// ERROR_NO_MORE_ITEMS. *lpcchName is the buffer's size in characters in (the terminator
// included) and the name's length out (without it); ERROR_MORE_DATA gives the needed size,
// terminator included. The class is always empty.
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD* lpcchName, DWORD* lpReserved,
                   LPWSTR lpClass, DWORD* lpcchClass, FILETIME* lpftLastWriteTime);
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD* lpcchName, DWORD* lpReserved,
                   LPSTR lpClass, DWORD* lpcchClass, FILETIME* lpftLastWriteTime);
// Values are listed in the order they were first set. Name and data as above; when either
// buffer is too small the result is ERROR_MORE_DATA with both sizes and nothing copied.
LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, DWORD* lpcchValueName, DWORD* lpReserved,
                   DWORD* lpType, BYTE* lpData, DWORD* lpcbData);
// Counts and longest names (in characters, without terminator) and data (bytes, UTF-16 form).
LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, DWORD* lpcchClass, DWORD* lpReserved, DWORD* lpcSubKeys,
                      DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues,
                      DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen, DWORD* lpcbSecurityDescriptor,
                      FILETIME* lpftLastWriteTime);

// ERROR_SUCCESS when the name can be one key of a path, else ERROR_INVALID_NAME (empty, "."
// or "..", holding '\', '/' or a NUL, or longer than 255 units). A name that comes from
// outside (a configured handler's name) is checked with it before it is put into a path.
LONG RegCheckKeyName(std::u16string_view strName);

// The folder of a predefined root: $LEXVAN_ROOT/registry/{machine,user,classes} when
// LEXVAN_ROOT is set, else /var/lib/lexvan/registry/{machine,classes} and
// $XDG_CONFIG_HOME/lexvan/registry (or ~/.config/lexvan/registry). Empty for other handles.
std::string RegRootDirectory(HKEY hKey);
