// GUIDs as text: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", 38 characters. These need no
// module, so they live here and work whether the COM-like library is there or not.
#pragma once

#include "platform/base/WinTypes.h"

// Characters of a GUID's text with its terminator.
inline constexpr int GUID_STRING_CHARS = 39;

// Parses exactly the 38-character form in braces (hex digits in either case) followed by the
// end of the text. S_OK; CO_E_CLASSSTRING for any other text (a null one included), with
// *pclsid set to GUID_NULL; E_INVALIDARG without pclsid.
HRESULT CLSIDFromString(LPCWSTR lpsz, CLSID* pclsid);

// Writes the GUID in braces with upper-case hex digits and a NUL; returns 39, the characters
// written with the NUL, or 0 (nothing written) when cchMax is less than that.
int StringFromGUID2(REFGUID rguid, LPWSTR lpsz, int cchMax);
