// The texts of the list controls and list boxes by id. RegisterListControlStrings adds them to
// the string table once (later calls do nothing).
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT IDS_FILTER_INCLUSION = 809;
inline constexpr UINT IDS_FILTER_EXCLUSION = 810;
inline constexpr UINT IDS_RETRY_COLUMN_ATTEMPTS = 819;
inline constexpr UINT IDS_ST_DESCRIPTION = 825;
inline constexpr UINT IDS_ST_AUSTRALIAN = 826;
inline constexpr UINT IDS_RETRY_INFINITE = 842;
inline constexpr UINT IDS_RETRY_COLUMN_INTERVAL = 853;
inline constexpr UINT IDS_RETRY_LOG_EACH = 864; // + the logging mode: Each, Once, Never
inline constexpr UINT IDS_RETRY_LOG_ONCE = 865;
inline constexpr UINT IDS_RETRY_LOG_NEVER = 866;
inline constexpr UINT IDS_RETRY_COLUMN_LOG = 867;
inline constexpr UINT IDP_LIST_BOX_ERROR = 5002;
inline constexpr UINT IDP_DIRECTORY_INVALID = 5038;

void RegisterListControlStrings() noexcept;
