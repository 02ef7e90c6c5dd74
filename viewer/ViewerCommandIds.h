// The viewer's own commands and resources by id. The framework's commands (File New, Open,
// the recent files, the window commands, ...) are in platform/qt/CommandIds.h.
#pragma once

#include "platform/base/WinTypes.h"

// The resources: the main frame's is IDR_MAINFRAME (ViewerIcons.h: its icon, default menu and
// keys), the workspace template's IDR_LXTYPE (ViewerStrings.h).

inline constexpr UINT ID_FILE_IMPORT = 32770;
inline constexpr UINT ID_FILE_EXPORT = 32771;
inline constexpr UINT ID_FILE_MESSAGE_KEYS = 32772;
inline constexpr UINT ID_FILE_SELECTORS = 32773;
inline constexpr UINT ID_FILE_CONFIGURATIONS = 32774;
inline constexpr UINT ID_CONNECT_CONNECTIONS = 32776;
inline constexpr UINT ID_FILTER = 32777;
inline constexpr UINT ID_WINDOW_CLOSE_ALL = 32778;
inline constexpr UINT ID_WINDOW_CLOSE = 32779;
inline constexpr UINT ID_EDIT_DELETE_ALL = 32786;
inline constexpr UINT ID_VIEW_ICONS = 32803;
inline constexpr UINT ID_VIEW_GRID_LINES = 32804;
inline constexpr UINT ID_VIEW_OPTIONS = 32805;
inline constexpr UINT ID_QUERY_NEW = 32816;
inline constexpr UINT ID_QUERY_QUERIES = 32825;
inline constexpr UINT ID_HELP_HOME_PAGE = 32854;
inline constexpr UINT ID_HELP_CONTACT = 32855;
inline constexpr UINT ID_HELP_SUPPORT = 32856;
// The dynamic menus: query n is ID_QUERY_SAVED_FIRST + n, connection n ID_CONNECT_SAVED_FIRST + n.
inline constexpr UINT ID_QUERY_SAVED_FIRST = 48000;
inline constexpr UINT ID_QUERY_SAVED_LAST = 48015;
inline constexpr UINT ID_CONNECT_SAVED_FIRST = 48016;
inline constexpr UINT ID_CONNECT_SAVED_LAST = 48031;
