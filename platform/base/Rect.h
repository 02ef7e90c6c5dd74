// The Win32 rectangle: left and top inclusive, right and bottom exclusive, in pixels.
#pragma once

#include "platform/base/WinTypes.h"

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
