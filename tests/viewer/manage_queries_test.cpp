// The Manage Queries dialog in the running viewer, driven through its real widgets: the list
// sorted without regard to case with the active query selected and the open ones checked, the
// buttons that follow the selection, the check that opens and closes windows (the save
// question answered No, Cancel or Yes with a new name), Delete of saved and unsaved queries,
// New and Copy (of a query without a window, and of one whose window is minimised), Rename,
// Filter and the double-click. Each test runs under a sandbox LEXVAN_ROOT of its own, with the
// boxes going to the recorder.
#include "ShowWatcher.h"

#include "platform/qt/Edit.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "support/TestRoot.h"
#include "viewer/FilterDlg.h"
#include "viewer/LXCheckListBox.h"
#include "viewer/LXDoc.h"
#include "viewer/LXDocTemplate.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/ManageQueriesDlg.h"
#include "viewer/RenameQueryDlg.h"
#include "viewer/SaveQueryDlg.h"
#include "viewer/ViewerCommandIds.h"

#include "TestViewerApp.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class ManageQueriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pApp = StartTestViewer();
        ASSERT_NE(m_pApp, nullptr);
        m_pApp->m_bChildMaximized = FALSE;
        m_pTemplate = dynamic_cast<CLXDocTemplate*>(m_pApp->GetDocTemplate());
        ASSERT_NE(m_pTemplate, nullptr);
        m_pDoc = dynamic_cast<CLXDoc*>(m_pTemplate->OpenDocumentFile(QString()));
        ASSERT_NE(m_pDoc, nullptr);
        ASSERT_EQ(m_pDoc->m_aQueries.GetSize(), 1U); // "Query 1", in a window of its own
    }
    void TearDown() override
    {
        if (CLXDoc* pDoc = m_pApp->GetDocument())
            pDoc->SetModifiedFlag(FALSE);
        for (CLXQuery* pQuery : m_pDoc->m_aQueries) {
            if (pQuery->m_pFrame != nullptr)
                pQuery->m_pFrame->m_nQueryState = CLXFrame::QUERY_STATE_SAVED;
        }
        QMetaObject::invokeMethod(m_pApp->GetMainWnd(), &QWidget::close, Qt::QueuedConnection);
        EXPECT_EQ(m_pApp->Run(), 0);
        m_pApp.reset();
    }

    CMainFrame* Frame() const { return m_pApp->GetMainWnd(); }
    CLXQuery* AddQuery(const char16_t* pszName)
    {
        auto* pQuery = new CLXQuery;
        pQuery->m_strName = pszName;
        m_pDoc->m_aQueries.Add(pQuery);
        return pQuery;
    }
    CLXQuery* Find(const char16_t* pszName) const
    {
        for (CLXQuery* pQuery : m_pDoc->m_aQueries) {
            if (pQuery->m_strName == pszName)
                return pQuery;
        }
        return nullptr;
    }
    // Runs the dialog modally; drive is called once it shows and is active, and must end it
    // (or the dialog ends itself).
    int Run(const std::function<void(CManageQueriesDlg*)>& drive)
    {
        CManageQueriesDlg dialog(m_pDoc, m_pTemplate, Frame());
        CShowWatcher<CManageQueriesDlg> watcher([drive](CManageQueriesDlg* pDialog) {
            pDialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(pDialog));
            drive(pDialog);
            // A failed check leaves no dialog open behind it.
            if (pDialog->isVisible())
                pDialog->reject();
        });
        return dialog.DoModal();
    }
    // The list as "name" or "name [x]" for a checked item, "*" after the selected one.
    static std::vector<std::string> Items(const CManageQueriesDlg* pDialog)
    {
        std::vector<std::string> items;
        const CLXCheckListBox* pList = pDialog->QueryList();
        for (int i = 0; i < pList->GetCount(); i++) {
            QString strText;
            pList->GetText(i, strText);
            std::string strItem = strText.toStdString();
            if (pList->GetCheck(i) == BST_CHECKED)
                strItem += " [x]";
            if (pList->GetCurSel() == i)
                strItem += " *";
            items.push_back(strItem);
        }
        return items;
    }
    // Which of Activate, Rename, Settings, Filter, New, Copy, Delete are enabled, as "1"/"0".
    static std::string Buttons(const CManageQueriesDlg* pDialog)
    {
        std::string str;
        for (const QPushButton* pButton : {pDialog->ActivateButton(), pDialog->RenameButton(),
                                           pDialog->SettingsButton(), pDialog->FilterButton(), pDialog->NewButton(),
                                           pDialog->CopyButton(), pDialog->DeleteButton()})
            str += pButton->isEnabled() ? '1' : '0';
        return str;
    }
    static void Select(CManageQueriesDlg* pDialog, const QString& strName)
    {
        CLXCheckListBox* pList = pDialog->QueryList();
        const int nIndex = pList->FindStringExact(-1, strName);
        ASSERT_GE(nIndex, 0) << strName.toStdString();
        pList->SetCurSel(nIndex);
    }
    // Toggles the check of the named item from the keyboard.
    static void Toggle(CManageQueriesDlg* pDialog, const QString& strName)
    {
        Select(pDialog, strName);
        pDialog->QueryList()->setFocus();
        QTest::keyClick(pDialog->QueryList(), Qt::Key_Space);
    }
    static void Click(QPushButton* pButton) { QTest::mouseClick(pButton, Qt::LeftButton); }

    CTestRoot m_testRoot{"lxviewer-manage"};
    CMessageBoxRecorder m_boxes;
    std::unique_ptr<CLXViewerApp> m_pApp;
    CLXDocTemplate* m_pTemplate = nullptr;
    CLXDoc* m_pDoc = nullptr;
};

TEST_F(ManageQueriesTest, ListsTheQueriesSortedWithoutCaseWithTheActiveOneSelectedAndTheOpenOnesChecked)
{
    AddQuery(u"c");
    CLXQuery* pB = AddQuery(u"B");
    AddQuery(u"a");
    ASSERT_TRUE(m_pTemplate->ActivateQuery(pB));
    ASSERT_EQ(Frame()->MDIGetActive(), pB->m_pFrame);
    const int nResult = Run([](CManageQueriesDlg* pDialog) {
        EXPECT_EQ(Items(pDialog), (std::vector<std::string>{"a", "B [x] *", "c", "Query 1 [x]"}));
        EXPECT_EQ(Buttons(pDialog), "1111111");
        EXPECT_EQ(pDialog->CloseButton()->isDefault(), true);
        // The selection cancelled: only New (and Close) stay, and the focus leaves a button.
        pDialog->DeleteButton()->setFocus();
        pDialog->QueryList()->SetCurSel(-1);
        EXPECT_EQ(Buttons(pDialog), "0000100");
        EXPECT_EQ(pDialog->focusWidget(), pDialog->QueryList());
        Click(pDialog->CloseButton());
    });
    EXPECT_EQ(nResult, IDCANCEL);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ManageQueriesTest, AnEmptyWorkspaceOffersOnlyNewWhichAddsTheNewQueryCheckedAndSelected)
{
    m_pDoc->m_aQueries[0]->m_pFrame->close(); // a new query goes with its window
    ASSERT_EQ(m_pDoc->m_aQueries.GetSize(), 0U);
    Run([this](CManageQueriesDlg* pDialog) {
        EXPECT_TRUE(Items(pDialog).empty());
        EXPECT_EQ(Buttons(pDialog), "0000100");
        Click(pDialog->NewButton());
        ASSERT_EQ(m_pDoc->m_aQueries.GetSize(), 1U);
        EXPECT_NE(m_pDoc->m_aQueries[0]->m_pFrame, nullptr);
        EXPECT_EQ(Items(pDialog), (std::vector<std::string>{"Query 1 [x] *"}));
        EXPECT_EQ(Buttons(pDialog), "1111111");
        Click(pDialog->CloseButton());
    });
}

TEST_F(ManageQueriesTest, ClearingTheCheckOfAChangedQueryFollowsTheSaveAnswer)
{
    const struct {
        const char* pszAnswer;
        std::function<void(CSaveQueryDlg*)> answer;
        std::vector<std::string> items; // the list afterwards
        ULONG nQueries;                 // the workspace's queries after the answer
    } cases[] = {
        // No: the query goes with its window, and so does its item.
        {"No", [](CSaveQueryDlg* p) { Click(p->NoButton()); }, {"b"}, 1},
        // Cancel: the window stays, and the item is checked again.
        {"Cancel", [](CSaveQueryDlg* p) { Click(p->CancelButton()); }, {"b", "Query 1 [x] *"}, 2},
        // Yes under a new name: the item moves to the name's sorted place.
        {"Yes",
         [](CSaveQueryDlg* p) {
             p->NameEdit()->selectAll();
             QTest::keyClicks(p->NameEdit(), QStringLiteral("A saved"));
             Click(p->YesButton());
         },
         {"A saved *", "b"},
         2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszAnswer);
        // Each case starts from "b" without a window and a changed "Query 1" in its own.
        if (Find(u"b") == nullptr)
            AddQuery(u"b");
        if (CLXQuery* pB = Find(u"b"); pB->m_pFrame != nullptr) {
            pB->m_pFrame->m_nQueryState = CLXFrame::QUERY_STATE_SAVED;
            pB->m_pFrame->close();
        }
        CLXQuery* pQuery = Find(u"Query 1");
        ASSERT_NE(pQuery, nullptr);
        ASSERT_NE(pQuery->m_pFrame, nullptr);
        pQuery->m_pFrame->SetQueryChanged();
        ASSERT_EQ(pQuery->m_pFrame->m_nQueryState, CLXFrame::QUERY_STATE_CHANGED);
        bool bAsked = false;
        Run([&](CManageQueriesDlg* pDialog) {
            CShowWatcher<CSaveQueryDlg> answer([&](CSaveQueryDlg* pSave) {
                bAsked = true;
                test.answer(pSave);
            });
            Toggle(pDialog, QStringLiteral("Query 1"));
            EXPECT_EQ(Items(pDialog), test.items);
            EXPECT_EQ(Buttons(pDialog), pDialog->QueryList()->GetCurSel() >= 0 ? "1111111" : "0000100");
            if (test.nQueries == 1) {
                // Nothing is left of the query that went: a new query, which may well take
                // the freed one's address, is listed once and alone under its name, and the
                // old row's id resolves to nothing (the sanitizers watch this).
                Click(pDialog->NewButton());
                EXPECT_EQ(Items(pDialog), (std::vector<std::string>{"b", "Query 1 [x] *"}));
                Toggle(pDialog, QStringLiteral("b"));
                EXPECT_EQ(Items(pDialog), (std::vector<std::string>{"b [x] *", "Query 1 [x]"}));
            }
            Click(pDialog->CloseButton());
        });
        EXPECT_TRUE(bAsked);
        EXPECT_EQ(m_pDoc->m_aQueries.GetSize(), 2U); // after No, the new "Query 1"
        if (CLXQuery* pSaved = Find(u"A saved")) {
            // The next case again with a changed "Query 1".
            pSaved->m_strName = u"Query 1";
        }
        m_boxes.Clear();
    }
}

TEST_F(ManageQueriesTest, DeleteDestroysTheWindowWithoutAQuestionAndMarksTheWorkspaceOnlyForASavedQuery)
{
    const struct {
        const char* pszCase;
        int nState;
        BOOL bModified;
    } cases[] = {
        {"saved", CLXFrame::QUERY_STATE_SAVED, TRUE},
        {"changed, never saved", CLXFrame::QUERY_STATE_CHANGED, FALSE},
        {"new, never saved", CLXFrame::QUERY_STATE_NEW, FALSE},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszCase);
        if (m_pDoc->m_aQueries.GetSize() == 0) {
            ASSERT_TRUE(Frame()->SendCommand(ID_QUERY_NEW));
            ASSERT_EQ(m_pDoc->m_aQueries.GetSize(), 1U);
        }
        CLXQuery* pQuery = m_pDoc->m_aQueries[0];
        ASSERT_NE(pQuery->m_pFrame, nullptr);
        pQuery->m_pFrame->m_nQueryState = test.nState;
        m_pDoc->SetModifiedFlag(FALSE);
        Run([](CManageQueriesDlg* pDialog) {
            CShowWatcher<CSaveQueryDlg> unexpected([](CSaveQueryDlg* pSave) {
                ADD_FAILURE() << "the save question was asked";
                Click(pSave->CancelButton());
            });
            Select(pDialog, QStringLiteral("Query 1"));
            pDialog->DeleteButton()->setFocus();
            Click(pDialog->DeleteButton());
            EXPECT_TRUE(Items(pDialog).empty());
            EXPECT_EQ(Buttons(pDialog), "0000100");
            EXPECT_EQ(pDialog->focusWidget(), pDialog->QueryList());
            Click(pDialog->CloseButton());
        });
        EXPECT_EQ(m_pDoc->m_aQueries.GetSize(), 0U);
        EXPECT_EQ(m_pDoc->IsModified(), test.bModified);
        EXPECT_TRUE(Frame()->GetChildFrames().empty());
        EXPECT_TRUE(m_boxes.Boxes().empty());
    }
}

TEST_F(ManageQueriesTest, CopyCopiesTheChosenQueryOnceItsWindowIsActive)
{
    // Alpha has no window; Beta's is minimised behind the active "Query 1".
    CLXQuery* pAlpha = AddQuery(u"Alpha");
    pAlpha->m_bAutoDelete = FALSE;
    CLXQuery* pBeta = AddQuery(u"Beta");
    pBeta->m_bAutoSort = FALSE;
    ASSERT_TRUE(m_pTemplate->ActivateQuery(pBeta));
    pBeta->m_pFrame->showMinimized();
    CLXFrame* pFirst = Find(u"Query 1")->m_pFrame;
    Frame()->MDIActivate(pFirst);
    ASSERT_EQ(Frame()->MDIGetActive(), pFirst);
    Run([&](CManageQueriesDlg* pDialog) {
        Select(pDialog, QStringLiteral("Alpha"));
        Click(pDialog->CopyButton());
        ASSERT_NE(pAlpha->m_pFrame, nullptr);
        ASSERT_EQ(m_pDoc->m_aQueries.GetSize(), 4U);
        const CLXQuery* pCopy = m_pDoc->m_aQueries[3];
        EXPECT_EQ(pCopy->m_strName, u"Query 2");
        EXPECT_FALSE(pCopy->m_bAutoDelete);
        EXPECT_NE(pCopy->m_pFrame, nullptr);
        EXPECT_EQ(Items(pDialog), (std::vector<std::string>{"Alpha [x]", "Beta [x]", "Query 1 [x]", "Query 2 [x] *"}));

        Select(pDialog, QStringLiteral("Beta"));
        Click(pDialog->CopyButton());
        ASSERT_EQ(m_pDoc->m_aQueries.GetSize(), 5U);
        const CLXQuery* pBetaCopy = m_pDoc->m_aQueries[4];
        EXPECT_EQ(pBetaCopy->m_strName, u"Query 3");
        EXPECT_FALSE(pBetaCopy->m_bAutoSort);
        EXPECT_TRUE(pBetaCopy->m_bAutoDelete);
        EXPECT_EQ(Items(pDialog).back(), "Query 3 [x] *");
        Click(pDialog->CloseButton());
    });
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ManageQueriesTest, RenameMovesTheItemToItsSortedPlaceAndFilterOpensAWindowFirst)
{
    CLXQuery* pZed = AddQuery(u"Zed");
    Run([&](CManageQueriesDlg* pDialog) {
        CShowWatcher<CRenameQueryDlg> rename([](CRenameQueryDlg* pRename) {
            pRename->NameEdit()->selectAll();
            QTest::keyClicks(pRename->NameEdit(), QStringLiteral("alpha"));
            Click(pRename->OkButton());
        });
        Select(pDialog, QStringLiteral("Zed"));
        Click(pDialog->RenameButton());
        EXPECT_EQ(pZed->m_strName, u"alpha");
        EXPECT_EQ(Items(pDialog), (std::vector<std::string>{"alpha *", "Query 1 [x]"}));

        bool bFilterShown = false;
        CShowWatcher<CFilterDlg> filter([&](CFilterDlg* pFilter) {
            bFilterShown = true;
            EXPECT_EQ(pFilter->parentWidget(), pDialog);
            Click(pFilter->CancelButton());
        });
        Click(pDialog->FilterButton());
        EXPECT_TRUE(bFilterShown);
        EXPECT_NE(pZed->m_pFrame, nullptr);
        EXPECT_EQ(Items(pDialog), (std::vector<std::string>{"alpha [x] *", "Query 1 [x]"}));
        Click(pDialog->CloseButton());
    });
}

TEST_F(ManageQueriesTest, ADoubleClickActivatesTheItemsQueryAndNothingBesideTheItems)
{
    CLXQuery* pAlpha = AddQuery(u"Alpha");
    const int nResult = Run([&](CManageQueriesDlg* pDialog) {
        CLXCheckListBox* pList = pDialog->QueryList();
        const QRect rectLast = pList->visualItemRect(pList->item(pList->GetCount() - 1));
        const QPoint ptEmpty(rectLast.center().x(), rectLast.bottom() + rectLast.height() * 2);
        ASSERT_LT(ptEmpty.y(), pList->viewport()->height());
        // (a click, then the double click: the events a double click brings)
        QTest::mouseClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier, ptEmpty);
        QTest::mouseDClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier, ptEmpty);
        ASSERT_TRUE(pDialog->isVisible());
        EXPECT_EQ(pAlpha->m_pFrame, nullptr);
        const QRect rectAlpha = pList->visualItemRect(pList->item(pList->FindStringExact(-1, QStringLiteral("Alpha"))));
        QTest::mouseClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier, rectAlpha.center());
        EXPECT_TRUE(pDialog->isVisible());
        QTest::mouseDClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier, rectAlpha.center());
        EXPECT_FALSE(pDialog->isVisible());
    });
    EXPECT_EQ(nResult, IDCANCEL);
    ASSERT_NE(pAlpha->m_pFrame, nullptr);
    EXPECT_EQ(Frame()->MDIGetActive(), pAlpha->m_pFrame);
}

TEST_F(ManageQueriesTest, TheQueriesCommandOpensTheDialogOverTheMainWindow)
{
    bool bShown = false;
    CShowWatcher<CManageQueriesDlg> watcher([&](CManageQueriesDlg* pDialog) {
        bShown = true;
        EXPECT_EQ(pDialog->parentWidget(), Frame());
        EXPECT_EQ(pDialog->windowTitle(), QStringLiteral("Manage Queries"));
        EXPECT_EQ(Items(pDialog), (std::vector<std::string>{"Query 1 [x] *"}));
        Click(pDialog->CloseButton());
    });
    EXPECT_TRUE(Frame()->SendCommand(ID_QUERY_QUERIES));
    EXPECT_TRUE(bShown);
}

} // namespace
