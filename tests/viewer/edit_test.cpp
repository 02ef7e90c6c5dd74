// The edit control driven with keys and pastes: its text limit (which stops the user, never
// the code), the modified flag (the user's changes only), read-only and the text colour of
// its own.
#include "platform/qt/DataExchange.h"
#include "platform/qt/Edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

class EditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* pLayout = new QVBoxLayout(&m_dialog);
        pLayout->addWidget(m_pEdit);
        m_dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_dialog));
        m_pEdit->setFocus();
    }

    void Paste(const QString& text)
    {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(m_pEdit, Qt::Key_V, Qt::ControlModifier);
    }

    QDialog m_dialog;
    CEdit* m_pEdit = new CEdit(&m_dialog);
};

TEST_F(EditTest, TypingAndPastingStopAtTheLimit)
{
    EXPECT_EQ(m_pEdit->GetLimitText(), CEdit::kDefaultLimit);
    m_pEdit->LimitText(5);
    EXPECT_EQ(m_pEdit->GetLimitText(), 5u);
    QTest::keyClicks(m_pEdit, QStringLiteral("abcdefg"));
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("abcde"));

    // A paste over a selection keeps what fits, up to the caret.
    m_pEdit->SetSel(1, 3); // "bc"
    Paste(QStringLiteral("12345"));
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("a12de"));
    EXPECT_EQ(m_pEdit->cursorPosition(), 3);
    EXPECT_TRUE(m_pEdit->GetModify()); // also when the limit cut the paste short

    // At the limit nothing is inserted and no change is told.
    QSignalSpy changes(m_pEdit, &QLineEdit::textChanged);
    Paste(QStringLiteral("xyz"));
    QTest::keyClick(m_pEdit, Qt::Key_Z);
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("a12de"));
    EXPECT_EQ(changes.size(), 0);

    // A character of two UTF-16 units is never cut in half.
    m_pEdit->LimitText(6);
    Paste(QString::fromUtf8("\xF0\x9F\x98\x80")); // one character, two units
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("a12de"));
    m_pEdit->LimitText(7);
    Paste(QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(m_pEdit->text().size(), 7);

    // 0 is the largest limit.
    m_pEdit->LimitText(0);
    EXPECT_EQ(m_pEdit->GetLimitText(), CEdit::kMaximumLimit);
}

TEST_F(EditTest, ATextSetByCodeStaysWholeBeyondTheLimit)
{
    m_pEdit->LimitText(5);
    m_pEdit->setText(QStringLiteral("abcdefgh"));
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("abcdefgh"));
    // The user can shorten it, not lengthen it.
    m_pEdit->end(false);
    QTest::keyClick(m_pEdit, Qt::Key_X);
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("abcdefgh"));
    QTest::keyClick(m_pEdit, Qt::Key_Backspace);
    QTest::keyClick(m_pEdit, Qt::Key_X);
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("abcdefg"));

    // The data exchange limits the edit without cutting the text it loaded, and refuses the
    // long text when it saves.
    QString strName = QStringLiteral("a name longer than ten");
    CDataExchange load(&m_dialog, FALSE);
    DDX_Text(&load, m_pEdit, strName);
    DDV_MaxChars(&load, strName, 10);
    EXPECT_EQ(m_pEdit->text(), strName);
    EXPECT_EQ(m_pEdit->GetLimitText(), 10u);
}

TEST_F(EditTest, OnlyTheUsersChangesSetTheModifiedFlag)
{
    m_pEdit->setText(QStringLiteral("code"));
    EXPECT_FALSE(m_pEdit->GetModify());
    QTest::keyClick(m_pEdit, Qt::Key_S);
    EXPECT_TRUE(m_pEdit->GetModify());
    m_pEdit->setText(QStringLiteral("code again"));
    EXPECT_FALSE(m_pEdit->GetModify());
    Paste(QStringLiteral("!"));
    EXPECT_TRUE(m_pEdit->GetModify());
    m_pEdit->SetModify(FALSE);
    EXPECT_FALSE(m_pEdit->GetModify());
    QTest::keyClick(m_pEdit, Qt::Key_Backspace);
    EXPECT_TRUE(m_pEdit->GetModify());
    m_pEdit->SetModify(FALSE);
    m_pEdit->SetModify(TRUE);
    EXPECT_TRUE(m_pEdit->GetModify());
}

TEST_F(EditTest, AReadOnlyFieldIsGreyedAndItsTextStillSelectable)
{
    const QColor editable = m_pEdit->palette().color(QPalette::Active, QPalette::Base);
    m_pEdit->setText(QStringLiteral("fixed"));
    EXPECT_TRUE(m_pEdit->SetReadOnly(TRUE));
    QTest::keyClick(m_pEdit, Qt::Key_X);
    QTest::keyClick(m_pEdit, Qt::Key_Backspace);
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("fixed"));
    EXPECT_FALSE(m_pEdit->GetModify());
    QTest::keyClick(m_pEdit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(m_pEdit->selectedText(), QStringLiteral("fixed"));
    EXPECT_EQ(m_pEdit->palette().color(QPalette::Active, QPalette::Base),
              m_dialog.palette().color(QPalette::Active, QPalette::Window));

    m_pEdit->SetReadOnly(FALSE);
    EXPECT_EQ(m_pEdit->palette().color(QPalette::Active, QPalette::Base), editable);
    m_pEdit->end(false);
    QTest::keyClick(m_pEdit, Qt::Key_X);
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("fixedx"));
}

TEST_F(EditTest, ATextColourOfItsOwnKeepsTheRestOfTheLook)
{
    const QPalette before = m_pEdit->palette();
    m_pEdit->SetTextColor(QColor(255, 0, 0));
    EXPECT_EQ(m_pEdit->GetTextColor(), QColor(255, 0, 0));
    EXPECT_EQ(m_pEdit->palette().color(QPalette::Inactive, QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(m_pEdit->palette().color(QPalette::Disabled, QPalette::Text), before.color(QPalette::Disabled, QPalette::Text));
    EXPECT_EQ(m_pEdit->palette().color(QPalette::Active, QPalette::Base), before.color(QPalette::Active, QPalette::Base));
    // Read-only and coloured together, then each undone.
    m_pEdit->SetReadOnly(TRUE);
    EXPECT_EQ(m_pEdit->GetTextColor(), QColor(255, 0, 0));
    m_pEdit->SetTextColor(QColor());
    EXPECT_EQ(m_pEdit->GetTextColor(), before.color(QPalette::Active, QPalette::Text));
    EXPECT_NE(m_pEdit->palette().color(QPalette::Active, QPalette::Base), before.color(QPalette::Active, QPalette::Base));
    m_pEdit->SetReadOnly(FALSE);
    EXPECT_EQ(m_pEdit->palette(), before);
}

TEST_F(EditTest, SetSelSelectsARangeTheWholeTextOrNothing)
{
    m_pEdit->setText(QStringLiteral("0123456789"));
    struct CASE {
        int nStart;
        int nEnd;
        int nFirst; // the selection GetSel gives
        int nAfter;
        int nCaret;
    };
    // A start of -1 drops the selection and leaves the caret where it was.
    const CASE cases[] = {
        {0, -1, 0, 10, 10}, {2, 5, 2, 5, 5}, {5, 2, 2, 5, 2}, {3, 99, 3, 10, 10}, {-1, 0, 10, 10, 10},
    };
    for (const CASE& c : cases) {
        m_pEdit->SetSel(c.nStart, c.nEnd);
        int nFirst = -9;
        int nAfter = -9;
        m_pEdit->GetSel(nFirst, nAfter);
        EXPECT_EQ(nFirst, c.nFirst) << c.nStart << "," << c.nEnd;
        EXPECT_EQ(nAfter, c.nAfter) << c.nStart << "," << c.nEnd;
        EXPECT_EQ(m_pEdit->cursorPosition(), c.nCaret) << c.nStart << "," << c.nEnd;
    }
}

} // namespace
