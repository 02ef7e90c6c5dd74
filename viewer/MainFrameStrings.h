// The texts of the main window and the document template: the status panes, the dynamic
// menus' prompts and placeholder, the query names and the window failures, and the prompts
// ("prompt\ntip") of the menus' and the tool bar's commands. RegisterMainFrameStrings adds them
// to the string table once (later calls do nothing).
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT IDS_LIST_OF_ITEMS = 132;           // a dynamic menu without elements
// The status panes (ID_INDICATOR_WORKSPACE ... ID_INDICATOR_CONNECTION have their own texts).
inline constexpr UINT IDS_NO_WORKSPACE = 1604;
inline constexpr UINT IDS_NOT_CONNECTED = 1606;
inline constexpr UINT IDS_CONNECTION_COUNT = 1607;       // %d connected connections
inline constexpr UINT IDP_CREATE_FRAME_FAILED = 5004;
// The dynamic menus' prompts: %s the query's or the connection's name.
inline constexpr UINT IDS_OPEN_QUERY = 6400;
inline constexpr UINT IDS_ACTIVATE_QUERY = 6401;
inline constexpr UINT IDS_NO_QUERIES = 6402;
inline constexpr UINT IDS_CONNECT_TO = 6403;
inline constexpr UINT IDS_DISCONNECT_FROM = 6404;
inline constexpr UINT IDS_NO_CONNECTIONS = 6405;
// The field items' prompts: %s the field's name.
inline constexpr UINT IDS_DISPLAY_FIELD = 6406;
inline constexpr UINT IDS_HIDE_FIELD = 6407;
inline constexpr UINT IDS_QUERY_NAME_FORMAT = 8004;      // %d from 1 up

void RegisterMainFrameStrings() noexcept;
