// The workspace's document template in the running viewer: one workspace at a time (a
// cancelled close keeps the old one), the query windows a workspace opens with, New Query and
// Copy Query with their names, the dynamic menus of queries and connections, activating a
// query without a window, and the re-connect at load (a mark with an empty address, a connect
// that fails, and a real LXServer from which each connection resumes at its position). Each
// test runs under a sandbox LEXVAN_ROOT of its own, with the boxes going to the recorder.
#include "platform/qt/CmdUI.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/Menu.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/QtString.h"
#include "platform/registry/RegistryHelpers.h"
#include "support/LoopbackListener.h"
#include "support/TestFolder.h"
#include "support/TestRoot.h"
#include "viewer/LXConnection.h"
#include "viewer/LXDoc.h"
#include "viewer/LXDocTemplate.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/ViewerCommandIds.h"
#include "E2ETestSupport.h"

#include "TestViewerApp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

// Upper limit for waits on server traffic. qWaitFor returns as soon as its condition holds, so the
// full 20 seconds pass only when a test is about to fail.
constexpr int kWaitMs = 20000;
// The registry key that holds the address aliases. The re-connect test stores the alias EMPTY here
// with an empty text and refers to it from a connection as "$EMPTY".
constexpr const char16_t* kAliasKey = u"SOFTWARE\\Tandrel\\Lexvan\\IP Addresses";

// Runs the viewer in SetUp and takes it down through its own main loop in TearDown, so that each
// test covers a whole run of the application. The helpers reach the workspace through the template
// and the main frame, as the user's commands do.
class DocTemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pApp = StartTestViewer();
        ASSERT_NE(m_pApp, nullptr);
        // Both settings are given fixed values before a workspace opens: windows come up
        // unmaximised, and marked connections are connected again at load. The test of maximised
        // windows changes the first one itself.
        m_pApp->m_bChildMaximized = FALSE;
        m_pApp->m_bReconnect = TRUE;
        m_pTemplate = dynamic_cast<CLXDocTemplate*>(m_pApp->GetDocTemplate());
        ASSERT_NE(m_pTemplate, nullptr);
    }
    // The order matters: connections are closed and the modified flag is cleared first, so that
    // closing the main window finds no changes to ask about.
    void TearDown() override
    {
        if (CLXDoc* pDoc = m_pApp->GetDocument()) {
            pDoc->CloseConnections();
            pDoc->SetModifiedFlag(FALSE);
        }
        // The close is queued, not called, because the event loop starts only in Run below. The
        // loop then delivers the close and ends, and Run returns 0.
        QMetaObject::invokeMethod(m_pApp->GetMainWnd(), &QWidget::close, Qt::QueuedConnection);
        EXPECT_EQ(m_pApp->Run(), 0);
        m_pApp.reset();
    }

    CMainFrame* Frame() const { return m_pApp->GetMainWnd(); }
    // An empty path opens a new workspace, any other path loads that file. The result is null when
    // the template opens nothing, as after a cancelled save question.
    CLXDoc* Open(const QString& strPath = QString())
    {
        return dynamic_cast<CLXDoc*>(m_pTemplate->OpenDocumentFile(strPath));
    }
    QString Path(const char* pszName) const { return QString::fromStdString((m_testRoot.Path() / pszName).string()); }
    // Null when no child window is active, and also when the active one is of another type, since
    // dynamic_cast gives null in both cases.
    CLXFrame* ActiveQueryWindow() const { return dynamic_cast<CLXFrame*>(Frame()->MDIGetActive()); }
    std::vector<CLXFrame*> QueryWindows() const
    {
        std::vector<CLXFrame*> frames;
        for (CMDIChildWnd* pChild : Frame()->GetChildFrames()) {
            if (auto* pFrame = dynamic_cast<CLXFrame*>(pChild))
                frames.push_back(pFrame);
        }
        return frames;
    }
    // Puts a query straight into the document's array, going round the New Query command: no
    // window is made and the modified flag is not touched. The test does not delete the query
    // afterwards.
    static CLXQuery* AddQuery(CLXDoc* pDoc, const char16_t* pszName, BOOL bOpen = FALSE)
    {
        auto* pQuery = new CLXQuery;
        pQuery->m_strName = pszName;
        pQuery->m_bOpen = bOpen;
        pDoc->m_aQueries.Add(pQuery);
        return pQuery;
    }
    // Saves the workspace at the path and closes it (its windows' queries kept with it).
    void SaveAndClose(CLXDoc* pDoc, const QString& strPath)
    {
        for (CLXFrame* pFrame : QueryWindows())
            pFrame->m_nQueryState = CLXFrame::QUERY_STATE_SAVED;
        // Closing the connections leaves their marks set, so the file written next still tells
        // which ones to connect again at load.
        pDoc->CloseConnections();
        ASSERT_TRUE(pDoc->OnSaveDocument(strPath));
        // Cleared by hand so that OnFileClose has nothing to ask about. A question here would use
        // up an answer or add a box the test does not expect.
        pDoc->SetModifiedFlag(FALSE);
        pDoc->OnFileClose();
        // A failed ASSERT in this helper returns from the helper alone. The calling test goes on,
        // so its own checks after reopening still matter.
        ASSERT_EQ(m_pApp->GetDocument(), nullptr);
    }
    // The texts of the Query menu's (or Connect menu's) items after the popup's update.
    std::vector<std::string> PopupItems(const QString& strPopup) const
    {
        std::vector<std::string> items;
        QMenu* pPopup = nullptr;
        // The popup is found by its text with the ampersand, as in "&Query", because QAction::text
        // keeps the mnemonic mark.
        for (QAction* pAction : Frame()->GetMenu()->actions()) {
            if (pAction->menu() != nullptr && pAction->text() == strPopup)
                pPopup = pAction->menu();
        }
        // EXPECT and an early return are used here because the ASSERT macros work only in
        // functions that return void.
        EXPECT_NE(pPopup, nullptr);
        if (pPopup == nullptr)
            return items;
        CMenu popup(pPopup);
        Frame()->OnInitMenuPopup(&popup);
        // Detached before the wrapper goes out of scope, as the popup belongs to the frame's menu
        // bar and is still read below.
        popup.Detach();
        for (QAction* pAction : pPopup->actions()) {
            const UINT nID = CMenu::GetActionId(pAction);
            // One range from the first saved query to the last saved connection serves both
            // popups. It drops the fixed commands, such as New Query, and leaves the dynamic
            // items.
            if ((nID < ID_QUERY_SAVED_FIRST || nID > ID_CONNECT_SAVED_LAST) || pAction->isSeparator())
                continue;
            std::string strItem = pAction->text().toStdString();
            // The state is written into the text so that a test can compare plain strings: " [x]"
            // for checked, then " ~" for disabled. An item that is both would read "&1 Name [x]
            // ~".
            if (pAction->isCheckable() && pAction->isChecked())
                strItem += " [x]";
            if (!pAction->isEnabled())
                strItem += " ~";
            items.push_back(strItem);
        }
        return items;
    }

    // Members are built in this order and destroyed in reverse, so the sandbox root and the
    // recorder exist before the viewer starts and outlast it.
    CTestRoot m_testRoot{"lxviewer-template"};
    CMessageBoxRecorder m_boxes;
    std::unique_ptr<CLXViewerApp> m_pApp;
    // Points to the application's template. It is not deleted here and is of no use once TearDown
    // has reset m_pApp.
    CLXDocTemplate* m_pTemplate = nullptr;
};

// Follows the query names through three ways of getting one: the new workspace's own query, New
// Query and Copy Query.
TEST_F(DocTemplateTest, ANewWorkspaceGetsOneWindowQuery1AndCopyQueryNamesTheCopyAnew)
{
    CLXDoc* pDoc = Open();
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(pDoc->GetTitle(), "Untitled Log");
    ASSERT_EQ(QueryWindows().size(), 1u);
    ASSERT_EQ(pDoc->m_aQueries.GetSize(), 1u);
    EXPECT_EQ(pDoc->m_aQueries[0]->m_strName, u"Query 1");
    EXPECT_EQ(ActiveQueryWindow()->m_nQueryState, CLXFrame::QUERY_STATE_NEW);
    // The first query and its window come with the new workspace and do not count as a change, so
    // closing it untouched asks nothing.
    EXPECT_FALSE(pDoc->IsModified());

    EXPECT_TRUE(Frame()->SendCommand(ID_QUERY_NEW));
    ASSERT_EQ(pDoc->m_aQueries.GetSize(), 2u);
    CLXQuery* pSecond = pDoc->m_aQueries[1];
    EXPECT_EQ(pSecond->m_strName, u"Query 2");
    EXPECT_EQ(ActiveQueryWindow()->m_pQuery, pSecond);
    EXPECT_FALSE(pDoc->IsModified());
    // Gives the source query a known value to look for in the copy, which shows that the settings
    // are carried over.
    pSecond->m_bAutoSort = FALSE;

    // Copy Query of "Query 2": every setting but the name, the workspace modified.
    EXPECT_TRUE(Frame()->SendCommand(ID_WINDOW_NEW));
    ASSERT_EQ(pDoc->m_aQueries.GetSize(), 3u);
    CLXQuery* pCopy = pDoc->m_aQueries[2];
    EXPECT_EQ(pCopy->m_strName, u"Query 3");
    EXPECT_FALSE(pCopy->m_bAutoSort);
    EXPECT_EQ(ActiveQueryWindow()->m_pQuery, pCopy);
    // The link runs both ways: the window knows its query and the query knows its window.
    // Activating a query relies on the second one.
    EXPECT_EQ(pCopy->m_pFrame, ActiveQueryWindow());
    EXPECT_EQ(ActiveQueryWindow()->m_nQueryState, CLXFrame::QUERY_STATE_CHANGED);
    EXPECT_TRUE(pDoc->IsModified());

    // Names are compared exactly: "query 4" does not take "Query 4".
    pCopy->m_strName = u"query 4";
    // The names in use are now "Query 1", "Query 2" and "query 4", as the copy gave up "Query 3".
    // The number 3 is therefore free and is handed out again.
    EXPECT_EQ(CLXDocTemplate::MakeUniqueQueryName(pDoc), "Query 3");
}

TEST_F(DocTemplateTest, ReopeningRestoresTheOpenWindowsAndLeavesTheOthersClosed)
{
    CLXDoc* pDoc = Open();
    ASSERT_NE(pDoc, nullptr);
    EXPECT_TRUE(Frame()->SendCommand(ID_QUERY_NEW));
    // A third query that has no window at the time of saving, so the reloaded workspace must hold
    // three queries but show two windows.
    AddQuery(pDoc, u"Closed");
    const QString strPath = Path("open.lxw");
    SaveAndClose(pDoc, strPath);

    // The old document is gone after SaveAndClose, and its queries with it, so the pointer is set
    // anew and the queries are read from the loaded document.
    pDoc = Open(strPath);
    ASSERT_NE(pDoc, nullptr);
    ASSERT_EQ(pDoc->m_aQueries.GetSize(), 3u);
    const std::vector<CLXFrame*> frames = QueryWindows();
    ASSERT_EQ(frames.size(), 2u);
    for (CLXFrame* pFrame : frames) {
        EXPECT_EQ(pFrame->m_nQueryState, CLXFrame::QUERY_STATE_SAVED);
        ASSERT_NE(pFrame->m_pQuery, nullptr);
        EXPECT_EQ(pFrame->m_pQuery->m_pFrame, pFrame);
        EXPECT_TRUE(pFrame->isVisible());
    }
    // The array order survives the save, so the query added last is at index 2. The same 2 is the
    // offset of its menu command below.
    CLXQuery* pClosed = pDoc->m_aQueries[2];
    EXPECT_EQ(pClosed->m_strName, u"Closed");
    EXPECT_EQ(pClosed->m_pFrame, nullptr);
    EXPECT_FALSE(pDoc->IsModified());

    // Its menu item opens it: a window kept in the workspace, the workspace modified.
    EXPECT_TRUE(Frame()->SendCommand(ID_QUERY_SAVED_FIRST + 2));
    ASSERT_NE(pClosed->m_pFrame, nullptr);
    EXPECT_EQ(ActiveQueryWindow(), pClosed->m_pFrame);
    EXPECT_EQ(pClosed->m_pFrame->m_nQueryState, CLXFrame::QUERY_STATE_SAVED);
    EXPECT_TRUE(pClosed->m_bOpen);
    EXPECT_TRUE(pDoc->IsModified());
    // A query that has a window is only brought to the front.
    EXPECT_TRUE(m_pTemplate->ActivateQuery(pDoc->m_aQueries[0]));
    EXPECT_EQ(ActiveQueryWindow(), pDoc->m_aQueries[0]->m_pFrame);
    // Two windows restored at load and one opened by the menu command make three. Activating the
    // first query added none.
    EXPECT_EQ(QueryWindows().size(), 3u);
}

TEST_F(DocTemplateTest, QueryWindowsComeBackMaximisedWhenTheViewerRemembersThemSo)
{
    CLXDoc* pDoc = Open();
    ASSERT_NE(pDoc, nullptr);
    EXPECT_TRUE(Frame()->SendCommand(ID_QUERY_NEW));
    const QString strPath = Path("maximised.lxw");
    SaveAndClose(pDoc, strPath);

    // Set after the first workspace has closed, so that the two windows restored by the next Open
    // are the ones that come up under it.
    m_pApp->m_bChildMaximized = TRUE;
    pDoc = Open(strPath);
    ASSERT_NE(pDoc, nullptr);
    ASSERT_EQ(QueryWindows().size(), 2u);
    BOOL bMaximized = FALSE;
    // MDIGetActive reports through its argument whether the active child is maximised. The flag
    // starts as FALSE, so the check below cannot pass on a leftover value.
    ASSERT_NE(Frame()->MDIGetActive(&bMaximized), nullptr);
    EXPECT_TRUE(bMaximized);
}

TEST_F(DocTemplateTest, AWorkspaceWhoseQueriesWereAllClosedOpensWithoutAWindowButWithItsMenu)
{
    CLXDoc* pDoc = Open();
    ASSERT_NE(pDoc, nullptr);
    ActiveQueryWindow()->m_nQueryState = CLXFrame::QUERY_STATE_SAVED;
    // The window is still there when the workspace is saved. With m_bOpen FALSE the query gets no
    // window on reopening.
    pDoc->m_aQueries[0]->m_bOpen = FALSE;
    AddQuery(pDoc, u"Second");
    AddQuery(pDoc, u"Third");
    const QString strPath = Path("closed.lxw");
    SaveAndClose(pDoc, strPath);

    pDoc = Open(strPath);
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(pDoc->m_aQueries.GetSize(), 3u);
    EXPECT_TRUE(QueryWindows().empty());
    // The menu comes from the template and the title from the document, so both are right although
    // no child window exists to supply them.
    EXPECT_EQ(Frame()->GetMenu(), m_pTemplate->m_hMenuShared);
    EXPECT_EQ(Frame()->windowTitle(), "LXViewer - closed.lxw");
    // The workspace's commands reach it without a window.
    EXPECT_EQ(PopupItems("&Query"), (std::vector<std::string>{"&1 Query 1", "&2 Second", "&3 Third"}));
}

TEST_F(DocTemplateTest, CancelAtTheSaveQuestionKeepsTheOpenWorkspace)
{
    CLXDoc* pDoc = Open();
    ASSERT_NE(pDoc, nullptr);
    pDoc->SetModifiedFlag(TRUE);
    // Answers are queued before the call, because the question comes up inside Open and is
    // answered there by the recorder.
    m_boxes.Answer(IDCANCEL);
    EXPECT_EQ(Open(), nullptr);
    // The template asks about the old workspace before it makes a new one. On Cancel the same
    // document and its one window must still be there.
    EXPECT_EQ(m_pApp->GetDocument(), pDoc);
    EXPECT_EQ(QueryWindows().size(), 1u);
    ASSERT_NE(Frame()->GetMessageBar(), nullptr);
    EXPECT_EQ(Frame()->GetMessageBar()->GetPaneText(0), "Operation cancelled.");

    // Answered No: the old one goes and the new one comes.
    m_boxes.Answer(IDNO);
    // The first workspace is still modified after the Cancel, so the question comes again and
    // takes the IDNO just queued.
    CLXDoc* pNew = Open();
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(m_pApp->GetDocument(), pNew);
    EXPECT_EQ(QueryWindows().size(), 1u);
}

TEST_F(DocTemplateTest, TheDynamicMenusListSixteenNamesWithMnemonicsDoubledAmpersandsAndCutNames)
{
    // Without a workspace: the placeholder, disabled.
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenuIndirect({MenuItem(ID_QUERY_SAVED_FIRST, "Saved queries"), MenuSeparator()}));
    // The update object is filled in by hand, because this first part calls the menu builder
    // directly on a menu that belongs to no frame.
    CCmdUI update;
    update.m_pMenu = &menu;
    update.m_nID = ID_QUERY_SAVED_FIRST;
    update.m_nIndexMax = menu.GetMenuItemCount();
    CLXDocTemplate::BuildQueryMenu(nullptr, &update);
    QAction* pPlaceholder = menu.GetSafeQMenu()->actions()[0];
    EXPECT_EQ(pPlaceholder->text(), "List of items");
    EXPECT_FALSE(pPlaceholder->isEnabled());

    CLXDoc* pDoc = Open();
    ASSERT_NE(pDoc, nullptr);
    pDoc->m_aQueries[0]->m_strName = u"R&D";
    AddQuery(pDoc, u"A name of exactly forty characters here.");
    AddQuery(pDoc, u"A name that is longer than forty characters in all");
    // Fourteen names, Q4 to Q17, follow the three above. With 17 queries in the document, the list
    // has one more than it can show.
    for (int i = 4; i <= 17; i++)
        AddQuery(pDoc, ToU16String(QString("Q%1").arg(i)).c_str());
    const std::vector<std::string> items = PopupItems("&Query");
    // Sixteen of the seventeen are listed, and Q17 is left out.
    ASSERT_EQ(items.size(), 16u);
    // The ampersand in the name is doubled so that the menu shows it as a character instead of
    // taking the D as a mnemonic.
    EXPECT_EQ(items[0], "&1 R&&D [x]");
    EXPECT_EQ(items[1], "&2 A name of exactly forty characters here.");
    // Forty characters are the limit: the name above has exactly 40 and stays whole, while this
    // one is cut after its 40th, at "charact", and gets three dots.
    EXPECT_EQ(items[2], "&3 A name that is longer than forty charact...");
    EXPECT_EQ(items[8], "&9 Q9");
    // Mnemonics run from 1 to 9, then 0 for the tenth item and a to f for the eleventh to
    // sixteenth. Q11 at index 10 gets a, and Q16 at index 15 gets f.
    EXPECT_EQ(items[9], "&0 Q10");
    EXPECT_EQ(items[10], "&a Q11");
    EXPECT_EQ(items[15], "&f Q16");
    // Built again, it holds the same items (the inserted ones are replaced, not added to).
    EXPECT_EQ(PopupItems("&Query").size(), 16u);

    // Connections: checked while connected; their command connects and disconnects.
    pDoc->m_aConnections.Add(new CLXConnection(u"Main & more", u"127.0.0.1", 1));
    auto* pOn = new CLXConnection(u"On", u"127.0.0.1", 1);
    // A socket object alone makes the connection count as connected, so the check mark can be
    // tested without a server.
    pOn->m_pxsock = new CXSocket(pOn, 0);
    pDoc->m_aConnections.Add(pOn);
    EXPECT_EQ(PopupItems("&Connect"), (std::vector<std::string>{"&1 Main && more", "&2 On [x]"}));
    // Cleared first, so that the modified flag seen at the end can come only from the disconnect
    // command.
    pDoc->SetModifiedFlag(FALSE);
    EXPECT_TRUE(Frame()->SendCommand(ID_CONNECT_SAVED_FIRST + 1));
    EXPECT_FALSE(pOn->IsConnected());
    EXPECT_TRUE(pDoc->IsModified());
}

// Loads a workspace with two marked connections that cannot be connected, for two different
// reasons, and compares what becomes of their marks.
TEST_F(DocTemplateTest, AtLoadAMarkWithAnEmptyAddressStaysAndAFailedConnectLosesItsMark)
{
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, kAliasKey, u"EMPTY", u"", TRUE), ERROR_SUCCESS);
    // A listener made with false gives a port on which connecting fails.
    CLoopbackListener refusing(false);
    CLXDoc* pDoc = Open();
    ASSERT_NE(pDoc, nullptr);
    auto* pEmpty = new CLXConnection(u"Empty", u"$EMPTY", refusing.Port());
    // A tick other than zero is the mark that asks for a re-connect at load. The values 3 and 4
    // serve only as such marks.
    pEmpty->m_dwConnectTick = 3;
    pDoc->m_aConnections.Add(pEmpty);
    auto* pRefused = new CLXConnection(u"Refused", u"127.0.0.1", refusing.Port());
    pRefused->m_dwConnectTick = 4;
    pDoc->m_aConnections.Add(pRefused);
    const QString strPath = Path("marks.lxw");
    SaveAndClose(pDoc, strPath);

    // Boxes from before are dropped, so the count below covers the load alone.
    m_boxes.Clear();
    pDoc = Open(strPath);
    ASSERT_NE(pDoc, nullptr);
    ASSERT_EQ(pDoc->m_aConnections.GetSize(), 2u);
    pEmpty = pDoc->m_aConnections[0];
    pRefused = pDoc->m_aConnections[1];
    EXPECT_FALSE(pEmpty->IsConnected());
    // No connect was tried for the empty address, so nothing failed and the mark stays for a later
    // load.
    EXPECT_NE(pEmpty->m_dwConnectTick, 0u);
    // The failed connect was shown, and the connection is left without socket or mark.
    EXPECT_FALSE(pRefused->IsConnected());
    EXPECT_EQ(pRefused->m_dwConnectTick, 0u);
    // One box for two connections: the refused connect was reported, and the empty address was
    // passed over in silence.
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].nIDHelp, 5112u);
}

// ---- Against a real LXServer ----------------------------------------------------------------

class DocTemplateServerTest : public DocTemplateTest {
protected:
    // The viewer comes up first and the server after it, in the test's own folder outside the
    // viewer's sandbox root.
    void SetUp() override
    {
        DocTemplateTest::SetUp();
        m_folder = MakeTestFolder("lxviewer-template-server");
        ASSERT_FALSE(m_folder.empty());
        m_pServer = std::make_unique<e2e::CServerProcess>(m_folder / "server", "Test Server");
        ASSERT_TRUE(m_pServer->Start());
    }
    void TearDown() override
    {
        // The viewer goes down first, closing its connections while the server still runs, so that
        // the server can then be stopped cleanly.
        DocTemplateTest::TearDown();
        // A test may have stopped and reset the server itself, in which case there is nothing left
        // to stop.
        if (m_pServer) {
            EXPECT_TRUE(m_pServer->StopCleanly());
        }
        m_pServer.reset();
        e2e::EndTestFolder(m_folder, HasFailure());
    }
    static std::vector<std::string> Texts(const CLXDoc* pDoc)
    {
        std::vector<std::string> texts;
        for (ULONG i = 0; i < pDoc->m_aplmMessages.GetSize(); i++) {
            const CLogMsg* plm = pDoc->m_aplmMessages[i];
            // Messages of the internal type are left out, so that the tests compare just the
            // logged texts.
            if (plm->m_ulType != _LX_INTERNAL)
                texts.push_back(ToQString(plm->m_lxsMessage.View()).toStdString());
        }
        return texts;
    }

    std::filesystem::path m_folder;
    std::unique_ptr<e2e::CServerProcess> m_pServer;
};

TEST_F(DocTemplateServerTest, ReconnectAtLoadResumesFromEachConnectionsPosition)
{
    // Logged before the viewer connects, so these three lines reach it as the server's backlog and
    // not as live messages.
    ASSERT_EQ(m_pServer->LogLines({"m1", "m2", "m3"}), 0);
    CLXDoc* pDoc = Open();
    ASSERT_NE(pDoc, nullptr);
    auto* pConnection = new CLXConnection(u"Server", u"127.0.0.1", m_pServer->Port());
    pDoc->m_aConnections.Add(pConnection);
    ASSERT_TRUE(pConnection->Connect());
    // The messages come in through the event loop, which qWaitFor keeps running. A plain loop over
    // the array would never see them.
    ASSERT_TRUE(QTest::qWaitFor([pDoc] { return Texts(pDoc).size() >= 3; }, kWaitMs));
    // Receiving messages moves the connection's position off the null GUID. The saved position is
    // what the next connect resumes from.
    EXPECT_NE(pConnection->m_guidPosition, GUID_NULL);
    // Closing keeps the mark, which the saved workspace carries.
    const QString strPath = Path("live.lxw");
    SaveAndClose(pDoc, strPath);

    // Logged while the viewer has no connection, so m4 and m5 can reach it only if the re-connect
    // asks for what it missed.
    ASSERT_EQ(m_pServer->LogLines({"m4", "m5"}), 0);
    pDoc = Open(strPath);
    ASSERT_NE(pDoc, nullptr);
    ASSERT_EQ(pDoc->m_aConnections.GetSize(), 1u);
    // The re-connect takes place during the load, so the connection is up as soon as Open returns.
    EXPECT_TRUE(pDoc->m_aConnections[0]->IsConnected());
    // The workspace kept m1 to m3; the backlog comes in order, so a repeat of them from the
    // server would come before m5.
    ASSERT_TRUE(QTest::qWaitFor([pDoc] { return !Texts(pDoc).empty() && Texts(pDoc).back() == "m5"; }, kWaitMs));
    // The whole list is compared, which shows both that nothing was missed and that nothing came
    // twice.
    EXPECT_EQ(Texts(pDoc), (std::vector<std::string>{"m1", "m2", "m3", "m4", "m5"}));
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(DocTemplateServerTest, AServerStoppedMidStreamFreesTheSocketAndIsShownUnlessUnattended)
{
    // Two rounds in the same viewer: the first shows the lost connection in a box, the second runs
    // unattended and must stay without one.
    for (const BOOL bUnattended : {FALSE, TRUE}) {
        SCOPED_TRACE(bUnattended);
        // The first round stopped the fixture's server, so the second starts another in a folder
        // of its own.
        if (bUnattended) {
            m_pServer = std::make_unique<e2e::CServerProcess>(m_folder / "second server", "Test Server");
            ASSERT_TRUE(m_pServer->Start());
        }
        m_pApp->m_bUnattended = bUnattended;
        m_boxes.Clear();
        // A text of this server's own: the document may hold the first server's already.
        const std::string strBefore = bUnattended ? "before the second stop" : "before the stop";
        ASSERT_EQ(m_pServer->LogLines({strBefore}), 0);
        // The second round goes on with the document of the first, which still holds the earlier
        // connection and messages.
        CLXDoc* pDoc = m_pApp->GetDocument() != nullptr ? m_pApp->GetDocument() : Open();
        ASSERT_NE(pDoc, nullptr);
        auto* pConnection = new CLXConnection(u"Stopping", u"127.0.0.1", m_pServer->Port());
        pDoc->m_aConnections.Add(pConnection);
        ASSERT_TRUE(pConnection->Connect());
        // The line must have arrived before the stop, which proves that the stream was running
        // when the server went away.
        ASSERT_TRUE(
            QTest::qWaitFor([pDoc, &strBefore] { return !Texts(pDoc).empty() && Texts(pDoc).back() == strBefore; },
                            kWaitMs));
        EXPECT_TRUE(m_pServer->StopCleanly());
        m_pServer.reset();
        // The end notice reaches the main window, which deletes the socket.
        ASSERT_TRUE(QTest::qWaitFor([pConnection] { return !pConnection->IsConnected(); }, kWaitMs));
        // Losing the server takes the mark away too, unlike closing the connection from the
        // viewer, so a later load would not try this one again.
        EXPECT_EQ(pConnection->m_dwConnectTick, 0u);
        if (bUnattended) {
            EXPECT_TRUE(m_boxes.Boxes().empty());
        } else {
            ASSERT_EQ(m_boxes.Boxes().size(), 1u);
            EXPECT_EQ(m_boxes.Boxes()[0].nIDHelp, 5107u);
        }
    }
}

} // namespace
