// The query-name dialogs run modally and answered through their real widgets: the name rule
// (required, unique in the workspace with exact case, the query's own name never a clash),
// Yes, No and Cancel of the save-query dialog with its restore box, and the rename dialog's OK
// that renames the query, saves it in the workspace and marks the workspace modified.
#include "ShowWatcher.h"

#include "platform/qt/Edit.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/QueryNameRule.h"
#include "viewer/RenameQueryDlg.h"
#include "viewer/SaveQueryDlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

// Each test builds a dialog over the fixture's document and hands it to Run with a callback that
// plays the user. DoModal blocks until that callback ends the dialog, so a callback must leave by
// some button or key on every path. What can be seen only while the dialog is up is copied into
// locals or checked in the callback; the result code, the dialog's getters, the queries and the
// modified flag are checked afterwards. Boxes collect in one recorder for the whole test, so loops
// clear it before each case.
class QueryNameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two queries are the least that tells a clash with another query from a query meeting its
        // own name.
        for (const char16_t* pszName : {u"Query 1", u"Query 2"}) {
            auto* pQuery = new CLXQuery;
            pQuery->m_strName = pszName;
            m_doc.m_aQueries.Add(pQuery);
        }
        // Starts from an unmodified document, so that IsModified later tells only what a dialog
        // did.
        m_doc.SetModifiedFlag(FALSE);
    }
    // Index 0 is "Query 1" and 1 is "Query 2", in the order SetUp adds them.
    CLXQuery* Query(int nIndex) const { return m_doc.m_aQueries[static_cast<ULONG>(nIndex)]; }

    // Runs the dialog modally; drive is called once it shows and is active (so that its
    // mnemonics work), and must end it.
    template <class Dialog>
    static int Run(Dialog& dialog, std::function<void(Dialog*)> drive)
    {
        // The watcher must exist before DoModal is called, because nothing after that call runs
        // until the dialog has ended.
        CShowWatcher<Dialog> watcher([drive = std::move(drive)](Dialog* pDialog) {
            pDialog->activateWindow();
            // EXPECT and not ASSERT: an ASSERT would leave the callback before drive runs, and
            // nobody would end the dialog.
            EXPECT_TRUE(QTest::qWaitForWindowActive(pDialog));
            drive(pDialog);
        });
        return dialog.DoModal();
    }
    // Types strText over the whole name and clicks the button.
    static void Enter(CEdit* pName, const QString& strText, QPushButton* pButton)
    {
        // The old text is deleted by a key of its own, since typing an empty strText sends no keys
        // and would leave the old name standing.
        pName->selectAll();
        QTest::keyClick(pName, Qt::Key_Delete);
        QTest::keyClicks(pName, strText);
        // The click is delivered before mouseClick returns, so the caller can tell from isVisible
        // whether the dialog accepted the name.
        QTest::mouseClick(pButton, Qt::LeftButton);
    }

    CMessageBoxRecorder m_boxes;
    CLXDoc m_doc;
};

// One rule is tried per row, each on a new dialog that opens for "Query 1". A refused name leaves
// the dialog open, so such a case can end only through Cancel.
TEST_F(QueryNameTest, SaveAcceptsANameOnlyWhenItIsGivenAndFree)
{
    const struct {
        const char* pszName;
        UINT nBox; // the refusal's box, 0 when the name is accepted
    } cases[] = {
        {"", IDP_OBJECT_NAME_REQUIRED},
        {"Query 2", IDP_OBJECT_NAME_NOT_UNIQUE},
        {"query 2", 0}, // another case is another name
        {"Query 1", 0}, // the query's own name
        {"Errors", 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        m_boxes.Clear();
        const QString strName = QString::fromUtf8(test.pszName);
        CSaveQueryDlg dialog(QStringLiteral("Query 1"), nullptr, FALSE, &m_doc);
        bool bStayed = false;
        const int nResult = Run<CSaveQueryDlg>(dialog, [&](CSaveQueryDlg* pDialog) {
            Enter(pDialog->NameEdit(), strName, pDialog->YesButton());
            // An accepted name has already closed the dialog, and there is nothing left to cancel.
            if (!pDialog->isVisible())
                return;
            // Refused: the dialog stays with the name field focused, a clash wholly selected.
            bStayed = true;
            EXPECT_EQ(pDialog->focusWidget(), pDialog->NameEdit());
            // After the required-name refusal the field is empty, so the selection is too; a null
            // QString compares equal to an empty one.
            EXPECT_EQ(pDialog->NameEdit()->selectedText(), test.nBox == IDP_OBJECT_NAME_NOT_UNIQUE ? strName : QString());
            // Without this click DoModal would never return after a refusal; it is also why
            // refused cases expect IDCANCEL below.
            QTest::mouseClick(pDialog->CancelButton(), Qt::LeftButton);
        });
        if (test.nBox == 0) {
            EXPECT_EQ(nResult, IDYES);
            EXPECT_FALSE(bStayed);
            EXPECT_EQ(dialog.GetName(), strName);
            EXPECT_TRUE(m_boxes.Boxes().empty());
        } else {
            EXPECT_EQ(nResult, IDCANCEL);
            EXPECT_TRUE(bStayed);
            // ASSERT, because the next lines index the first box.
            ASSERT_EQ(m_boxes.Boxes().size(), 1u);
            // The id tells which refusal came up; the text is checked besides, so that a right id
            // with a wrong text fails as well.
            EXPECT_EQ(m_boxes.Boxes()[0].nIDHelp, test.nBox);
            EXPECT_TRUE(m_boxes.Boxes()[0].strText.contains(test.nBox == IDP_OBJECT_NAME_REQUIRED
                                                                ? QStringLiteral("Please enter a name to identify the object.")
                                                                : QStringLiteral("already exists in the workspace")));
        }
    }
}

// Every way out but Yes must skip the name rule. Yes is then reached by Return from within the
// name field.
TEST_F(QueryNameTest, SaveEndsAtOnceWithNoOrCancelAndTakesEnterAsYes)
{
    const struct {
        const char* pszName;
        // std::function lets lambdas of different types share one table column.
        std::function<void(CSaveQueryDlg*)> end;
        int nResult;
    } cases[] = {
        {"No", [](CSaveQueryDlg* p) { QTest::mouseClick(p->NoButton(), Qt::LeftButton); }, IDNO},
        {"Cancel", [](CSaveQueryDlg* p) { QTest::mouseClick(p->CancelButton(), Qt::LeftButton); }, IDCANCEL},
        {"Esc", [](CSaveQueryDlg* p) { QTest::keyClick(p->NameEdit(), Qt::Key_Escape); }, IDCANCEL},
        {"Alt+N", [](CSaveQueryDlg* p) { QTest::keyClick(p->NameEdit(), Qt::Key_N, Qt::AltModifier); }, IDNO},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        m_boxes.Clear();
        CSaveQueryDlg dialog(QStringLiteral("Query 1"), nullptr, TRUE, &m_doc);
        const int nResult = Run<CSaveQueryDlg>(dialog, [&](CSaveQueryDlg* pDialog) {
            // An empty name is not looked at.
            pDialog->NameEdit()->clear();
            test.end(pDialog);
        });
        EXPECT_EQ(nResult, test.nResult);
        // This is the proof that the rule was skipped: the name was empty, and checking it would
        // have recorded a box.
        EXPECT_TRUE(m_boxes.Boxes().empty());
    }

    CSaveQueryDlg dialog(QStringLiteral("Query 1"), nullptr, FALSE, &m_doc);
    EXPECT_EQ(Run<CSaveQueryDlg>(dialog,
                                 [](CSaveQueryDlg* pDialog) {
                                     // End drops any selection and puts the cursor last, so the
                                     // typed " b" is appended and gives "Query 1 b" instead of
                                     // replacing the name.
                                     QTest::keyClick(pDialog->NameEdit(), Qt::Key_End);
                                     QTest::keyClicks(pDialog->NameEdit(), QStringLiteral(" b"));
                                     QTest::keyClick(pDialog->NameEdit(), Qt::Key_Return);
                                 }),
              IDYES);
    EXPECT_EQ(dialog.GetName(), QStringLiteral("Query 1 b"));
}

// The dialog's third argument decides both: TRUE shows the box ticked, FALSE hides it and makes
// GetRestore answer FALSE.
TEST_F(QueryNameTest, TheRestoreBoxIsOfferedTickedOrHiddenAndUnticked)
{
    {
        CSaveQueryDlg dialog(QStringLiteral("Query 1"), nullptr, TRUE, &m_doc);
        bool bVisible = false;
        bool bChecked = false;
        Run<CSaveQueryDlg>(dialog, [&](CSaveQueryDlg* pDialog) {
            // Visibility has to be read here, as a child of a closed dialog is no longer visible.
            bVisible = pDialog->RestoreBox()->isVisible();
            bChecked = pDialog->RestoreBox()->isChecked();
            QTest::mouseClick(pDialog->YesButton(), Qt::LeftButton);
        });
        EXPECT_TRUE(bVisible);
        EXPECT_TRUE(bChecked);
        EXPECT_TRUE(dialog.GetRestore());
    }
    {
        CSaveQueryDlg dialog(QStringLiteral("Query 1"), nullptr, TRUE, &m_doc);
        Run<CSaveQueryDlg>(dialog, [&](CSaveQueryDlg* pDialog) {
            // The box's mnemonic clicks it once its pressed look has been shown.
            QTest::keyClick(pDialog->NameEdit(), Qt::Key_R, Qt::AltModifier);
            EXPECT_TRUE(QTest::qWaitFor([pDialog] { return !pDialog->RestoreBox()->isChecked(); }));
            QTest::mouseClick(pDialog->YesButton(), Qt::LeftButton);
        });
        EXPECT_FALSE(dialog.GetRestore());
    }
    {
        CSaveQueryDlg dialog(QStringLiteral("Query 1"), nullptr, FALSE, &m_doc);
        // Starts as the opposite of what is expected, so a callback that never ran would fail the
        // check.
        bool bVisible = true;
        Run<CSaveQueryDlg>(dialog, [&](CSaveQueryDlg* pDialog) {
            bVisible = pDialog->RestoreBox()->isVisible();
            QTest::mouseClick(pDialog->YesButton(), Qt::LeftButton);
        });
        EXPECT_FALSE(bVisible);
        EXPECT_FALSE(dialog.GetRestore());
    }
}

TEST_F(QueryNameTest, RenameShowsTheNameSelectedAndEnablesOkOnlyForAText)
{
    CRenameQueryDlg dialog(Query(0), nullptr, &m_doc);
    QString strSelected;
    // Both flags start opposite to their expected values, so each must really be set by the
    // callback.
    bool bEnabledEmpty = true;
    bool bEnabledAgain = false;
    EXPECT_EQ(Run<CRenameQueryDlg>(dialog,
                                   [&](CRenameQueryDlg* pDialog) {
                                       strSelected = pDialog->NameEdit()->selectedText();
                                       // One Delete empties the field only because the whole name
                                       // is selected when the dialog opens.
                                       QTest::keyClick(pDialog->NameEdit(), Qt::Key_Delete);
                                       bEnabledEmpty = pDialog->OkButton()->isEnabled();
                                       QTest::keyClick(pDialog->NameEdit(), Qt::Key_X);
                                       bEnabledAgain = pDialog->OkButton()->isEnabled();
                                       QTest::keyClick(pDialog->NameEdit(), Qt::Key_Escape);
                                   }),
              IDCANCEL);
    EXPECT_EQ(strSelected, QStringLiteral("Query 1"));
    EXPECT_FALSE(bEnabledEmpty);
    EXPECT_TRUE(bEnabledAgain);
    // Cancel changed nothing.
    EXPECT_EQ(Query(0)->m_strName, u"Query 1");
    EXPECT_FALSE(m_doc.IsModified());
}

// Each round restores the query and the flag, then ties the query to a new frame whose state shows
// whether the query was saved.
TEST_F(QueryNameTest, RenameRefusesAClashAndOtherwiseRenamesAndSavesTheQuery)
{
    const struct {
        const char* pszName;
        bool bAccepted;
    } cases[] = {
        {"Query 2", false},
        {"query 2", true},
        {"Query 1", true}, // the unchanged name still saves the query
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        m_boxes.Clear();
        // An accepted case renames the query: after the second row it is called "query 2", and the
        // third row needs "Query 1" again.
        Query(0)->m_strName = u"Query 1";
        m_doc.SetModifiedFlag(FALSE);
        CLXFrame frame;
        // The link is set both ways, from query to frame and from frame to query, before the
        // dialog opens.
        Query(0)->m_pFrame = &frame;
        frame.m_pQuery = Query(0);
        const QString strName = QString::fromUtf8(test.pszName);
        CRenameQueryDlg dialog(Query(0), nullptr, &m_doc);
        bool bStayed = false;
        const int nResult = Run<CRenameQueryDlg>(dialog, [&](CRenameQueryDlg* pDialog) {
            Enter(pDialog->NameEdit(), strName, pDialog->OkButton());
            if (!pDialog->isVisible())
                return;
            bStayed = true;
            EXPECT_EQ(pDialog->focusWidget(), pDialog->NameEdit());
            EXPECT_EQ(pDialog->NameEdit()->selectedText(), strName);
            QTest::mouseClick(pDialog->CancelButton(), Qt::LeftButton);
        });
        if (test.bAccepted) {
            EXPECT_EQ(nResult, IDOK);
            EXPECT_TRUE(m_boxes.Boxes().empty());
            EXPECT_EQ(Query(0)->m_strName, strName.toStdU16String());
            // Holds for the unchanged name too: OK saves the query even when there is nothing to
            // rename.
            EXPECT_EQ(frame.m_nQueryState, CLXFrame::QUERY_STATE_SAVED);
            EXPECT_TRUE(m_doc.IsModified());
        } else {
            EXPECT_EQ(nResult, IDCANCEL);
            EXPECT_TRUE(bStayed);
            ASSERT_EQ(m_boxes.Boxes().size(), 1u);
            EXPECT_EQ(m_boxes.Boxes()[0].nIDHelp, IDP_OBJECT_NAME_NOT_UNIQUE);
            EXPECT_EQ(Query(0)->m_strName, u"Query 1");
            // A refusal followed by Cancel leaves the new frame in the state it started with.
            EXPECT_EQ(frame.m_nQueryState, CLXFrame::QUERY_STATE_NEW);
            EXPECT_FALSE(m_doc.IsModified());
        }
        // The query outlives this round's frame, so its pointer is cleared before the frame goes
        // out of scope.
        Query(0)->m_pFrame = nullptr;
        frame.m_pQuery = nullptr;
    }
}

} // namespace
