// Registry helpers of the programs: each opens the key for its one operation and closes it
// again, and returns the Windows error (0 = success). The helpers with UTF-16 arguments that
// have no 8-bit twin use the UTF-16 calls on the NT family and, on Windows 9x (see
// OSVersion.h), the 8-bit calls with their texts converted.
#pragma once

#include "platform/registry/Registry.h"

#include <string>
#include <vector>

// Reads hRoot\pszSubKey's value into the buffer whatever its type; *pcb is the buffer's size
// in and the value's size out. A missing key or value is ERROR_FILE_NOT_FOUND and leaves the
// buffer unchanged.
LONG GetRegValue(void* pData, HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValue, DWORD* pcb);
LONG GetRegValue(void* pData, HKEY hRoot, const char* pszSubKey, const char* pszValue, DWORD* pcb);
// The same for a REG_DWORD; another type is ERROR_INVALID_DATATYPE. *pdw changes only on success.
LONG GetRegValue(DWORD* pdw, HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValue);

// Reads a text into a UTF-16 buffer of *pcb bytes on every platform; *pcb is the size of the
// text read (terminator included) out. On 9x a text that does not fit is ERROR_MORE_DATA
// with a size that does.
LONG GetRegStringW(WCHAR* pszBuffer, HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValue, DWORD* pcb);

// Write the value, creating the key when bCreate, else failing when the key is missing.
// A text is written as REG_SZ with its terminator.
LONG SetRegValue(HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValue, LPCWSTR pszText, BOOL bCreate);
LONG SetRegValue(HKEY hRoot, const char* pszSubKey, const char* pszValue, const char* pszText, BOOL bCreate);
LONG SetRegValue(HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValue, DWORD dwValue, BOOL bCreate);
LONG SetRegValue(HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValue, const BYTE* pbData, DWORD cbData, BOOL bCreate);

LONG DeleteRegValue(HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValue);
// TRUE when the key opens and has the value.
BOOL RegValueExists(HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValue);

// The names of the subkeys of hRoot\pszSubKey in the store's order. On failure to open the
// key or to count its subkeys the array is left unchanged; an error while reading the names
// ends the list there and is returned.
LONG RegEnumSubkeys(std::vector<std::u16string>& astrNames, HKEY hRoot, LPCWSTR pszSubKey);
