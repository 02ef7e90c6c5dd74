// The Manage Queries dialog's texts by id. RegisterManageQueriesStrings adds them to the string
// table once (later calls do nothing).
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT IDP_MANAGE_QUERIES_LIST_ERROR = 5002; // the query list refused an item

void RegisterManageQueriesStrings() noexcept;
