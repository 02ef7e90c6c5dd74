// Menus built from tables: the update of a popup as it shows (enabled, checked, radio, text,
// an item nobody handles disabled, a popup item updated by position), items that an update
// handler inserts and removes, prompts of highlighted items, and the menu operations by
// command and by position.
#include "platform/base/StringResource.h"
#include "platform/qt/CmdUI.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/FrameWnd.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/Menu.h"
#include "platform/qt/StatusBar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <string>
#include <vector>

namespace {

constexpr UINT kNew = 40201;      // a command handler only
constexpr UINT kOpen = 40202;     // a handler and an update that disables it
constexpr UINT kGone = 40203;     // nobody
constexpr UINT kCheck = 40204;    // checked, its text set
constexpr UINT kRadio = 40205;
constexpr UINT kUpdateOnly = 40206;  // an update handler that leaves the state, no command handler
constexpr UINT kFieldA = 40210;   // the first item of a popup
constexpr UINT kFieldB = 40211;
constexpr UINT kListFirst = 40300;  // a list of up to 16 items from 40300
constexpr UINT kListLast = 40315;
constexpr UINT kAfter = 40320;
constexpr UINT kNobody = 40399;

const STRING_RESOURCE kStrings[] = {
    {kNew, u"Create a new workspace\nNew"},
    {kOpen, u"Open a workspace"},
};

// The texts and states of a menu's items: "text", with "-" for a separator, "[x]" checked,
// "(o)" a radio item, "~" disabled.
std::vector<std::string> Items(QMenu* pMenu)
{
    std::vector<std::string> items;
    for (QAction* pAction : pMenu->actions()) {
        if (pAction->isSeparator()) {
            items.push_back("-");
            continue;
        }
        std::string strItem = pAction->text().toStdString();
        if (pAction->isCheckable() && pAction->isChecked())
            strItem += pAction->actionGroup() != nullptr ? " (o)" : " [x]";
        if (!pAction->isEnabled())
            strItem += " ~";
        items.push_back(strItem);
    }
    return items;
}

class MenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFrameworkStrings();
        RegisterStringTable(kStrings, std::size(kStrings));
        ASSERT_TRUE(m_statusBar.Create(&m_frame));
        ASSERT_TRUE(m_statusBar.SetIndicators({ID_SEPARATOR}));
        m_frame.OnCommand(kNew, [this] { m_log.push_back("new"); });
        m_frame.OnCommand(kOpen, [this] { m_log.push_back("open"); });
        m_frame.OnUpdate(kOpen, [](CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); });
        m_frame.OnUpdate(kCheck, [](CCmdUI* pCmdUI) {
            pCmdUI->SetCheck(1);
            pCmdUI->SetText("&Checked\tF5");
        });
        m_frame.OnUpdate(kRadio, [](CCmdUI* pCmdUI) { pCmdUI->SetRadio(TRUE); });
        m_frame.OnCommandRange(kCheck, kRadio, [](UINT) {});
        m_frame.OnUpdate(kUpdateOnly, [](CCmdUI*) {});
        // As the query window's field menu: the popup item is disabled by position, its
        // items are enabled and checked.
        m_frame.OnUpdate(kFieldA, [this](CCmdUI* pCmdUI) {
            m_log.push_back(pCmdUI->m_pSubMenu != nullptr ? "fields popup" : "field A");
            pCmdUI->Enable(pCmdUI->m_pSubMenu == nullptr);
            if (pCmdUI->m_pSubMenu == nullptr)
                pCmdUI->SetCheck(1);
        });
        m_frame.OnCommandRange(kFieldA, kFieldB, [](UINT) {});
        ASSERT_TRUE(m_menu.LoadMenuIndirect({
            MenuPopup("&File", {MenuItem(kNew, "&New\tCtrl+N"), MenuItem(kOpen, "&Open..."),
                                MenuItem(kGone, "&Gone"), MenuSeparator(), MenuItem(kCheck, "&Check"),
                                MenuItem(kRadio, "&Radio"), MenuItem(kUpdateOnly, "&Update only"),
                                MenuPopup("F&ields", {MenuItem(kFieldA, "&A"), MenuItem(kFieldB, "&B")}),
                                MenuItem(AFX_IDM_FIRST_MDICHILD, "&1 Window")}),
        }));
        m_frame.SetMenu(m_menu.GetSafeQMenu());
        m_frame.setGeometry(100, 100, 500, 400);
        m_frame.show();
        m_frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_frame));
    }

    QMenu* Popup(int nPos) const { return m_menu.GetSubMenu(nPos).GetSafeQMenu(); }
    QString MessagePane() const { return m_statusBar.GetPaneLabel(0)->text(); }

    std::vector<std::string> m_log;
    CFrameWnd m_frame;
    CStatusBar m_statusBar;
    CMenu m_menu;
};

TEST_F(MenusTest, AShownPopupUpdatesItsItemsThroughTheFrame)
{
    QMenu* pFile = Popup(0);
    ASSERT_NE(pFile, nullptr);
    ASSERT_EQ(m_frame.menuBar()->actions().size(), 1);
    EXPECT_EQ(m_frame.menuBar()->actions()[0], pFile->menuAction());

    pFile->popup(m_frame.mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(Items(pFile), (std::vector<std::string>{"&New\tCtrl+N", "&Open... ~", "&Gone ~", "-",
                                                      "&Checked\tF5 [x]", "&Radio (o)", "&Update only ~", "F&ields ~",
                                                      "&1 Window"}));
    EXPECT_EQ(m_log, std::vector<std::string>{"fields popup"});

    QMenu* pFields = m_menu.GetSubMenu(0).GetSubMenu(7).GetSafeQMenu();
    ASSERT_NE(pFields, nullptr);
    pFields->popup(m_frame.mapToGlobal(QPoint(200, 10)));
    EXPECT_EQ(Items(pFields), (std::vector<std::string>{"&A [x]", "&B"}));
    pFields->hide();

    // A highlighted item shows its prompt (the text before "\n"); closing the menu gives the
    // idle prompt back. An item whose id has no text shows none.
    pFile->setActiveAction(pFile->actions()[0]);
    EXPECT_EQ(MessagePane(), "Create a new workspace");
    pFile->setActiveAction(pFile->actions()[8]);
    EXPECT_EQ(MessagePane(), "");

    // Its commands go to the frame; a disabled one cannot be chosen.
    m_log.clear();
    pFile->setActiveAction(pFile->actions()[0]);
    QTest::keyClick(pFile, Qt::Key_Return);
    EXPECT_FALSE(pFile->isVisible());
    EXPECT_EQ(MessagePane(), "Ready");
    EXPECT_EQ(m_log, std::vector<std::string>{"new"});
    pFile->actions()[1]->trigger();
    EXPECT_EQ(m_log, std::vector<std::string>{"new"});
}

TEST_F(MenusTest, AnUpdateHandlerInsertsAndRemovesItemsAfterItsOwn)
{
    std::vector<std::string> names{"alpha", "beta", "gamma"};
    int nAfterUpdates = 0;
    int nInsertedUpdates = 0;
    // As the list of saved queries: the placeholder shows the first element, the others are
    // inserted after it, and the update loop goes on after them.
    m_frame.OnUpdate(kListFirst, [&names](CCmdUI* pCmdUI) {
        if (pCmdUI->m_pMenu == nullptr)
            return;
        for (UINT nID = kListFirst + 1; nID <= kListLast; ++nID)
            pCmdUI->m_pMenu->DeleteMenu(nID, MF_BYCOMMAND);
        if (names.empty()) {
            pCmdUI->SetText("List of items");
            pCmdUI->Enable(FALSE);
            return;
        }
        pCmdUI->SetText(QString("&1 %1").arg(QString::fromStdString(names[0])));
        pCmdUI->Enable(TRUE);
        for (std::size_t i = 1; i < names.size(); ++i) {
            pCmdUI->m_pMenu->InsertMenu(pCmdUI->m_nIndex + static_cast<UINT>(i), MF_BYPOSITION | MF_STRING,
                                        kListFirst + static_cast<UINT>(i),
                                        QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(names[i])));
        }
        pCmdUI->m_nIndex += static_cast<UINT>(names.size() - 1);
        pCmdUI->m_nIndexMax = pCmdUI->m_pMenu->GetMenuItemCount();
        pCmdUI->m_bEnableChanged = TRUE;
    });
    m_frame.OnCommandRange(kListFirst, kListLast, [this](UINT nID) { m_log.push_back(std::to_string(nID)); });
    // The inserted items are not updated again by the loop.
    m_frame.OnUpdateRange(kListFirst + 1, kListLast, [&nInsertedUpdates](CCmdUI*) { ++nInsertedUpdates; });
    m_frame.OnUpdate(kAfter, [&nAfterUpdates](CCmdUI* pCmdUI) {
        pCmdUI->SetText(QString("After %1").arg(++nAfterUpdates));
        pCmdUI->Enable(TRUE);
    });

    CMenu menu;
    ASSERT_TRUE(menu.LoadMenuIndirect(
        {MenuPopup("&Query", {MenuItem(kListFirst, "Saved queries"), MenuSeparator(), MenuItem(kAfter, "After")})}));
    m_frame.SetMenu(menu.GetSafeQMenu());
    QMenu* pQuery = menu.GetSubMenu(0).GetSafeQMenu();
    auto show = [&] {
        pQuery->popup(m_frame.mapToGlobal(QPoint(10, 10)));
        std::vector<std::string> items = Items(pQuery);
        pQuery->hide();
        return items;
    };

    EXPECT_EQ(show(), (std::vector<std::string>{"&1 alpha", "&2 beta", "&3 gamma", "-", "After 1"}));
    names = {"delta"};
    EXPECT_EQ(show(), (std::vector<std::string>{"&1 delta", "-", "After 2"}));
    names.clear();
    EXPECT_EQ(show(), (std::vector<std::string>{"List of items ~", "-", "After 3"}));
    names = {"a", "b"};
    EXPECT_EQ(show(), (std::vector<std::string>{"&1 a", "&2 b", "-", "After 4"}));
    EXPECT_EQ(nInsertedUpdates, 0);

    // An inserted item sends its own command.
    menu.GetMenuAction(kListFirst + 1, MF_BYCOMMAND)->trigger();
    EXPECT_EQ(m_log, std::vector<std::string>{"40301"});
}

TEST_F(MenusTest, ItemsAreFoundByCommandAndByPosition)
{
    RegisterMenuResource(40400, {MenuPopup("&Edit", {MenuItem(kNew, "&Copy"), MenuSeparator(),
                                                     MenuPopup("&More", {MenuItem(kOpen, "&Deep", MF_CHECKED)})}),
                                 MenuItem(kGone, "&Top", MF_GRAYED)});
    CMenu menu;
    EXPECT_FALSE(menu.LoadMenu(40401));
    ASSERT_TRUE(menu.LoadMenu(40400));
    EXPECT_EQ(menu.GetMenuItemCount(), 2U);
    EXPECT_EQ(menu.GetMenuItemID(0), static_cast<UINT>(-1));  // a popup
    EXPECT_EQ(menu.GetMenuItemID(1), kGone);
    EXPECT_EQ(menu.GetMenuItemID(2), static_cast<UINT>(-1));  // past the end
    CMenu edit = menu.GetSubMenu(0);
    EXPECT_EQ(edit.GetMenuItemID(1), ID_SEPARATOR);
    EXPECT_EQ(menu.GetSubMenu(1).GetSafeQMenu(), nullptr);

    // By command the popups are searched too.
    QString strText;
    EXPECT_EQ(menu.GetMenuString(kOpen, strText, MF_BYCOMMAND), 5);
    EXPECT_EQ(strText, "&Deep");
    EXPECT_EQ(menu.GetMenuState(kOpen, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(menu.GetMenuState(1, MF_BYPOSITION), MF_GRAYED);
    EXPECT_EQ(menu.GetMenuState(0, MF_BYPOSITION), MF_POPUP);
    EXPECT_EQ(menu.GetMenuState(kNobody, MF_BYCOMMAND), MF_NOITEM);
    EXPECT_EQ(menu.EnableMenuItem(kGone, MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(menu.EnableMenuItem(kGone, MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(menu.CheckMenuItem(kOpen, MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(menu.GetMenuState(kOpen, MF_BYCOMMAND), MF_ENABLED);
    EXPECT_EQ(menu.CheckMenuItem(kNobody, MF_CHECKED), MF_NOITEM);

    // Inserting before an item of a popup, by command; changing and removing items.
    EXPECT_TRUE(menu.InsertMenu(kOpen, MF_BYCOMMAND | MF_STRING, kCheck, "&Before"));
    EXPECT_EQ(edit.GetSubMenu(2).GetMenuItemID(0), kCheck);
    EXPECT_FALSE(menu.InsertMenu(kNobody, MF_BYCOMMAND, kRadio, "x"));
    EXPECT_TRUE(edit.AppendMenu(MF_SEPARATOR));
    EXPECT_TRUE(edit.AppendMenu(MF_STRING | MF_GRAYED, kRadio, "&Last"));
    EXPECT_EQ(edit.GetMenuItemCount(), 5U);
    EXPECT_EQ(edit.GetMenuState(4, MF_BYPOSITION), MF_GRAYED);
    EXPECT_TRUE(menu.ModifyMenu(kRadio, MF_BYCOMMAND | MF_STRING, kFieldA, "&Changed"));
    EXPECT_EQ(edit.GetMenuItemID(4), kFieldA);
    EXPECT_EQ(edit.GetMenuState(4, MF_BYPOSITION), MF_ENABLED);
    EXPECT_TRUE(menu.RemoveMenu(kFieldA, MF_BYCOMMAND));
    EXPECT_FALSE(menu.RemoveMenu(kFieldA, MF_BYCOMMAND));
    EXPECT_TRUE(edit.DeleteMenu(2, MF_BYPOSITION));  // the popup and its items
    EXPECT_EQ(menu.GetMenuState(kOpen, MF_BYCOMMAND), MF_NOITEM);
    EXPECT_EQ(edit.GetMenuItemCount(), 3U);
}

}  // namespace
