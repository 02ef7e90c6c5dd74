// The query window's context menus, resource IDR_QUERY_CONTEXT: popup 0 over the rows of a list
// (the row commands), popup 1 over a list's header (the field items, the filter and the display
// settings), popup 2 over the window itself (the filter and the display settings' pages).
// RegisterQueryWindowMenus adds the resource to the menu table once.
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT IDR_QUERY_CONTEXT = 130;
// The popups of the resource, by position.
inline constexpr int QUERY_CONTEXT_ROWS = 0;
inline constexpr int QUERY_CONTEXT_HEADER = 1;
inline constexpr int QUERY_CONTEXT_FRAME = 2;

void RegisterQueryWindowMenus();
