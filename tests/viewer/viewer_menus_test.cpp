// The viewer's menus and keys: every command of the workspace's menu with the key text it
// shows, the Fields popup in the field menu order, and each key of the workspace's table
// pressed on a real frame reaching its command.
#include "platform/qt/AccelTable.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/FrameWnd.h"
#include "platform/qt/Menu.h"
#include "platform/qt/QtString.h"
#include "viewer/LXDocTemplate.h"
#include "viewer/LXQuery.h"
#include "viewer/ViewerCommandIds.h"
#include "viewer/ViewerIcons.h"
#include "viewer/ViewerMenus.h"
#include "viewer/ViewerStrings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <map>
#include <string>
#include <vector>

namespace {

// Every item of the menu and its popups by command id: its text.
void CollectItems(QMenu* pMenu, std::map<UINT, QString>& rItems)
{
    // Separators are skipped and popups are entered but not recorded, so the map holds commands
    // alone. Assignment lets a later item overwrite an earlier one with the same id, so a command
    // that appears twice leaves one entry, with the text met last.
    for (QAction* pAction : pMenu->actions()) {
        if (pAction->menu() != nullptr)
            CollectItems(pAction->menu(), rItems);
        else if (!pAction->isSeparator())
            rItems[CMenu::GetActionId(pAction)] = pAction->text();
    }
}

// Flattens a menu resource into a map from command id to text. The texts are copied into the map,
// so the menu may go when the function returns. A failed load is recorded by EXPECT_TRUE and the
// function still returns, because gtest's ASSERT macros cannot be used in a function that returns
// a value.
std::map<UINT, QString> MenuItems(UINT nIDResource)
{
    CMenu menu;
    EXPECT_TRUE(menu.LoadMenu(nIDResource));
    std::map<UINT, QString> items;
    CollectItems(menu.GetSafeQMenu(), items);
    return items;
}

// One expected item. The text is the whole item text: the mnemonic ampersand, then a tab and the
// key text where the item shows a key.
struct MenuCase {
    UINT nID;
    const char* pszText;
};

TEST(ViewerMenusTest, WorkspaceMenuHoldsEveryWindowCommandWithItsKeyText)
{
    // Each test here registers the menus itself before it loads anything, so it also passes when
    // it is run alone or in another order.
    RegisterViewerMenus();
    const std::map<UINT, QString> items = MenuItems(IDR_LXTYPE);
    // The comparison is exact, so changing a key's text in the menu means changing it here too. F7
    // is the text shown for toggling marks, although the key test below expects Ctrl+F7 to send
    // the same command.
    const MenuCase cases[] = {
        {ID_EDIT_SELECT_ALL, "&Select All\tCtrl+A"},
        {ID_EDIT_DELETE, "&Delete\t<Del>"},
        {ID_EDIT_RESTORE, "&Restore\tCtrl+R"},
        {ID_EDIT_NEXT_BOOKMARK, "&Next Bookmark\tF2"},
        {ID_EDIT_PREV_BOOKMARK, "&Previous Bookmark\tShift+F2"},
        {ID_EDIT_TOGGLE_BOOKMARKS, "Toggle &Bookmark(s)\tCtrl+F2"},
        {ID_EDIT_CLEAR_BOOKMARKS, "Clear All B&ookmarks\tCtrl+Shift+F2"},
        {ID_EDIT_TOGGLE_MARKS, "Toggle &Mark(s)\tF7"},
        {ID_EDIT_CLEAR_MARKS, "Clear All Mar&ks\tShift+F7"},
        {ID_EDIT_GOTO, "&Go To...\tCtrl+G"},
        {ID_EDIT_FIND, "&Find...\tCtrl+F"},
        {ID_EDIT_PROPERTIES, "&Properties...\t<Enter>"},
        {ID_QUERY_REFRESH, "&Refresh\tF5"},
        {ID_QUERY_SORT, "&Sort"},
        {ID_WINDOW_SPLIT, "&Split\tF11"},
        {ID_WINDOW_NEW, "C&opy Query"},
        {ID_QUERY_NEW, "&New Query"},
        {ID_QUERY_SAVED_FIRST, "Saved queries"},
        {ID_CONNECT_SAVED_FIRST, "Saved connections"},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.nID);
        const auto it = items.find(c.nID);
        // Must stay an ASSERT: the next line dereferences the iterator, which is not allowed for
        // the end of the map.
        ASSERT_NE(it, items.end());
        EXPECT_EQ(it->second, QString::fromUtf8(c.pszText));
    }
    // The other find and time commands and the display-settings pages are there too.
    for (UINT nID : {ID_EDIT_FIND_NEXT, ID_EDIT_FIND_PREVIOUS, ID_EDIT_REMEMBER_TIME, ID_EDIT_GOTO_TIME,
                     ID_QUERY_SORT_ORDER, ID_QUERY_DISPLAY_ORDER, ID_QUERY_COLUMN_WIDTHS, ID_QUERY_TIME_FORMATS,
                     ID_FILTER, ID_QUERY_QUERIES, ID_CONNECT_CONNECTIONS, ID_WINDOW_CLOSE, ID_WINDOW_CLOSE_ALL,
                     ID_VIEW_ICONS, ID_VIEW_GRID_LINES, ID_VIEW_OPTIONS})
        EXPECT_EQ(items.count(nID), 1U) << nID;
    // Without a workspace only the workspace-free commands are shown.
    const std::map<UINT, QString> defaults = MenuItems(IDR_MAINFRAME);
    EXPECT_EQ(defaults.count(ID_FILE_NEW), 1U);
    EXPECT_EQ(defaults.count(ID_EDIT_DELETE), 0U);
    EXPECT_EQ(defaults.count(ID_QUERY_SAVED_FIRST), 0U);
}

// Finds the Fields popup by its text and checks that an item's id follows its position, not its
// field number: the item at position n has the id ID_QUERY_FIELD_FIRST + n and the text of field
// GetMenuField(n). Position 1, for example, has the id ID_QUERY_FIELD_FIRST + 1 but stands for
// field 5.
TEST(ViewerMenusTest, FieldsPopupListsTheFieldsInMenuOrder)
{
    RegisterViewerMenus();
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_LXTYPE));
    QMenu* pFields = nullptr;
    // Menus still to be searched. Popups found on the way are pushed here, so the search reaches
    // any depth without recursion and ends when the popup is found or nothing is left.
    std::vector<QMenu*> pending{menu.GetSafeQMenu()};
    while (!pending.empty() && pFields == nullptr) {
        QMenu* pMenu = pending.back();
        pending.pop_back();
        for (QAction* pAction : pMenu->actions()) {
            if (pAction->menu() == nullptr)
                continue;
            // The text is compared with its ampersand, so moving the mnemonic would make the
            // search come back empty.
            if (pAction->text() == QStringLiteral("&Fields"))
                pFields = pAction->menu();
            pending.push_back(pAction->menu());
        }
    }
    ASSERT_NE(pFields, nullptr);
    const QList<QAction*> actions = pFields->actions();
    // The size is asserted before the loop indexes up to FIELD_COUNT - 1. Separators are actions
    // as well, so one added to this popup would fail here.
    ASSERT_EQ(actions.size(), FIELD_COUNT);
    for (int nPosition = 0; nPosition < FIELD_COUNT; ++nPosition) {
        EXPECT_EQ(CMenu::GetActionId(actions[nPosition]), ID_QUERY_FIELD_FIRST + static_cast<UINT>(nPosition));
        EXPECT_EQ(actions[nPosition]->text(), ToQString(CLXQuery::GetFieldMenuText(CLXQuery::GetMenuField(nPosition))));
    }
    // The second item is Local Time (field 5), the last Message.
    EXPECT_EQ(actions[1]->text(), QStringLiteral("&Local Time"));
    EXPECT_EQ(CLXQuery::GetMenuField(FIELD_COUNT - 1), 11);
}

// A key with its modifiers and the one command it has to send.
struct KeyCase {
    Qt::Key nKey;
    Qt::KeyboardModifiers modifiers;
    UINT nCmd;
};

// Gives a plain frame a handler for each command in the table, loads the workspace's keys into it
// and presses them one by one. The handlers only note their id in the shared vector, so what is
// tested is the way from key to command, not what the command does.
TEST(ViewerMenusTest, WorkspaceKeysSendTheirCommands)
{
    RegisterViewerMenus();
    CFrameWnd frame;
    std::vector<UINT> sent;
    const KeyCase cases[] = {
        {Qt::Key_F11, Qt::NoModifier, ID_WINDOW_SPLIT},
        {Qt::Key_F6, Qt::NoModifier, ID_NEXT_PANE},
        {Qt::Key_F6, Qt::ShiftModifier, ID_PREV_PANE},
        {Qt::Key_A, Qt::ControlModifier, ID_EDIT_SELECT_ALL},
        {Qt::Key_Delete, Qt::NoModifier, ID_EDIT_DELETE},
        {Qt::Key_F2, Qt::NoModifier, ID_EDIT_NEXT_BOOKMARK},
        {Qt::Key_F2, Qt::ShiftModifier, ID_EDIT_PREV_BOOKMARK},
        {Qt::Key_F2, Qt::ControlModifier, ID_EDIT_TOGGLE_BOOKMARKS},
        {Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier, ID_EDIT_CLEAR_BOOKMARKS},
        {Qt::Key_F7, Qt::NoModifier, ID_EDIT_TOGGLE_MARKS},
        {Qt::Key_F7, Qt::ControlModifier, ID_EDIT_TOGGLE_MARKS},
        {Qt::Key_F7, Qt::ShiftModifier, ID_EDIT_CLEAR_MARKS},
        {Qt::Key_F5, Qt::NoModifier, ID_QUERY_REFRESH},
        {Qt::Key_R, Qt::ControlModifier, ID_EDIT_RESTORE},
        {Qt::Key_G, Qt::ControlModifier, ID_EDIT_GOTO},
        {Qt::Key_F, Qt::ControlModifier, ID_EDIT_FIND},
        {Qt::Key_F3, Qt::NoModifier, ID_EDIT_FIND_NEXT},
        {Qt::Key_F3, Qt::ShiftModifier, ID_EDIT_FIND_PREVIOUS},
        {Qt::Key_F3, Qt::ControlModifier, ID_EDIT_GOTO_TIME},
        {Qt::Key_F3, Qt::ControlModifier | Qt::ShiftModifier, ID_EDIT_REMEMBER_TIME},
        {Qt::Key_Return, Qt::NoModifier, ID_EDIT_PROPERTIES},
    };
    // The id is captured by value and the vector by reference, so all handlers write to the same
    // list. ID_EDIT_TOGGLE_MARKS is in the table twice and is registered twice. The check below
    // still wants a single entry for each key press, so a second registration must not add a
    // second call.
    for (const KeyCase& c : cases)
        frame.OnCommand(c.nCmd, [&sent, nCmd = c.nCmd] { sent.push_back(nCmd); });
    ASSERT_TRUE(frame.LoadAccelTable(IDR_LXTYPE));
    frame.show();
    QApplication::setActiveWindow(&frame);
    // The keys are pressed only once the frame is active. If it does not become active in time,
    // the test stops here instead of reporting each key as lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(QKeySequence(QKeyCombination(c.modifiers, c.nKey)).toString().toStdString());
        sent.clear();
        QTest::keyClick(&frame, c.nKey, c.modifiers);
        // The whole list is compared, so a key that sends nothing, a wrong command or two commands
        // fails. This relies on the list being cleared before each press.
        EXPECT_EQ(sent, std::vector<UINT>{c.nCmd});
    }
}

} // namespace
