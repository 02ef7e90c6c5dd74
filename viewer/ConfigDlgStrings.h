// The configuration editor's texts by id. RegisterConfigDlgStrings adds them to the string
// table once (later calls do nothing).
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT IDS_CONFIG_CONFIGS = 818;        // the list's heading
inline constexpr UINT IDS_CONFIG_TAB_GENERAL = 832;    // then Settings, Message Handlers, Forwarders
inline constexpr UINT IDP_CONFIG_SYSTEM_ERROR = 5001;  // a page could not be made
inline constexpr UINT IDP_CONFIG_LIST_ERROR = 5002;    // a row could not be added
inline constexpr UINT IDP_CONFIG_ABORT_UPLOADS = 5036; // Close with uploads in progress
inline constexpr UINT IDS_CONFIG_NEW_NAME = 8001;      // %d the number

void RegisterConfigDlgStrings() noexcept;
