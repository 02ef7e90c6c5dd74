// Window messages that the server's hosts exchange with the main thread's loop.
#pragma once

#include "platform/WinTypes.h"

// Asks a window (here: the windowed server's main loop) to close.
inline constexpr UINT WM_CLOSE = 0x0010;
