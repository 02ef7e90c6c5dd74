/*
 * Builds the three popups of the query window's context menu and adds them to the menu table once.
 * The header popup has one item for each field position, with its text taken from CLXQuery, so the
 * viewer's strings are registered before the popups are built. The display settings commands come
 * from one helper, nested as a submenu in the header popup and laid flat in the frame popup.
 */
#include "viewer/QueryWindowMenus.h"

#include "core/LogMsg.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/MenuTable.h"
#include "platform/qt/QtString.h"
#include "viewer/LXQuery.h"
#include "viewer/ViewerCommandIds.h"
#include "viewer/ViewerStrings.h"

#include <mutex>

namespace {

std::vector<MENUITEMDEF> DisplaySettingsItems()
{
    return {MenuItem(ID_QUERY_SORT_ORDER, "Sort &Order..."), MenuItem(ID_QUERY_DISPLAY_ORDER, "&Display Order..."),
            MenuItem(ID_QUERY_COLUMN_WIDTHS, "Column &Widths..."), MenuItem(ID_QUERY_TIME_FORMATS, "&Time Formats...")};
}

MENUITEMDEF RowsPopup()
{
    return MenuPopup(
        "msg",
        {MenuItem(ID_EDIT_PROPERTIES, "&Properties...\t<Enter>"), MenuSeparator(),
         MenuItem(ID_EDIT_TOGGLE_BOOKMARKS, "Toggle &Bookmark(s)\tCtrl+F2"),
         MenuItem(ID_EDIT_TOGGLE_MARKS, "Toggle &Mark(s)\tF7"), MenuSeparator(),
         MenuItem(ID_EDIT_DELETE, "&Delete\t<Del>"), MenuItem(ID_EDIT_RESTORE, "&Restore\tCtrl+R"), MenuSeparator(),
         MenuItem(ID_EDIT_SELECT_ALL, "&Select All\tCtrl+A"), MenuItem(ID_EDIT_REMEMBER_TIME, "Remember &Time\tCtrl+Shift+F3"),
         MenuItem(ID_EDIT_GOTO_TIME, "Go To Tim&e\tCtrl+F3")});
}

MENUITEMDEF HeaderPopup()
{
    std::vector<MENUITEMDEF> items;
    for (int nPosition = 0; nPosition < FIELD_COUNT; ++nPosition) {
        // The command id carries the menu position, not the field: position 2 gets
        // ID_QUERY_FIELD_FIRST + 2, and GetMenuField names the field shown there.
        items.push_back(MenuItem(ID_QUERY_FIELD_FIRST + static_cast<UINT>(nPosition),
                                 ToQString(CLXQuery::GetFieldMenuText(CLXQuery::GetMenuField(nPosition)))));
    }
    items.push_back(MenuSeparator());
    items.push_back(MenuItem(ID_QUERY_FILTER, "Fi&lter..."));
    items.push_back(MenuPopup("Display &Settings", DisplaySettingsItems()));
    return MenuPopup("column", std::move(items));
}

MENUITEMDEF FramePopup()
{
    std::vector<MENUITEMDEF> items = {MenuItem(ID_QUERY_FILTER, "Fi&lter..."), MenuSeparator()};
    for (MENUITEMDEF& item : DisplaySettingsItems())
        items.push_back(std::move(item));
    return MenuPopup("frame", std::move(items));
}

} // namespace

void RegisterQueryWindowMenus()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The field items are named from the string table.
        RegisterViewerStrings();
        // The order here gives the popups their positions and has to match the QUERY_CONTEXT_
        // constants.
        RegisterMenuResource(IDR_QUERY_CONTEXT, {RowsPopup(), HeaderPopup(), FramePopup()});
    });
}
