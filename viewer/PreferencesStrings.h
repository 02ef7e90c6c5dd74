// The texts of the preferences, go-to and message-key dialogs by id. RegisterPreferencesStrings
// adds them to the string table once (later calls do nothing).
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT IDS_ST_DESCRIPTION = 825;  // the message-key list's second heading
inline constexpr UINT IDS_ST_AUSTRALIAN = 826;   // its first heading
inline constexpr UINT IDP_NO_SUCH_ITEM = 5053;   // the go-to dialog's row beyond the messages

void RegisterPreferencesStrings() noexcept;
