/*
 * Builds the viewer's menus, key tables and tool bar as plain data and hands them to the
 * platform's resource tables under IDR_MAINFRAME and IDR_LXTYPE. Small builder functions return
 * one popup or one list each, and RegisterViewerMenus puts them together, so the popups both menus
 * share are written once. Command ids tie the parts together: the same id in a menu item, a key
 * row and a tool button means the same command. The order inside RegisterViewerMenus matters,
 * because field names need the string table and the tool bar's icons need their Qt resource.
 */
#include "viewer/ViewerMenus.h"

#include "platform/qt/AccelTable.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/MenuTable.h"
#include "platform/qt/QtString.h"
#include "platform/qt/ToolBar.h"
#include "viewer/LXQuery.h"
#include "viewer/ViewerCommandIds.h"
#include "viewer/ViewerIcons.h"
#include "viewer/ViewerStrings.h"

#include <mutex>

// The tool bar's icons are compiled into the viewer's library (icons/toolbar_icons.qrc).
static void InitToolBarIcons()
{
    // The macro declares an external function, so it must be used outside any namespace; that is
    // why this wrapper stands above the unnamed one. The explicit call is needed for resources in
    // a static library, where the linker may otherwise drop their self-registration.
    Q_INIT_RESOURCE(toolbar_icons);
}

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

MENUITEMDEF EditMenu()
{
    // The text after each tab names the key for the user, while the key itself is bound by a row
    // in WorkspaceKeys. Change both together, or the menu will name a key that does something
    // else.
    return MenuPopup(
        "&Edit",
        {MenuItem(ID_EDIT_SELECT_ALL, "&Select All\tCtrl+A"), MenuItem(ID_EDIT_DELETE, "&Delete\t<Del>"),
         MenuItem(ID_EDIT_DELETE_ALL, "Delete &All"), MenuItem(ID_EDIT_RESTORE, "&Restore\tCtrl+R"), MenuSeparator(),
         MenuItem(ID_EDIT_TOGGLE_BOOKMARKS, "Toggle &Bookmark(s)\tCtrl+F2"),
         MenuItem(ID_EDIT_NEXT_BOOKMARK, "&Next Bookmark\tF2"),
         MenuItem(ID_EDIT_PREV_BOOKMARK, "&Previous Bookmark\tShift+F2"),
         MenuItem(ID_EDIT_CLEAR_BOOKMARKS, "Clear All B&ookmarks\tCtrl+Shift+F2"), MenuSeparator(),
         MenuItem(ID_EDIT_TOGGLE_MARKS, "Toggle &Mark(s)\tF7"),
         MenuItem(ID_EDIT_CLEAR_MARKS, "Clear All Mar&ks\tShift+F7"), MenuSeparator(),
         MenuItem(ID_EDIT_FIND, "&Find...\tCtrl+F"), MenuItem(ID_EDIT_FIND_NEXT, "Find Ne&xt\tF3"),
         MenuItem(ID_EDIT_FIND_PREVIOUS, "Find Pre&vious\tShift+F3"), MenuSeparator(),
         MenuItem(ID_EDIT_GOTO, "&Go To...\tCtrl+G"), MenuItem(ID_EDIT_REMEMBER_TIME, "Remember &Time\tCtrl+Shift+F3"),
         MenuItem(ID_EDIT_GOTO_TIME, "Go To Tim&e\tCtrl+F3"), MenuSeparator(),
         MenuItem(ID_EDIT_PROPERTIES, "&Properties...\t<Enter>")});
}

// The fourteen field items in the field menu order; the query window's update gives each its
// check mark.
MENUITEMDEF FieldsMenu()
{
    // Built in a loop rather than as a literal list, so the popup follows FIELD_COUNT and the
    // order CLXQuery gives.
    std::vector<MENUITEMDEF> items;
    for (int nPosition = 0; nPosition < FIELD_COUNT; ++nPosition) {
        // The id comes from the position in the menu, not from the field's own value: position 0
        // gets ID_QUERY_FIELD_FIRST and position 13 gets ID_QUERY_FIELD_FIRST + 13. Code that
        // receives such an id must go back through GetMenuField to find the field, and the ids of
        // the whole run must stay free of other commands.
        items.push_back(MenuItem(ID_QUERY_FIELD_FIRST + static_cast<UINT>(nPosition),
                                 ToQString(CLXQuery::GetFieldMenuText(CLXQuery::GetMenuField(nPosition)))));
    }
    return MenuPopup("&Fields", std::move(items));
}

MENUITEMDEF QueryMenu()
{
    // "Copy Query" sends ID_WINDOW_NEW, not an id of the query group. FieldsMenu runs while this
    // list is being built, so the string table must be filled before QueryMenu is called.
    return MenuPopup("&Query", {MenuItem(ID_QUERY_NEW, "&New Query"), MenuItem(ID_WINDOW_NEW, "C&opy Query"),
                                MenuSeparator(), MenuItem(ID_FILTER, "&Filter..."), FieldsMenu(),
                                MenuItem(ID_QUERY_SORT_ORDER, "Sort &Order..."),
                                MenuItem(ID_QUERY_DISPLAY_ORDER, "&Display Order..."),
                                MenuItem(ID_QUERY_COLUMN_WIDTHS, "Column &Widths..."),
                                MenuItem(ID_QUERY_TIME_FORMATS, "&Time Formats..."), MenuSeparator(),
                                MenuItem(ID_QUERY_SORT, "&Sort"), MenuItem(ID_QUERY_REFRESH, "&Refresh\tF5"),
                                MenuSeparator(), MenuItem(ID_QUERY_QUERIES, "&Queries..."), MenuSeparator(),
                                MenuItem(ID_QUERY_SAVED_FIRST, "Saved queries")});
}

// The keys of both resources (those of the workspace's commands do nothing without one).
std::vector<ACCELDEF> CommonKeys()
{
    // F1 sends ID_HELP, whereas the Help menu's first item sends ID_HELP_FINDER, so the two are
    // separate commands to handle.
    return {{Qt::Key_N, Qt::ControlModifier, ID_FILE_NEW},
            {Qt::Key_O, Qt::ControlModifier, ID_FILE_OPEN},
            {Qt::Key_F1, Qt::NoModifier, ID_HELP}};
}

// The keys of the workspace and its query windows. Enter is Properties where the focused
// control does not take the key itself (an edit, a button).
std::vector<ACCELDEF> WorkspaceKeys()
{
    std::vector<ACCELDEF> keys = CommonKeys();
    // F7 and Ctrl+F7 both toggle marks, though the menu names only F7. Enter needs two rows
    // because Qt reports the main key as Key_Return and the one on the number pad as Key_Enter
    // with KeypadModifier. F6 and Shift+F6 have no menu item, so these rows are where their
    // commands get their keys.
    const std::vector<ACCELDEF> more = {
        {Qt::Key_S, Qt::ControlModifier, ID_FILE_SAVE},
        {Qt::Key_A, Qt::ControlModifier, ID_EDIT_SELECT_ALL},
        {Qt::Key_Delete, Qt::NoModifier, ID_EDIT_DELETE},
        {Qt::Key_R, Qt::ControlModifier, ID_EDIT_RESTORE},
        {Qt::Key_F2, Qt::NoModifier, ID_EDIT_NEXT_BOOKMARK},
        {Qt::Key_F2, Qt::ShiftModifier, ID_EDIT_PREV_BOOKMARK},
        {Qt::Key_F2, Qt::ControlModifier, ID_EDIT_TOGGLE_BOOKMARKS},
        {Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier, ID_EDIT_CLEAR_BOOKMARKS},
        {Qt::Key_F7, Qt::NoModifier, ID_EDIT_TOGGLE_MARKS},
        {Qt::Key_F7, Qt::ControlModifier, ID_EDIT_TOGGLE_MARKS},
        {Qt::Key_F7, Qt::ShiftModifier, ID_EDIT_CLEAR_MARKS},
        {Qt::Key_F, Qt::ControlModifier, ID_EDIT_FIND},
        {Qt::Key_F3, Qt::NoModifier, ID_EDIT_FIND_NEXT},
        {Qt::Key_F3, Qt::ShiftModifier, ID_EDIT_FIND_PREVIOUS},
        {Qt::Key_F3, Qt::ControlModifier | Qt::ShiftModifier, ID_EDIT_REMEMBER_TIME},
        {Qt::Key_F3, Qt::ControlModifier, ID_EDIT_GOTO_TIME},
        {Qt::Key_G, Qt::ControlModifier, ID_EDIT_GOTO},
        {Qt::Key_Return, Qt::NoModifier, ID_EDIT_PROPERTIES},
        {Qt::Key_Enter, Qt::KeypadModifier, ID_EDIT_PROPERTIES},
        {Qt::Key_F5, Qt::NoModifier, ID_QUERY_REFRESH},
        {Qt::Key_F11, Qt::NoModifier, ID_WINDOW_SPLIT},
        {Qt::Key_F6, Qt::NoModifier, ID_NEXT_PANE},
        {Qt::Key_F6, Qt::ShiftModifier, ID_PREV_PANE},
    };
    // The 3 common rows come first and the 23 workspace rows follow, 26 in all. No combination of
    // key and modifiers occurs twice; a new row should keep it so, or one key would stand for two
    // commands.
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

// The main window's tool bar: the main commands, each with its icon (viewer/icons/toolbar).
std::vector<TOOLBUTTONDEF> MainToolBar()
{
    const auto button = [](UINT nID, const char* pszIcon) {
        // The short name becomes a path in the compiled-in resource: "new" gives
        // ":/toolbar/new.svg". The name must match a file there, since a wrong one is not reported
        // here.
        return TOOLBUTTONDEF{nID, QIcon(QStringLiteral(":/toolbar/%1.svg").arg(QLatin1StringView(pszIcon)))};
    };
    // A default TOOLBUTTONDEF, with no command or icon given, stands between groups of buttons.
    // The list is registered for the main frame only, so it also carries workspace commands such
    // as ID_FILE_SAVE.
    return {button(ID_FILE_NEW, "new"),
            button(ID_FILE_OPEN, "open"),
            button(ID_FILE_SAVE, "save"),
            TOOLBUTTONDEF{},
            button(ID_FILTER, "filter"),
            button(ID_EDIT_FIND, "find"),
            button(ID_QUERY_REFRESH, "refresh"),
            button(ID_EDIT_DELETE, "delete"),
            TOOLBUTTONDEF{},
            button(ID_EDIT_TOGGLE_BOOKMARKS, "bookmark-toggle"),
            button(ID_EDIT_PREV_BOOKMARK, "bookmark-previous"),
            button(ID_EDIT_NEXT_BOOKMARK, "bookmark-next"),
            TOOLBUTTONDEF{},
            button(ID_CONNECT_CONNECTIONS, "connections"),
            TOOLBUTTONDEF{},
            button(ID_APP_ABOUT, "about")};
}

} // namespace

void RegisterViewerMenus()
{
    static std::once_flag once;
    // Later calls return without registering again, and a call from another thread waits until the
    // first has finished. Should the lambda throw, the flag stays unset and the next call runs it
    // again from the start.
    std::call_once(once, [] {
        // The field items are named from the string table.
        RegisterViewerStrings();
        RegisterMenuResource(
            IDR_MAINFRAME,
            {MenuPopup("&File", {MenuItem(ID_FILE_NEW, "&New Workspace\tCtrl+N"), MenuItem(ID_FILE_OPEN, "&Open...\tCtrl+O"),
                                 MenuSeparator(), MenuItem(ID_FILE_PRINT_SETUP, "P&rint Setup..."), MenuSeparator(),
                                 MenuItem(ID_FILE_MRU_FILE1, "Recent File"), MenuSeparator(),
                                 MenuItem(ID_APP_EXIT, "E&xit")}),
             ViewMenu(), HelpMenu()});
        // The File popup is written out separately for each resource, so a change to an item both
        // have, such as "&Open...", must be made in both places. View and Help come from their
        // builders and change together.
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
             EditMenu(), ViewMenu(), QueryMenu(),
             MenuPopup("&Connect", {MenuItem(ID_CONNECT_CONNECTIONS, "&Connections..."), MenuSeparator(),
                                    MenuItem(ID_CONNECT_SAVED_FIRST, "Saved connections")}),
             MenuPopup("&Window", {MenuItem(ID_WINDOW_CASCADE, "&Cascade"), MenuItem(ID_WINDOW_TILE_HORZ, "&Tile"),
                                   MenuItem(ID_WINDOW_ARRANGE, "&Arrange Icons"), MenuSeparator(),
                                   MenuItem(ID_WINDOW_SPLIT, "&Split\tF11"), MenuSeparator(),
                                   MenuItem(ID_WINDOW_CLOSE, "C&lose"), MenuItem(ID_WINDOW_CLOSE_ALL, "Close A&ll")}),
             HelpMenu()});
        // Each key table is registered under the same id as the menu it goes with. WorkspaceKeys
        // already contains the common rows, so IDR_LXTYPE does not depend on the IDR_MAINFRAME
        // table for Ctrl+N, Ctrl+O or F1.
        RegisterAcceleratorResource(IDR_MAINFRAME, CommonKeys());
        RegisterAcceleratorResource(IDR_LXTYPE, WorkspaceKeys());
        // Must come before MainToolBar, whose icons are made from ":/toolbar/" paths that Qt can
        // resolve only once this resource is registered.
        InitToolBarIcons();
        RegisterToolBarResource(IDR_MAINFRAME, MainToolBar());
    });
}
