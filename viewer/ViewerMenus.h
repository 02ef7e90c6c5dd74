// The viewer's menus, keys and tool bar: the main frame's resource IDR_MAINFRAME (its default
// menu, shown without a workspace, its keys and its tool bar) and the workspace's resource
// IDR_LXTYPE (the shared menu shown while a workspace is open, with the keys of the query
// windows). RegisterViewerMenus adds them to the menu, accelerator and tool-bar tables once; the
// application calls it before it makes its template and main frame. An item whose command
// nobody handles is shown disabled.
//
// The Query menu's "&Fields" popup lists the fourteen fields in the field menu order
// (CLXQuery::GetMenuField): the item at position p is ID_QUERY_FIELD_FIRST + p. "Saved queries"
// and "Saved connections" are the placeholders of the dynamic menus (CLXDocTemplate).
#pragma once

void RegisterViewerMenus();
