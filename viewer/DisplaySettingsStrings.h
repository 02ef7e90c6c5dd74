// The display settings' own texts by id. RegisterDisplaySettingsStrings adds them to the string
// table once (later calls do nothing).
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT IDP_DISPLAY_LIST_ERROR = 5002; // a list box refused an item

void RegisterDisplaySettingsStrings() noexcept;
