// The texts of the configuration editor's Message Handlers and Forwarders pages, by id.
// RegisterConfigItemStrings adds them to the string table once (later calls do nothing); the
// pages also use the name rule's texts (QueryNameRule.h), the editor's list and system errors
// (ConfigDlgStrings.h) and the connections dialog's address text (ConnectDlgStrings.h).
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT IDS_HANDLER_FILTER_CAPTION = 827;   // %s the handler's name
inline constexpr UINT IDS_FORWARDER_FILTER_CAPTION = 828; // %s the forwarder's name
inline constexpr UINT IDS_DETAIL_TAB_FILTER = 849;        // then Retry Schedule, Message Keys
inline constexpr UINT IDS_DETAIL_TAB_RETRIES = 850;
inline constexpr UINT IDS_DETAIL_TAB_KEYS = 851;
inline constexpr UINT IDP_HANDLER_OBJECT_ID_REQUIRED = 5037;
inline constexpr UINT IDS_HANDLER_NEW_NAME = 8002;        // %d the number
inline constexpr UINT IDS_FORWARDER_NEW_NAME = 8003;      // %d the number

void RegisterConfigItemStrings() noexcept;
