// The selector pages' own texts by id. RegisterSelectorPageStrings adds them to the string
// table once (later calls do nothing).
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT IDS_SELECTOR_TODAY = 823;           // the word for the present day in a date field
inline constexpr UINT IDP_SELECTOR_INVALID_DATE = 5042;   // a date field that cannot be read
inline constexpr UINT IDP_SELECTOR_INVALID_TIME = 5043;   // a time field that cannot be read

void RegisterSelectorPageStrings() noexcept;
