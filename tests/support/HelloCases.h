// The version each announced version gets its answers in, as the hello's answer shows it: a
// peer of this version or a newer one of the same major version is answered in this version,
// an older one in its own.
#pragma once

#include "platform/base/WinTypes.h"

struct HELLO_VERSION_CASE {
    DWORD dwAnnounced, dwAnswered;
};

inline constexpr HELLO_VERSION_CASE kHelloVersionCases[] = {
    {0x03000000, 0x03000000}, {0x03000005, 0x03000000}, {0x01030000, 0x01030000}};
