// The texts of the message presentation, in a string table of their own that the viewer
// registers at its start (RegisterPresentationStrings): the short names of the message types
// that lists, details and exports show, their long names, and the predefined time formats
// that the display settings offer.
#pragma once

#include "platform/base/WinTypes.h"

// Short type names, one per type index (ETypeIndex, LogMsg.h): "VER" ... "INV"; the last,
// "RES", names the reserved types and is never shown for a message.
inline constexpr UINT IDS_TYPE_SHORT_FIRST = 64;
inline constexpr UINT IDS_TYPE_SHORT_RESERVED = 75;
// Long type names: "Verbose" ... "Invalid", then "Reserved 1" to "Reserved 6".
inline constexpr UINT IDS_TYPE_LONG_FIRST = 112;
inline constexpr UINT IDS_TYPE_LONG_LAST = 127;
// "Custom" (a format of the user's own), then the predefined time formats in the order in
// which they are offered.
inline constexpr UINT IDS_TIME_FORMAT_CUSTOM = 880;
inline constexpr UINT IDS_TIME_FORMAT_FIRST = 881;
inline constexpr UINT IDS_TIME_FORMAT_LAST = 909;

// Registers the table (RegisterStringTable); calling it again changes nothing.
void RegisterPresentationStrings() noexcept;
