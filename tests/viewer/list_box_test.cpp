// The list box and the check list box: the framework's calls with their answers (an index out
// of range changes nothing), sorted lists and searches without regard to case, the horizontal
// extent as the scroll range, widths in the parent dialog's font, and the check boxes with
// their change notice (the user's toggles only).
#include "platform/qt/CheckListBox.h"
#include "platform/qt/ControlCodes.h"
#include "platform/qt/ListBox.h"
#include "platform/qt/TextExtent.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFontMetrics>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

class ListBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* pLayout = new QVBoxLayout(&m_dialog);
        pLayout->addWidget(m_pList);
        pLayout->addWidget(m_pChecks);
        m_pList->setFixedSize(120, 100);
        m_dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_dialog));
    }

    void Fill(CListBox* pList, std::initializer_list<const char*> texts)
    {
        for (const char* pszText : texts)
            pList->AddString(QString::fromLatin1(pszText));
    }

    std::vector<QString> Texts(const CListBox* pList) const
    {
        std::vector<QString> texts;
        for (int i = 0; i < pList->GetCount(); ++i) {
            QString text;
            pList->GetText(i, text);
            texts.push_back(text);
        }
        return texts;
    }

    // A point on the check box of item i, or on its text.
    QPoint OnBox(int i) const { return {m_pChecks->visualItemRect(m_pChecks->item(i)).left() + 8, Middle(i)}; }
    QPoint OnText(int i) const { return {m_pChecks->visualItemRect(m_pChecks->item(i)).left() + 60, Middle(i)}; }
    int Middle(int i) const { return m_pChecks->visualItemRect(m_pChecks->item(i)).center().y(); }

    QDialog m_dialog;
    CListBox* m_pList = new CListBox(&m_dialog);
    CCheckListBox* m_pChecks = new CCheckListBox(&m_dialog);
};

TEST_F(ListBoxTest, CallsAnswerTheFrameworksCodesAndAnIndexOutOfRangeChangesNothing)
{
    EXPECT_EQ(m_pList->AddString(QStringLiteral("one")), 0);
    EXPECT_EQ(m_pList->AddString(QStringLiteral("three")), 1);
    EXPECT_EQ(m_pList->InsertString(1, QStringLiteral("two")), 1);
    EXPECT_EQ(m_pList->InsertString(-1, QStringLiteral("four")), 3);
    EXPECT_EQ(m_pList->SetItemData(2, 0xFEEDFACEu), LB_OKAY);
    EXPECT_EQ(m_pList->SetCurSel(2), 2);
    EXPECT_EQ(m_pList->GetItemData(2), 0xFEEDFACEu);
    EXPECT_EQ(m_pList->GetItemData(0), 0u);
    EXPECT_EQ(m_pList->GetTextLen(2), 5);

    QString text = QStringLiteral("untouched");
    EXPECT_EQ(m_pList->GetText(4, text), LB_ERR);
    EXPECT_EQ(m_pList->GetText(-1, text), LB_ERR);
    EXPECT_EQ(text, QStringLiteral("untouched"));
    EXPECT_EQ(m_pList->GetTextLen(4), LB_ERR);
    EXPECT_EQ(m_pList->InsertString(5, QStringLiteral("far")), LB_ERR);
    EXPECT_EQ(m_pList->InsertString(-2, QStringLiteral("far")), LB_ERR);
    EXPECT_EQ(m_pList->DeleteString(4), LB_ERR);
    EXPECT_EQ(m_pList->DeleteString(static_cast<UINT>(-1)), LB_ERR);
    EXPECT_EQ(m_pList->SetCurSel(4), LB_ERR);
    EXPECT_EQ(m_pList->SetItemData(4, 7), LB_ERR);
    EXPECT_EQ(m_pList->GetItemData(4), static_cast<DWORD_PTR>(LB_ERR));
    EXPECT_EQ(Texts(m_pList), (std::vector<QString>{"one", "two", "three", "four"}));
    EXPECT_EQ(m_pList->GetCurSel(), 2);

    // Deleting answers the count left; the selected item deleted leaves no selection.
    EXPECT_EQ(m_pList->DeleteString(0), 3);
    EXPECT_EQ(m_pList->GetCurSel(), 1);
    EXPECT_EQ(m_pList->DeleteString(1), 2);
    EXPECT_EQ(m_pList->GetCurSel(), LB_ERR);
    EXPECT_EQ(m_pList->SetCurSel(1), 1);
    EXPECT_EQ(m_pList->SetCurSel(-1), LB_ERR); // clears, as the framework answers it
    EXPECT_EQ(m_pList->GetCurSel(), LB_ERR);
    m_pList->ResetContent();
    EXPECT_EQ(m_pList->GetCount(), 0);
    EXPECT_EQ(m_pList->FindStringExact(-1, QStringLiteral("two")), LB_ERR);
}

TEST_F(ListBoxTest, ASortedListKeepsItsOrderAndSearchesWithoutRegardToCase)
{
    CListBox sorted(&m_dialog, LBS_SORT);
    Fill(&sorted, {"delta", "Bravo", "alpha", "Charlie", "bravo", "ALPHA"});
    EXPECT_EQ(Texts(&sorted), (std::vector<QString>{"alpha", "ALPHA", "Bravo", "bravo", "Charlie", "delta"}));
    EXPECT_EQ(sorted.AddString(QStringLiteral("beta")), 2);
    EXPECT_EQ(sorted.InsertString(0, QStringLiteral("zulu")), 0); // inserted where it is told

    // zulu alpha ALPHA beta Bravo bravo Charlie delta
    struct CASE {
        int nStartAfter;
        const char* pszText;
        int nExact;
        int nPrefix;
    };
    const CASE cases[] = {
        {-1, "BRAVO", 4, 4},  {4, "bravo", 5, 5},   {5, "bravo", 4, 4}, // after the last match: round to the first
        {-1, "b", LB_ERR, 3}, {7, "ZULU", 0, 0},    {0, "zulu", 0, 0},  // the start itself comes last
        {99, "alpha", 1, 1},  {-7, "delta", 7, 7}, {-1, "echo", LB_ERR, LB_ERR},
        {-1, "alphas", LB_ERR, LB_ERR},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(sorted.FindStringExact(c.nStartAfter, QString::fromLatin1(c.pszText)), c.nExact)
            << c.nStartAfter << " " << c.pszText;
        EXPECT_EQ(sorted.FindString(c.nStartAfter, QString::fromLatin1(c.pszText)), c.nPrefix)
            << c.nStartAfter << " " << c.pszText;
    }
    EXPECT_EQ(sorted.SelectString(-1, QStringLiteral("ch")), 6);
    EXPECT_EQ(sorted.GetCurSel(), 6);
    EXPECT_EQ(sorted.SelectString(-1, QStringLiteral("x")), LB_ERR);
    EXPECT_EQ(sorted.GetCurSel(), 6);
}

TEST_F(ListBoxTest, TheHorizontalExtentIsTheScrollRange)
{
    Fill(m_pList, {"a text a good deal wider than the list itself", "short"});
    QScrollBar* pBar = m_pList->horizontalScrollBar();
    // Without an extent the list does not scroll sideways, however wide its items.
    QTest::qWait(0);
    EXPECT_EQ(pBar->maximum(), 0);

    m_pList->SetHorizontalExtent(400);
    EXPECT_EQ(m_pList->GetHorizontalExtent(), 400);
    EXPECT_EQ(pBar->maximum() + pBar->pageStep(), 400);
    EXPECT_EQ(pBar->pageStep(), m_pList->viewport()->width());
    // It stays so when the list is laid out again.
    m_pList->setFixedSize(150, 100);
    QTest::qWait(0);
    EXPECT_EQ(pBar->maximum() + pBar->pageStep(), 400);

    m_pList->SetHorizontalExtent(50); // narrower than the list
    EXPECT_EQ(pBar->maximum(), 0);
    m_pList->SetHorizontalExtent(-3);
    EXPECT_EQ(m_pList->GetHorizontalExtent(), 0);
    EXPECT_EQ(pBar->maximum(), 0);
}

TEST_F(ListBoxTest, TextsAreMeasuredInTheParentsFont)
{
    QFont dialogFont = m_dialog.font();
    dialogFont.setPointSize(24);
    m_dialog.setFont(dialogFont);
    QFont listFont = dialogFont;
    listFont.setPointSize(6);
    m_pList->setFont(listFont);
    const QString text = QStringLiteral("Measured text");
    EXPECT_EQ(GetTextExtent(text, m_pList), QFontMetrics(dialogFont).horizontalAdvance(text));
    EXPECT_GT(GetTextExtent(text, m_pList), QFontMetrics(listFont).horizontalAdvance(text));
    EXPECT_EQ(GetTextExtent(QString(), m_pList), 0);
    EXPECT_EQ(GetTextExtent(text, nullptr), 0);
    CListBox orphan;
    orphan.setFont(listFont);
    EXPECT_EQ(GetTextExtent(text, &orphan), QFontMetrics(listFont).horizontalAdvance(text));
}

TEST_F(ListBoxTest, TheUsersTogglesSendTheCheckNoticeAndSetCheckDoesNot)
{
    Fill(m_pChecks, {"first item", "second item", "third item"});
    QSignalSpy notices(m_pChecks, &CCheckListBox::CheckChanged);
    EXPECT_EQ(m_pChecks->GetCheckStyle(), BS_AUTOCHECKBOX);
    EXPECT_EQ(m_pChecks->GetCheck(1), BST_UNCHECKED);

    // A click on the box toggles it and leaves the selection as it was.
    QTest::mouseClick(m_pChecks->viewport(), Qt::LeftButton, {}, OnBox(1));
    EXPECT_EQ(m_pChecks->GetCheck(1), BST_CHECKED);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.takeFirst().at(0).toInt(), 1);
    EXPECT_EQ(m_pChecks->GetCurSel(), LB_ERR);
    // A double click on it (a click, then the double click) toggles twice.
    QTest::mouseClick(m_pChecks->viewport(), Qt::LeftButton, {}, OnBox(1));
    QTest::mouseDClick(m_pChecks->viewport(), Qt::LeftButton, {}, OnBox(1));
    EXPECT_EQ(m_pChecks->GetCheck(1), BST_CHECKED);
    EXPECT_EQ(notices.size(), 2);
    notices.clear();
    // A click on the text selects the item and toggles nothing.
    QTest::mouseClick(m_pChecks->viewport(), Qt::LeftButton, {}, OnText(2));
    EXPECT_EQ(m_pChecks->GetCurSel(), 2);
    EXPECT_EQ(m_pChecks->GetCheck(2), BST_UNCHECKED);
    EXPECT_EQ(notices.size(), 0);
    // The space bar toggles the current item.
    QTest::keyClick(m_pChecks, Qt::Key_Space);
    EXPECT_EQ(m_pChecks->GetCheck(2), BST_CHECKED);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.takeFirst().at(0).toInt(), 2);
    QTest::keyClick(m_pChecks, Qt::Key_Space);
    EXPECT_EQ(m_pChecks->GetCheck(2), BST_UNCHECKED);
    notices.clear();

    // Code sets the boxes without a notice; a state the style lacks, or no item, changes nothing.
    m_pChecks->SetCheck(0, BST_CHECKED);
    m_pChecks->SetCheck(0, BST_INDETERMINATE);
    m_pChecks->SetCheck(0, 7);
    m_pChecks->SetCheck(3, BST_CHECKED);
    EXPECT_EQ(m_pChecks->GetCheck(0), BST_CHECKED);
    EXPECT_EQ(m_pChecks->GetCheck(3), LB_ERR);
    EXPECT_EQ(m_pChecks->GetCheck(-1), LB_ERR);
    EXPECT_EQ(notices.size(), 0);
    // A new item comes unchecked, its box drawn.
    EXPECT_EQ(m_pChecks->AddString(QStringLiteral("fourth item")), 3);
    EXPECT_EQ(m_pChecks->GetCheck(3), BST_UNCHECKED);
    EXPECT_TRUE(m_pChecks->item(3)->data(Qt::CheckStateRole).isValid());
}

TEST_F(ListBoxTest, CheckStylesSayWhatAToggleDoes)
{
    Fill(m_pChecks, {"first item", "second item"});
    QSignalSpy notices(m_pChecks, &CCheckListBox::CheckChanged);
    EXPECT_FALSE(m_pChecks->SetCheckStyle(0x7)); // a group box is no check style
    EXPECT_EQ(m_pChecks->GetCheckStyle(), BS_AUTOCHECKBOX);

    // Three states: unchecked, checked, indeterminate, unchecked again.
    ASSERT_TRUE(m_pChecks->SetCheckStyle(BS_AUTO3STATE));
    const int states[] = {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED};
    for (const int nState : states) {
        QTest::mouseClick(m_pChecks->viewport(), Qt::LeftButton, {}, OnBox(0));
        EXPECT_EQ(m_pChecks->GetCheck(0), nState);
    }
    EXPECT_EQ(notices.size(), 3);
    m_pChecks->SetCheck(1, BST_INDETERMINATE);
    EXPECT_EQ(m_pChecks->GetCheck(1), BST_INDETERMINATE);

    // Boxes the owner sets: the user's click and space bar toggle nothing.
    notices.clear();
    for (const UINT nStyle : {BS_CHECKBOX, BS_3STATE}) {
        ASSERT_TRUE(m_pChecks->SetCheckStyle(nStyle));
        QTest::mouseClick(m_pChecks->viewport(), Qt::LeftButton, {}, OnBox(0));
        QTest::keyClick(m_pChecks, Qt::Key_Space);
        EXPECT_EQ(m_pChecks->GetCheck(0), BST_UNCHECKED) << nStyle;
    }
    EXPECT_EQ(notices.size(), 0);
}

} // namespace
