// The server's OS helpers that hand back interned strings.
#pragma once

#include "core/LXArray.h"
#include "core/LXString.h"
#include "platform/registry/RegTypes.h"

// The names of the subkeys of hRoot\pszSubKey. The array is unchanged when the key cannot be
// opened or its subkeys counted; otherwise it holds the names read before any failure.
LONG RegEnumSubkeys(CLXStringArray& alxsNames, HKEY hRoot, LPCWSTR pszSubKey);
// The folder of the server program; the string is unchanged on failure.
BOOL GetModuleDir(CLXString& lxsDir);

// The system text of a Windows error or HRESULT in UTF-16 on every platform: the UTF-16 text
// on the NT family, else the 8-bit text converted from the ANSI code page. Error 0, an error
// without a text, and a text that does not fit give pszDefault (cut to fit; an empty buffer
// without one). The buffer holds cchBuffer characters and is always terminated.
void GetErrorTextW(DWORD dwError, WCHAR* pszBuffer, DWORD cchBuffer, LPCWSTR pszDefault);
