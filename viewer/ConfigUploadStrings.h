// The texts of the configuration upload and of the ".lxc" save, by id.
// RegisterConfigUploadStrings adds them to the string table once (later calls do nothing).
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT IDS_UPLOAD_SUCCESSFUL = 829;     // the server saved the configuration
inline constexpr UINT IDS_UPLOAD_CONNECTED = 830;      // the conversation runs
inline constexpr UINT IDS_UPLOAD_FAIL_CATEGORY = 831;  // %d the result, %d the last error
inline constexpr UINT IDS_UPLOAD_CONNECTION = 836;     // the connection list's first heading
inline constexpr UINT IDS_UPLOAD_STATUS = 837;         // its second heading
inline constexpr UINT IDS_UPLOAD_SAVE_FAILED = 844;    // result XERR_SAVE_FAILED
inline constexpr UINT IDS_UPLOAD_DISASTER = 845;       // result XERR_SAVE_RESTORE_FAILED
inline constexpr UINT IDS_CONFIG_FILE_FILTER = 846;    // the ".lxc" save's file filter
inline constexpr UINT IDS_UPLOAD_FAIL_SOCKET = 852;    // %s the socket error's text, %d the last error
inline constexpr UINT IDP_CONFIRM_COOKIE_RESETS = 5040; // the handlers and forwarders follow

void RegisterConfigUploadStrings() noexcept;
