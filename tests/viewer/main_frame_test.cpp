// The viewer's main window: its placement against the screen's work area, the status panes,
// the prompts of the dynamic and field items, the menus and keys it shows with and without a
// workspace, the view toggles, the posted end notices of connections (a notice of a socket that
// is gone is dropped), the close (connections, last workspace, the cancelled save) and the
// "Flags" it leaves. Each test runs under a sandbox LEXVAN_ROOT of its own, with the boxes
// going to the recorder.
#include "platform/qt/AccelTable.h"
#include "platform/qt/CmdUI.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/Menu.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/NoticeQueue.h"
#include "platform/qt/QtString.h"
#include "platform/qt/ScreenWorkArea.h"
#include "platform/registry/RegistryHelpers.h"
#include "support/LoopbackListener.h"
#include "support/TestRoot.h"
#include "viewer/LXConnection.h"
#include "viewer/LXDoc.h"
#include "viewer/LXDocTemplate.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/LXView.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/ViewerCommandIds.h"
#include "viewer/ViewerIcons.h"

#include "TestViewerApp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QTest>
#include <QTableView>

#include <memory>
#include <string>

namespace {

constexpr const char16_t* kSettingsKey = u"Software\\Tandrel\\LXViewer\\Settings";
// Upper limit of the waits for posted events. A wait ends as soon as its condition holds, so a
// passing test does not spend this time.
constexpr int kWaitMs = 20000;

// A failed read gives nullopt and not 0, so a value missing from the registry cannot pass for a
// stored zero in the comparisons.
std::optional<DWORD> StoredNumber(const char16_t* pszValue)
{
    DWORD dw = 0;
    if (GetRegValue(&dw, HKEY_CURRENT_USER, kSettingsKey, pszValue) != ERROR_SUCCESS)
        return std::nullopt;
    return dw;
}

// ---- The placement rule, as a function of the work area and the saved rectangle ----

struct PlacementCase {
    const char* pszWhat;
    RECT rcSaved;
    // Like the saved rectangle this holds four edges (left, top, right, bottom), not a width and a
    // height.
    RECT rcExpected;
};

TEST(MainFramePlacementTest, TheSavedRectangleIsFittedIntoTheWorkArea)
{
    // The area is 1600 wide and 870 high, and its top is 30 so that a clamp to zero would show. A
    // rectangle that fits keeps its size and is only shifted: 500 to 1000 is 500 high, so against
    // the bottom of 900 it becomes 400 to 900. One that is too large is cut to 10 inside both
    // edges: 1750 wide becomes 10 to 1590. A width of exactly 1600 still counts as fitting.
    const RECT rcWork{0, 30, 1600, 900};
    const PlacementCase cases[] = {
        {"inside stays", {100, 100, 900, 700}, {100, 100, 900, 700}},
        {"100 left of the screen comes back whole at the left edge", {-100, 100, 700, 700}, {0, 100, 800, 700}},
        {"right of the area moves left", {1000, 100, 1800, 700}, {800, 100, 1600, 700}},
        {"above the area moves down", {100, 0, 900, 600}, {100, 30, 900, 630}},
        {"below the area moves up", {100, 500, 900, 1000}, {100, 400, 900, 900}},
        {"wider than the area: 10 inside both sides", {-50, 100, 1700, 700}, {10, 100, 1590, 700}},
        {"higher than the area: 10 inside top and bottom", {100, -20, 900, 1000}, {100, 40, 900, 890}},
        {"exactly the area's width fits", {5, 100, 1605, 700}, {0, 100, 1600, 700}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        const RECT rc = CMainFrame::FitToWorkArea(c.rcSaved, rcWork);
        EXPECT_EQ(rc.left, c.rcExpected.left);
        EXPECT_EQ(rc.top, c.rcExpected.top);
        EXPECT_EQ(rc.right, c.rcExpected.right);
        EXPECT_EQ(rc.bottom, c.rcExpected.bottom);
    }
}

// ---- The running program ----

class MainFrameTest : public ::testing::Test {
protected:
    // Also runs after tests that have called End themselves; m_pApp is null then and just the work
    // area is reset.
    void TearDown() override
    {
        ClearTestWorkArea();
        if (m_pApp) {
            // An unmodified workspace closes without the save question, which would otherwise need
            // an answer from the recorder.
            if (CLXDoc* pDoc = m_pApp->GetDocument())
                pDoc->SetModifiedFlag(FALSE);
            End();
        }
    }

    // Settings a test wants the program to load must be in the registry before this call. By
    // default child windows start unmaximised whatever was stored; bAsStored keeps the loaded
    // preference.
    void Start(bool bAsStored = false)
    {
        m_pApp = StartTestViewer();
        ASSERT_NE(m_pApp, nullptr);
        if (!bAsStored)
            m_pApp->m_bChildMaximized = FALSE;
    }
    // Closes the main window and runs the program to its end.
    void End()
    {
        // Queued, so that the close is delivered while Run is processing events and is what makes
        // it return. A direct close would be over before Run had begun.
        QMetaObject::invokeMethod(m_pApp->GetMainWnd(), &QWidget::close, Qt::QueuedConnection);
        EXPECT_EQ(m_pApp->Run(), 0);
        // Destroying the program here lets a test call Start again, to see what a second start
        // makes of the values the first one stored.
        m_pApp.reset();
    }
    // Valid between Start and End; outside them m_pApp is null.
    CMainFrame* Frame() const { return m_pApp->GetMainWnd(); }
    // An empty path asks the template for a new workspace, which comes with an open query window.
    // The result may be null after the recorded failure, so callers assert on it before they use
    // it.
    CLXDoc* NewWorkspace()
    {
        auto* pDoc = dynamic_cast<CLXDoc*>(m_pApp->GetDocTemplate()->OpenDocumentFile(QString()));
        EXPECT_NE(pDoc, nullptr);
        return pDoc;
    }
    // Null when no child window is active, as the cast passes a null pointer through.
    CLXFrame* ActiveQueryWindow() const { return dynamic_cast<CLXFrame*>(Frame()->MDIGetActive()); }
    // The command the main window's keys give the key, 0 for none.
    UINT KeyCommand(const QKeySequence& key) const
    {
        for (QAction* pAction : Frame()->actions()) {
            if (pAction->shortcut() == key)
                return CMenu::GetActionId(pAction);
        }
        return 0;
    }
    // The pane's text after an idle-time update of the status bar.
    QString PaneText(UINT nID) const
    {
        CStatusBar* pBar = Frame()->m_pwndStatusBar;
        EXPECT_NE(pBar, nullptr);
        if (pBar == nullptr)
            return "<no bar>";
        // The test does not wait for idle time between its steps, so the panes are brought up to
        // date by hand; without this the text of an earlier state would be compared.
        pBar->OnUpdateCmdUI(Frame(), FALSE);
        return pBar->GetPaneText(pBar->CommandToIndex(nID));
    }
    // The string starts empty, so a command for which nothing is filled in reads as "".
    QString Prompt(UINT nID) const
    {
        QString str;
        Frame()->GetMessageString(nID, str);
        return str;
    }
    // The times rise by one unit per message, so the order by time is the order in which they were
    // added.
    static CLXRefArray<CLogMsg> Messages(int nCount)
    {
        CLXRefArray<CLogMsg> aplm;
        for (int i = 0; i < nCount; i++) {
            auto* pMsg = new CLogMsg();
            pMsg->m_ulType = _LX_INFO;
            pMsg->m_dwlGMT = 126000000000000000ull + static_cast<DWORDLONG>(i);
            pMsg->m_lxsMessage = CLXString(u"message");
            aplm.Add(pMsg);
        }
        return aplm;
    }
    // A connection of the workspace that counts as connected (a socket that never connects).
    static CLXConnection* AddConnection(CLXDoc* pDoc, const char16_t* pszName, bool bConnected)
    {
        auto* pConnection = new CLXConnection(pszName, u"127.0.0.1", 2136);
        pDoc->m_aConnections.Add(pConnection);
        // The socket pointer is what makes a connection count as connected. Without it the
        // connection is listed in the workspace but stays out of the connection pane's count.
        if (bConnected)
            pConnection->m_pxsock = new CXSocket(pConnection, 0);
        return pConnection;
    }

    // Members are destroyed in reverse order, so the sandbox and the box recorder outlive the
    // program, which may still write settings or show a box while it ends.
    CTestRoot m_testRoot{"lxviewer-mainframe"};
    CMessageBoxRecorder m_boxes;
    std::unique_ptr<CLXViewerApp> m_pApp;
};

TEST_F(MainFrameTest, TheSavedPlaceIsFittedAtStartAndTheNormalPlaceIsRememberedAtTheEnd)
{
    SetTestWorkArea(RECT{0, 0, 1200, 800});
    // Stored as an unsigned number, -100 wraps around and has to come back as a negative left edge
    // when it is read.
    ASSERT_EQ(SetRegValue(HKEY_CURRENT_USER, kSettingsKey, u"Left", static_cast<DWORD>(-100), TRUE), ERROR_SUCCESS);
    ASSERT_EQ(SetRegValue(HKEY_CURRENT_USER, kSettingsKey, u"Top", 50u, TRUE), ERROR_SUCCESS);
    ASSERT_EQ(SetRegValue(HKEY_CURRENT_USER, kSettingsKey, u"Right", 600u, TRUE), ERROR_SUCCESS);
    ASSERT_EQ(SetRegValue(HKEY_CURRENT_USER, kSettingsKey, u"Bottom", 550u, TRUE), ERROR_SUCCESS);
    Start();
    // The saved edges -100 to 600 are 700 wide. Shifted to the left edge of the work area they
    // become 0 to 700; top and bottom, 50 and 550, already fit.
    EXPECT_EQ(m_pApp->m_rcMain.left, 0);
    EXPECT_EQ(m_pApp->m_rcMain.right, 700);
    // QRect takes a width and a height, so the edges 0, 50, 700, 550 are 700 by 500 here.
    EXPECT_EQ(Frame()->geometry(), QRect(0, 50, 700, 500));
    // Moved while it runs: the normal place is what the next start gets.
    Frame()->setGeometry(40, 60, 500, 400);
    End();
    // The registry gets edges again: 40 + 500 gives a right edge of 540 and 60 + 400 a bottom of
    // 460.
    EXPECT_EQ(StoredNumber(u"Left"), 40u);
    EXPECT_EQ(StoredNumber(u"Top"), 60u);
    EXPECT_EQ(StoredNumber(u"Right"), 540u);
    EXPECT_EQ(StoredNumber(u"Bottom"), 460u);

    // No readable work area: the saved place as it is.
    SetTestWorkArea(std::nullopt);
    // Just the left edge is replaced; the other three are still those the first run stored.
    ASSERT_EQ(SetRegValue(HKEY_CURRENT_USER, kSettingsKey, u"Left", static_cast<DWORD>(-100), TRUE), ERROR_SUCCESS);
    Start();
    EXPECT_EQ(m_pApp->m_rcMain.left, -100);
}

TEST_F(MainFrameTest, AllFlagsSetAndClosedMaximisedOrRestored)
{
    for (const bool bMaximized : {true, false}) {
        SCOPED_TRACE(bMaximized);
        ASSERT_EQ(SetRegValue(HKEY_CURRENT_USER, kSettingsKey, u"Flags", 0xFFFFFFFFu, TRUE), ERROR_SUCCESS);
        // Starts with the preferences as loaded, because the default Start would switch one of
        // them off before the flags are written back.
        Start(true);
        EXPECT_TRUE(Frame()->isMaximized());
        if (!bMaximized)
            Frame()->showNormal();
        End();
        // Of the 32 bits set before the start, bit 7 and those above bit 11 are not written back.
        // Bit 0 follows the window's state at the close: 0xF7F when maximised, 0xF7E when
        // restored.
        EXPECT_EQ(StoredNumber(u"Flags"), bMaximized ? 0xF7Fu : 0xF7Eu);
    }
}

TEST_F(MainFrameTest, TheStatusPanesFollowTheWorkspaceTheListAndTheConnections)
{
    Start();
    CStatusBar* pBar = Frame()->m_pwndStatusBar;
    ASSERT_NE(pBar, nullptr);
    ASSERT_EQ(pBar->GetCount(), 5);
    const UINT aIDs[] = {ID_SEPARATOR, 1600, 1601, 1602, 1603};
    const int aWidths[] = {-1, 60, 60, 60, 100};
    // Starts at 1: the first pane is the separator, and its entries in the two tables just keep
    // the indexes aligned.
    for (int i = 1; i < 5; i++) {
        UINT nID = 0;
        UINT nStyle = 0;
        int cxWidth = 0;
        pBar->GetPaneInfo(i, nID, nStyle, cxWidth);
        EXPECT_EQ(nID, aIDs[i]);
        EXPECT_EQ(cxWidth, aWidths[i]);
    }
    EXPECT_EQ(PaneText(ID_INDICATOR_WORKSPACE), "No WS");
    EXPECT_EQ(PaneText(ID_INDICATOR_QUERY), "");
    EXPECT_EQ(PaneText(ID_INDICATOR_LINE), "");
    EXPECT_EQ(PaneText(ID_INDICATOR_CONNECTION), "");

    CLXDoc* pDoc = NewWorkspace();
    ASSERT_NE(pDoc, nullptr);
    pDoc->AddMessages(Messages(3), nullptr, FALSE);
    EXPECT_EQ(PaneText(ID_INDICATOR_WORKSPACE), "W 3");
    ASSERT_NE(ActiveQueryWindow(), nullptr);
    CLXView* pView = ActiveQueryWindow()->GetViews().front();
    // The query and line panes are read with the list focused, as it would be for a user working
    // in it.
    pView->GetList()->setFocus();
    EXPECT_EQ(PaneText(ID_INDICATOR_QUERY), "Q 3");
    // Rows count from 0 and the pane from 1, so row 1 shows as "L 2".
    pView->MoveToRow(1);
    EXPECT_EQ(PaneText(ID_INDICATOR_LINE), "L 2");

    // A workspace without connections says so, while the pane was empty when there was no
    // workspace at all.
    EXPECT_EQ(PaneText(ID_INDICATOR_CONNECTION), "Not connected.");
    AddConnection(pDoc, u"Main", true);
    AddConnection(pDoc, u"Idle", false);
    // With one connected entry the pane shows its name, and the idle one is not counted. From two
    // on it shows the number, so "Second" turns the text into "2 connections".
    EXPECT_EQ(PaneText(ID_INDICATOR_CONNECTION), "C  Main");
    AddConnection(pDoc, u"Second", true);
    EXPECT_EQ(PaneText(ID_INDICATOR_CONNECTION), "2 connections");
    pDoc->CloseConnections();
}

TEST_F(MainFrameTest, TheToolBarCarriesTheMainCommandsWithIconsAndTips)
{
    Start();
    CToolBar* pBar = Frame()->m_pwndToolBar;
    ASSERT_NE(pBar, nullptr);
    for (UINT nID : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILTER, ID_EDIT_FIND, ID_QUERY_REFRESH, ID_EDIT_DELETE,
                     ID_EDIT_TOGGLE_BOOKMARKS, ID_EDIT_NEXT_BOOKMARK, ID_EDIT_PREV_BOOKMARK, ID_CONNECT_CONNECTIONS,
                     ID_APP_ABOUT}) {
        SCOPED_TRACE(nID);
        const int nIndex = pBar->CommandToIndex(nID);
        // A negative index means that the command has no button; asserting here keeps it from
        // being used for the lookup below.
        ASSERT_GE(nIndex, 0);
        QAction* pAction = pBar->GetButtonAction(nIndex);
        ASSERT_NE(pAction, nullptr);
        EXPECT_FALSE(pAction->icon().pixmap(16, 16).isNull());
        EXPECT_FALSE(pAction->toolTip().isEmpty());
    }
    EXPECT_EQ(pBar->GetButtonAction(pBar->CommandToIndex(ID_QUERY_REFRESH))->toolTip(), "Refresh");
}

TEST_F(MainFrameTest, PromptsOfTheDynamicAndFieldItemsAndAnEmptyIdleText)
{
    Start();
    EXPECT_EQ(Prompt(AFX_IDS_IDLEMESSAGE), "");
    EXPECT_EQ(Prompt(ID_QUERY_SAVED_FIRST), "Empty list of queries");
    EXPECT_EQ(Prompt(ID_CONNECT_SAVED_FIRST), "Empty list of connections");
    // The field prompts come from the active query window, so without one there is no text.
    EXPECT_EQ(Prompt(ID_QUERY_FIELD_FIRST + 1), "");

    CLXDoc* pDoc = NewWorkspace();
    ASSERT_NE(pDoc, nullptr);
    // The new workspace already holds the open "Query 1" at index 0, so this one is the second
    // saved item. Being closed, it is offered with "Open" where the first has "Activate".
    auto* pClosed = new CLXQuery;
    pClosed->m_strName = u"Closed one";
    pClosed->m_bOpen = FALSE;
    pDoc->m_aQueries.Add(pClosed);
    EXPECT_EQ(Prompt(ID_QUERY_SAVED_FIRST), "Activate query 'Query 1'");
    EXPECT_EQ(Prompt(ID_QUERY_SAVED_FIRST + 1), "Open query 'Closed one'");
    CLXConnection* pMain = AddConnection(pDoc, u"Main", false);
    EXPECT_EQ(Prompt(ID_CONNECT_SAVED_FIRST), "Connect to 'Main'");
    // The same connection changes from "Connect to" to "Disconnect from" by gaining a socket, as
    // the prompt is worked out at the time of the call.
    pMain->m_pxsock = new CXSocket(pMain, 0);
    EXPECT_EQ(Prompt(ID_CONNECT_SAVED_FIRST), "Disconnect from 'Main'");
    pDoc->CloseConnections();

    // The second field item is Local Time.
    CLXQuery* pQuery = ActiveQueryWindow()->m_pQuery;
    ASSERT_NE(pQuery, nullptr);
    // The menu's position and the field's index differ: the item at offset 1 stands for the field
    // at index 5. The field must start visible for the "Hide" prompt to be expected.
    ASSERT_FALSE(pQuery->m_aFields[5].IsHidden());
    EXPECT_EQ(Prompt(ID_QUERY_FIELD_FIRST + 1), "Hide field:  Local Time");
    pQuery->m_aFields[5].bPosition = FIELDINFO::POSITION_HIDDEN;
    EXPECT_EQ(Prompt(ID_QUERY_FIELD_FIRST + 1), "Display field:  Local Time");
    // Any other command keeps its own prompt.
    EXPECT_EQ(Prompt(ID_QUERY_NEW), "Open a new query window");
}

TEST_F(MainFrameTest, MenusAndKeysFollowTheWorkspace)
{
    Start();
    CDocTemplate* pTemplate = m_pApp->GetDocTemplate();
    EXPECT_EQ(Frame()->GetMenu(), Frame()->GetDefaultMenu());
    EXPECT_EQ(KeyCommand(QKeySequence(Qt::Key_F5)), 0u);
    CLXDoc* pDoc = NewWorkspace();
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(Frame()->GetMenu(), pTemplate->m_hMenuShared);
    // Without a query window the workspace's menu and keys stay, and its commands reach it.
    ActiveQueryWindow()->close();
    // The active window is not expected to be gone as soon as close returns, so events are
    // processed until it is.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Frame()->MDIGetActive() == nullptr; }, kWaitMs));
    EXPECT_EQ(m_pApp->GetDocument(), pDoc);
    EXPECT_EQ(Frame()->GetMenu(), pTemplate->m_hMenuShared);
    EXPECT_EQ(Frame()->windowTitle(), "LXViewer - Untitled Log");
    EXPECT_EQ(KeyCommand(QKeySequence(Qt::Key_F5)), ID_QUERY_REFRESH);
    EXPECT_EQ(KeyCommand(QKeySequence(Qt::CTRL | Qt::Key_S)), ID_FILE_SAVE);
    // No query window is open at this point, so the command can succeed only by way of the
    // workspace.
    EXPECT_TRUE(Frame()->SendCommand(ID_QUERY_NEW));
    ASSERT_NE(ActiveQueryWindow(), nullptr);
    ASSERT_NE(ActiveQueryWindow()->m_pQuery, nullptr);
    // The new window's query is appended to the workspace's list, so it is the last entry.
    EXPECT_EQ(pDoc->m_aQueries[pDoc->m_aQueries.GetSize() - 1], ActiveQueryWindow()->m_pQuery);
    // The Fields popup follows the active window.
    CMenu fields;
    // Stands in for a menu item and records what the update handler asks for. The start value of
    // -1 tells "Enable was not called" from both TRUE and FALSE.
    struct CRecord : CCmdUI {
        void Enable(BOOL bOn) override { m_bOn = bOn; }
        BOOL m_bOn = -1;
    } record;
    record.m_nID = ID_QUERY_FIELD_FIRST;
    record.m_pSubMenu = &fields;
    EXPECT_TRUE(Frame()->OnCmdMsg(ID_QUERY_FIELD_FIRST, CN_UPDATE_COMMAND_UI, &record));
    EXPECT_EQ(record.m_bOn, TRUE);

    // Cleared first, because the new query may have modified the workspace and the close would
    // then ask about saving.
    pDoc->SetModifiedFlag(FALSE);
    pDoc->OnFileClose();
    ASSERT_EQ(m_pApp->GetDocument(), nullptr);
    EXPECT_EQ(Frame()->GetMenu(), Frame()->GetDefaultMenu());
    EXPECT_EQ(KeyCommand(QKeySequence(Qt::Key_F5)), 0u);
    EXPECT_EQ(KeyCommand(QKeySequence(Qt::CTRL | Qt::Key_N)), ID_FILE_NEW);
    // Back to -1, so that the FALSE below must come from this update and not from the one before.
    record.m_bOn = -1;
    // The update is still handled without a workspace; it greys the popup instead of leaving it
    // unanswered.
    EXPECT_TRUE(Frame()->OnCmdMsg(ID_QUERY_FIELD_FIRST, CN_UPDATE_COMMAND_UI, &record));
    EXPECT_EQ(record.m_bOn, FALSE);
}

TEST_F(MainFrameTest, TheViewTogglesFlipThePreferences)
{
    Start();
    // The two preferences start with opposite values, so that one command has to clear and the
    // other to set. Sending the icons command twice shows that it flips the value and does not
    // just clear it.
    m_pApp->m_bShowIcons = TRUE;
    m_pApp->m_bGridLines = FALSE;
    EXPECT_TRUE(Frame()->SendCommand(ID_VIEW_ICONS));
    EXPECT_TRUE(Frame()->SendCommand(ID_VIEW_GRID_LINES));
    EXPECT_FALSE(m_pApp->m_bShowIcons);
    EXPECT_TRUE(m_pApp->m_bGridLines);
    EXPECT_TRUE(Frame()->SendCommand(ID_VIEW_ICONS));
    EXPECT_TRUE(m_pApp->m_bShowIcons);
}

TEST_F(MainFrameTest, AnEndNoticeFindsItsConnectionBySocketAndOneOfAGoneSocketIsDropped)
{
    Start();
    // Re-connect is on because the last step expects the end of a connection to count as a change
    // to the workspace.
    m_pApp->m_bReconnect = TRUE;
    CLXDoc* pDoc = NewWorkspace();
    ASSERT_NE(pDoc, nullptr);
    // A port that refuses: each connect fails, keeps its socket and posts its end notice.
    CLoopbackListener refusing(false);
    const auto addFailed = [&](const char16_t* pszName) {
        auto* pConnection = new CLXConnection(pszName, u"127.0.0.1", refusing.Port());
        pDoc->m_aConnections.Add(pConnection);
        EXPECT_FALSE(pConnection->Connect());
        // The failed connection still has a socket ID, and its pending end notice is matched by
        // that ID. With 0 here the cases below would not test the lookup.
        EXPECT_NE(pConnection->GetSocketId(), 0);
        return pConnection;
    };
    // Deleted before its notice is handled: the notice names no connection any more.
    CLXConnection* pGone = addFailed(u"Gone");
    pGone->Disconnect(TRUE);
    // The entry is the one just added, hence the last. It leaves the array before it is deleted,
    // so the workspace holds no dangling pointer when the notice arrives.
    pDoc->m_aConnections.RemoveAt(pDoc->m_aConnections.GetSize() - 1);
    delete pGone;
    // Its socket replaced by a new one before the old notice is handled: the new one stays.
    CLXConnection* pReplaced = addFailed(u"Replaced");
    const LXSOCKETID idOld = pReplaced->GetSocketId();
    pReplaced->Disconnect(FALSE);
    CLoopbackListener listening;
    pReplaced->m_uPort = listening.Port();
    ASSERT_TRUE(pReplaced->Connect());
    const LXSOCKETID idNew = pReplaced->GetSocketId();
    // The notice still pending carries the old ID. Were the new socket to get the same one, that
    // notice would end the live connection.
    EXPECT_NE(idNew, idOld);
    // Any non-zero mark would do; it makes the reset to 0 at the end visible.
    pReplaced->m_dwConnectTick = 5;
    // Adding and connecting may have modified the workspace, so the flag is cleared to show what
    // the notices alone do to it.
    pDoc->SetModifiedFlag(FALSE);
    // An upload's end (none exist yet) is dropped as well; the lost-messages box comes after
    // every notice before it.
    PostNotice(Frame()->NoticeId(), WM_LX_CONNECTION_END, LX_END_UPLOAD, idNew);
    PostNotice(Frame()->NoticeId(), WM_LX_MESSAGES_LOST);
    // The box with help ID 5114 serves as the marker that the earlier notices have been handled.
    // The list is tested for being empty first, as back() needs an element.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_boxes.Boxes().empty() && m_boxes.Boxes().back().nIDHelp == 5114u; },
                                kWaitMs));
    EXPECT_EQ(m_boxes.Boxes().back().nIcon, MB_ICONERROR);
    EXPECT_TRUE(pReplaced->IsConnected());
    // Neither the two stale notices nor the upload's end, though that one named the live socket,
    // changed the workspace.
    EXPECT_FALSE(pDoc->IsModified());

    // The live socket's notice disconnects it and clears its mark; with re-connect on, the
    // workspace's saved marks changed.
    PostNotice(Frame()->NoticeId(), WM_LX_CONNECTION_END, LX_END_CONNECTION, idNew);
    ASSERT_TRUE(QTest::qWaitFor([pReplaced] { return !pReplaced->IsConnected(); }, kWaitMs));
    EXPECT_EQ(pReplaced->m_dwConnectTick, 0u);
    EXPECT_TRUE(pDoc->IsModified());
}

struct CloseCase {
    const char* pszWhat;
    bool bWorkspace;
    bool bSaved;        // the workspace has a path
    // Whether the preference to load the last workspace is on when the window closes; it is set
    // after the start, so it does not affect how the program comes up.
    BOOL bLoadLast;
    const char16_t* pszStored; // nullptr: the workspace's path
};

TEST_F(MainFrameTest, ClosingRemembersOrForgetsTheLastWorkspaceAndClosesTheConnections)
{
    const CloseCase cases[] = {
        {"saved workspace, preference on", true, true, TRUE, nullptr},
        {"saved workspace, preference off", true, true, FALSE, u""},
        {"no workspace", false, false, TRUE, u""},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // An old path is planted so that a close that leaves the value alone fails in all three
        // cases: it matches neither the new path nor the empty text.
        ASSERT_EQ(SetRegValue(HKEY_CURRENT_USER, kSettingsKey, u"Last workspace", u"/old.lxw", TRUE), ERROR_SUCCESS);
        Start();
        m_pApp->m_bLoadLastWorkspace = c.bLoadLast;
        QString strPath;
        if (c.bWorkspace) {
            CLXDoc* pDoc = NewWorkspace();
            ASSERT_NE(pDoc, nullptr);
            strPath = QString::fromStdString((m_testRoot.Path() / "kept.lxw").string());
            ASSERT_TRUE(pDoc->OnSaveDocument(strPath));
            // The path has to be set as well as the file written, as it is the path that is
            // remembered at the close.
            pDoc->SetPathName(strPath);
            pDoc->SetModifiedFlag(FALSE);
            // Gives the close an open connection to deal with, carrying a non-zero connect mark.
            AddConnection(pDoc, u"Open", true)->m_dwConnectTick = 9;
        }
        End();
        WCHAR sz[512] = {};
        // The size goes in as bytes, not characters.
        DWORD cb = sizeof sz;
        // A forgotten workspace leaves the value in place with an empty text, so the read must
        // succeed in that case too.
        ASSERT_EQ(GetRegStringW(sz, HKEY_CURRENT_USER, kSettingsKey, u"Last workspace", &cb), ERROR_SUCCESS);
        EXPECT_EQ(std::u16string(sz), c.pszStored != nullptr ? std::u16string(c.pszStored) : ToU16String(strPath));
    }
}

TEST_F(MainFrameTest, CancelAtTheSaveQuestionKeepsTheWindowAndTheWorkspace)
{
    Start();
    CLXDoc* pDoc = NewWorkspace();
    ASSERT_NE(pDoc, nullptr);
    pDoc->SetModifiedFlag(TRUE);
    // The answer is given beforehand, because the question comes up inside close, before control
    // returns to the test.
    m_boxes.Answer(IDCANCEL);
    EXPECT_FALSE(Frame()->close());
    EXPECT_TRUE(Frame()->isVisible());
    EXPECT_EQ(m_pApp->GetDocument(), pDoc);
    // The closing mark must be taken back after a cancel, or the workspace would go on as if the
    // program were ending.
    EXPECT_FALSE(pDoc->m_bAppClosing);
    // One question and no second box. TearDown clears the modified flag later, so the real close
    // is not asked about again.
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_NE(ActiveQueryWindow(), nullptr);
}

TEST_F(MainFrameTest, TheEndOfTheSessionIsPassedToTheWorkspace)
{
    Start();
    CLXDoc* pDoc = NewWorkspace();
    ASSERT_NE(pDoc, nullptr);
    EXPECT_TRUE(Frame()->OnQueryEndSession());
    EXPECT_TRUE(pDoc->m_bEndSession);
    // FALSE says that the session is not ending after all: the workspace stays open and the mark
    // set by the query is withdrawn.
    Frame()->OnEndSession(FALSE);
    EXPECT_EQ(m_pApp->GetDocument(), pDoc);
    EXPECT_FALSE(pDoc->m_bEndSession);
}

} // namespace
