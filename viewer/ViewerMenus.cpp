#include "viewer/ViewerMenus.h"

#include "platform/qt/CommandIds.h"
#include "platform/qt/MenuTable.h"
#include "viewer/ViewerCommandIds.h"
#include "viewer/ViewerIcons.h"
#include "viewer/ViewerStrings.h"

#include <mutex>

namespace {

MENUITEMDEF HelpMenu()
{
    return MenuPopup("&Help", {MenuItem(ID_HELP_FINDER, "&Help Topics"), MenuSeparator(),
                               MenuItem(ID_HELP_HOME_PAGE, "&Home Page"), MenuItem(ID_HELP_CONTACT, "&Contact"),
                               MenuItem(ID_HELP_SUPPORT, "&Support"), MenuSeparator(),
                               MenuItem(ID_APP_ABOUT, "&About Lexvan...")});
}

MENUITEMDEF ViewMenu()
{
    return MenuPopup("&View", {MenuItem(ID_VIEW_TOOLBAR, "&Toolbar"), MenuItem(ID_VIEW_STATUS_BAR, "&Status Bar"),
                               MenuSeparator(), MenuItem(ID_VIEW_ICONS, "&Icons"),
                               MenuItem(ID_VIEW_GRID_LINES, "&Grid Lines"), MenuSeparator(),
                               MenuItem(ID_VIEW_OPTIONS, "&Options...")});
}

} // namespace

void RegisterViewerMenus()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterMenuResource(
            IDR_MAINFRAME,
            {MenuPopup("&File", {MenuItem(ID_FILE_NEW, "&New Workspace\tCtrl+N"), MenuItem(ID_FILE_OPEN, "&Open...\tCtrl+O"),
                                 MenuSeparator(), MenuItem(ID_FILE_PRINT_SETUP, "P&rint Setup..."), MenuSeparator(),
                                 MenuItem(ID_FILE_MRU_FILE1, "Recent File"), MenuSeparator(),
                                 MenuItem(ID_APP_EXIT, "E&xit")}),
             ViewMenu(), HelpMenu()});
        RegisterMenuResource(
            IDR_LXTYPE,
            {MenuPopup("&File",
                       {MenuItem(ID_FILE_NEW, "&New Workspace\tCtrl+N"), MenuItem(ID_FILE_OPEN, "&Open...\tCtrl+O"),
                        MenuItem(ID_FILE_CLOSE, "&Close"), MenuItem(ID_FILE_SAVE, "&Save\tCtrl+S"),
                        MenuItem(ID_FILE_SAVE_AS, "Save &As..."), MenuSeparator(), MenuItem(ID_FILE_IMPORT, "&Import..."),
                        MenuItem(ID_FILE_EXPORT, "&Export..."), MenuSeparator(),
                        MenuItem(ID_FILE_MESSAGE_KEYS, "Message &Keys..."), MenuItem(ID_FILE_SELECTORS, "Se&lectors..."),
                        MenuItem(ID_FILE_CONFIGURATIONS, "Con&figurations..."), MenuSeparator(),
                        MenuItem(ID_FILE_PRINT_SETUP, "P&rint Setup..."), MenuSeparator(),
                        MenuItem(ID_FILE_MRU_FILE1, "Recent File"), MenuSeparator(), MenuItem(ID_APP_EXIT, "E&xit")}),
             MenuPopup("&Edit", {MenuItem(ID_EDIT_DELETE_ALL, "Delete &All")}), ViewMenu(),
             MenuPopup("&Query", {MenuItem(ID_QUERY_NEW, "&New Query"), MenuItem(ID_WINDOW_NEW, "C&opy Query"),
                                  MenuItem(ID_FILTER, "&Filter..."), MenuItem(ID_QUERY_QUERIES, "&Queries..."),
                                  MenuSeparator(), MenuItem(ID_QUERY_SAVED_FIRST, "Saved queries")}),
             MenuPopup("&Connect", {MenuItem(ID_CONNECT_CONNECTIONS, "&Connections..."), MenuSeparator(),
                                    MenuItem(ID_CONNECT_SAVED_FIRST, "Saved connections")}),
             MenuPopup("&Window", {MenuItem(ID_WINDOW_CASCADE, "&Cascade"), MenuItem(ID_WINDOW_TILE_HORZ, "&Tile"),
                                   MenuItem(ID_WINDOW_ARRANGE, "&Arrange Icons"), MenuSeparator(),
                                   MenuItem(ID_WINDOW_CLOSE, "C&lose"), MenuItem(ID_WINDOW_CLOSE_ALL, "Close A&ll")}),
             HelpMenu()});
    });
}
