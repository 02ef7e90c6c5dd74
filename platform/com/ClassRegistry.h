// The class registrations of the COM-like library, under HKEY_CLASSES_ROOT:
//   CLSID\{CLSID}\InprocServer32   default value: the absolute path of the module (REG_SZ)
//   CLSID\{CLSID}\ProgID           default value: the class's ProgID
//   <ProgID>\CLSID                 default value: the CLSID in braces
// Only a module registered here is ever loaded; a configuration names a class by ProgID or
// CLSID, never by a path.
#pragma once

#include "platform/base/WinTypes.h"

#include <string>
#include <string_view>

// The CLSID registered for the ProgID. S_OK; E_INVALIDARG without arguments;
// CO_E_CLASSSTRING when no ProgID of that name is registered (or the name cannot be one key)
// or its CLSID text is not a GUID in braces; REGDB_E_CLASSNOTREG when the ProgID's key has
// no CLSID; REGDB_E_READREGDB when the registry cannot be read. *pclsid is GUID_NULL on
// failure.
HRESULT CLSIDFromProgID(LPCWSTR lpszProgID, CLSID* pclsid);

// The module registered for the class, as a UTF-8 path. S_OK; REGDB_E_CLASSNOTREG when the
// class has no InprocServer32 text; CO_E_BAD_PATH when that path is not absolute;
// REGDB_E_READREGDB when the registry cannot be read.
HRESULT GetInprocServerPath(REFCLSID rclsid, std::string& strPath);

// A ProgID as registrations take it: 1 to 39 ASCII letters, digits and periods, starting with
// a letter, and not "CLSID".
bool IsValidProgID(std::u16string_view strProgID);

// Registers the module for the class, replacing what the class had registered; with a
// ProgID (empty: none) the ProgID names the class too. The path must be absolute UTF-8.
// Returns the Windows error: ERROR_BAD_PATHNAME for a relative path, ERROR_INVALID_NAME for a
// ProgID that is not valid, ERROR_NO_UNICODE_TRANSLATION for a path that is not UTF-8, or the
// registry's error.
LONG RegisterInprocServer(REFCLSID rclsid, const std::string& strPath, std::u16string_view strProgID);

// Removes the class's registration and its ProgID, when that ProgID still names this class.
// ERROR_FILE_NOT_FOUND when the class is not registered.
LONG UnregisterInprocServer(REFCLSID rclsid);
