// The texts of the retry schedule dialog by id: the labels of its two number fields (also the
// headings of the list's columns) without and with their mnemonics, and its range box.
// RegisterRetryDlgStrings adds them to the string table once (later calls do nothing).
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT IDS_RETRY_ATTEMPTS_LABEL = 838;      // "Number of attempts*:"
inline constexpr UINT IDS_RETRY_INTERVAL_LABEL = 839;      // "Interval (minutes):"
inline constexpr UINT IDS_RETRY_ATTEMPTS_LABEL_KEY = 840;  // "&Number of attempts*:"
inline constexpr UINT IDS_RETRY_INTERVAL_LABEL_KEY = 841;  // "Int&erval (minutes):"
inline constexpr UINT IDP_RETRY_RANGE = 843;               // %u the lower, %u the upper bound

void RegisterRetryDlgStrings() noexcept;
