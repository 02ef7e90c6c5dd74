// The texts of the connections dialog and its connection page by id: labels with and without
// their mnemonics, the list's heading, the filter editor's title, the name rule of new
// connections and the dialog's boxes (each numbered by its id). RegisterConnectDlgStrings adds
// them to the string table once (later calls do nothing).
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT IDS_CONN_NAME = 800;            // "Connection n&ame:" (editable)
inline constexpr UINT IDS_CONN_NAME_RO = 801;         // "Connection name:" (read-only)
inline constexpr UINT IDS_CONN_PORT = 802;            // "&Port:"
inline constexpr UINT IDS_CONN_PORT_RO = 803;         // "Port:"
inline constexpr UINT IDS_CONN_CONNECTIONS = 804;     // the list's heading
inline constexpr UINT IDS_CONN_ADDRESS = 806;         // "&IP address:"
inline constexpr UINT IDS_CONN_ADDRESS_RO = 807;      // "IP address:"
inline constexpr UINT IDS_CONN_FILTER_TITLE = 820;    // %s the connection's name
inline constexpr UINT IDS_CONN_NEW_NAME = 8005;       // %d from 1 up
inline constexpr UINT IDP_CONN_SYSTEM_ERROR = 5001;   // the timer or the page could not be made
inline constexpr UINT IDP_CONN_LIST_ERROR = 5002;     // a row could not be added
inline constexpr UINT IDP_CONN_ADDRESS_REQUIRED = 5108;

void RegisterConnectDlgStrings() noexcept;
