// The connections dialog over a workspace of the running viewer, offscreen: the names of new
// and copied connections, the page's refusals (names, addresses, ports), the status texts on
// an injected tick source, the buttons as the rows are connected or not, deleting, closing,
// the reset and filter buttons, and a live connection to a real LXServer whose row turns
// unchecked once the server is gone. The dialog is shown without its own loop (its timer is
// driven by calling its handler), or modally where the command opens it. Boxes go to the
// recorder. Each test runs under a sandbox LEXVAN_ROOT of its own.
#include "core/XSocket.h"
#include "core/XTypes.h"
#include "platform/qt/CmdUI.h"
#include "platform/qt/ListCtrlCodes.h"
#include "platform/qt/QtString.h"
#include "platform/qt/StatusBar.h"
#include "platform/qt/Edit.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/MultiDocTemplate.h"
#include "platform/qt/NoticeQueue.h"
#include "platform/qt/WindowTimers.h"
#include "support/LoopbackListener.h"
#include "support/TestFolder.h"
#include "support/TestRoot.h"
#include "viewer/ConnectDlg.h"
#include "viewer/ConnectDlgStrings.h"
#include "viewer/ConnectionPage.h"
#include "viewer/ConnectionStrings.h"
#include "viewer/FilterDlg.h"
#include "viewer/FilterList.h"
#include "viewer/LXConnection.h"
#include "viewer/LXDoc.h"
#include "viewer/LXListCtrl.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/QueryNameRule.h"
#include "viewer/ViewerCommandIds.h"

#include "E2ETestSupport.h"
#include "DialogDriving.h"
#include "ShowWatcher.h"
#include "TestViewerApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Differs from the 7000 that Add gives by default, so a port taken from m_dwLKGPort can be told
// from one carried over from an existing connection.
constexpr DWORD kLKGPort = 2136;
// Upper limit in milliseconds for the waits on the real server. A wait ends as soon as its
// condition holds, so a normal run doesn't take this long.
constexpr int kLiveWaitMs = 30000;

// Holds one viewer, one empty workspace and at most one dialog per test. A test adds its
// connections first, then calls Open, and works the controls through Page, List and the dialog's
// buttons. Refusals don't block the test, because the recorder takes the boxes and BoxIds reads
// them back.
class ConnectionsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pApp = StartTestViewer();
        ASSERT_NE(m_pApp, nullptr);
        // Off by default, so a connect or disconnect leaves the workspace unmarked unless a test
        // turns the preference on.
        m_pApp->m_bReconnect = FALSE;
        // A workspace without connections; then the local server's port for new ones.
        m_pDoc = dynamic_cast<CLXDoc*>(m_pApp->GetDocTemplate()->OpenDocumentFile(QString()));
        ASSERT_NE(m_pDoc, nullptr);
        ASSERT_EQ(m_pDoc->m_aConnections.GetSize(), 0u);
        m_pApp->m_dwLKGPort = kLKGPort;
    }
    void TearDown() override
    {
        // The dialog goes first, because it was given both the document and the main window, which
        // are closed below.
        m_pDlg.reset();
        if (m_pDoc != nullptr) {
            m_pDoc->CloseConnections();
            // Clears what the test changed, so that closing the main window has no unsaved
            // workspace to ask about.
            m_pDoc->SetModifiedFlag(FALSE);
        }
        // Queued, so the close is delivered by the event loop that Run starts. A direct call would
        // close the window before that loop was running.
        QMetaObject::invokeMethod(m_pApp->GetMainWnd(), &QWidget::close, Qt::QueuedConnection);
        EXPECT_EQ(m_pApp->Run(), 0);
        m_pApp.reset();
    }

    // A connection of the workspace; bConnected gives it a socket that never connects.
    CLXConnection* Add(const char16_t* pszName, UINT uPort = 7000, bool bConnected = false,
                       const char16_t* pszAddress = u"127.0.0.1")
    {
        // The document's array takes the pointer and the fixture never deletes it. The pointer a
        // test keeps is valid until the connection is deleted through the dialog or the workspace
        // is closed.
        auto* pConnection = new CLXConnection(pszName, pszAddress, uPort);
        m_pDoc->m_aConnections.Add(pConnection);
        // Having a socket object is enough for the dialog to treat the connection as connected, so
        // no server is needed. When this is done after Open, the rows and buttons follow at the
        // next OnTimer.
        if (bConnected)
            pConnection->m_pxsock = new CXSocket(pConnection, 0);
        return pConnection;
    }
    // The dialog over the workspace, shown (initialised) and active, with its page.
    ::testing::AssertionResult Open()
    {
        // Adding connections is preparation. With the flag cleared here, a later IsModified tells
        // what the dialog itself did.
        m_pDoc->SetModifiedFlag(FALSE);
        m_pDlg = std::make_unique<CConnectDlg>(m_pDoc, m_pApp->GetMainWnd());
        m_pDlg->show();
        // The page exists once showing has initialised the dialog, so a null page or a hidden
        // dialog both mean that the initialisation failed.
        if (m_pDlg->m_pPage == nullptr || !m_pDlg->isVisible())
            return ::testing::AssertionFailure() << "the dialog did not open";
        m_pDlg->activateWindow();
        // The tests ask widgets for hasFocus, which is true only in an active window.
        if (!QTest::qWaitForWindowActive(m_pDlg.get()))
            return ::testing::AssertionFailure() << "the dialog is not active";
        return ::testing::AssertionSuccess();
    }
    CConnectionPage* Page() const { return m_pDlg->m_pPage; }
    CLXListCtrl& List() const { return m_pDlg->m_list; }
    // Finds a connection's row by the pointer stored as the item's data, so tests needn't assume
    // that rows stand in the order of the document's array. Returns -1 when the connection isn't
    // listed.
    int Row(const CLXConnection* pConnection) const
    {
        for (int i = 0; i < List().GetItemCount(); i++) {
            if (reinterpret_cast<const CLXConnection*>(List().GetItemData(i)) == pConnection)
                return i;
        }
        return -1;
    }
    // Makes the row current as a click on its text does.
    void ClickRow(int iRow)
    {
        QRect rc;
        // The label rectangle leaves out the check box, where a click would connect the row. A
        // failed assertion here leaves this helper and not the calling test, so callers check
        // Current afterwards.
        ASSERT_TRUE(List().GetItemRect(iRow, &rc, LVIR_LABEL));
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, rc.center());
    }
    // Close: TRUE when the dialog ended with IDOK.
    bool Close()
    {
        // A refused close leaves the dialog visible, which makes the result false. The dialog
        // object itself stays until m_pDlg is reset, so its result can still be read.
        QTest::mouseClick(m_pDlg->CloseButton(), Qt::LeftButton);
        return !m_pDlg->isVisible() && m_pDlg->result() == IDOK;
    }
    // Help ids of the recorded boxes in the order they were shown, since the start of the test or
    // the last Clear. Comparing the whole vector also catches a box too many.
    std::vector<UINT> BoxIds() const
    {
        std::vector<UINT> ids;
        for (const auto& box : m_boxes.Boxes())
            ids.push_back(box.nIDHelp);
        return ids;
    }

    // Declared first, so the sandbox root is in place before the viewer starts and is destroyed
    // after the viewer and the dialog.
    CTestRoot m_testRoot{"lxviewer-connect"};
    CMessageBoxRecorder m_boxes;
    std::unique_ptr<CLXViewerApp> m_pApp;
    CLXDoc* m_pDoc = nullptr; // the template's
    std::unique_ptr<CConnectDlg> m_pDlg;
};

TEST_F(ConnectionsDialogTest, NewAndCopiedConnectionsTakeTheFirstFreeNameTheDefaultPortAndTheOldestPosition)
{
    // Address, port and position all differ from what a new connection gets, so the copy made
    // below shows which values it took from its source.
    CLXConnection* pLocal = Add(u"Local", 7000, false, u"10.1.2.3");
    pLocal->m_guidPosition = GUID_END;
    Add(u"Connection 2");
    Add(u"connection 1"); // another case is another name
    ASSERT_TRUE(Open());
    ASSERT_EQ(List().GetItemCount(), 3);

    // Number 1 is free although "connection 1" exists, because the comparison counts case. Number
    // 2 is taken, so the next New gives 3 and the copy after it gives 4.
    QTest::mouseClick(m_pDlg->NewButton(), Qt::LeftButton);
    ASSERT_EQ(m_pDoc->m_aConnections.GetSize(), 4u);
    CLXConnection* pNew = m_pDoc->m_aConnections[3];
    EXPECT_EQ(pNew->m_strName, u"Connection 1");
    EXPECT_EQ(pNew->m_uPort, kLKGPort);
    EXPECT_EQ(pNew->m_strAddress, u"");
    EXPECT_TRUE(m_pDoc->IsModified());
    EXPECT_EQ(m_pDlg->Current(), pNew);
    EXPECT_EQ(List().GetCheck(Row(pNew)), CONN_CHECK_OFF);
    EXPECT_TRUE(Page()->NameEdit()->hasFocus());
    EXPECT_EQ(Page()->NameEdit()->selectedText(), "Connection 1");
    EXPECT_EQ(Page()->PortEdit()->text(), QString::number(kLKGPort));

    // Without an address the new row can be neither left nor closed.
    const int iOther = Row(pLocal);
    ClickRow(iOther);
    EXPECT_EQ(m_pDlg->Current(), pNew);
    EXPECT_FALSE(Close());
    // One box comes from the refused row change and one from the refused close.
    EXPECT_EQ(BoxIds(), (std::vector<UINT>{IDP_CONN_ADDRESS_REQUIRED, IDP_CONN_ADDRESS_REQUIRED}));
    EXPECT_EQ(m_pDlg->Current(), pNew);
    EXPECT_TRUE(Page()->AddressEdit()->hasFocus());
    Type(Page()->AddressEdit(), "127.0.0.1");

    // A second New: the next free number; a copy keeps the source's address and filter but
    // takes the default port and starts from the oldest message.
    QTest::mouseClick(m_pDlg->NewButton(), Qt::LeftButton);
    EXPECT_EQ(m_pDoc->m_aConnections[4]->m_strName, u"Connection 3");
    // The address was only typed into the page. The second New stored it in the connection being
    // left, which is also why New was allowed to go on.
    EXPECT_EQ(m_pDoc->m_aConnections[3]->m_strAddress, u"127.0.0.1");
    // The third connection needs an address too, or the click on the other row would be refused
    // like the one above.
    Type(Page()->AddressEdit(), "127.0.0.1");
    ClickRow(Row(pLocal));
    ASSERT_EQ(m_pDlg->Current(), pLocal);
    pLocal->m_filter.m_blInclusion = TRUE;
    QTest::mouseClick(m_pDlg->CopyButton(), Qt::LeftButton);
    ASSERT_EQ(m_pDoc->m_aConnections.GetSize(), 6u);
    const CLXConnection* pCopy = m_pDoc->m_aConnections[5];
    EXPECT_EQ(pCopy->m_strName, u"Connection 4");
    EXPECT_EQ(pCopy->m_strAddress, u"10.1.2.3");
    EXPECT_EQ(pCopy->m_uPort, kLKGPort);
    EXPECT_TRUE(pCopy->m_filter.m_blInclusion);
    EXPECT_EQ(std::memcmp(&pCopy->m_guidPosition, &GUID_NULL, sizeof(GUID)), 0);
    // Starting the copy from the oldest message must not move the source's own position.
    EXPECT_EQ(std::memcmp(&pLocal->m_guidPosition, &GUID_END, sizeof(GUID)), 0);
    EXPECT_TRUE(Close());
}

TEST_F(ConnectionsDialogTest, TheNameMustBeGivenAndUniqueWithCaseCounting)
{
    CLXConnection* pFirst = Add(u"Alpha");
    Add(u"Beta");
    ASSERT_TRUE(Open());
    ASSERT_EQ(m_pDlg->Current(), pFirst);
    // The cases run in order on one dialog. The refusals come first, so the stored name is still
    // "Alpha" when it is checked after each of them, and "beta" is the one case that really
    // renames the connection.
    const struct {
        const char* pszName;
        UINT nBox; // the refusal, 0 when the name is taken
    } cases[] = {
        {"", IDP_OBJECT_NAME_REQUIRED},
        {"Beta", IDP_OBJECT_NAME_NOT_UNIQUE},
        {"Alpha", 0}, // its own name
        {"beta", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_boxes.Clear();
        Type(Page()->NameEdit(), QString::fromUtf8(c.pszName));
        // Saves the page's fields into the connection, as leaving the row or closing does, and
        // returns FALSE when a field is refused.
        const BOOL bSaved = m_pDlg->UpdateData(TRUE);
        if (c.nBox != 0) {
            EXPECT_FALSE(bSaved);
            EXPECT_EQ(BoxIds(), std::vector<UINT>{c.nBox});
            EXPECT_TRUE(Page()->NameEdit()->hasFocus());
            EXPECT_EQ(pFirst->m_strName, u"Alpha");
        } else {
            EXPECT_TRUE(bSaved);
            EXPECT_TRUE(m_boxes.Boxes().empty());
            EXPECT_EQ(ToQString(pFirst->m_strName), QString::fromUtf8(c.pszName));
            // An accepted name must reach the row's text as well as the connection, without a
            // timer refresh.
            EXPECT_EQ(List().GetItemText(Row(pFirst), 0), QString::fromUtf8(c.pszName));
        }
    }
}

TEST_F(ConnectionsDialogTest, ThePortIsANumberFrom1To65535NeverWrappedIntoRange)
{
    CLXConnection* pConnection = Add(u"Local", 7000);
    ASSERT_TRUE(Open());
    // Two different refusals are told apart. "0" and "65536" are readable numbers outside the
    // range, while an empty text, a sign, a trailing letter or a number too large for 32 bits
    // can't be read at all. 4294967297 is 2^32 + 1 and would become a valid port 1 if it wrapped.
    // Blanks around a number are accepted.
    const struct {
        const char* pszPort;
        UINT nBox;  // the refusal, 0 when stored
        UINT uPort; // the port then
    } cases[] = {
        {"0", AFX_IDP_PARSE_INT_RANGE, 7000},     {"65536", AFX_IDP_PARSE_INT_RANGE, 7000},
        {"", AFX_IDP_PARSE_UINT, 7000},           {"-1", AFX_IDP_PARSE_UINT, 7000},
        {"4294967297", AFX_IDP_PARSE_UINT, 7000}, {"12x", AFX_IDP_PARSE_UINT, 7000},
        {"1", 0, 1},                              {" 65535 ", 0, 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszPort);
        m_boxes.Clear();
        Type(Page()->PortEdit(), QString::fromUtf8(c.pszPort));
        EXPECT_EQ(m_pDlg->UpdateData(TRUE), c.nBox == 0 ? TRUE : FALSE);
        EXPECT_EQ(BoxIds(), c.nBox == 0 ? std::vector<UINT>{} : std::vector<UINT>{c.nBox});
        EXPECT_EQ(pConnection->m_uPort, c.uPort);
        if (c.nBox != 0) {
            EXPECT_TRUE(Page()->PortEdit()->hasFocus());
        }
        // Puts the known port back, so that the next case can't pass on a value left by the one
        // before.
        pConnection->m_uPort = 7000;
    }
    // The range's box names its bounds.
    m_boxes.Clear();
    Type(Page()->PortEdit(), "0");
    EXPECT_FALSE(m_pDlg->UpdateData(TRUE));
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].strText, "Please enter an integer between 1 and 65535.");
}

TEST_F(ConnectionsDialogTest, TheStatusShowsDurationBytesVersionAndNamesOnTheTickSource)
{
    CLXConnection* pConnection = Add(u"Live", 7000, true);
    // Shown as "1.2.3": the three upper bytes are the parts, and the lowest byte is not displayed.
    pConnection->m_dwServerVersion = 0x01020300;
    pConnection->m_strComputerName = u"host-a";
    pConnection->m_strServerName = u"Main server";
    pConnection->m_cbReceived = 4096;
    DWORD dwNow = 0;
    ASSERT_TRUE(Open());
    // The lambda holds dwNow by reference, so each case moves the clock by assigning the variable,
    // and no real time has to pass.
    m_pDlg->SetTickSource([&dwNow] { return dwNow; });
    const struct {
        DWORD dwConnectTick;
        DWORD dwNow;
        const char* pszDuration;
    } cases[] = {
        {1000, 1000 + 3725000 + 999, "01:02:05"},
        {5, 5, "00:00:00"},
        {0, 360000000, "100:00:00"},       // hours have no limit
        {0xFFFFF000u, 0x00001000u, "00:00:08"}, // across the tick count's wrap
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszDuration);
        pConnection->m_dwConnectTick = c.dwConnectTick;
        dwNow = c.dwNow;
        // Calling the handler directly makes the refresh happen at a known moment, after both
        // ticks are set.
        m_pDlg->OnTimer(LX_CONNECT_TIMER);
        EXPECT_EQ(Page()->DurationStatic()->text(), c.pszDuration);
    }
    EXPECT_EQ(Page()->VersionStatic()->text(), "1.2.3");
    EXPECT_EQ(Page()->BytesStatic()->text(), "4096");
    EXPECT_EQ(Page()->ComputerStatic()->text(), "host-a");
    EXPECT_EQ(Page()->ServerStatic()->text(), "Main server");
    // Connected: the row is checked and the fields are read-only, labelled without mnemonics.
    EXPECT_EQ(List().GetCheck(0), CONN_CHECK_ON);
    EXPECT_TRUE(Page()->NameEdit()->isReadOnly());
    EXPECT_EQ(Page()->NameLabel()->text(), "Connection name:");
    EXPECT_EQ(Page()->PortLabel()->text(), "Port:");
    EXPECT_FALSE(Page()->EditFilterButton()->isEnabled());
    EXPECT_FALSE(m_pDlg->ConnectButton()->isEnabled());
    EXPECT_TRUE(m_pDlg->DisconnectButton()->isEnabled());

    // The main window's connection pane follows the refresh while the dialog is up.
    CStatusBar* pBar = m_pApp->GetMainWnd()->m_pwndStatusBar;
    ASSERT_NE(pBar, nullptr);
    const int nPane = pBar->CommandToIndex(ID_INDICATOR_CONNECTION);
    // The pane is filled by the dialog's refresh, so the OnTimer calls above are needed before it
    // can be read.
    EXPECT_EQ(pBar->GetPaneText(nPane), "C  Live");

    // The connection ends (as the main window disconnects it): the next refresh unchecks the
    // row, empties the status and makes the fields editable again.
    pConnection->Disconnect(TRUE);
    m_pDlg->OnTimer(LX_CONNECT_TIMER);
    EXPECT_EQ(pBar->GetPaneText(nPane), "Not connected.");
    EXPECT_EQ(List().GetCheck(0), CONN_CHECK_OFF);
    for (QLabel* pStatic : {Page()->DurationStatic(), Page()->BytesStatic(), Page()->VersionStatic(),
                            Page()->ComputerStatic(), Page()->ServerStatic()})
        EXPECT_EQ(pStatic->text(), "") << pStatic->objectName().toStdString();
    EXPECT_FALSE(Page()->NameEdit()->isReadOnly());
    EXPECT_EQ(Page()->NameLabel()->text(), "Connection n&ame:");
    EXPECT_EQ(Page()->AddressLabel()->text(), "&IP address:");
    EXPECT_TRUE(Page()->EditFilterButton()->isEnabled());
    EXPECT_TRUE(m_pDlg->ConnectButton()->isEnabled());
    EXPECT_FALSE(m_pDlg->DisconnectButton()->isEnabled());
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConnectionsDialogTest, TheAllButtonsFollowTheRowsAndMarkTheWorkspaceOnlyWithTheReconnectPreference)
{
    CLoopbackListener refusing(false);
    Add(u"One", refusing.Port());
    // One connected row between two that aren't, so that both of the buttons for all rows have
    // something to do and are enabled. The connection uses a bare socket object.
    CLXConnection* pTwo = Add(u"Two", refusing.Port(), true);
    Add(u"Three", refusing.Port());
    ASSERT_TRUE(Open());
    EXPECT_TRUE(m_pDlg->ConnectAllButton()->isEnabled());
    EXPECT_TRUE(m_pDlg->DisconnectAllButton()->isEnabled());
    // The button becomes disabled by its own click and can't keep the focus. Setting the focus
    // here shows that the dialog hands it to the list.
    m_pDlg->DisconnectAllButton()->setFocus();
    QTest::mouseClick(m_pDlg->DisconnectAllButton(), Qt::LeftButton);
    EXPECT_FALSE(pTwo->IsConnected());
    EXPECT_TRUE(m_pDlg->ConnectAllButton()->isEnabled());
    EXPECT_FALSE(m_pDlg->DisconnectAllButton()->isEnabled());
    EXPECT_TRUE(List().hasFocus());
    EXPECT_FALSE(m_pDoc->IsModified());

    // Every connect fails (each shown by its connection): nothing connected, nothing marked.
    m_pApp->m_bReconnect = TRUE;
    QTest::mouseClick(m_pDlg->ConnectAllButton(), Qt::LeftButton);
    EXPECT_EQ(BoxIds(), (std::vector<UINT>{IDP_CONNECTION_CONNECT, IDP_CONNECTION_CONNECT, IDP_CONNECTION_CONNECT}));
    for (int i = 0; i < List().GetItemCount(); i++)
        EXPECT_EQ(List().GetCheck(i), CONN_CHECK_OFF) << i;
    EXPECT_FALSE(m_pDoc->IsModified());
    // No connect can succeed on this port, so the connected state is made by hand. The refresh
    // then enables the button, because a click on a disabled one would do nothing.
    pTwo->m_pxsock = new CXSocket(pTwo, 0);
    m_pDlg->OnTimer(LX_CONNECT_TIMER);
    ASSERT_TRUE(m_pDlg->DisconnectAllButton()->isEnabled());
    QTest::mouseClick(m_pDlg->DisconnectAllButton(), Qt::LeftButton);
    // The counterpart of the check after the first disconnect: the same click marks the workspace
    // now that the preference is on.
    EXPECT_TRUE(m_pDoc->IsModified());
}

TEST_F(ConnectionsDialogTest, AFailedConnectFromTheCheckBoxUnchecksTheRowAtOnce)
{
    CLoopbackListener refusing(false);
    CLXConnection* pConnection = Add(u"Nowhere", refusing.Port());
    ASSERT_TRUE(Open());
    // The state icon is the row's check box. Its rectangle must not be empty, or the click would
    // land somewhere else and the test would prove nothing.
    const QRect rcIcon = List().GetStateIconRect(0);
    ASSERT_FALSE(rcIcon.isEmpty());
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, rcIcon.center());
    EXPECT_FALSE(pConnection->IsConnected());
    // No OnTimer call comes between the click and this check, so the row has to be unchecked by
    // the failed connect itself and not by a later refresh.
    EXPECT_EQ(List().GetCheck(0), CONN_CHECK_OFF);
    EXPECT_EQ(BoxIds(), std::vector<UINT>{IDP_CONNECTION_CONNECT});
    EXPECT_TRUE(m_pDlg->ConnectButton()->isEnabled());
}

TEST_F(ConnectionsDialogTest, ConnectingMarksTheWorkspaceOnlyWithTheReconnectPreference)
{
    // A listener that accepts connections at the socket level is enough, since the test looks at
    // the connected state and not at anything a server would send.
    CLoopbackListener listening;
    CLXConnection* pConnection = Add(u"Listener", listening.Port());
    ASSERT_TRUE(Open());
    for (const BOOL bReconnect : {FALSE, TRUE}) {
        SCOPED_TRACE(bReconnect);
        m_pApp->m_bReconnect = bReconnect;
        // Cleared in each round, because the disconnect at the end of a round with the preference
        // on marks the workspace too.
        m_pDoc->SetModifiedFlag(FALSE);
        QTest::mouseClick(m_pDlg->ConnectButton(), Qt::LeftButton);
        ASSERT_TRUE(pConnection->IsConnected());
        EXPECT_EQ(List().GetCheck(0), CONN_CHECK_ON);
        EXPECT_EQ(m_pDoc->IsModified(), bReconnect);
        QTest::mouseClick(m_pDlg->DisconnectButton(), Qt::LeftButton);
        EXPECT_FALSE(pConnection->IsConnected());
        EXPECT_EQ(List().GetCheck(0), CONN_CHECK_OFF);
    }
}

TEST_F(ConnectionsDialogTest, TheEndNoticeOfADeletedConnectionIsDroppedAndTouchesNoOther)
{
    CLoopbackListener listening;
    CLXConnection* pGone = Add(u"Gone", listening.Port());
    CLXConnection* pKept = Add(u"Kept", listening.Port());
    ASSERT_TRUE(Open());
    QTest::mouseClick(m_pDlg->ConnectAllButton(), Qt::LeftButton);
    ASSERT_TRUE(pGone->IsConnected());
    ASSERT_TRUE(pKept->IsConnected());
    // The end of the first connection's conversation is on its way when it is deleted.
    ASSERT_EQ(m_pDlg->Current(), pGone);
    // The notice names the connection by its socket id, which has to be read while the connection
    // still exists. When it is handled, the id must match no remaining connection.
    ASSERT_TRUE(PostNotice(m_pApp->GetMainWnd()->NoticeId(), WM_LX_CONNECTION_END, LX_END_CONNECTION,
                           pGone->GetSocketId()));
    QTest::mouseClick(m_pDlg->DeleteButton(), Qt::LeftButton);
    // Delivers what is still posted, so the checks below look at the state after the notice was
    // handled and not before it.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(m_pDoc->m_aConnections.GetSize(), 1u);
    EXPECT_EQ(m_pDoc->m_aConnections[0], pKept);
    EXPECT_TRUE(pKept->IsConnected());
    // The kept connection moves up to row 0 and becomes current. It must still be connected, which
    // would fail if the notice were applied to whatever connection is left.
    EXPECT_EQ(m_pDlg->Current(), pKept);
    EXPECT_EQ(List().GetCheck(0), CONN_CHECK_ON);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConnectionsDialogTest, DeletingTheOnlyConnectionLeavesAnEmptyReadOnlyPageAndTheFocusOnTheList)
{
    // Connected on purpose: deleting has to work without disconnecting first.
    Add(u"Only", 7000, true);
    ASSERT_TRUE(Open());
    // The deletion disables this button, so the focus has to move to the list.
    m_pDlg->DeleteButton()->setFocus();
    QTest::mouseClick(m_pDlg->DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(m_pDoc->m_aConnections.GetSize(), 0u);
    EXPECT_TRUE(m_pDoc->IsModified());
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_EQ(m_pDlg->Current(), nullptr);
    EXPECT_TRUE(List().hasFocus());
    for (CEdit* pEdit : {Page()->NameEdit(), Page()->AddressEdit(), Page()->PortEdit()}) {
        EXPECT_EQ(pEdit->text(), "");
        EXPECT_TRUE(pEdit->isReadOnly());
    }
    for (QPushButton* pButton : {m_pDlg->CopyButton(), m_pDlg->DeleteButton(), m_pDlg->ConnectButton(),
                                 m_pDlg->DisconnectButton(), m_pDlg->ConnectAllButton(), m_pDlg->DisconnectAllButton()})
        EXPECT_FALSE(pButton->isEnabled()) << pButton->objectName().toStdString();
    // With no current connection there are no fields to check. The empty page must not block
    // closing with the box for a required address.
    EXPECT_TRUE(Close());
}

TEST_F(ConnectionsDialogTest, EscAndEnterCloseLikeCloseAfterTheFieldsAreChecked)
{
    CLXConnection* pConnection = Add(u"Local");
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        m_boxes.Clear();
        // The first round leaves "localhost" stored, so the address is set back to make both
        // rounds start alike.
        pConnection->m_strAddress = u"127.0.0.1";
        ASSERT_TRUE(Open());
        Type(Page()->AddressEdit(), "");
        QTest::keyClick(Page()->AddressEdit(), key);
        // The key is refused while the address is empty, and the dialog stays open for the
        // correction.
        EXPECT_TRUE(m_pDlg->isVisible());
        EXPECT_EQ(BoxIds(), std::vector<UINT>{IDP_CONN_ADDRESS_REQUIRED});
        Type(Page()->AddressEdit(), "localhost");
        QTest::keyClick(Page()->AddressEdit(), key);
        EXPECT_FALSE(m_pDlg->isVisible());
        // Esc is no cancel here: it ends with IDOK and stores the typed address, just as Enter
        // does.
        EXPECT_EQ(m_pDlg->result(), IDOK);
        EXPECT_EQ(pConnection->m_strAddress, u"localhost");
        EXPECT_TRUE(m_pDoc->IsModified());
        // Destroys the closed dialog, so that the next round starts with a new one.
        m_pDlg.reset();
    }
}

TEST_F(ConnectionsDialogTest, TheResetButtonsSetThePositionAndMarkTheWorkspaceAtOnce)
{
    CLXConnection* pConnection = Add(u"Local");
    ASSERT_TRUE(Open());
    // Neither button needs a save of the page or a Close: position and mark are checked right
    // after the click. The end comes first, so that the second button has a changed position to
    // set back.
    QTest::mouseClick(Page()->ResetEndButton(), Qt::LeftButton);
    EXPECT_EQ(std::memcmp(&pConnection->m_guidPosition, &GUID_END, sizeof(GUID)), 0);
    EXPECT_TRUE(m_pDoc->IsModified());
    m_pDoc->SetModifiedFlag(FALSE);
    QTest::mouseClick(Page()->ResetBeginButton(), Qt::LeftButton);
    EXPECT_EQ(std::memcmp(&pConnection->m_guidPosition, &GUID_NULL, sizeof(GUID)), 0);
    EXPECT_TRUE(m_pDoc->IsModified());
}

TEST_F(ConnectionsDialogTest, EditFilterOpensTheFilterEditorOnTheConnectionsFilterTitledWithItsName)
{
    auto* pErrors = new CSelector;
    pErrors->m_lxsName = u"Errors";
    // Excludes every type bit but the error one. The selector is put into the document's array and
    // also referred to by the filter, so both hold the same pointer and the test doesn't delete
    // it.
    pErrors->m_ulExcludedTypes = ~_LX_ERROR;
    m_pDoc->m_aSelectors.Add(pErrors);
    CLXConnection* pConnection = Add(u"Local");
    pConnection->m_filter.m_blInclusion = TRUE;
    pConnection->m_filter.m_asMain.Add(pErrors);
    ASSERT_TRUE(Open());
    // The page shows the filter, checked as it stands, and leaves it alone.
    CFilterList& filterList = Page()->m_listFilter;
    ASSERT_EQ(filterList.GetItemCount(), 1);
    EXPECT_EQ(filterList.GetItemText(0, 0), "Errors");
    EXPECT_EQ(filterList.GetCheck(0), LXCHECK_CHECKED);
    EXPECT_EQ(filterList.GetColumnHeading(0), "Inclusion Filter");

    // Cancel keeps the filter; OK with the exclusion chosen stores it and shows it again.
    for (const bool bOK : {false, true}) {
        SCOPED_TRACE(bOK);
        QString strTitle;
        // The watcher has to exist before the button is clicked. The click returns after the
        // filter editor has ended, so this callback is the place to work the editor.
        CShowWatcher<CFilterDlg> watcher([&strTitle, bOK](CFilterDlg* pFilterDlg) {
            strTitle = pFilterDlg->windowTitle();
            pFilterDlg->ExclusionRadio()->click();
            if (bOK)
                QTest::mouseClick(pFilterDlg->OkButton(), Qt::LeftButton);
            // Reached in the cancel round, or when OK didn't close the editor. Rejecting it ends
            // its loop in both cases, so a refused OK gives a failure and not a test that hangs.
            if (pFilterDlg->isVisible()) {
                EXPECT_FALSE(bOK) << "OK was refused";
                pFilterDlg->reject();
            }
        });
        QTest::mouseClick(Page()->EditFilterButton(), Qt::LeftButton);
        EXPECT_EQ(strTitle, "Create / Edit / Choose Selectors to Build a Filter for Connection 'Local'");
        EXPECT_EQ(Page()->m_bChanged, bOK ? TRUE : FALSE);
        EXPECT_EQ(pConnection->m_filter.m_blInclusion, bOK ? FALSE : TRUE);
        EXPECT_EQ(filterList.GetColumnHeading(0), bOK ? "Exclusion Filter" : "Inclusion Filter");
        EXPECT_EQ(filterList.GetItemCount(), 1);
    }
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_TRUE(Close());
}

TEST_F(ConnectionsDialogTest, ATimerThatCannotBeMadeEndsTheDialogWithABox)
{
    Add(u"Local");
    // With the limit at the number of timers already alive, the next one can't be made, while the
    // existing ones go on. It must be set before DoModal, where the dialog asks for its timer.
    CWindowTimers::SetTestTimerLimit(CWindowTimers::LiveTimerCount());
    CConnectDlg dlg(m_pDoc, m_pApp->GetMainWnd());
    const int nResult = dlg.DoModal();
    // The limit is static and would outlive this test, so it is lifted before anything is checked.
    CWindowTimers::SetTestTimerLimit(std::nullopt);
    EXPECT_EQ(nResult, IDCANCEL);
    EXPECT_EQ(BoxIds(), std::vector<UINT>{IDP_CONN_SYSTEM_ERROR});
}

TEST_F(ConnectionsDialogTest, TheCommandOpensTheDialogOverTheWorkspace)
{
    Add(u"Local");
    CMainFrame* pMain = m_pApp->GetMainWnd();
    // Stays -1 if the dialog never appears, which tells that failure from a dialog with an empty
    // list.
    int nRows = -1;
    CShowWatcher<CConnectDlg> watcher([&nRows](CConnectDlg* pDlg) {
        nRows = pDlg->m_list.GetItemCount();
        QTest::mouseClick(pDlg->CloseButton(), Qt::LeftButton);
    });
    // Returns once the dialog is closed, which the watcher's callback does. The row count is
    // therefore set when it is checked.
    pMain->SendCommand(ID_CONNECT_CONNECTIONS);
    EXPECT_EQ(nRows, 1);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// ---- A live connection to a real server ----

class ConnectionsDialogServerTest : public ConnectionsDialogTest {
protected:
    void SetUp() override
    {
        ConnectionsDialogTest::SetUp();
        m_folder = MakeTestFolder("lxviewer-connect-server");
        ASSERT_FALSE(m_folder.empty());
        m_pServer = std::make_unique<e2e::CServerProcess>(m_folder / "server", "Dialog Server");
        ASSERT_TRUE(m_pServer->Start());
    }
    void TearDown() override
    {
        // The viewer goes down first and closes its connections while the server still runs, so
        // that they don't end from the other side. The folder comes last, because the server works
        // in it.
        ConnectionsDialogTest::TearDown();
        m_pServer.reset();
        e2e::EndTestFolder(m_folder, HasFailure());
    }

    std::filesystem::path m_folder;
    std::unique_ptr<e2e::CServerProcess> m_pServer;
};

TEST_F(ConnectionsDialogServerTest, TheRowIsCheckedWhileConnectedAndUncheckedOnceTheServerIsGone)
{
    CLXConnection* pConnection = Add(u"Server", m_pServer->Port());
    ASSERT_TRUE(Open());
    // A click on the row's check box connects it.
    const QRect rcIcon = List().GetStateIconRect(0);
    ASSERT_FALSE(rcIcon.isEmpty());
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, rcIcon.center());
    ASSERT_TRUE(pConnection->IsConnected());
    EXPECT_EQ(List().GetCheck(0), CONN_CHECK_ON);
    EXPECT_TRUE(Page()->NameEdit()->isReadOnly());
    // The server introduces itself: the next refresh shows its name and version.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pConnection->m_dwServerVersion != 0; }, kLiveWaitMs));
    m_pDlg->OnTimer(LX_CONNECT_TIMER);
    EXPECT_EQ(Page()->ServerStatic()->text(), "Dialog Server");
    EXPECT_NE(Page()->VersionStatic()->text(), "0.0.0");
    EXPECT_NE(Page()->BytesStatic()->text(), "0");

    // The server goes away: the connection reports it, the main window disconnects it, and
    // the refresh unchecks the row.
    m_pServer->Kill();
    // The wait also lets the connection's end reach the main window, which does the disconnecting.
    // The row is read after the refresh that follows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pConnection->IsConnected(); }, kLiveWaitMs));
    m_pDlg->OnTimer(LX_CONNECT_TIMER);
    EXPECT_EQ(List().GetCheck(0), CONN_CHECK_OFF);
    EXPECT_EQ(Page()->ServerStatic()->text(), "");
    EXPECT_FALSE(Page()->NameEdit()->isReadOnly());
    // Its one box: closed by the other side (or, when the end came as a reset, a receive error).
    const std::vector<UINT> ids = BoxIds();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_TRUE(ids[0] == IDP_CONNECTION_CLOSED || ids[0] == IDP_CONNECTION_RECEIVE) << ids[0];
    EXPECT_TRUE(Close());
}

} // namespace
