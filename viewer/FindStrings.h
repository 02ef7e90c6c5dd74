// The find dialog's and the find commands' texts by id. RegisterFindStrings adds them to the
// string table once (later calls do nothing).
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT IDP_LIST_BOX_ERROR = 5002;    // a list box refused a text
inline constexpr UINT IDP_FIND_NOT_FOUND = 5051;    // %s the search text
inline constexpr UINT IDP_FIND_NO_FIELD = 5052;     // no field box ticked

void RegisterFindStrings() noexcept;
