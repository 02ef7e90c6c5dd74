// Dotted IPv4 addresses as numbers, so that the addresses of peers can be compared and
// classified without the socket library's structures.
#pragma once

#include "platform/base/WinTypes.h"

#include <string>

// The address in host order (127.0.0.1 is 0x7F000001) of a dotted IPv4 address: four decimal
// numbers from 0 to 255 parted by dots, nothing before, between or after them (no host name,
// no shorter form). FALSE, with *pdwAddress unchanged, for any other text.
BOOL ParseIPv4Address(const std::string& strAddress, DWORD* pdwAddress);
