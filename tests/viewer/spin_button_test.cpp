// The up-down control on a small dialog, driven with clicks and keys: the position in its
// buddy, the range (also reversed), the arrows and arrow keys, the steps that grow while an
// arrow is held (on a tick count the test sets), and the error on a buddy text that is no
// number within the range.
#include "platform/base/Time.h"
#include "platform/qt/ControlCodes.h"
#include "platform/qt/Edit.h"
#include "platform/qt/SpinButtonCtrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr DWORD kUpDownStyle = UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
constexpr DWORD kStart = 1000000; // the tick count when an arrow is first pressed

// An edit with its up-down made just after it (its automatic buddy), as a dialog template has
// them.
class SpinButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* pLayout = new QVBoxLayout(&m_dialog);
        pLayout->addWidget(m_pEdit);
        m_pSpin = new CSpinButtonCtrl(&m_dialog, kUpDownStyle);
        m_dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_dialog));
        SetTestTickCount(kStart);
    }
    void TearDown() override { SetTestTickCount(std::nullopt); }

    // A point on the up (or down) arrow.
    QPoint Arrow(bool bUp) const { return {m_pSpin->width() / 2, bUp ? 1 : m_pSpin->height() - 2}; }

    void SendKey(QEvent::Type type, Qt::Key key, bool bAutoRepeat)
    {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), bAutoRepeat);
        QApplication::sendEvent(m_pEdit, &event);
    }

    QDialog m_dialog;
    CEdit* m_pEdit = new CEdit(&m_dialog);
    CSpinButtonCtrl* m_pSpin = nullptr;
};

TEST_F(SpinButtonTest, TheBuddyShowsThePositionWithinTheRange)
{
    EXPECT_EQ(m_pSpin->GetBuddy(), m_pEdit);
    // Right aligned: the arrows sit inside the edit's right edge, and the text keeps clear of
    // them.
    EXPECT_EQ(m_pSpin->parentWidget(), m_pEdit);
    const int cxRightOfArrows = m_pEdit->width() - 1 - m_pSpin->geometry().right(); // the edit's frame
    EXPECT_GE(cxRightOfArrows, 0);
    EXPECT_LE(cxRightOfArrows, 4);
    EXPECT_GE(m_pSpin->geometry().left(), m_pEdit->width() / 2);
    EXPECT_GE(m_pSpin->height(), m_pEdit->height() - 8);
    EXPECT_EQ(m_pEdit->textMargins().right(), m_pSpin->width());

    m_pSpin->SetRange32(1, 30000);
    int nLower = 0;
    int nUpper = 0;
    m_pSpin->GetRange32(nLower, nUpper);
    EXPECT_EQ(nLower, 1);
    EXPECT_EQ(nUpper, 30000);
    EXPECT_EQ(m_pSpin->SetPos32(12345), 0);
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("12345")); // no group separator
    EXPECT_EQ(m_pSpin->SetPos32(40000), 12345);
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("30000")); // kept within the range
    m_pSpin->SetPos32(-5);
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("1"));
}

TEST_F(SpinButtonTest, AHeldArrowStepsFasterAsTheSecondsPass)
{
    const UDACCEL accel[] = {{1, 1}, {4, 30}, {8, 720}};
    ASSERT_TRUE(m_pSpin->SetAccel(3, accel));
    m_pSpin->SetRange32(1, 30000);
    m_pSpin->SetPos32(1);
    QSignalSpy steps(m_pSpin, &CSpinButtonCtrl::PosChanged);

    // Each repeat of the held arrow reads the tick count once: the test moves it on and waits
    // for the next step.
    QTest::mousePress(m_pSpin, Qt::LeftButton, {}, Arrow(true));
    ASSERT_EQ(steps.size(), 1); // the press itself steps
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("2"));
    EXPECT_EQ(QApplication::focusWidget(), m_pEdit);
    struct HELD {
        DWORD dwMs;
        int nPos;
    };
    const HELD held[] = {{999, 3}, {1000, 4}, {3999, 5}, {4000, 35}, {7999, 65}, {8000, 785}, {60000, 1505}};
    for (const HELD& h : held) {
        SetTestTickCount(kStart + h.dwMs);
        ASSERT_TRUE(steps.wait(10000)) << h.dwMs;
        EXPECT_EQ(steps.takeLast().at(0).toInt(), h.nPos) << h.dwMs;
    }
    QTest::mouseRelease(m_pSpin, Qt::LeftButton, {}, Arrow(true));
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("1505"));
    EXPECT_EQ(m_pSpin->GetPos32(), 1505);

    // A new press starts from the first step again; the down arrow steps down.
    steps.clear();
    QTest::mousePress(m_pSpin, Qt::LeftButton, {}, Arrow(false));
    QTest::mouseRelease(m_pSpin, Qt::LeftButton, {}, Arrow(false));
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("1504"));
    ASSERT_EQ(steps.size(), 1);

    // Near the bound the step stops at it.
    m_pSpin->SetPos32(29990);
    SetTestTickCount(kStart);
    QTest::mousePress(m_pSpin, Qt::LeftButton, {}, Arrow(true));
    SetTestTickCount(kStart + 4000);
    ASSERT_TRUE(steps.wait(10000));
    QTest::mouseRelease(m_pSpin, Qt::LeftButton, {}, Arrow(true));
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("30000"));
}

TEST_F(SpinButtonTest, AHeldArrowStopsWhenABoxOpens)
{
    // Once with the fixture's control, whose buddy then loses the focus to the box, once with
    // a control without a buddy.
    auto* pLone = new CSpinButtonCtrl(&m_dialog);
    pLone->setGeometry(0, 0, 16, 32);
    pLone->show();
    for (CSpinButtonCtrl* pSpin : {m_pSpin, pLone}) {
        pSpin->SetRange32(0, 100);
        pSpin->SetPos32(10);
        QSignalSpy steps(pSpin, &CSpinButtonCtrl::PosChanged);
        // A handler of the first step opens a modal window, which takes the mouse: the release
        // never reaches the arrow.
        QDialog box(&m_dialog);
        box.setModal(true);
        QObject::connect(pSpin, &CSpinButtonCtrl::PosChanged, &box, [&box] { box.show(); });
        auto* pRepeat = pSpin->findChild<QTimer*>();
        ASSERT_NE(pRepeat, nullptr);
        QTest::mousePress(pSpin, Qt::LeftButton, {}, QPoint(pSpin->width() / 2, 1));
        ASSERT_EQ(steps.size(), 1);
        ASSERT_EQ(QApplication::activeModalWidget(), &box);
        // The repeating ends (at the latest at its first repeat) without a further step.
        EXPECT_TRUE(QTest::qWaitFor([pRepeat] { return !pRepeat->isActive(); }, 10000));
        EXPECT_EQ(steps.size(), 1);
        EXPECT_EQ(pSpin->GetPos32(), 11);
        box.hide();
        QTest::mouseRelease(pSpin, Qt::LeftButton, {}, QPoint(pSpin->width() / 2, 1));
    }
}

TEST_F(SpinButtonTest, ArrowKeysStepAndAHeldKeyAccelerates)
{
    const UDACCEL accel[] = {{1, 1}, {4, 30}, {8, 720}};
    m_pSpin->SetAccel(3, accel);
    m_pSpin->SetRange32(0, 100);
    m_pSpin->SetPos32(50);
    m_pEdit->setFocus();
    QSignalSpy steps(m_pSpin, &CSpinButtonCtrl::PosChanged);

    QTest::keyClick(m_pEdit, Qt::Key_Up);
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("51"));
    QTest::keyClick(m_pEdit, Qt::Key_Down);
    QTest::keyClick(m_pEdit, Qt::Key_Down);
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("49"));

    // Held: the key repeats; four seconds after its first press each repeat steps 30.
    SendKey(QEvent::KeyPress, Qt::Key_Down, false);
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("48"));
    SetTestTickCount(kStart + 4000);
    SendKey(QEvent::KeyPress, Qt::Key_Down, true);
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("18"));
    SendKey(QEvent::KeyPress, Qt::Key_Down, true);
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("0"));
    SendKey(QEvent::KeyRelease, Qt::Key_Down, false);
    // At the bound a step changes nothing and tells of nothing.
    steps.clear();
    QTest::keyClick(m_pEdit, Qt::Key_Down);
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("0"));
    EXPECT_EQ(steps.size(), 0);

    // A typed number is where the next step starts from.
    m_pEdit->setText(QStringLiteral("70"));
    QTest::keyClick(m_pEdit, Qt::Key_Up);
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("71"));

    // A reversed range counts down on the up arrow.
    m_pSpin->SetRange32(100, 0);
    QTest::keyClick(m_pEdit, Qt::Key_Up);
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("70"));
    QTest::mouseClick(m_pSpin, Qt::LeftButton, {}, Arrow(false));
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("71"));
    EXPECT_EQ(m_pSpin->GetPos32(), 71);

    // Other keys still edit the text.
    QTest::keyClick(m_pEdit, Qt::Key_Backspace);
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("7"));
}

TEST_F(SpinButtonTest, ABuddyTextThatIsNoNumberInTheRangeIsAnError)
{
    m_pSpin->SetRange32(0, 100);
    m_pSpin->SetPos32(42);
    struct CASE {
        const char* pszText;
        BOOL bError;
        int nPos; // the position answered
    };
    const CASE cases[] = {
        {"0", FALSE, 0},
        {"100", FALSE, 100},
        {" 7 ", FALSE, 7},
        {"+8", FALSE, 8},
        {"", TRUE, 8},
        {"abc", TRUE, 8},
        {"12a", TRUE, 8},
        {"0x10", TRUE, 8},
        {"101", TRUE, 8},
        {"-1", TRUE, 8},
        {"4294967297", TRUE, 8}, // 2^32 + 1: beyond 32 bits, not wrapped to 1
        {"18446744073709551617", TRUE, 8},
        {"1,000", TRUE, 8}, // no group separators with UDS_NOTHOUSANDS
    };
    for (const CASE& c : cases) {
        m_pEdit->setText(QString::fromLatin1(c.pszText));
        BOOL bError = 2;
        EXPECT_EQ(m_pSpin->GetPos32(&bError), c.nPos) << c.pszText;
        EXPECT_EQ(bError, c.bError) << c.pszText;
    }

    // A step from a text in error starts from the last valid position.
    m_pEdit->setText(QStringLiteral("junk"));
    QTest::keyClick(m_pEdit, Qt::Key_Up);
    EXPECT_EQ(m_pEdit->text(), QStringLiteral("9"));
}

TEST(SpinButtonSeparators, WithoutNoThousandsTheBuddyShowsGroupSeparators)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QWidget parent;
    auto* pEdit = new CEdit(&parent);
    CSpinButtonCtrl spin(&parent, UDS_SETBUDDYINT);
    EXPECT_EQ(spin.GetBuddy(), nullptr); // no automatic buddy without UDS_AUTOBUDDY
    spin.SetBuddy(pEdit);
    EXPECT_EQ(spin.parentWidget(), &parent); // not aligned: where its dialog put it
    spin.SetRange32(1, 30000);
    spin.SetPos32(30000);
    EXPECT_EQ(pEdit->text(), QStringLiteral("30,000"));
    pEdit->setText(QStringLiteral("1,234"));
    BOOL bError = TRUE;
    EXPECT_EQ(spin.GetPos32(&bError), 1234);
    EXPECT_FALSE(bError);
    QLocale::setDefault(previous);
}

} // namespace
