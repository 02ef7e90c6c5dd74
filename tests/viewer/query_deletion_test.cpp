// Query windows of one workspace in the viewer's main window, offscreen, driven through their
// real panes: rows deleted in one window and what the others show of them, Restore, the
// bookmark and mark commands, Refresh, and the closing of a window and of the main window with
// the save-query dialog. The boxes are answered by the recorder, the save-query dialog by the
// test. Each test runs under a sandbox LEXVAN_ROOT of its own.
#include "ShowWatcher.h"

#include "platform/qt/Edit.h"
#include "platform/qt/FileDialogRecorder.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/MultiDocTemplate.h"
#include "platform/qt/StatusBar.h"
#include "support/TestRoot.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/LXView.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/SaveQueryDlg.h"
#include "viewer/ViewerStrings.h"
#include "viewer/WorkspaceStrings.h"

#include "MessageArrays.h"
#include "TestViewerApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

CLogMsg* NewMessage(const char16_t* pszText)
{
    auto* pMsg = new CLogMsg();
    pMsg->m_lxsMessage = CLXString(pszText);
    return pMsg;
}

using Messages = std::vector<const CLogMsg*>;

// Answers the save-query dialogs as they show, one step each, in order.
class CSaveQueryScript : public QObject {
public:
    explicit CSaveQueryScript(std::vector<std::function<void(CSaveQueryDlg*)>> steps) : m_steps(std::move(steps))
    {
        qApp->installEventFilter(this);
    }
    ~CSaveQueryScript() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        auto* pDialog = qobject_cast<CSaveQueryDlg*>(pWatched);
        // A dialog may see more than one show event; each dialog takes one step.
        if (pDialog != nullptr && pEvent->type() == QEvent::Show && m_nNext < m_steps.size() &&
            !pDialog->property(kScripted).toBool()) {
            pDialog->setProperty(kScripted, true);
            QMetaObject::invokeMethod(pDialog, [pDialog, fn = m_steps[m_nNext]] { fn(pDialog); }, Qt::QueuedConnection);
            ++m_nNext;
        }
        return false;
    }
    size_t Shown() const { return m_nNext; }

private:
    static constexpr const char* kScripted = "lxScripted";
    std::vector<std::function<void(CSaveQueryDlg*)>> m_steps;
    size_t m_nNext = 0;
};

class QueryDeletionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pApp = StartTestViewer();
        ASSERT_NE(m_pApp, nullptr);
        // The main window's own status bar: its first pane shows the status texts.
        m_pStatusBar = m_pApp->GetMainWnd()->GetMessageBar();
        ASSERT_NE(m_pStatusBar, nullptr);
        // Every window is made with the query the test has given it (linked before it fills).
        // The application owns the template, so that closing its main window asks the workspace.
        m_pTemplate = new CMultiDocTemplate(
            IDR_LXTYPE, [] { return new CLXDoc; },
            [this] {
                auto* pFrame = new CLXFrame;
                CLXQuery* pQuery = m_pNextQuery != nullptr ? m_pNextQuery : new CLXQuery;
                m_pNextQuery = nullptr;
                pFrame->m_pQuery = pQuery;
                pQuery->m_pFrame = pFrame;
                m_pMadeQuery = pQuery;
                return pFrame;
            },
            [] { return new CLXView; });
        m_pApp->AddDocTemplate(m_pTemplate);
        m_pApp->GetMainWnd()->show();
        QApplication::setActiveWindow(m_pApp->GetMainWnd());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_pApp->GetMainWnd()));

        m_pDoc = dynamic_cast<CLXDoc*>(m_pTemplate->OpenDocumentFile(QString()));
        ASSERT_NE(m_pDoc, nullptr);
        m_pDoc->m_aQueries.Add(m_pMadeQuery);
        m_pMadeQuery->m_strName = u"Query 1";
    }
    void TearDown() override
    {
        m_pTemplate->CloseAllDocuments(TRUE);
        QMetaObject::invokeMethod(m_pApp->GetMainWnd(), &QWidget::close, Qt::QueuedConnection);
        EXPECT_EQ(m_pApp->Run(), 0);
        m_pApp.reset();
    }

    CLXFrame* FirstFrame() const { return m_pDoc->m_aQueries[0]->m_pFrame; }
    // Another window of the workspace over the messages it holds, its query named and set up
    // by the test.
    CLXFrame* AddWindow(const char16_t* pszName, const std::function<void(CLXQuery&)>& setUp = {})
    {
        auto* pQuery = new CLXQuery;
        pQuery->m_strName = pszName;
        if (setUp)
            setUp(*pQuery);
        m_pDoc->m_aQueries.Add(pQuery);
        m_pNextQuery = pQuery;
        auto* pFrame = dynamic_cast<CLXFrame*>(m_pTemplate->CreateNewFrame(m_pDoc, nullptr));
        EXPECT_NE(pFrame, nullptr);
        if (pFrame != nullptr)
            m_pTemplate->InitialUpdateFrame(pFrame, m_pDoc);
        return pFrame;
    }
    // The workspace receives the messages (every window takes them).
    std::vector<CLogMsg*> Receive(std::initializer_list<const char16_t*> texts)
    {
        std::vector<CLogMsg*> messages;
        CLXRefArray<CLogMsg> aplm;
        for (const char16_t* pszText : texts) {
            messages.push_back(NewMessage(pszText));
            aplm.Add(messages.back());
        }
        m_pDoc->AddMessages(aplm, nullptr, TRUE);
        return messages;
    }

    // The window's first pane, with the window active and the pane focused.
    static CLXView* Focus(CLXFrame* pFrame, int nPane = 0)
    {
        pFrame->MDIActivate();
        const std::vector<CLXView*> views = pFrame->GetViews();
        EXPECT_GT(views.size(), static_cast<size_t>(nPane));
        if (views.size() <= static_cast<size_t>(nPane))
            return nullptr;
        CLXView* pView = views[static_cast<size_t>(nPane)];
        pView->GetList()->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([pView] { return pView->GetList()->hasFocus(); }));
        return pView;
    }
    // Focuses the pane and selects the rows of the messages (the focus on the last one).
    static CLXView* Select(CLXFrame* pFrame, const std::vector<const CLogMsg*>& messages, int nPane = 0)
    {
        CLXView* pView = Focus(pFrame, nPane);
        if (pView == nullptr)
            return nullptr;
        pView->DeselectAll();
        for (const CLogMsg* plm : messages) {
            const ULONG ulRow = pFrame->FindMessage(plm);
            EXPECT_NE(ulRow, LX_INVALID_ULONG);
            pView->SetItemState(static_cast<int>(ulRow), CLXView::ITEM_SELECTED | CLXView::ITEM_FOCUSED,
                                CLXView::ITEM_SELECTED | CLXView::ITEM_FOCUSED);
        }
        return pView;
    }
    // A key on the frame's focused pane.
    static void Press(CLXFrame* pFrame, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        CLXView* pView = pFrame->GetActivePane();
        ASSERT_NE(pView, nullptr);
        QTest::keyClick(pView->GetList(), key, modifiers);
    }
    // The messages of the pane's selected rows, in row order.
    static Messages Selected(CLXView* pView)
    {
        pView->GetSelectedMessages();
        return Contents(pView->m_aplmSelected);
    }
    static const CLogMsg* Focused(CLXFrame* pFrame, CLXView* pView)
    {
        const int nRow = pView->GetFocusedItem();
        return nRow < 0 ? nullptr : pFrame->m_aplm[static_cast<ULONG>(nRow)];
    }
    BOOL HasQuery(const CLXQuery* pQuery) const
    {
        return m_pDoc->m_aQueries.Find(pQuery) != LX_INVALID_ULONG ? TRUE : FALSE;
    }
    QString StatusText() const { return m_pStatusBar->GetPaneText(0); }

    CTestRoot m_testRoot{"lxviewer-deletion"};
    CMessageBoxRecorder m_boxes;
    CFileDialogRecorder m_fileDialogs;
    std::unique_ptr<CLXViewerApp> m_pApp;
    CStatusBar* m_pStatusBar = nullptr;
    CMultiDocTemplate* m_pTemplate = nullptr; // the application's
    CLXDoc* m_pDoc = nullptr;
    CLXQuery* m_pNextQuery = nullptr;
    CLXQuery* m_pMadeQuery = nullptr;
};

TEST_F(QueryDeletionTest, ARowDeletedInOneWindowIsShownDeletedOrDroppedElsewhereAndRestoredEverywhere)
{
    CLXFrame* pA = FirstFrame();
    CLXFrame* pB = AddWindow(u"B", [](CLXQuery& query) { query.m_bAutoDelete = FALSE; });
    CLXFrame* pC = AddWindow(u"C"); // deletes automatically
    const std::vector<CLogMsg*> m = Receive({u"one", u"two", u"three"});
    for (CLXFrame* pFrame : {pA, pB, pC})
        ASSERT_EQ(Contents(pFrame->m_aplm), (Messages{m[0], m[1], m[2]}));

    Select(pA, {m[1]});
    Press(pA, Qt::Key_Delete);
    EXPECT_EQ(Contents(pA->m_aplm), (Messages{m[0], m[2]}));
    EXPECT_EQ(Contents(pB->m_aplm), (Messages{m[0], m[1], m[2]}));
    EXPECT_EQ(pB->m_mapDeleted.count(m[1]), 1u);
    EXPECT_EQ(pB->GetStateImage(m[1]), CLXView::STATE_IMAGE_DELETED);
    EXPECT_EQ(pB->GetStateImage(m[0]), CLXView::STATE_IMAGE_NONE);
    EXPECT_EQ(Contents(pC->m_aplm), (Messages{m[0], m[2]}));
    EXPECT_EQ(Contents(m_pDoc->m_aplmMessages), (Messages{m[0], m[2]}));
    EXPECT_TRUE(m_boxes.Boxes().empty());

    // Restore on a row that is not deleted beeps and changes nothing.
    Select(pB, {m[0]});
    Press(pB, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(m_boxes.Beeps().size(), 1u);
    EXPECT_EQ(Contents(m_pDoc->m_aplmMessages), (Messages{m[0], m[2]}));
    EXPECT_EQ(pB->m_mapDeleted.count(m[1]), 1u);

    // Restore in B on the deleted row: back in the workspace and every window, at the end of
    // these unsorted ones, and an ordinary row in B.
    Select(pB, {m[1]});
    Press(pB, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(Contents(m_pDoc->m_aplmMessages), (Messages{m[0], m[2], m[1]}));
    EXPECT_EQ(Contents(pA->m_aplm), (Messages{m[0], m[2], m[1]}));
    EXPECT_EQ(Contents(pB->m_aplm), (Messages{m[0], m[2], m[1]}));
    EXPECT_FALSE(pB->HasDeletedMessages());
    EXPECT_EQ(pB->GetStateImage(m[1]), CLXView::STATE_IMAGE_NONE);
    EXPECT_EQ(Contents(pC->m_aplm), (Messages{m[0], m[2], m[1]}));
    EXPECT_EQ(m_boxes.Beeps().size(), 1u);
}

TEST_F(QueryDeletionTest, RefreshAsksAboutDeletedMessagesFirst)
{
    CLXFrame* pA = FirstFrame();
    CLXFrame* pB = AddWindow(u"B", [](CLXQuery& query) { query.m_bAutoDelete = FALSE; });
    const struct {
        const char* pszName;
        int nAnswer;
        bool bKeptInB;      // B still shows the message after the refresh
        bool bInWorkspace;  // the workspace holds it again
    } cases[] = {
        {"Cancel changes nothing", IDCANCEL, true, false},
        {"No loses them for good", IDNO, false, false},
        {"Yes restores them first", IDYES, true, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        m_boxes.Clear();
        const std::vector<CLogMsg*> m = Receive({u"kept", u"deleted"});
        Select(pA, {m[1]});
        Press(pA, Qt::Key_Delete);
        ASSERT_EQ(pB->m_mapDeleted.count(m[1]), 1u);
        const Messages before = Contents(pB->m_aplm);

        m_boxes.Answer(test.nAnswer);
        Select(pB, {m[0]});
        Press(pB, Qt::Key_F5);
        ASSERT_EQ(m_boxes.Boxes().size(), 1u);
        EXPECT_EQ(m_boxes.Boxes()[0].nIDHelp, IDP_RESTORE_DELETED_FIRST);
        EXPECT_EQ(m_boxes.Boxes()[0].nButtons, static_cast<UINT>(MB_YESNOCANCEL));
        EXPECT_EQ(pB->FindMessage(m[1]) != LX_INVALID_ULONG, test.bKeptInB);
        EXPECT_EQ(m_pDoc->m_aplmMessages.Find(m[1]) != LX_INVALID_ULONG, test.bInWorkspace);
        if (test.nAnswer == IDCANCEL) {
            EXPECT_EQ(Contents(pB->m_aplm), before);
            EXPECT_EQ(pB->m_mapDeleted.count(m[1]), 1u);
        } else {
            EXPECT_FALSE(pB->HasDeletedMessages());
        }
        // The next round starts without deleted messages.
        pB->m_mapDeleted.clear();
    }
    // Without deleted messages nothing is asked.
    m_boxes.Clear();
    Focus(pB);
    Press(pB, Qt::Key_F5);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(QueryDeletionTest, RefreshKeepsEachPanesFocusSelectionAndSetsOfTheMessagesThatStay)
{
    CLXFrame* pFrame = FirstFrame();
    const std::vector<CLogMsg*> m = Receive({u"0", u"1", u"2", u"3", u"4"});
    // Two panes with their own focus and selection.
    Focus(pFrame);
    Press(pFrame, Qt::Key_F11);
    ASSERT_EQ(pFrame->GetViews().size(), 2u);
    CLXView* pTop = Select(pFrame, {m[0], m[2], m[4]}, 0);
    Press(pFrame, Qt::Key_F2, Qt::ControlModifier); // bookmarks on 0, 2, 4
    CLXView* pBottom = Select(pFrame, {m[1], m[3]}, 1);
    Press(pFrame, Qt::Key_F7); // marks on 1, 3
    ASSERT_EQ(Focused(pFrame, pBottom), m[3]);
    Select(pFrame, {m[0], m[2], m[4]}, 0);
    ASSERT_EQ(Focused(pFrame, pTop), m[4]);

    // The workspace loses two messages behind the window's back; a refresh shows the rest.
    m_pDoc->m_aplmMessages.Remove(m[0]);
    m_pDoc->m_aplmMessages.Remove(m[3]);
    Focus(pFrame, 0);
    Press(pFrame, Qt::Key_F5);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(Contents(pFrame->m_aplm), (Messages{m[1], m[2], m[4]}));
    EXPECT_EQ(Selected(pTop), (Messages{m[2], m[4]}));
    EXPECT_EQ(Focused(pFrame, pTop), m[4]);
    EXPECT_EQ(Selected(pBottom), (Messages{m[1]}));
    EXPECT_EQ(Focused(pFrame, pBottom), nullptr); // its message is gone
    EXPECT_EQ(pFrame->m_setBookmarks.size(), 2u);
    EXPECT_EQ(pFrame->GetStateImage(m[2]), CLXView::STATE_IMAGE_BOOKMARK);
    EXPECT_EQ(pFrame->m_mapMarks.size(), 1u);
    EXPECT_EQ(pFrame->GetStateImage(m[1]), CLXView::STATE_IMAGE_MARK);
}

TEST_F(QueryDeletionTest, BookmarksAndMarksToggleOnTheSelectionAndClear)
{
    CLXFrame* pFrame = FirstFrame();
    const std::vector<CLogMsg*> m = Receive({u"a", u"b", u"c"});
    const struct {
        const char* pszName;
        Qt::KeyboardModifiers toggle;
        Qt::Key toggleKey;
        Qt::KeyboardModifiers clear;
        Qt::Key clearKey;
        CLXFrame::MessageSet CLXFrame::*pSet;
    } cases[] = {
        {"bookmarks", Qt::ControlModifier, Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F2,
         &CLXFrame::m_setBookmarks},
        {"marks", Qt::NoModifier, Qt::Key_F7, Qt::ShiftModifier, Qt::Key_F7, &CLXFrame::m_mapMarks},
        {"marks by Ctrl+F7", Qt::ControlModifier, Qt::Key_F7, Qt::ShiftModifier, Qt::Key_F7, &CLXFrame::m_mapMarks},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        CLXFrame::MessageSet& rSet = pFrame->*test.pSet;
        Select(pFrame, {m[0]});
        Press(pFrame, test.toggleKey, test.toggle);
        ASSERT_EQ(rSet.size(), 1u);
        // A mixed selection: one in the set, one not; the toggle takes them all out.
        Select(pFrame, {m[0], m[1]});
        Press(pFrame, test.toggleKey, test.toggle);
        EXPECT_TRUE(rSet.empty());
        // None in the set: all go in.
        Press(pFrame, test.toggleKey, test.toggle);
        EXPECT_EQ(rSet.size(), 2u);
        EXPECT_EQ(rSet.count(m[0]) + rSet.count(m[1]), 2u);
        Press(pFrame, test.clearKey, test.clear);
        EXPECT_TRUE(rSet.empty());
    }
}

TEST_F(QueryDeletionTest, ClosingAWindowKeepsASavedQueryAndDiscardsANewOne)
{
    CLXQuery* pNewQuery = m_pDoc->m_aQueries[0];
    CLXFrame* pSaved = AddWindow(u"Saved");
    CLXQuery* pSavedQuery = pSaved->m_pQuery;
    pSaved->m_nQueryState = CLXFrame::QUERY_STATE_SAVED;
    m_pDoc->SetModifiedFlag(FALSE);

    QPointer<CLXFrame> pSavedWindow = pSaved;
    pSaved->close();
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_TRUE(pSaved->IsDestroyed());
    ASSERT_TRUE(HasQuery(pSavedQuery));
    EXPECT_FALSE(pSavedQuery->m_bOpen);
    EXPECT_TRUE(m_pDoc->IsModified());

    m_pDoc->SetModifiedFlag(FALSE);
    CLXFrame* pNew = FirstFrame();
    ASSERT_EQ(pNew->m_nQueryState, CLXFrame::QUERY_STATE_NEW);
    pNew->close();
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_TRUE(pNew->IsDestroyed());
    EXPECT_FALSE(HasQuery(pNewQuery));
    EXPECT_FALSE(m_pDoc->IsModified());
    // The windows go once the loop runs; the workspace stays open without any.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pSavedWindow == nullptr; }));
    EXPECT_EQ(pSavedQuery->m_pFrame, nullptr);
    EXPECT_EQ(m_pDoc->m_aQueries.GetSize(), 1u);
}

TEST_F(QueryDeletionTest, ClosingAWindowWithDeletedMessagesAsksToRestoreThem)
{
    CLXFrame* pA = FirstFrame();
    const struct {
        const char* pszName;
        int nAnswer;
        bool bClosed;
        bool bRestored; // the workspace and A hold the message again
    } cases[] = {
        {"Cancel", IDCANCEL, false, false},
        {"No", IDNO, true, false},
        {"Yes", IDYES, true, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        m_boxes.Clear();
        m_pStatusBar->SetPaneText(0, QString());
        CLXFrame* pB = AddWindow(u"B", [](CLXQuery& query) { query.m_bAutoDelete = FALSE; });
        pB->m_nQueryState = CLXFrame::QUERY_STATE_SAVED;
        const std::vector<CLogMsg*> m = Receive({u"deleted"});
        Select(pA, {m[0]});
        Press(pA, Qt::Key_Delete);
        ASSERT_TRUE(pB->HasDeletedMessages());

        m_boxes.Answer(test.nAnswer);
        pB->close();
        ASSERT_EQ(m_boxes.Boxes().size(), 1u);
        EXPECT_EQ(m_boxes.Boxes()[0].nIDHelp, IDP_RESTORE_DELETED_FIRST);
        EXPECT_EQ(pB->IsDestroyed(), test.bClosed);
        EXPECT_EQ(m_pDoc->m_aplmMessages.Find(m[0]) != LX_INVALID_ULONG, test.bRestored);
        EXPECT_EQ(pA->FindMessage(m[0]) != LX_INVALID_ULONG, test.bRestored);
        EXPECT_EQ(StatusText() == QStringLiteral("Operation cancelled."), test.nAnswer == IDCANCEL);
        if (!test.bClosed) {
            EXPECT_TRUE(pB->HasDeletedMessages());
            pB->m_mapDeleted.clear();
            pB->close();
            EXPECT_TRUE(pB->IsDestroyed());
        }
    }
}

TEST_F(QueryDeletionTest, ClosingAChangedQuerysWindowAsksToSaveIt)
{
    const struct {
        const char* pszName;
        int nAnswer;
        bool bClosed;
        bool bKept;
    } cases[] = {
        {"Cancel", IDCANCEL, false, true},
        {"No", IDNO, true, false},
        {"Yes", IDYES, true, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        m_pStatusBar->SetPaneText(0, QString());
        CLXFrame* pFrame = AddWindow(u"Query 2");
        CLXQuery* pQuery = pFrame->m_pQuery;
        pFrame->SetQueryChanged();
        ASSERT_EQ(pFrame->m_nQueryState, CLXFrame::QUERY_STATE_CHANGED);
        bool bRestoreShown = true;
        QString strName;
        CShowWatcher<CSaveQueryDlg> watcher([&](CSaveQueryDlg* pDialog) {
            strName = pDialog->NameEdit()->text();
            bRestoreShown = pDialog->RestoreBox()->isVisible();
            if (test.nAnswer == IDYES) {
                pDialog->NameEdit()->setText(QStringLiteral("Errors"));
                QTest::mouseClick(pDialog->YesButton(), Qt::LeftButton);
            } else {
                QTest::mouseClick(test.nAnswer == IDNO ? pDialog->NoButton() : pDialog->CancelButton(), Qt::LeftButton);
            }
        });
        pFrame->close();
        EXPECT_EQ(strName, QStringLiteral("Query 2"));
        EXPECT_FALSE(bRestoreShown); // nothing deleted to restore
        EXPECT_EQ(pFrame->IsDestroyed(), test.bClosed);
        EXPECT_EQ(HasQuery(pQuery), test.bKept);
        EXPECT_EQ(StatusText() == QStringLiteral("Operation cancelled."), test.nAnswer == IDCANCEL);
        if (test.nAnswer == IDYES) {
            EXPECT_EQ(pQuery->m_strName, u"Errors");
            EXPECT_FALSE(pQuery->m_bOpen);
        }
        if (test.nAnswer == IDCANCEL) {
            EXPECT_EQ(pFrame->m_nQueryState, CLXFrame::QUERY_STATE_CHANGED);
            pFrame->m_nQueryState = CLXFrame::QUERY_STATE_NEW;
            pFrame->close();
        }
    }
}

TEST_F(QueryDeletionTest, CancellingTheSaveQueryDialogKeepsTheMainWindowAndTheWorkspace)
{
    CLXFrame* pFrame = FirstFrame();
    CLXQuery* pQuery = pFrame->m_pQuery;
    const std::vector<CLogMsg*> m = Receive({u"a"});
    pFrame->SetQueryChanged();
    ASSERT_TRUE(m_pDoc->IsModified());

    // Yes to saving the workspace, then Cancel in the save-query dialog.
    m_boxes.Answer(IDYES);
    bool bAsked = false;
    CShowWatcher<CSaveQueryDlg> watcher([&](CSaveQueryDlg* pDialog) {
        bAsked = true;
        QTest::mouseClick(pDialog->CancelButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(m_pApp->GetMainWnd()->close());
    EXPECT_TRUE(bAsked);
    EXPECT_TRUE(m_pApp->GetMainWnd()->isVisible());
    EXPECT_FALSE(pFrame->IsDestroyed());
    EXPECT_EQ(pFrame->m_nQueryState, CLXFrame::QUERY_STATE_CHANGED);
    EXPECT_TRUE(HasQuery(pQuery));
    EXPECT_EQ(Contents(m_pDoc->m_aplmMessages), (Messages{m[0]}));
    EXPECT_TRUE(m_pDoc->IsModified());
    EXPECT_EQ(m_pTemplate->GetFirstDocPosition() != 0, true);
    EXPECT_EQ(StatusText(), QStringLiteral("Operation cancelled."));
}

TEST_F(QueryDeletionTest, SavingTheWorkspaceAsksAboutEachChangedQuery)
{
    CLXFrame* pFirst = FirstFrame();
    CLXQuery* pFirstQuery = pFirst->m_pQuery;
    CLXFrame* pSecond = AddWindow(u"Query 2", [](CLXQuery& query) { query.m_bAutoDelete = FALSE; });
    CLXQuery* pSecondQuery = pSecond->m_pQuery;
    const std::vector<CLogMsg*> m = Receive({u"a", u"b"});
    Select(pFirst, {m[1]});
    Press(pFirst, Qt::Key_Delete);
    ASSERT_TRUE(pSecond->HasDeletedMessages());
    pFirst->SetQueryChanged();
    pSecond->SetQueryChanged();
    // The workspace's file exists (a save to a missing one asks for a name).
    const std::filesystem::path path = m_testRoot.Path() / "run.lxw";
    std::ofstream(path).put('\0');
    m_pDoc->SetPathName(QString::fromStdString(path.string()));
    m_pDoc->m_bAppClosing = TRUE;

    // Yes to saving the workspace; the last window is asked first: its deleted message is
    // offered for restoring, and it is saved under a new name; the first window's query is
    // not kept, and its window closes.
    m_boxes.Answer(IDYES);
    bool abRestoreShown[2] = {false, true};
    CSaveQueryScript script({
        [&](CSaveQueryDlg* pDialog) {
            abRestoreShown[0] = pDialog->RestoreBox()->isVisible() && pDialog->RestoreBox()->isChecked();
            pDialog->NameEdit()->setText(QStringLiteral("Deleted b"));
            QTest::mouseClick(pDialog->YesButton(), Qt::LeftButton);
        },
        [&](CSaveQueryDlg* pDialog) {
            abRestoreShown[1] = pDialog->RestoreBox()->isVisible();
            QTest::mouseClick(pDialog->NoButton(), Qt::LeftButton);
        },
    });
    EXPECT_TRUE(m_pDoc->SaveModified());
    EXPECT_TRUE(m_fileDialogs.Requests().empty());
    EXPECT_EQ(script.Shown(), 2u);
    EXPECT_TRUE(abRestoreShown[0]);
    EXPECT_FALSE(abRestoreShown[1]);
    EXPECT_EQ(pSecond->m_nQueryState, CLXFrame::QUERY_STATE_SAVED);
    EXPECT_EQ(pSecondQuery->m_strName, u"Deleted b");
    EXPECT_FALSE(pSecond->HasDeletedMessages());
    EXPECT_EQ(Contents(m_pDoc->m_aplmMessages), (Messages{m[0], m[1]}));
    EXPECT_TRUE(pFirst->IsDestroyed());
    EXPECT_FALSE(HasQuery(pFirstQuery));
    EXPECT_TRUE(HasQuery(pSecondQuery));
    EXPECT_FALSE(m_pDoc->IsModified());
}

} // namespace
