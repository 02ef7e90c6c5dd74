// The workspace document with real query windows in the viewer's main window, offscreen: the
// workspace's messages across its windows, its commands, and its save and close questions. The
// boxes are answered by the recorder, the file dialogs by theirs; the document's file is
// replaced by a recording save so that these tests see the paths the document saves to. Each
// test runs under a sandbox LEXVAN_ROOT of its own.
#include "platform/qt/CmdTarget.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/FileDialogRecorder.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/MultiDocTemplate.h"
#include "platform/qt/NoticeQueue.h"
#include "platform/qt/StatusBar.h"
#include "platform/qt/TestCmdUI.h"
#include "support/TestFolder.h"
#include "support/TestRoot.h"
#include "viewer/LXConnection.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/LXView.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/ViewerCommandIds.h"
#include "viewer/ViewerStrings.h"

#include "MessageArrays.h"
#include "TestViewerApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The workspace with its file replaced: a save records its path and succeeds unless told
// to fail.
class CRecordingDoc : public CLXDoc {
public:
    // The path is noted before the failure check, so an entry in m_astrSaved means that a save was
    // tried, and an empty list means that none was. Success clears the modified flag as a real
    // save would, but nothing is written to disk, and the document's name is left for the caller
    // to change.
    BOOL OnSaveDocument(const QString& strPathName) override
    {
        m_astrSaved.push_back(strPathName);
        if (m_bFailSave)
            return FALSE;
        SetModifiedFlag(FALSE);
        return TRUE;
    }
    std::vector<QString> m_astrSaved;
    bool m_bFailSave = false;
};

// A message of its own (the document compares messages by identity).
CLogMsg* NewMessage(const char16_t* pszText)
{
    // The raw pointer comes back with no reference held for the caller. Each CLXRefArray the
    // message is put in counts one, which the reference counts checked in the deletion test depend
    // on.
    auto* pMsg = new CLogMsg();
    pMsg->m_lxsMessage = CLXString(pszText);
    return pMsg;
}

class WorkspaceDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_root.empty());
        m_strFolder = QString::fromStdString(m_root.string());

        m_pApp = StartTestViewer();
        ASSERT_NE(m_pApp, nullptr);
        m_pStatusBar = m_pApp->GetMainWnd()->GetMessageBar();
        ASSERT_NE(m_pStatusBar, nullptr);
        // This template stands beside the application's own, and its first factory is what puts
        // CRecordingDoc in place of CLXDoc. A test that opens a document through
        // m_pApp->GetDocTemplate() gets no recording save.
        m_pTemplate = std::make_unique<CMultiDocTemplate>(
            IDR_LXTYPE, [] { return new CRecordingDoc; }, [] { return new CLXFrame; }, [] { return new CLXView; });
    }
    void TearDown() override
    {
        // The documents go first, while the application and its main window still exist for them
        // to use.
        m_pTemplate->CloseAllDocuments(TRUE);
        m_pTemplate.reset();
        // The close is queued because Run has not started its loop yet. The loop delivers it once
        // it runs, and that ends Run with 0; without it the test would hang there.
        QMetaObject::invokeMethod(m_pApp->GetMainWnd(), &QWidget::close, Qt::QueuedConnection);
        EXPECT_EQ(m_pApp->Run(), 0);
        m_pApp.reset();
    }

    // A new workspace in its first query window (whose query is the workspace's first).
    CRecordingDoc* NewWorkspace()
    {
        // An empty path asks the template for a new document. Failure is reported by EXPECT, since
        // ASSERT cannot be used in a function that returns a value, so callers have to check the
        // result for null.
        auto* pDoc = dynamic_cast<CRecordingDoc*>(m_pTemplate->OpenDocumentFile(QString()));
        EXPECT_NE(pDoc, nullptr);
        if (pDoc != nullptr)
            LinkQuery(pDoc, FirstFrame());
        return pDoc;
    }
    // Another query window of the workspace, with a query of its own.
    CLXFrame* AddQueryWindow(CRecordingDoc* pDoc, BOOL bAutoRefresh = TRUE)
    {
        auto* pFrame = dynamic_cast<CLXFrame*>(m_pTemplate->CreateNewFrame(pDoc, nullptr));
        EXPECT_NE(pFrame, nullptr);
        if (pFrame == nullptr)
            return nullptr;
        // The window gets its first update before it has a query; the query is linked afterwards,
        // and the refresh setting is then put on it.
        m_pTemplate->InitialUpdateFrame(pFrame, pDoc);
        LinkQuery(pDoc, pFrame)->m_bAutoRefresh = bAutoRefresh;
        return pFrame;
    }
    static CLXQuery* LinkQuery(CRecordingDoc* pDoc, CLXFrame* pFrame)
    {
        // The three links belong together: the document lists the query, the query knows its
        // window and the window knows its query. A query left at its defaults refreshes
        // automatically and drops deleted messages from its window, and tests that set neither
        // option count on that.
        auto* pQuery = new CLXQuery;
        pDoc->m_aQueries.Add(pQuery);
        pQuery->m_pFrame = pFrame;
        pFrame->m_pQuery = pQuery;
        return pQuery;
    }
    // This is the active MDI window, so it is the first one for certain only while the workspace
    // has a single window. Take the pointer before adding windows when the first one is meant. The
    // result is null if the active window is of another type.
    CLXFrame* FirstFrame() const { return dynamic_cast<CLXFrame*>(m_pApp->GetMainWnd()->MDIGetActive()); }

    QString Path(const QString& strName, bool bCreate) const
    {
        // Only the name is built unless bCreate is set. Opening for writing then makes an empty
        // file, or empties one that is there, and the QFile closes it when it leaves the block.
        const QString strPath = m_strFolder + u'/' + strName;
        if (bCreate) {
            QFile file(strPath);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        return strPath;
    }
    QString StatusText() const { return m_pStatusBar->GetPaneText(0); }
    QString IdleText() const
    {
        QString strIdle;
        // The text is asked of the main window, so the tests compare with whatever idle message it
        // would show itself.
        m_pApp->GetMainWnd()->GetMessageString(AFX_IDS_IDLEMESSAGE, strIdle);
        return strIdle;
    }
    int OpenDocumentCount() const
    {
        int nCount = 0;
        // GetNextDoc moves pos on and its returned document is not needed; a position of 0 ends
        // the walk, also at once when no document is open.
        for (POSITION pos = m_pTemplate->GetFirstDocPosition(); pos != 0; m_pTemplate->GetNextDoc(pos))
            ++nCount;
        return nCount;
    }

    // The order of these members matters. m_root refers into m_testRoot and must follow it, and
    // since members are destroyed in reverse, the folder and both recorders outlast the
    // application and the template.
    CTestRoot m_testRoot{"lxviewer-workspace"};
    const std::filesystem::path& m_root = m_testRoot.Path();
    QString m_strFolder;
    CMessageBoxRecorder m_boxes;
    CFileDialogRecorder m_fileDialogs;
    std::unique_ptr<CLXViewerApp> m_pApp;
    // Not owned: it belongs to the main window and must not be used after m_pApp is reset.
    CStatusBar* m_pStatusBar = nullptr; // the main window's
    std::unique_ptr<CMultiDocTemplate> m_pTemplate;
};

TEST(WorkspacePathTest, TheFileNamesExtensionBecomesLxw)
{
    // Only the last extension of the file name counts: "a.b.c" becomes "a.b.lxw", while the dot in
    // the folder "my.dir" is ignored and "run" just gains ".lxw". A trailing dot is not doubled,
    // an upper-case LXW is rewritten in lower case, and an empty path stays empty.
    const struct {
        const char* pszPath;
        const char* pszWorkspace;
    } cases[] = {
        {"/d/log.lxa", "/d/log.lxw"},
        {"/d/my.dir/run", "/d/my.dir/run.lxw"},
        {"/d/log.lxw", "/d/log.lxw"},
        {"/d/log.LXW", "/d/log.lxw"},
        {"/d/a.b.c", "/d/a.b.lxw"},
        {"/d/log.", "/d/log.lxw"},
        {"/d/.hidden", "/d/.hidden.lxw"}, // a hidden file's name has no extension
        {"", ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(CLXDoc::WorkspacePathFor(QString::fromUtf8(test.pszPath)), QString::fromUtf8(test.pszWorkspace))
            << test.pszPath;
}

TEST_F(WorkspaceDocumentTest, DeletingTakesOneWorkspaceMessageForEachGivenOne)
{
    CRecordingDoc* pDoc = NewWorkspace();
    ASSERT_NE(pDoc, nullptr);
    CLogMsg* pA = NewMessage(u"A");
    CLogMsg* pB = NewMessage(u"B");
    CLogMsg* pC = NewMessage(u"C");
    CLogMsg* pD = NewMessage(u"D");
    const CLXRefArray<CLogMsg> aplmAll = Messages({pA, pB, pC, pD});
    // The given messages are counted, not treated as a set. Taking {A} from {A, B, A, C} removes
    // the front A and leaves {B, A, C}, while {A, A} removes both. Given messages with no match
    // left are ignored, as the third A is in "more than there are", and their order does not have
    // to follow the workspace's.
    const struct {
        const char* pszName;
        std::vector<CLogMsg*> workspace;
        std::vector<CLogMsg*> deleted;
        std::vector<const CLogMsg*> kept;
    } cases[] = {
        {"both of a pair", {pA, pB, pA, pC}, {pA, pA}, {pB, pC}},
        {"the first of a pair", {pA, pB, pA, pC}, {pA}, {pB, pA, pC}},
        {"more than there are", {pA, pB, pA}, {pA, pA, pA, pB}, {}},
        {"in another order", {pA, pB, pC, pA}, {pC, pA, pB}, {pA}},
        {"none there", {pA, pB}, {pD, pC}, {pA, pB}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        pDoc->m_aplmMessages.RemoveAll();
        for (CLogMsg* pMsg : test.workspace)
            pDoc->m_aplmMessages.Add(pMsg);
        // Filling the array directly bypasses the document, and the flag is cleared here, so a
        // modified document below can only come from DeleteMessages.
        pDoc->SetModifiedFlag(FALSE);
        CLXRefArray<CLogMsg> aplmDeleted;
        for (CLogMsg* pMsg : test.deleted)
            aplmDeleted.Add(pMsg);
        pDoc->DeleteMessages(aplmDeleted, nullptr, TRUE);
        EXPECT_EQ(Contents(pDoc->m_aplmMessages), test.kept);
        // Removing nothing must not count as a change: in "none there" 2 messages are kept of 2,
        // so the flag has to stay clear.
        EXPECT_EQ(pDoc->IsModified(), test.kept.size() < test.workspace.size());
    }
    // The removed slots gave their references back: the test's arrays and the last case's
    // workspace hold the rest.
    EXPECT_EQ(pA->GetRefCount(), 2);
    // C and D are held by aplmAll alone, which makes 1. A is also in the workspace left by "none
    // there", which makes its 2. Each aplmDeleted gave up its references at the end of its round.
    EXPECT_EQ(pC->GetRefCount(), 1);
    EXPECT_EQ(pD->GetRefCount(), 1);
}

TEST_F(WorkspaceDocumentTest, DeletedMessagesAreShownDeletedOrDroppedInTheOtherWindows)
{
    CRecordingDoc* pDoc = NewWorkspace();
    ASSERT_NE(pDoc, nullptr);
    CLXFrame* pSource = FirstFrame();
    CLXFrame* pMarking = AddQueryWindow(pDoc);
    CLXFrame* pDropping = AddQueryWindow(pDoc);
    // With automatic deletion off, a window keeps a deleted message in its list and notes it in
    // m_mapDeleted; pDropping keeps the default and removes it.
    pMarking->m_pQuery->m_bAutoDelete = FALSE;
    CLogMsg* pA = NewMessage(u"A");
    CLogMsg* pB = NewMessage(u"B");
    const CLXRefArray<CLogMsg> aplm = Messages({pA, pB});
    pDoc->AddMessages(aplm, nullptr, TRUE);

    pDoc->DeleteMessages(Messages({pA}), pSource, FALSE);
    EXPECT_EQ(Contents(pDoc->m_aplmMessages), (std::vector<const CLogMsg*>{pB}));
    EXPECT_EQ(Contents(pSource->m_aplm), (std::vector<const CLogMsg*>{pA, pB})); // the excepted window
    EXPECT_FALSE(pSource->HasDeletedMessages());
    // The list alone looks untouched, the same as in the excepted window. The entry in
    // m_mapDeleted is what tells the two apart.
    EXPECT_EQ(Contents(pMarking->m_aplm), (std::vector<const CLogMsg*>{pA, pB}));
    EXPECT_EQ(pMarking->m_mapDeleted.count(pA), 1u);
    EXPECT_EQ(Contents(pDropping->m_aplm), (std::vector<const CLogMsg*>{pB}));

    // Restoring from the marking window gives the message back to the workspace and every
    // window, at the end.
    pMarking->RestoreDeleted(TRUE);
    EXPECT_EQ(Contents(pDoc->m_aplmMessages), (std::vector<const CLogMsg*>{pB, pA}));
    EXPECT_FALSE(pMarking->HasDeletedMessages());
    // A still stood in first place here, marked as deleted. It has to move to the end and not be
    // added a second time, so that this window agrees with the order in the workspace.
    EXPECT_EQ(Contents(pMarking->m_aplm), (std::vector<const CLogMsg*>{pB, pA}));
    EXPECT_EQ(Contents(pDropping->m_aplm), (std::vector<const CLogMsg*>{pB, pA}));
}

TEST_F(WorkspaceDocumentTest, AddedMessagesReachTheAutomaticallyRefreshedWindowsOrAllButTheExceptedOne)
{
    CRecordingDoc* pDoc = NewWorkspace();
    ASSERT_NE(pDoc, nullptr);
    CLXFrame* pAuto = FirstFrame();
    CLXFrame* pManual = AddQueryWindow(pDoc, FALSE);
    CLXFrame* pExcepted = AddQueryWindow(pDoc);
    CLogMsg* pA = NewMessage(u"A");
    CLogMsg* pB = NewMessage(u"B");
    pDoc->SetModifiedFlag(FALSE);

    // A received batch: automatically refreshed windows only.
    pDoc->AddMessages(Messages({pA}), pExcepted, FALSE);
    EXPECT_TRUE(pDoc->IsModified());
    EXPECT_EQ(Contents(pDoc->m_aplmMessages), (std::vector<const CLogMsg*>{pA}));
    EXPECT_EQ(Contents(pAuto->m_aplm), (std::vector<const CLogMsg*>{pA}));
    // This window is passed over because it does not refresh automatically, and the next one
    // because it is the exception, although it does refresh automatically.
    EXPECT_TRUE(pManual->m_aplm.IsEmpty());
    EXPECT_TRUE(pExcepted->m_aplm.IsEmpty());

    // Restored messages: every window.
    pDoc->AddMessages(Messages({pB}), nullptr, TRUE);
    EXPECT_EQ(Contents(pDoc->m_aplmMessages), (std::vector<const CLogMsg*>{pA, pB}));
    EXPECT_EQ(Contents(pAuto->m_aplm), (std::vector<const CLogMsg*>{pA, pB}));
    // A is still absent: a window is handed the new batch only and does not catch up on messages
    // it was passed over for.
    EXPECT_EQ(Contents(pManual->m_aplm), (std::vector<const CLogMsg*>{pB}));
    EXPECT_EQ(Contents(pExcepted->m_aplm), (std::vector<const CLogMsg*>{pB}));
}

TEST_F(WorkspaceDocumentTest, LostMessagesAreReportedByTheMainWindowOnceTheNoticeArrives)
{
    ASSERT_TRUE(PostNotice(m_pApp->GetMainWnd()->NoticeId(), WM_LX_MESSAGES_LOST));
    // Posting must only queue the notice; the box appears when the event loop delivers it.
    EXPECT_TRUE(m_boxes.Boxes().empty());
    QApplication::processEvents();
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].nIDHelp, 5114u);
    EXPECT_EQ(m_boxes.Boxes()[0].nIcon, MB_ICONERROR);
    EXPECT_TRUE(m_boxes.Boxes()[0].strText.contains(u"An unknown number of messages were lost."));
}

TEST_F(WorkspaceDocumentTest, DeleteAllAsksAndEmptiesTheWorkspaceAndEveryWindowOnlyOnOk)
{
    CRecordingDoc* pDoc = NewWorkspace();
    ASSERT_NE(pDoc, nullptr);
    CLXFrame* pOther = AddQueryWindow(pDoc, FALSE);
    CTestCmdUI update(ID_EDIT_DELETE_ALL);
    ASSERT_TRUE(pDoc->OnCmdMsg(ID_EDIT_DELETE_ALL, CN_UPDATE_COMMAND_UI, &update));
    // OnCmdMsg returned true all the same: the document handles the command's update, and its
    // answer for an empty workspace is to disable it.
    EXPECT_FALSE(update.m_bEnabled);

    CLogMsg* pA = NewMessage(u"A");
    pDoc->AddMessages(Messages({pA}), nullptr, TRUE);
    pDoc->SetModifiedFlag(FALSE);
    // A fresh object, so that the enabled state checked below comes from this call and is not left
    // over from the first one.
    CTestCmdUI enabled(ID_EDIT_DELETE_ALL);
    ASSERT_TRUE(pDoc->OnCmdMsg(ID_EDIT_DELETE_ALL, CN_UPDATE_COMMAND_UI, &enabled));
    EXPECT_TRUE(enabled.m_bEnabled);

    // Answers are queued in advance, because the box opens and closes inside SendCommand. The
    // command counts as handled even when the user cancels it.
    m_boxes.Answer(IDCANCEL);
    ASSERT_TRUE(m_pApp->GetMainWnd()->SendCommand(ID_EDIT_DELETE_ALL));
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_TRUE(m_boxes.Boxes()[0].strText.endsWith(u"Delete all messages from current workspace?"));
    EXPECT_EQ(m_boxes.Boxes()[0].nButtons, MB_OKCANCEL);
    EXPECT_EQ(m_boxes.Boxes()[0].nIcon, MB_ICONQUESTION);
    EXPECT_EQ(m_boxes.Boxes()[0].nIDHelp, 5024u);
    EXPECT_FALSE(pDoc->IsModified());
    EXPECT_EQ(pDoc->m_aplmMessages.GetSize(), 1u);
    EXPECT_EQ(pOther->m_aplm.GetSize(), 1u);

    m_boxes.Answer(IDOK);
    ASSERT_TRUE(m_pApp->GetMainWnd()->SendCommand(ID_EDIT_DELETE_ALL));
    EXPECT_EQ(m_boxes.Boxes().size(), 2u);
    EXPECT_TRUE(pDoc->IsModified());
    EXPECT_TRUE(pDoc->m_aplmMessages.IsEmpty());
    EXPECT_TRUE(FirstFrame()->m_aplm.IsEmpty());
    EXPECT_TRUE(pOther->m_aplm.IsEmpty());
}

TEST_F(WorkspaceDocumentTest, WhatTheDocumentDoesNotHandleGoesOnToItsTemplate)
{
    CRecordingDoc* pDoc = NewWorkspace();
    ASSERT_NE(pDoc, nullptr);
    // What the document does not handle goes on to its template.
    bool bRouted = false;
    // The handler refers to a local variable while the template lives on until TearDown, so this
    // command must not be sent after the test body ends.
    m_pTemplate->OnCommand(9300, [&bRouted] { bRouted = true; });
    EXPECT_TRUE(pDoc->OnCmdMsg(9300, CN_COMMAND, nullptr));
    EXPECT_TRUE(bRouted);
}

TEST_F(WorkspaceDocumentTest, TheLocalConnectionComesOnlyWithALastKnownGoodPort)
{
    CRecordingDoc* pWithout = NewWorkspace();
    ASSERT_NE(pWithout, nullptr);
    EXPECT_TRUE(pWithout->m_aConnections.IsEmpty());
    // The first workspace is closed so that the next one is the only one open and its window is
    // the active one when its query is linked.
    pWithout->OnCloseDocument();

    // Port and address must be set before the workspace is made, since the connection is added
    // during its creation.
    m_pApp->m_dwLKGPort = 2136;
    const std::u16string strAddress = u"127.0.0.1";
    std::copy(strAddress.begin(), strAddress.end(), m_pApp->m_szLKGAddress);
    // The copy brings no terminator with it. The address has 9 characters, in places 0 to 8, so
    // the closing zero goes to place 9.
    m_pApp->m_szLKGAddress[strAddress.size()] = 0;
    CRecordingDoc* pWith = NewWorkspace();
    ASSERT_NE(pWith, nullptr);
    ASSERT_EQ(pWith->m_aConnections.GetSize(), 1u);
    const CLXConnection* pLocal = pWith->m_aConnections[0];
    EXPECT_EQ(pLocal->m_strName, u"Local");
    EXPECT_EQ(pLocal->m_strAddress, strAddress);
    EXPECT_EQ(pLocal->m_uPort, 2136u);
    EXPECT_FALSE(pLocal->IsConnected());
    // The connection added by the program itself is no change by the user, so a new workspace must
    // not ask to be saved because of it.
    EXPECT_FALSE(pWith->IsModified());
}

TEST_F(WorkspaceDocumentTest, ClosingTheWorkspaceGivesTheMainWindowItsDefaultMenuAndTitle)
{
    CMainFrame* pMainFrame = m_pApp->GetMainWnd();
    // The application's own template is used, since GetDocument and the shared menu are asked of
    // the application. CloseAllDocuments in TearDown works on m_pTemplate, so this test closes the
    // document itself.
    CDocument* pDoc = m_pApp->GetDocTemplate()->OpenDocumentFile(QString());
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(pMainFrame->GetMenu(), m_pApp->GetDocTemplate()->m_hMenuShared);
    EXPECT_NE(pMainFrame->windowTitle(), "LXViewer");
    pDoc->OnCloseDocument();
    EXPECT_EQ(m_pApp->GetDocument(), nullptr);
    EXPECT_EQ(pMainFrame->GetMenu(), pMainFrame->GetDefaultMenu());
    QApplication::processEvents(); // the title's update
    EXPECT_EQ(pMainFrame->windowTitle(), "LXViewer");
}

TEST_F(WorkspaceDocumentTest, ClosingTheLastWindowLeavesTheWorkspaceOpen)
{
    CRecordingDoc* pDoc = NewWorkspace();
    ASSERT_NE(pDoc, nullptr);
    CLXFrame* pFrame = FirstFrame();
    // Once the window has closed, this pointer serves only as a value to search for and must not
    // be dereferenced, because the query may be gone.
    const CLXQuery* pQuery = pFrame->m_pQuery;
    pFrame->close();
    QApplication::processEvents(); // the frame is deleted once the loop runs
    EXPECT_EQ(OpenDocumentCount(), 1);
    EXPECT_TRUE(pDoc->GetViews().empty());
    // A query never changed goes with its window; nothing is asked.
    EXPECT_EQ(pDoc->m_aQueries.Find(pQuery), LX_INVALID_ULONG);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(WorkspaceDocumentTest, AModifiedWorkspaceIsOnlySavedWhenTheQuestionSaysYes)
{
    CRecordingDoc* pDoc = NewWorkspace();
    ASSERT_NE(pDoc, nullptr);
    EXPECT_TRUE(pDoc->SaveModified()); // not modified: no question
    EXPECT_TRUE(m_boxes.Boxes().empty());

    // A message marked deleted counts as a change only while the workspace closes.
    CLogMsg* pA = NewMessage(u"A");
    pDoc->AddMessages(Messages({pA}), nullptr, FALSE);
    // The mark is written straight into the window's map, without DeleteMessages, so the message
    // stays in the workspace and the modified flag is not touched.
    FirstFrame()->m_mapDeleted[pA] = 1;
    pDoc->SetModifiedFlag(FALSE);
    EXPECT_TRUE(pDoc->SaveModified());
    EXPECT_TRUE(m_boxes.Boxes().empty());
    pDoc->m_bAppClosing = TRUE;
    m_boxes.Answer(IDNO);
    EXPECT_TRUE(pDoc->SaveModified());
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].nIDHelp, AFX_IDP_ASK_TO_SAVE);
    EXPECT_TRUE(pDoc->m_astrSaved.empty());
    // No lets the close go on, so the result is true and the closing flag stays set, unlike after
    // a cancel, which clears it.
    EXPECT_TRUE(pDoc->m_bAppClosing);
}

TEST_F(WorkspaceDocumentTest, AQueryWindowThatRefusesCancelsTheSaveAndTheClose)
{
    CRecordingDoc* pDoc = NewWorkspace();
    ASSERT_NE(pDoc, nullptr);
    const QString strPath = Path("run.lxw", true);
    pDoc->SetPathName(strPath);
    CLogMsg* pA = NewMessage(u"A");
    pDoc->AddMessages(Messages({pA}), nullptr, FALSE);
    FirstFrame()->m_mapDeleted[pA] = 1;
    // With the query itself counted as saved, the deleted message is all this window has to ask
    // about, which gives two boxes in total: the workspace's and the window's.
    FirstFrame()->m_nQueryState = CLXFrame::QUERY_STATE_SAVED;
    pDoc->m_bAppClosing = TRUE;

    // Yes to saving, then Cancel to the window's question about its deleted messages.
    m_boxes.Answer(IDYES);
    m_boxes.Answer(IDCANCEL);
    EXPECT_FALSE(pDoc->SaveModified());
    ASSERT_EQ(m_boxes.Boxes().size(), 2u);
    EXPECT_EQ(m_boxes.Boxes()[1].nIDHelp, 5026u);
    EXPECT_EQ(StatusText(), "Operation cancelled.");
    EXPECT_TRUE(pDoc->m_astrSaved.empty());
    EXPECT_FALSE(pDoc->m_bAppClosing);
    EXPECT_TRUE(FirstFrame()->HasDeletedMessages());

    // Yes to both: the deleted message comes back and the workspace is saved.
    m_boxes.Clear();
    // The cancelled attempt cleared the flag, so it is set again; without it the mark on the
    // message would not count as a change and nothing would be asked.
    pDoc->m_bAppClosing = TRUE;
    m_boxes.Answer(IDYES);
    m_boxes.Answer(IDYES);
    EXPECT_TRUE(pDoc->SaveModified());
    EXPECT_EQ(m_boxes.Boxes().size(), 2u);
    EXPECT_FALSE(FirstFrame()->HasDeletedMessages());
    // A never left the workspace, as only the window's map was changed. Restoring it must leave it
    // there once, not twice.
    EXPECT_EQ(Contents(pDoc->m_aplmMessages), (std::vector<const CLogMsg*>{pA}));
    EXPECT_EQ(pDoc->m_astrSaved, (std::vector<QString>{strPath}));
}

TEST_F(WorkspaceDocumentTest, TheUnattendedEndOfSessionSavesWithoutQuestions)
{
    CRecordingDoc* pDoc = NewWorkspace();
    ASSERT_NE(pDoc, nullptr);
    const QString strPath = Path("night.lxw", true);
    pDoc->SetPathName(strPath);
    CLXFrame* pUnsaved = FirstFrame();
    const CLXQuery* pUnsavedQuery = pUnsaved->m_pQuery;
    CLXFrame* pSaved = AddQueryWindow(pDoc);
    pUnsaved->m_nQueryState = CLXFrame::QUERY_STATE_CHANGED;
    pSaved->m_nQueryState = CLXFrame::QUERY_STATE_SAVED;
    pSaved->m_pQuery->m_bAutoDelete = FALSE;
    CLogMsg* pA = NewMessage(u"A");
    CLogMsg* pB = NewMessage(u"B");
    pDoc->AddMessages(Messages({pA, pB}), nullptr, TRUE);
    pDoc->DeleteMessages(Messages({pA}), pUnsaved, FALSE); // shown deleted in pSaved
    // The flag is cleared so that the save below cannot be due to it; the mark on A in pSaved is
    // still there to be dealt with.
    pDoc->SetModifiedFlag(FALSE);

    m_pApp->m_bUnattended = TRUE;
    pDoc->m_bEndSession = TRUE;
    EXPECT_TRUE(pDoc->SaveModified());
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_TRUE(m_fileDialogs.Requests().empty());
    // The window is gone but its object can still be asked, since a closed frame is deleted only
    // when the event loop runs. No events may be processed before this check.
    EXPECT_TRUE(pUnsaved->IsDestroyed());
    EXPECT_EQ(pDoc->m_aQueries.Find(pUnsavedQuery), LX_INVALID_ULONG); // not saved with the workspace
    EXPECT_FALSE(pSaved->IsDestroyed());
    EXPECT_FALSE(pSaved->HasDeletedMessages());
    // Deleting A left {B}, and restoring it from pSaved without a question appended it, hence {B,
    // A}.
    EXPECT_EQ(Contents(pDoc->m_aplmMessages), (std::vector<const CLogMsg*>{pB, pA}));
    EXPECT_EQ(pDoc->m_astrSaved, (std::vector<QString>{strPath}));
    EXPECT_TRUE(pDoc->m_bEndSession);
}

TEST_F(WorkspaceDocumentTest, ACancelledSaveWhileClosingTakesTheReconnectMarks)
{
    CRecordingDoc* pDoc = NewWorkspace();
    ASSERT_NE(pDoc, nullptr);
    auto* pConnected = new CLXConnection(u"One", u"127.0.0.1", 2136);
    auto* pIdle = new CLXConnection(u"Two", u"127.0.0.1", 2137);
    pDoc->m_aConnections.Add(pConnected);
    pDoc->m_aConnections.Add(pIdle);
    // A socket object is enough to make the connection count as connected; the test does not need
    // a server.
    pConnected->m_pxsock = new CXSocket(pConnected, 0);
    pConnected->m_dwConnectTick = 7;
    // This connection has a mark but no socket, which shows that a cancelled close clears the
    // marks of all connections and not just of those it disconnected.
    pIdle->m_dwConnectTick = 9;
    pDoc->SetModifiedFlag();

    // File Close disconnects, keeping the marks, then asks: Cancel.
    m_boxes.Answer(IDCANCEL);
    ASSERT_TRUE(m_pApp->GetMainWnd()->SendCommand(ID_FILE_CLOSE));
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].nIDHelp, AFX_IDP_ASK_TO_SAVE);
    EXPECT_EQ(OpenDocumentCount(), 1);
    // Cancel keeps the workspace open but does not bring the connection back.
    EXPECT_FALSE(pConnected->IsConnected());
    EXPECT_EQ(pConnected->m_dwConnectTick, 0u);
    EXPECT_EQ(pIdle->m_dwConnectTick, 0u);
    EXPECT_FALSE(pDoc->m_bAppClosing);
    EXPECT_EQ(StatusText(), IdleText());

    // Without the close, a cancelled save keeps them.
    pConnected->m_dwConnectTick = 7;
    // The document is still modified, so the question comes again, but m_bAppClosing is now clear
    // and the mark of 7 survives the same answer.
    m_boxes.Answer(IDCANCEL);
    EXPECT_FALSE(pDoc->SaveModified());
    EXPECT_EQ(pConnected->m_dwConnectTick, 7u);
}

TEST_F(WorkspaceDocumentTest, CloseConnectionsKeepsTheMarks)
{
    CRecordingDoc* pDoc = NewWorkspace();
    ASSERT_NE(pDoc, nullptr);
    auto* pConnected = new CLXConnection(u"One", u"127.0.0.1", 2136);
    pDoc->m_aConnections.Add(pConnected);
    pConnected->m_pxsock = new CXSocket(pConnected, 0);
    pConnected->m_dwConnectTick = 7;
    // A text that differs from the idle message, so that it shows whether CloseConnections has set
    // the pane.
    m_pStatusBar->SetPaneText(0, QStringLiteral("before"));
    EXPECT_TRUE(pDoc->CloseConnections());
    EXPECT_FALSE(pConnected->IsConnected());
    EXPECT_EQ(pConnected->m_dwConnectTick, 7u);
    EXPECT_EQ(StatusText(), IdleText());
    // Nothing connected: the status text stays.
    m_pStatusBar->SetPaneText(0, QStringLiteral("before"));
    EXPECT_TRUE(pDoc->CloseConnections());
    EXPECT_EQ(StatusText(), "before");
}

TEST_F(WorkspaceDocumentTest, AnArchiveIsSavedUnderTheWorkspaceNameUnlessThatIsAnotherFile)
{
    // No such file yet: the save goes to it, and it becomes the document's name.
    CRecordingDoc* pDoc = NewWorkspace();
    ASSERT_NE(pDoc, nullptr);
    const QString strArchive = Path("log.lxa", true);
    const QString strWorkspace = Path("log.lxw", false);
    pDoc->SetPathName(strArchive);
    pDoc->SetModifiedFlag();
    ASSERT_TRUE(m_pApp->GetMainWnd()->SendCommand(ID_FILE_SAVE));
    EXPECT_TRUE(m_fileDialogs.Requests().empty());
    EXPECT_EQ(pDoc->m_astrSaved, (std::vector<QString>{strWorkspace}));
    EXPECT_EQ(pDoc->GetPathName(), strWorkspace);
    pDoc->OnCloseDocument();

    // It exists: Save As asks, proposing it; Cancel saves nothing and keeps the archive's name.
    Path("log.lxw", true);
    // A second workspace starts with an empty record of saves, so the counts below leave out the
    // save made above.
    pDoc = NewWorkspace();
    ASSERT_NE(pDoc, nullptr);
    pDoc->SetPathName(strArchive);
    pDoc->SetModifiedFlag();
    // A cancelled dialog must leave everything as it was: no save is tried, the name stays the
    // archive's and the document stays modified.
    m_fileDialogs.Cancel();
    ASSERT_TRUE(m_pApp->GetMainWnd()->SendCommand(ID_FILE_SAVE));
    ASSERT_EQ(m_fileDialogs.Requests().size(), 1u);
    EXPECT_FALSE(m_fileDialogs.Requests()[0].bOpen);
    EXPECT_EQ(m_fileDialogs.Requests()[0].strFileName, "log.lxw");
    EXPECT_TRUE(pDoc->m_astrSaved.empty());
    EXPECT_EQ(pDoc->GetPathName(), strArchive);
    EXPECT_TRUE(pDoc->IsModified());

    // Choosing it there, and confirming, replaces it.
    m_fileDialogs.Choose(strWorkspace);
    m_boxes.Answer(IDYES);
    ASSERT_TRUE(m_pApp->GetMainWnd()->SendCommand(ID_FILE_SAVE));
    // The recorder keeps adding up: this is the cancelled request and the present one. The last
    // save below leaves it at 2, which shows that no third dialog opened.
    EXPECT_EQ(m_fileDialogs.Requests().size(), 2u);
    EXPECT_EQ(m_boxes.Boxes().size(), 1u); // the dialog's question before it replaces a file
    EXPECT_EQ(pDoc->m_astrSaved, (std::vector<QString>{strWorkspace}));
    EXPECT_EQ(pDoc->GetPathName(), strWorkspace);

    // Now it is the document's own file: saved without asking.
    pDoc->SetModifiedFlag();
    ASSERT_TRUE(m_pApp->GetMainWnd()->SendCommand(ID_FILE_SAVE));
    EXPECT_EQ(m_fileDialogs.Requests().size(), 2u);
    // One save came from the confirmed dialog and one from this command; the cancelled attempt
    // added none.
    EXPECT_EQ(pDoc->m_astrSaved.size(), 2u);
}

} // namespace
