// The registry keys of message handlers and forwarders: one subkey per configured name, below
// HKLM\SOFTWARE\Tandrel\Lexvan\Message Handlers (STR_HANDLERS_KEY) or ...\Forwarders
// (STR_FORWARDERS_KEY), where the thread keeps its consumer's position ("Cookie") and, for a
// handler, its state ("Status"). The name comes from the configuration, which may have been
// uploaded: it is one opaque key name, never a path.
//
// A "Cookie" holds the position as a GUID in braces. When it is read, "Begin" (in any case)
// means GUID_NULL, the oldest message held; "End" or an empty text GUID_END, new messages
// only; a GUID the messages after it (or, when it has left the cache, everything held after a
// missed-messages notice).
//
// Texts go to and come from the registry in UTF-16 on the NT family, else as 8-bit texts.
#pragma once

#include "core/LXString.h"
#include "platform/registry/RegTypes.h"
#include "platform/base/WinTypes.h"

#include <string>

// The most bytes of a "Cookie" read, terminator included.
inline constexpr DWORD COOKIE_MAX_BYTES = 520;

// Creates or opens HKLM\pszBase\lxsName for reading and writing. ERROR_INVALID_NAME, with
// nothing touched, for a name that cannot be one key (empty, ".", "..", or holding a
// separator or a NUL); else the registry's result. *phkey is null on failure.
LONG OpenPositionKey(LPCWSTR pszBase, const CLXString& lxsName, HKEY* phkey);

// A REG_SZ value of at most cbMax bytes (terminator included) into strText; ERROR_MORE_DATA
// for a longer one, ERROR_INVALID_DATATYPE for a value of another type. strText is empty on
// failure.
LONG ReadKeyText(HKEY hkey, LPCWSTR pszValue, DWORD cbMax, std::u16string& strText);
LONG WriteKeyText(HKEY hkey, LPCWSTR pszValue, LPCWSTR pszText);
// A REG_DWORD value; *pdw changes only on success (ERROR_INVALID_DATATYPE for another type).
LONG ReadKeyDWORD(HKEY hkey, LPCWSTR pszValue, DWORD* pdw);
LONG WriteKeyDWORD(HKEY hkey, LPCWSTR pszValue, DWORD dwValue);

// The position a cookie text gives. S_OK; for a text that names no position, the reason
// (CO_E_CLASSSTRING for a text in braces that is not a GUID, HRESULT_FROM_WIN32
// (ERROR_INVALID_DATA) for any other) with GUID_END as the position.
HRESULT ParseCookieText(std::u16string_view strText, GUID* pguid);

// The position a consumer starts from: the configuration's cookie reset text when the
// configuration is new (blNewConfig) and the text is not empty, else the key's "Cookie".
// *plReadError is the error of a "Cookie" that could not be read while the configuration is
// not new (to be reported), else ERROR_SUCCESS; the result is ParseCookieText's.
HRESULT ReadStartPosition(HKEY hkey, const CLXString& lxsReset, BOOL blNewConfig, GUID* pguid, LONG* plReadError);

// The position as a cookie: the GUID in braces, upper case. The result of the write.
LONG WriteCookieValue(HKEY hkey, const GUID& guid);
