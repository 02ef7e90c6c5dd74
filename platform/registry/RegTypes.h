// Registry handles, access masks, value types and options of the registry stand-in.
#pragma once

#include "platform/base/WinTypes.h"

#include <cstdint>

// An open key of the registry stand-in (opaque); the four predefined roots are fixed values.
struct LXRegKey;
using HKEY = LXRegKey*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

#define LX_PREDEFINED_HKEY(v) (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(v)))
#define HKEY_CLASSES_ROOT LX_PREDEFINED_HKEY(0x80000000u)
#define HKEY_CURRENT_USER LX_PREDEFINED_HKEY(0x80000001u)
#define HKEY_LOCAL_MACHINE LX_PREDEFINED_HKEY(0x80000002u)

// Access rights of a key handle.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;     // query, enumerate, notify, read control
inline constexpr REGSAM KEY_WRITE = 0x20006;    // set values, create subkeys, read control
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Value types the store keeps.
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

// RegCreateKeyEx options and dispositions.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;
