// The server's OS helpers that hand back interned strings.
#pragma once

#include "core/LXArray.h"
#include "core/LXString.h"
#include "platform/RegTypes.h"

// The names of the subkeys of hRoot\pszSubKey. The array is unchanged when the key cannot be
// opened or its subkeys counted; otherwise it holds the names read before any failure.
LONG RegEnumSubkeys(CLXStringArray& alxsNames, HKEY hRoot, LPCWSTR pszSubKey);
// The folder of the server program; the string is unchanged on failure.
BOOL GetModuleDir(CLXString& lxsDir);
