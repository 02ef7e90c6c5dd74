// The computer name: the machine's host name up to its first '.', at most
// MAX_COMPUTERNAME_LENGTH bytes of it (cut before an incomplete UTF-8 character).
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;

// *pcch is the buffer's size in characters in (terminator included) and the name's length out
// (without it). A buffer that is too small gives ERROR_BUFFER_OVERFLOW with the needed size
// (terminator included) and is left unchanged; a host name that cannot be had gives its error.
BOOL GetComputerNameA(char* pszBuffer, DWORD* pcch);
BOOL GetComputerNameW(WCHAR* pszBuffer, DWORD* pcch);
