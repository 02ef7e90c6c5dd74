// The filter editor's texts by id (the dialog and its General page). RegisterFilterStrings adds
// them to the string table once (later calls do nothing).
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT IDS_FILTER_USER_TYPE = 111;           // %04X the user type's bit
inline constexpr UINT IDS_FILTER_SELECTORS = 805;           // the list's heading
inline constexpr UINT IDS_FILTER_TAB_GENERAL = 813;         // then Text Fields, Date/Time
inline constexpr UINT IDS_FILTER_EXPLAIN_INCLUSION = 816;
inline constexpr UINT IDS_FILTER_EXPLAIN_EXCLUSION = 817;
inline constexpr UINT IDS_FILTER_APPLYING = 3205;
inline constexpr UINT IDP_FILTER_PAGE_FAILED = 5001;        // a page could not be made
inline constexpr UINT IDP_FILTER_LIST_ERROR = 5002;         // a row could not be added
inline constexpr UINT IDP_FILTER_ACTIVE_CONNECTIONS = 5025; // the changes wait for a re-connect
inline constexpr UINT IDP_FILTER_BAD_ID = 5041;
inline constexpr UINT IDP_FILTER_NO_INCLUSION = 5044;
inline constexpr UINT IDP_FILTER_NULL_SELECTOR = 5045;
inline constexpr UINT IDP_FILTER_NO_EXCLUSION = 5046;
inline constexpr UINT IDS_FILTER_NEW_SELECTOR = 8000;       // %d the number

void RegisterFilterStrings() noexcept;
