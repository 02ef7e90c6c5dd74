// The query windows' own texts by id. RegisterQueryWindowStrings adds them to the string table
// once (later calls do nothing).
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT IDS_DISPLAY_SETTINGS_CAPTION = 824; // %s the query's name
inline constexpr UINT IDS_PASSED_END_OF_LIST = 3206;      // a search wrapped around the list

void RegisterQueryWindowStrings() noexcept;
