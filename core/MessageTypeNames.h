// The names of the message types that people type and read: lxlog takes them for --type and
// lxsubscribe shows them. One name per type bit a client logs with: verbose, info, status,
// warning, error, bug, regtest, comment.
#pragma once

#include "platform/base/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>

// The type of a name, in any letter case; nullopt for a name that is none of them.
std::optional<ULONG> MessageTypeFromName(std::string_view svName);
// The name of a type that has one, else nullptr.
const char* MessageTypeName(ULONG ulType);
// The name of the type, or for a type without one its number as 0x and eight hex digits
// ("0x00010000"), which is what lxlog takes back.
std::string MessageTypeText(ULONG ulType);
