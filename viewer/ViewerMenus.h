// The viewer's menus: the main frame's default menu (resource IDR_MAINFRAME, shown without a
// workspace) and the workspace's shared menu (resource IDR_LXTYPE). RegisterViewerMenus adds
// them to the menu tables once; the application calls it before it makes its template and
// main frame. An item whose command nothing handles yet is shown disabled.
#pragma once

void RegisterViewerMenus();
