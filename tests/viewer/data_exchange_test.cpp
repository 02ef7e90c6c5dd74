// Data exchange on a small dialog driven through its real widgets: a refused field shows one
// box, keeps the dialog open with that field focused and its text selected; values go both
// ways; the number texts that are taken and refused.
#include "platform/qt/DataExchange.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/LXDialog.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A name of at most 8 characters, a port 1-65535, a signed offset -100-100, a flag, a radio
// group of three, a list combo and an editable combo.
class CSmallDialog : public CLXDialog {
public:
    CSmallDialog()
    {
        auto* pLayout = new QVBoxLayout(this);
        for (QWidget* pWidget : std::initializer_list<QWidget*>{m_pName, m_pPort, m_pOffset, m_pFlag, m_pList, m_pHost})
            pLayout->addWidget(pWidget);
        for (QRadioButton* pRadio : m_radios) {
            m_group.addButton(pRadio);
            pLayout->addWidget(pRadio);
        }
        m_pList->addItems({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
        m_pHost->setEditable(true);
        m_pHost->addItems({QStringLiteral("localhost"), QStringLiteral("127.0.0.1")});
        pLayout->addWidget(m_pButtons);
        connect(m_pButtons, &QDialogButtonBox::accepted, this, &CSmallDialog::accept);
        connect(m_pButtons, &QDialogButtonBox::rejected, this, &CSmallDialog::reject);
    }

    QPushButton* OkButton() const { return m_pButtons->button(QDialogButtonBox::Ok); }

    QString m_strName = QStringLiteral("Main");
    UINT m_uPort = 1023;
    INT m_nOffset = -5;
    BOOL m_bFlag = TRUE;
    int m_iMode = 1;
    int m_iList = 2;
    QString m_strHost = QStringLiteral("LOCALHOST");

    QLineEdit* m_pName = new QLineEdit(this);
    QLineEdit* m_pPort = new QLineEdit(this);
    QLineEdit* m_pOffset = new QLineEdit(this);
    QCheckBox* m_pFlag = new QCheckBox(QStringLiteral("Flag"), this);
    QRadioButton* m_radios[3] = {new QRadioButton(QStringLiteral("A"), this), new QRadioButton(QStringLiteral("B"), this),
                                 new QRadioButton(QStringLiteral("C"), this)};
    QButtonGroup m_group{this};
    QComboBox* m_pList = new QComboBox(this);
    QComboBox* m_pHost = new QComboBox(this);
    QDialogButtonBox* m_pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, m_pName, m_strName);
        DDV_MaxChars(pDX, m_strName, 8);
        DDX_Text(pDX, m_pPort, m_uPort);
        DDV_MinMaxUInt(pDX, m_uPort, 1, 65535);
        DDX_Text(pDX, m_pOffset, m_nOffset);
        DDV_MinMaxInt(pDX, m_nOffset, -100, 100);
        DDX_Check(pDX, m_pFlag, m_bFlag);
        DDX_Radio(pDX, &m_group, m_iMode);
        DDX_CBIndex(pDX, m_pList, m_iList);
        DDX_CBString(pDX, m_pHost, m_strHost);
    }
};

class DataExchangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFrameworkStrings();
        m_dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_dialog));
    }

    std::vector<QString> BoxTexts() const
    {
        std::vector<QString> texts;
        for (const CMessageBoxRecorder::BOX& box : m_recorder.Boxes())
            texts.push_back(box.strText);
        return texts;
    }

    CMessageBoxRecorder m_recorder;
    CSmallDialog m_dialog;
};

TEST_F(DataExchangeTest, ARefusedFieldShowsOneBoxFocusesItAndKeepsTheDialogOpen)
{
    m_dialog.m_pPort->setFocus();
    m_dialog.m_pPort->selectAll(); // the shown "1023" is typed over
    QTest::keyClicks(m_dialog.m_pPort, QStringLiteral("70000"));
    m_dialog.m_pOffset->setFocus(); // and the focus elsewhere when OK is clicked
    m_dialog.m_pPort->deselect();
    QTest::mouseClick(m_dialog.OkButton(), Qt::LeftButton);

    ASSERT_EQ(m_recorder.Boxes().size(), 1u);
    const CMessageBoxRecorder::BOX& box = m_recorder.Boxes()[0];
    EXPECT_EQ(box.strText, QStringLiteral("Please enter an integer between 1 and 65535."));
    EXPECT_EQ(box.nIcon, MB_ICONEXCLAMATION);
    EXPECT_EQ(box.nIDHelp, AFX_IDP_PARSE_INT_RANGE);
    EXPECT_TRUE(m_dialog.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), m_dialog.m_pPort);
    EXPECT_EQ(m_dialog.m_pPort->selectedText(), QStringLiteral("70000"));
    EXPECT_EQ(m_dialog.m_uPort, 70000u); // stored by its exchange, refused by its check
    EXPECT_EQ(m_dialog.m_nOffset, -5);   // the fields after the refused one are not read

    // Mended, the same OK closes the dialog with IDOK.
    m_dialog.m_pPort->selectAll();
    QTest::keyClicks(m_dialog.m_pPort, QStringLiteral("8080"));
    m_dialog.m_pOffset->setText(QStringLiteral("42"));
    QTest::mouseClick(m_dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(m_recorder.Boxes().size(), 1u);
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(m_dialog.result(), IDOK);
    EXPECT_EQ(m_dialog.m_uPort, 8080u);
    EXPECT_EQ(m_dialog.m_nOffset, 42);
}

TEST_F(DataExchangeTest, EscapeClosesWithCancelAndStoresNothing)
{
    m_dialog.m_pPort->setText(QStringLiteral("not a number"));
    QTest::keyClick(m_dialog.m_pPort, Qt::Key_Escape);
    EXPECT_TRUE(m_recorder.Boxes().empty());
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(m_dialog.result(), IDCANCEL);
    EXPECT_EQ(m_dialog.m_uPort, 1023u);
}

TEST_F(DataExchangeTest, ValuesGoBothWays)
{
    // Loaded at the first show.
    EXPECT_EQ(m_dialog.m_pName->text(), QStringLiteral("Main"));
    EXPECT_EQ(m_dialog.m_pName->maxLength(), 8);
    EXPECT_EQ(m_dialog.m_pPort->text(), QStringLiteral("1023"));
    EXPECT_EQ(m_dialog.m_pOffset->text(), QStringLiteral("-5"));
    EXPECT_TRUE(m_dialog.m_pFlag->isChecked());
    EXPECT_TRUE(m_dialog.m_radios[1]->isChecked());
    EXPECT_EQ(m_dialog.m_pList->currentIndex(), 2);
    EXPECT_EQ(m_dialog.m_pHost->currentIndex(), 0); // found without regard to case

    // Changed through the widgets, saved.
    m_dialog.m_pName->selectAll();
    QTest::keyClicks(m_dialog.m_pName, QStringLiteral("Secondary")); // the edit's limit keeps 8
    m_dialog.m_pPort->setText(QStringLiteral("65535"));
    m_dialog.m_pOffset->setText(QStringLiteral("-100"));
    QTest::keyClick(m_dialog.m_pFlag, Qt::Key_Space);
    QTest::keyClick(m_dialog.m_radios[2], Qt::Key_Space);
    m_dialog.m_pList->setCurrentIndex(0);
    m_dialog.m_pHost->setEditText(QStringLiteral("server.example"));
    ASSERT_TRUE(m_dialog.UpdateData(TRUE));
    EXPECT_EQ(m_dialog.m_strName, QStringLiteral("Secondar"));
    EXPECT_EQ(m_dialog.m_uPort, 65535u);
    EXPECT_EQ(m_dialog.m_nOffset, -100);
    EXPECT_EQ(m_dialog.m_bFlag, FALSE);
    EXPECT_EQ(m_dialog.m_iMode, 2);
    EXPECT_EQ(m_dialog.m_iList, 0);
    EXPECT_EQ(m_dialog.m_strHost, QStringLiteral("server.example"));

    // No radio, no selection, an indeterminate check, a host not in the list: loaded and saved.
    m_dialog.m_iMode = -1;
    m_dialog.m_iList = -1;
    m_dialog.m_bFlag = 2;
    m_dialog.m_strHost = QStringLiteral("other");
    ASSERT_TRUE(m_dialog.UpdateData(FALSE));
    for (QRadioButton* pRadio : m_dialog.m_radios)
        EXPECT_FALSE(pRadio->isChecked());
    EXPECT_EQ(m_dialog.m_pList->currentIndex(), -1);
    EXPECT_EQ(m_dialog.m_pFlag->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(m_dialog.m_pHost->currentText(), QStringLiteral("other"));
    ASSERT_TRUE(m_dialog.UpdateData(TRUE));
    EXPECT_EQ(m_dialog.m_iMode, -1);
    EXPECT_EQ(m_dialog.m_iList, -1);
    EXPECT_EQ(m_dialog.m_bFlag, 2);
    EXPECT_EQ(m_dialog.m_strHost, QStringLiteral("other"));
    EXPECT_TRUE(m_recorder.Boxes().empty());

    // The exclusive group still lets one button at a time be checked.
    QTest::keyClick(m_dialog.m_radios[0], Qt::Key_Space);
    QTest::keyClick(m_dialog.m_radios[1], Qt::Key_Space);
    EXPECT_FALSE(m_dialog.m_radios[0]->isChecked());
}

TEST_F(DataExchangeTest, NumberTextsAreTakenOrRefusedWithTheFrameworksTexts)
{
    const QString kPositive = QStringLiteral("Please enter a positive integer.");
    const QString kInteger = QStringLiteral("Please enter an integer.");
    struct CASE {
        const char* pszText;
        bool bUnsigned;     // the unsigned field (no range check) or the signed one
        const char* pszBox; // nullptr: taken
        std::int64_t value;
    };
    const CASE cases[] = {
        {"4294967295", true, nullptr, 4294967295},
        {"4294967296", true, "P", 0}, // beyond 32 bits: refused, not wrapped to 0
        {"18446744073709551617", true, "P", 0},
        {"-1", true, "P", 0},
        {"-0", true, "P", 0},
        {"+7", true, nullptr, 7},
        {" \t 12 \t", true, nullptr, 12},
        {"007", true, nullptr, 7},
        {"", true, "P", 0},
        {"   ", true, "P", 0},
        {"0x10", true, "P", 0}, // decimal only
        {"1 2", true, "P", 0},
        {"12a", true, "P", 0},
        {"+", true, "P", 0},
        {"-2147483648", false, nullptr, -2147483648LL},
        {"2147483647", false, nullptr, 2147483647},
        {"2147483648", false, "I", 0},
        {"-2147483649", false, "I", 0},
        {"-0", false, nullptr, 0},
        {"+0", false, nullptr, 0},
        {"--1", false, "I", 0},
        {"", false, "I", 0},
        {"1e3", false, "I", 0},
    };
    // A dialog of one unsigned and one signed field, without checks beyond the number.
    struct CNumbers : CLXDialog {
        QLineEdit* m_pUnsigned = new QLineEdit(this);
        QLineEdit* m_pSigned = new QLineEdit(this);
        UINT m_uValue = 99;
        INT m_nValue = 99;
        bool m_bUnsigned = true;
        void DoDataExchange(CDataExchange* pDX) override
        {
            if (m_bUnsigned)
                DDX_Text(pDX, m_pUnsigned, m_uValue);
            else
                DDX_Text(pDX, m_pSigned, m_nValue);
        }
    } numbers;
    for (const CASE& c : cases) {
        m_recorder.Clear();
        numbers.m_uValue = 99;
        numbers.m_nValue = 99;
        numbers.m_bUnsigned = c.bUnsigned;
        (c.bUnsigned ? numbers.m_pUnsigned : numbers.m_pSigned)->setText(QString::fromUtf8(c.pszText));
        const BOOL bTaken = numbers.UpdateData(TRUE);
        SCOPED_TRACE(c.pszText);
        if (c.pszBox == nullptr) {
            EXPECT_TRUE(bTaken);
            EXPECT_TRUE(m_recorder.Boxes().empty());
            EXPECT_EQ(c.bUnsigned ? std::int64_t{numbers.m_uValue} : std::int64_t{numbers.m_nValue}, c.value);
        } else {
            EXPECT_FALSE(bTaken);
            EXPECT_EQ(BoxTexts(), std::vector<QString>{*c.pszBox == 'P' ? kPositive : kInteger});
            EXPECT_EQ(c.bUnsigned ? numbers.m_uValue : static_cast<UINT>(numbers.m_nValue), 99u); // unchanged
        }
    }
    // Loading writes them in decimal.
    numbers.m_uValue = 4294967295u;
    numbers.m_nValue = -2147483647 - 1;
    numbers.m_bUnsigned = true;
    numbers.UpdateData(FALSE);
    numbers.m_bUnsigned = false;
    numbers.UpdateData(FALSE);
    EXPECT_EQ(numbers.m_pUnsigned->text(), QStringLiteral("4294967295"));
    EXPECT_EQ(numbers.m_pSigned->text(), QStringLiteral("-2147483648"));
}

TEST_F(DataExchangeTest, ATooLongTextAndASignedRangeAreRefusedWithTheirInserts)
{
    // A text longer than the limit (put in past the edit's own limit) and a signed range.
    m_dialog.m_pName->setMaxLength(32767);
    m_dialog.m_pName->setText(QStringLiteral("Nine char"));
    EXPECT_FALSE(m_dialog.UpdateData(TRUE));
    m_dialog.m_pName->setText(QStringLiteral("Eight ch"));
    m_dialog.m_pOffset->setText(QStringLiteral("-101"));
    EXPECT_FALSE(m_dialog.UpdateData(TRUE));
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{QStringLiteral("Please enter no more than 8 characters."),
                                                QStringLiteral("Please enter an integer between -100 and 100.")}));
    EXPECT_EQ(m_recorder.Boxes()[0].nIDHelp, AFX_IDP_PARSE_STRING_SIZE);
    EXPECT_EQ(QApplication::focusWidget(), m_dialog.m_pOffset);
    EXPECT_EQ(m_dialog.m_pOffset->selectedText(), QStringLiteral("-101"));
    // Loading checks nothing: a stored value out of range is shown as it is.
    m_dialog.m_nOffset = 500;
    EXPECT_TRUE(m_dialog.UpdateData(FALSE));
    EXPECT_EQ(m_dialog.m_pOffset->text(), QStringLiteral("500"));
    EXPECT_EQ(m_recorder.Boxes().size(), 2u);
}

} // namespace
