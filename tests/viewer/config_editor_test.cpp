// The configuration editor driven through its real widgets: the empty workspace, the names of
// New and Copy, Delete, the tab keys, the pages' refusals keeping the user where he is through
// every way out, and what opening it does to the workspace.
#include "core/ServerConfig.h"
#include "platform/qt/CmdUI.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/Edit.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/MultiDocTemplate.h"
#include "platform/qt/TabPageHost.h"
#include "platform/qt/TestCmdUI.h"
#include "support/TestRoot.h"
#include "viewer/ConfigDlg.h"
#include "viewer/ConfigGeneralPage.h"
#include "viewer/ConfigPage.h"
#include "viewer/ConfigSettingsPage.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXListCtrl.h"
#include "viewer/LXQuery.h"
#include "viewer/LXView.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/ViewerCommandIds.h"
#include "viewer/ViewerStrings.h"

#include "DialogDriving.h"
#include "ShowWatcher.h"
#include "QueryWindowFixture.h"
#include "TestViewerApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the configuration editor by clicks and key presses and checks what reaches the workspace.
// A test fills the document's array through AddConfig first, then opens the editor over it and
// compares Current() with the array's entries by pointer, since the editor works on those very
// objects. Text typed into a page is stored when the user leaves the page or acts on the list, and
// a page that refuses it shows a box, which m_boxes collects. Opening alone sets the document's
// modified flag, so the fixture clears it before and after each test.
class ConfigEditorTest : public QueryWindowFixture {
protected:
    ConfigEditorTest() : QueryWindowFixture("lxviewer-config-editor") {}
    void SetUp() override
    {
        QueryWindowFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the next line would use a document that may not have been set up.
        if (HasFatalFailure())
            return;
        // Start unmodified, so that a set flag later in a test can only come from the editor.
        m_pDoc->SetModifiedFlag(FALSE);
    }
    void TearDown() override
    {
        // The tests open the editor, which leaves the flag set; it is cleared while the document
        // still exists, before the base class takes the fixture down.
        m_pDoc->SetModifiedFlag(FALSE);
        QueryWindowFixture::TearDown();
    }

    // Appends a configuration straight to the document's array, which holds the pointer itself.
    // The test keeps the result only to compare or read it and doesn't delete it; after a Delete
    // in the editor such a pointer must not be used. The tests call this before they open the
    // editor, so the list is filled from it.
    CServerConfig* AddConfig(const char16_t* pszName, ULONG ulPort = 2000)
    {
        auto* pConfig = new CServerConfig;
        pConfig->m_lxsName = pszName;
        pConfig->m_ulPort = ulPort;
        m_pDoc->m_aConfigs.Add(pConfig);
        return pConfig;
    }
    // Copies the names in array order, so one comparison checks the content, the count and the
    // order together.
    std::vector<std::u16string> DocNames() const
    {
        std::vector<std::u16string> names;
        for (const CServerConfig* pConfig : m_pDoc->m_aConfigs)
            names.emplace_back(pConfig->m_lxsName.View());
        return names;
    }
    static CConfigGeneralPage* General(CConfigDlg& dlg)
    {
        // The cast gives null if the page at this index is of another type; the callers use the
        // result unchecked, so a changed tab order would crash the tests rather than fail an
        // expectation.
        return dynamic_cast<CConfigGeneralPage*>(dlg.GetPage(CONFIG_TAB_GENERAL));
    }
    static CConfigSettingsPage* Settings(CConfigDlg& dlg)
    {
        return dynamic_cast<CConfigSettingsPage*>(dlg.GetPage(CONFIG_TAB_SETTINGS));
    }
    static void ClickTab(CConfigDlg& dlg, int iTab)
    {
        QTabBar* pBar = dlg.GetTabControl()->GetTabBar();
        // A real click in the middle of the tab goes through the bar's own mouse handling, so the
        // page being left gets its chance to refuse, as it does for a user.
        QTest::mouseClick(pBar, Qt::LeftButton, Qt::NoModifier, pBar->tabRect(iTab).center());
    }
    static void Key(CConfigDlg& dlg, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to the window, not to a chosen widget, and Qt hands it on by the current
        // focus. The dialog must have been shown first, because it has no window handle before
        // that.
        QTest::keyClick(dlg.windowHandle(), key, modifiers);
    }

};

// --- opening

TEST_F(ConfigEditorTest, AnEmptyWorkspaceShowsNoSelectionAndNewMakesConfiguration1OnItsGeneralPage)
{
    CConfigDlg dlg(m_pApp->GetMainWnd(), m_pDoc);
    ShowActive(dlg);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Edit / Save / Upload Configurations"));
    EXPECT_EQ(dlg.m_listConfigs.GetItemCount(), 0);
    EXPECT_EQ(dlg.Current(), nullptr);
    EXPECT_TRUE(dlg.NoSelectionStatic()->isVisible());
    for (int iTab = 0; iTab < CONFIG_TAB_COUNT; ++iTab)
        EXPECT_FALSE(dlg.GetPage(iTab)->isVisible()) << iTab;
    EXPECT_FALSE(dlg.CopyButton()->isEnabled());
    EXPECT_FALSE(dlg.DeleteButton()->isEnabled());
    // With no configuration there is no page field to focus, so the list has it.
    EXPECT_EQ(QApplication::focusWidget(), &dlg.m_listConfigs);
    EXPECT_EQ(dlg.m_listConfigs.GetHeading(), QStringLiteral("C&onfigurations:"));
    QTabBar* pBar = dlg.GetTabControl()->GetTabBar();
    ASSERT_EQ(pBar->count(), CONFIG_TAB_COUNT);
    EXPECT_EQ(pBar->tabText(CONFIG_TAB_GENERAL), QStringLiteral("&General"));
    EXPECT_EQ(pBar->tabText(CONFIG_TAB_SETTINGS), QStringLiteral("&Settings"));
    EXPECT_EQ(pBar->tabText(CONFIG_TAB_HANDLERS), QStringLiteral("&Message Handlers"));
    EXPECT_EQ(pBar->tabText(CONFIG_TAB_FORWARDERS), QStringLiteral("&Forwarders"));
    // Opening marks the workspace at once.
    EXPECT_TRUE(m_pDoc->IsModified());

    QTest::mouseClick(dlg.NewButton(), Qt::LeftButton);
    // Fatal on purpose: the next line reads entry 0, which must exist.
    ASSERT_EQ(DocNames(), std::vector<std::u16string>{u"Configuration 1"});
    EXPECT_EQ(dlg.Current(), m_pDoc->m_aConfigs[0]);
    EXPECT_EQ(dlg.GetTabControl()->GetCurSel(), CONFIG_TAB_GENERAL);
    EXPECT_TRUE(General(dlg)->isVisible());
    EXPECT_FALSE(dlg.NoSelectionStatic()->isVisible());
    EXPECT_TRUE(dlg.CopyButton()->isEnabled());
    EXPECT_TRUE(dlg.DeleteButton()->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), General(dlg)->NameEdit());
    // The proposed name is selected whole, so the first key typed replaces it.
    EXPECT_EQ(General(dlg)->NameEdit()->selectedText(), QStringLiteral("Configuration 1"));
    QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
    // Close ends with IDOK, and so do Enter and Escape below: changes go directly into the
    // workspace's objects, so there is no cancelled result.
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConfigEditorTest, ClosingAtOnceOrByEscapeStillLeavesTheWorkspaceModified)
{
    AddConfig(u"Main");
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        // Cleared in each round, or the second key would pass on the flag left by the first.
        m_pDoc->SetModifiedFlag(FALSE);
        CConfigDlg dlg(m_pApp->GetMainWnd(), m_pDoc);
        ShowActive(dlg);
        // The workspace's own objects, no copies.
        EXPECT_EQ(dlg.Current(), m_pDoc->m_aConfigs[0]);
        EXPECT_EQ(General(dlg)->NameEdit()->text(), QStringLiteral("Main"));
        Key(dlg, key);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), IDOK);
        EXPECT_TRUE(m_pDoc->IsModified());
    }
    EXPECT_EQ(DocNames(), std::vector<std::u16string>{u"Main"});
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConfigEditorTest, TheWorkspacesCommandIsEnabledAndOpensTheEditorOverItsConfigurations)
{
    AddConfig(u"First");
    AddConfig(u"Second");
    CTestCmdUI update(ID_FILE_CONFIGURATIONS);
    m_pDoc->OnCmdMsg(ID_FILE_CONFIGURATIONS, CN_UPDATE_COMMAND_UI, &update); // no handler disables it any more
    EXPECT_TRUE(update.m_bEnabled);

    QStringList rows;
    QWidget* pParent = nullptr;
    // The watcher must stand before the command is sent. Its callback reads the rows and clicks
    // Close while the command is still running; the checks below use only what it copied out, as
    // the dialog is gone by then.
    CShowWatcher<CConfigDlg> watcher([&](CConfigDlg* pDlg) {
        pParent = pDlg->parentWidget();
        for (int i = 0; i < pDlg->m_listConfigs.GetItemCount(); ++i)
            rows << pDlg->m_listConfigs.GetItemText(i, 0);
        QTest::mouseClick(pDlg->CloseButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(m_pDoc->OnCmdMsg(ID_FILE_CONFIGURATIONS, CN_COMMAND, nullptr));
    EXPECT_EQ(rows, (QStringList{"First", "Second"}));
    EXPECT_EQ(pParent, m_pApp->GetMainWnd());
    EXPECT_TRUE(m_pDoc->IsModified());
}

// --- New, Copy, Delete

TEST_F(ConfigEditorTest, NewAndCopyTakeTheFirstFreeNumberComparedInItsCase)
{
    AddConfig(u"Configuration 1");
    AddConfig(u"configuration 2"); // another name: its case differs
    // A port unlike the helper's 2000, so that a copied value can be told from the others.
    CServerConfig* pThird = AddConfig(u"Configuration 3", 4321);
    CConfigDlg dlg(m_pApp->GetMainWnd(), m_pDoc);
    ShowActive(dlg);
    // Number 1 is taken and 2 is free, as the lower-case name doesn't count, so New fills the gap
    // instead of going on to 4.
    QTest::mouseClick(dlg.NewButton(), Qt::LeftButton);
    ASSERT_EQ(m_pDoc->m_aConfigs.GetSize(), 4u);
    EXPECT_EQ(m_pDoc->m_aConfigs[3]->m_lxsName.View(), u"Configuration 2");
    EXPECT_EQ(dlg.m_listConfigs.GetItemText(3, 0), QStringLiteral("Configuration 2"));
    EXPECT_EQ(dlg.Current(), m_pDoc->m_aConfigs[3]);
    // Compared with a fresh object rather than a number, so the test holds if the default port
    // changes.
    EXPECT_EQ(m_pDoc->m_aConfigs[3]->m_ulPort, CServerConfig().m_ulPort); // New: the defaults

    // Copy, from another tab: every value of the current one, the next free name, and back
    // on General with the name selected.
    ClickRow(dlg.m_listConfigs, 2);
    ASSERT_EQ(dlg.Current(), pThird);
    ClickTab(dlg, CONFIG_TAB_SETTINGS);
    ASSERT_EQ(dlg.GetTabControl()->GetCurSel(), CONFIG_TAB_SETTINGS);
    // So far the text is only in the edit field; Copy has to make the page store it before it
    // duplicates the configuration.
    Type(Settings(dlg)->ServerNameEdit(), QStringLiteral("edited"));
    QTest::mouseClick(dlg.CopyButton(), Qt::LeftButton);
    ASSERT_EQ(m_pDoc->m_aConfigs.GetSize(), 5u);
    CServerConfig* pCopy = m_pDoc->m_aConfigs[4];
    EXPECT_NE(pCopy, pThird);
    // Now 1, 2 and 3 are all in use, so the copy gets 4. Its name comes from the free numbers and
    // not from the name it was copied from.
    EXPECT_EQ(pCopy->m_lxsName.View(), u"Configuration 4");
    EXPECT_EQ(pCopy->m_ulPort, 4321u);
    // The field typed before Copy was stored first, into both.
    EXPECT_EQ(pThird->m_lxsServerName.View(), u"edited");
    EXPECT_EQ(pCopy->m_lxsServerName.View(), u"edited");
    EXPECT_EQ(dlg.Current(), pCopy);
    EXPECT_EQ(dlg.GetTabControl()->GetCurSel(), CONFIG_TAB_GENERAL);
    EXPECT_TRUE(General(dlg)->isVisible());
    EXPECT_FALSE(Settings(dlg)->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), General(dlg)->NameEdit());
    EXPECT_EQ(General(dlg)->NameEdit()->selectedText(), QStringLiteral("Configuration 4"));
    // Asked with 1 to 4 in use, so 5 is the first free one; the call only proposes a name and adds
    // nothing.
    EXPECT_EQ(dlg.MakeUniqueName(), QStringLiteral("Configuration 5"));
    QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConfigEditorTest, DeleteMakesTheItemBeforeCurrentAndTheLastLeavesTheFocusOnTheEmptyList)
{
    AddConfig(u"A");
    AddConfig(u"B");
    AddConfig(u"C");
    CConfigDlg dlg(m_pApp->GetMainWnd(), m_pDoc);
    ShowActive(dlg);
    ClickRow(dlg.m_listConfigs, 2);
    QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(DocNames(), (std::vector<std::u16string>{u"A", u"B"}));
    // Entry 2 of three was deleted, so entry 1, the one before it, becomes current.
    EXPECT_EQ(dlg.Current(), m_pDoc->m_aConfigs[1]);
    EXPECT_EQ(General(dlg)->NameEdit()->text(), QStringLiteral("B"));
    // The first one gives its place to the next.
    ClickRow(dlg.m_listConfigs, 0);
    QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(DocNames(), std::vector<std::u16string>{u"B"});
    // Entry 0 has none before it; B moves up from 1 to 0 and becomes current there.
    EXPECT_EQ(dlg.Current(), m_pDoc->m_aConfigs[0]);
    EXPECT_EQ(General(dlg)->NameEdit()->text(), QStringLiteral("B"));
    // The last one: no selection, the list focused, Copy and Delete off.
    QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
    EXPECT_TRUE(m_pDoc->m_aConfigs.IsEmpty());
    EXPECT_EQ(dlg.Current(), nullptr);
    EXPECT_TRUE(dlg.NoSelectionStatic()->isVisible());
    EXPECT_FALSE(General(dlg)->isVisible());
    EXPECT_FALSE(dlg.DeleteButton()->isEnabled());
    EXPECT_FALSE(dlg.CopyButton()->isEnabled());
    // The clicked Delete button is now disabled and can't keep the focus, so it has to end up on
    // the list.
    EXPECT_EQ(QApplication::focusWidget(), &dlg.m_listConfigs);
    // New numbers from 1 again.
    QTest::mouseClick(dlg.NewButton(), Qt::LeftButton);
    // The number is found from the names present, not from a running counter, so an emptied list
    // begins at 1.
    EXPECT_EQ(DocNames(), std::vector<std::u16string>{u"Configuration 1"});
    QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// --- the tabs

TEST_F(ConfigEditorTest, CtrlTabAndAltLettersSwitchTabsAndFocusEachPagesFirstField)
{
    AddConfig(u"Main");
    CConfigDlg dlg(m_pApp->GetMainWnd(), m_pDoc);
    ShowActive(dlg);
    CTabPageHost* pTabs = dlg.GetTabControl();
    // Each step starts on the tab the step before it left, the first on General, so the rows
    // depend on their order. Shift+Tab reaches Qt as Key_Backtab, which is why the backward steps
    // name that key. The last row returns to General, where the checks after the loop expect to
    // be.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int iTab;
    } steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, CONFIG_TAB_SETTINGS},
        {Qt::Key_Tab, Qt::ControlModifier, CONFIG_TAB_HANDLERS},
        {Qt::Key_Tab, Qt::ControlModifier, CONFIG_TAB_FORWARDERS},
        {Qt::Key_Tab, Qt::ControlModifier, CONFIG_TAB_GENERAL}, // wraps around
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, CONFIG_TAB_FORWARDERS},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, CONFIG_TAB_HANDLERS},
        {Qt::Key_S, Qt::AltModifier, CONFIG_TAB_SETTINGS},
        {Qt::Key_F, Qt::AltModifier, CONFIG_TAB_FORWARDERS},
        {Qt::Key_M, Qt::AltModifier, CONFIG_TAB_HANDLERS},
        {Qt::Key_G, Qt::AltModifier, CONFIG_TAB_GENERAL},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.iTab);
        Key(dlg, step.key, step.modifiers);
        EXPECT_EQ(pTabs->GetCurSel(), step.iTab);
        // Checks the hidden pages too: exactly the page of the current tab may be visible.
        for (int iTab = 0; iTab < CONFIG_TAB_COUNT; ++iTab)
            EXPECT_EQ(dlg.GetPage(iTab)->isVisible(), iTab == step.iTab) << iTab;
    }
    // General and Settings give the focus to their first edit, its whole text selected.
    EXPECT_EQ(QApplication::focusWidget(), General(dlg)->NameEdit());
    EXPECT_EQ(General(dlg)->NameEdit()->selectedText(), QStringLiteral("Main"));
    Key(dlg, Qt::Key_S, Qt::AltModifier);
    Type(Settings(dlg)->ServerNameEdit(), QStringLiteral("srv"));
    // Pressed while the focus is in the server name field, so a letter let through would end up in
    // its text. Leaving the page stores "srv", and coming back must select it again.
    Key(dlg, Qt::Key_G, Qt::AltModifier);
    Key(dlg, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), Settings(dlg)->ServerNameEdit());
    EXPECT_EQ(Settings(dlg)->ServerNameEdit()->selectedText(), QStringLiteral("srv"));
    // The letters are the editor's: typed into a field with Alt they type nothing.
    EXPECT_EQ(m_pDoc->m_aConfigs[0]->m_lxsServerName.View(), u"srv");
    QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// A wrong number on the Settings page keeps the user on it, with one box, the focus and the
// selection back on the field, whichever way he tries to leave it.
TEST_F(ConfigEditorTest, APageThatRefusesItsDataVetoesEveryWayOut)
{
    CServerConfig* pFirst = AddConfig(u"First");
    // The second configuration gives the list click and the Down key somewhere to go.
    AddConfig(u"Second");
    // Each entry is one way to leave the page; a new way out of the editor belongs in this table.
    // The ways share one dialog, which works because a refusal must leave everything as it was for
    // the next entry.
    const struct {
        const char* pszWay;
        std::function<void(CConfigDlg&)> leave;
    } ways[] = {
        {"tab click", [](CConfigDlg& dlg) { ClickTab(dlg, CONFIG_TAB_GENERAL); }},
        {"Ctrl+Tab", [](CConfigDlg& dlg) { Key(dlg, Qt::Key_Tab, Qt::ControlModifier); }},
        {"Ctrl+Shift+Tab", [](CConfigDlg& dlg) { Key(dlg, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"Alt+G", [](CConfigDlg& dlg) { Key(dlg, Qt::Key_G, Qt::AltModifier); }},
        {"Alt+F", [](CConfigDlg& dlg) { Key(dlg, Qt::Key_F, Qt::AltModifier); }},
        {"list click", [](CConfigDlg& dlg) { ClickRow(dlg.m_listConfigs, 1); }},
        {"list Down key",
         [](CConfigDlg& dlg) {
             // Here the focus leaves the port field before the key is pressed, so the refusal has
             // to bring it back from the list.
             dlg.m_listConfigs.setFocus();
             QTest::keyClick(&dlg.m_listConfigs, Qt::Key_Down);
         }},
        {"New", [](CConfigDlg& dlg) { QTest::mouseClick(dlg.NewButton(), Qt::LeftButton); }},
        {"Copy", [](CConfigDlg& dlg) { QTest::mouseClick(dlg.CopyButton(), Qt::LeftButton); }},
        {"Close", [](CConfigDlg& dlg) { QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton); }},
        {"Enter", [](CConfigDlg& dlg) { Key(dlg, Qt::Key_Return); }},
        {"Escape", [](CConfigDlg& dlg) { Key(dlg, Qt::Key_Escape); }},
        {"window close", [](CConfigDlg& dlg) { dlg.close(); }},
    };
    CConfigDlg dlg(m_pApp->GetMainWnd(), m_pDoc);
    ShowActive(dlg);
    Key(dlg, Qt::Key_S, Qt::AltModifier);
    ASSERT_EQ(dlg.GetTabControl()->GetCurSel(), CONFIG_TAB_SETTINGS);
    CEdit* pPort = Settings(dlg)->PortEdit();
    for (const auto& way : ways) {
        SCOPED_TRACE(way.pszWay);
        // Typed anew in each round, so no way depends on what the one before left in the field.
        Type(pPort, QStringLiteral("port"));
        // Cleared after the typing, so the count below covers just the attempt to leave.
        m_boxes.Clear();
        way.leave(dlg);
        // Exactly one: none would mean the page wasn't asked, and two that a single attempt made
        // it check its data twice.
        EXPECT_EQ(m_boxes.Boxes().size(), 1u);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.Current(), pFirst);
        EXPECT_EQ(dlg.GetTabControl()->GetCurSel(), CONFIG_TAB_SETTINGS);
        EXPECT_TRUE(Settings(dlg)->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), pPort);
        EXPECT_EQ(pPort->selectedText(), QStringLiteral("port"));
        // New and Copy must be stopped before they add anything, so the count stays at 2.
        EXPECT_EQ(m_pDoc->m_aConfigs.GetSize(), 2u);
    }
    // Once the field is right, the same ways go on.
    Type(pPort, QStringLiteral("2001"));
    // The last refused way left its box in the recorder, and the check at the end wants none.
    m_boxes.Clear();
    ClickRow(dlg.m_listConfigs, 1);
    EXPECT_EQ(dlg.Current(), m_pDoc->m_aConfigs[1]);
    // The number is stored in the configuration being left, although Current() is already the
    // second one.
    EXPECT_EQ(pFirst->m_ulPort, 2001u);
    Key(dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

} // namespace
