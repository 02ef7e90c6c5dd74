// The primary screen's work area: the part of the screen that windows may cover, without the
// desktop's panels and docks (QScreen::availableGeometry), as a RECT (right and bottom
// exclusive). It cannot always be read: without a screen, or before the application object
// exists, there is none. Tests set the answer they need. Use from the UI thread.
#pragma once

#include "platform/base/Rect.h"

#include <optional>

// The work area of the primary screen; none when it cannot be read (or the test's answer).
std::optional<RECT> GetScreenWorkArea();

// Tests: GetScreenWorkArea answers rcWorkArea from now on (std::nullopt: no readable work
// area) until ClearTestWorkArea puts the screen back.
void SetTestWorkArea(std::optional<RECT> rcWorkArea);
void ClearTestWorkArea();
