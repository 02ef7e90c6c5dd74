// The combo box: a sorted drop-down list with the exact search without regard to case, and an
// editable drop-down whose list is a history: the typed text is kept as typed, adding items
// leaves the edit field alone, and the edit's text can be selected whole.
#include "platform/qt/ComboBox.h"
#include "platform/qt/ControlCodes.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

class ComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* pLayout = new QVBoxLayout(&m_dialog);
        pLayout->addWidget(m_pSorted);
        pLayout->addWidget(m_pHistory);
        m_dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_dialog));
    }

    static std::vector<QString> Texts(const CComboBox* pCombo)
    {
        std::vector<QString> texts;
        for (int i = 0; i < pCombo->GetCount(); ++i) {
            QString text;
            pCombo->GetLBText(i, text);
            texts.push_back(text);
        }
        return texts;
    }

    QDialog m_dialog;
    CComboBox* m_pSorted = new CComboBox(&m_dialog, CBS_DROPDOWNLIST | CBS_SORT);
    CComboBox* m_pHistory = new CComboBox(&m_dialog, CBS_DROPDOWN);
};

TEST_F(ComboBoxTest, ASortedListKeepsItsOrderAndFindsExactTextsWithoutRegardToCase)
{
    EXPECT_FALSE(m_pSorted->isEditable());
    for (const char* pszName : {"Query 2", "errors", "Query 10", "ERRORS", "all"}) {
        const int nIndex = m_pSorted->AddString(QString::fromLatin1(pszName));
        ASSERT_GE(nIndex, 0);
        m_pSorted->SetItemData(nIndex, static_cast<DWORD_PTR>(pszName[0]));
    }
    EXPECT_EQ(Texts(m_pSorted), (std::vector<QString>{"all", "errors", "ERRORS", "Query 10", "Query 2"}));
    EXPECT_EQ(m_pSorted->GetItemData(2), static_cast<DWORD_PTR>('E')); // the data moved with its item
    EXPECT_EQ(m_pSorted->GetCurSel(), CB_ERR);                        // adding selects nothing

    struct CASE {
        int nStart;
        const char* pszText;
        int nFound;
    };
    const CASE cases[] = {
        {-1, "QUERY 2", 4}, {-1, "Errors", 1}, {1, "errors", 2},  {2, "errors", 1}, // round past the end
        {-1, "Query", CB_ERR}, {-1, "Query 2 ", CB_ERR}, {4, "all", 0}, {50, "ALL", 0},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(m_pSorted->FindStringExact(c.nStart, QString::fromLatin1(c.pszText)), c.nFound)
            << c.nStart << " " << c.pszText;

    EXPECT_EQ(m_pSorted->SelectString(-1, QStringLiteral("quer")), 3);
    EXPECT_EQ(m_pSorted->GetCurSel(), 3);
    EXPECT_EQ(m_pSorted->currentText(), QStringLiteral("Query 10"));
    EXPECT_EQ(m_pSorted->SelectString(-1, QStringLiteral("none")), CB_ERR);
    EXPECT_EQ(m_pSorted->GetCurSel(), 3);

    // Out of range the calls answer CB_ERR; SetCurSel then clears the selection, as the
    // framework's does.
    QString text = QStringLiteral("untouched");
    EXPECT_EQ(m_pSorted->GetLBText(5, text), CB_ERR);
    EXPECT_EQ(text, QStringLiteral("untouched"));
    EXPECT_EQ(m_pSorted->GetLBTextLen(-1), CB_ERR);
    EXPECT_EQ(m_pSorted->InsertString(6, QStringLiteral("far")), CB_ERR);
    EXPECT_EQ(m_pSorted->DeleteString(5), CB_ERR);
    EXPECT_EQ(m_pSorted->SetItemData(5, 1), CB_ERR);
    EXPECT_EQ(m_pSorted->GetCount(), 5);
    EXPECT_EQ(m_pSorted->SetCurSel(5), CB_ERR);
    EXPECT_EQ(m_pSorted->GetCurSel(), CB_ERR);
    EXPECT_EQ(m_pSorted->SetEditSel(0, -1), CB_ERR); // a list has no edit field

    // Deleting the selected item leaves none selected.
    m_pSorted->SetCurSel(1);
    EXPECT_EQ(m_pSorted->DeleteString(1), 4);
    EXPECT_EQ(m_pSorted->GetCurSel(), CB_ERR);
}

TEST_F(ComboBoxTest, AnEditableDropDownKeepsWhatIsTypedOverItsHistory)
{
    EXPECT_TRUE(m_pHistory->isEditable());
    m_pHistory->setEditText(QStringLiteral("being typed"));
    const char* const history[] = {"abcdef", "Abc", "xyz"}; // newest first, in the order given
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_pHistory->AddString(QString::fromLatin1(history[i])), i);
    EXPECT_EQ(m_pHistory->currentText(), QStringLiteral("being typed"));
    EXPECT_EQ(m_pHistory->GetCurSel(), CB_ERR);

    // The newest text selected and wholly highlighted, as a search dialog opens.
    EXPECT_EQ(m_pHistory->SetCurSel(0), 0);
    EXPECT_TRUE(m_pHistory->SetEditSel(0, -1));
    EXPECT_EQ(m_pHistory->lineEdit()->selectedText(), QStringLiteral("abcdef"));
    EXPECT_EQ(m_pHistory->lineEdit()->cursorPosition(), 6);

    // Typing replaces it and completes nothing from the history; Enter adds nothing to it.
    m_pHistory->setFocus();
    QTest::keyClicks(m_pHistory->lineEdit(), QStringLiteral("ab"));
    EXPECT_EQ(m_pHistory->currentText(), QStringLiteral("ab"));
    QTest::keyClick(m_pHistory->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(m_pHistory->currentText(), QStringLiteral("ab"));
    EXPECT_EQ(Texts(m_pHistory), (std::vector<QString>{"abcdef", "Abc", "xyz"}));

    // A part of the text, or none of it.
    m_pHistory->SetEditSel(0, 1);
    EXPECT_EQ(m_pHistory->lineEdit()->selectedText(), QStringLiteral("a"));
    m_pHistory->SetEditSel(-1, 0);
    EXPECT_FALSE(m_pHistory->lineEdit()->hasSelectedText());

    // A history item chosen shows in the edit; clearing the selection empties it, and so does
    // emptying the box.
    m_pHistory->SetCurSel(2);
    EXPECT_EQ(m_pHistory->currentText(), QStringLiteral("xyz"));
    m_pHistory->SetCurSel(-1);
    EXPECT_EQ(m_pHistory->currentText(), QString());
    m_pHistory->setEditText(QStringLiteral("left over"));
    m_pHistory->ResetContent();
    EXPECT_EQ(m_pHistory->GetCount(), 0);
    EXPECT_EQ(m_pHistory->currentText(), QString());
}

} // namespace
