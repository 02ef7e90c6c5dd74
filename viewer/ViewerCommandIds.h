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
inline constexpr UINT ID_EDIT_GOTO = 32784;
inline constexpr UINT ID_EDIT_DELETE = 32785;
inline constexpr UINT ID_EDIT_DELETE_ALL = 32786;
inline constexpr UINT ID_EDIT_RESTORE = 32787;
inline constexpr UINT ID_EDIT_NEXT_BOOKMARK = 32788;
inline constexpr UINT ID_EDIT_PREV_BOOKMARK = 32789;
inline constexpr UINT ID_EDIT_TOGGLE_BOOKMARKS = 32790;
inline constexpr UINT ID_EDIT_CLEAR_BOOKMARKS = 32791;
inline constexpr UINT ID_EDIT_TOGGLE_MARKS = 32792;
inline constexpr UINT ID_EDIT_CLEAR_MARKS = 32793;
inline constexpr UINT ID_EDIT_FIND_PREVIOUS = 32794;
inline constexpr UINT ID_EDIT_FIND_NEXT = 32795;
inline constexpr UINT ID_EDIT_REMEMBER_TIME = 32796;
inline constexpr UINT ID_EDIT_GOTO_TIME = 32797;
inline constexpr UINT ID_EDIT_PROPERTIES = 32800;
inline constexpr UINT ID_QUERY_REFRESH = 32801;
inline constexpr UINT ID_QUERY_SORT = 32802;
inline constexpr UINT ID_VIEW_ICONS = 32803;
inline constexpr UINT ID_VIEW_GRID_LINES = 32804;
inline constexpr UINT ID_VIEW_OPTIONS = 32805;
inline constexpr UINT ID_QUERY_NEW = 32816;
// The display-settings sheet at one of its pages: page = id - ID_QUERY_SORT_ORDER.
inline constexpr UINT ID_QUERY_SORT_ORDER = 32817;
inline constexpr UINT ID_QUERY_DISPLAY_ORDER = 32818;
inline constexpr UINT ID_QUERY_COLUMN_WIDTHS = 32819;
inline constexpr UINT ID_QUERY_TIME_FORMATS = 32820;
// The query window's own Filter (its context menu); ID_FILTER is the workspace's.
inline constexpr UINT ID_QUERY_FILTER = 32824;
inline constexpr UINT ID_QUERY_QUERIES = 32825;
inline constexpr UINT ID_HELP_HOME_PAGE = 32854;
inline constexpr UINT ID_HELP_CONTACT = 32855;
inline constexpr UINT ID_HELP_SUPPORT = 32856;
// The dynamic menus: query n is ID_QUERY_SAVED_FIRST + n, connection n ID_CONNECT_SAVED_FIRST + n.
inline constexpr UINT ID_QUERY_SAVED_FIRST = 48000;
inline constexpr UINT ID_QUERY_SAVED_LAST = 48015;
inline constexpr UINT ID_CONNECT_SAVED_FIRST = 48016;
inline constexpr UINT ID_CONNECT_SAVED_LAST = 48031;
// The Fields popup: the item at menu position p is ID_QUERY_FIELD_FIRST + p and stands for the
// field CLXQuery::GetMenuField(p).
inline constexpr UINT ID_QUERY_FIELD_FIRST = 48048;
inline constexpr UINT ID_QUERY_FIELD_LAST = 48061;

// The status bar's panes after the message pane.
inline constexpr UINT ID_INDICATOR_WORKSPACE = 1600;
inline constexpr UINT ID_INDICATOR_QUERY = 1601;
inline constexpr UINT ID_INDICATOR_LINE = 1602;
inline constexpr UINT ID_INDICATOR_CONNECTION = 1603;
