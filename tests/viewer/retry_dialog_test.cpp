// The retry schedule dialog, driven through its real widgets offscreen (clicks, typing, paste,
// the arrow keys): the controls of an empty schedule, the ranges of the two number fields (the
// last step alone may retry without limit) with their one box and the value put back, the log
// buttons of a step without a limit, Add Above and Add Below (where the new step goes, what it
// holds, the logging choice of the step left behind), Delete, a stored step outside the
// fields' ranges, and the bytes of the schedule that OK leaves. Boxes go to the recorder.
#include "core/RetrySchedule.h"
#include "core/XStream.h"
#include "core/XTypes.h"
#include "platform/qt/ControlCodes.h"
#include "platform/qt/Edit.h"
#include "platform/qt/ListCtrlCodes.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/SpinButtonCtrl.h"
#include "support/RecordTestSupport.h"
#include "viewer/RetryDlg.h"

#include "RetryStep.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr ULONG kMinute = 60000;
constexpr ULONG kConfigVersion = 0x03000000;

CRetrySchedule Schedule(std::initializer_list<RETRYSTEP> steps)
{
    CRetrySchedule rs;
    for (const RETRYSTEP& step : steps)
        rs.Add(step);
    return rs;
}

// The bytes the schedule writes into a configuration.
Bytes BytesOf(const CRetrySchedule& rs)
{
    CXStream x(XTYPE_CONFIG, 'S', kConfigVersion);
    rs.Write(x);
    return BodyOf(x);
}

// The bytes of a step array as it travels: the count, then each step's interval, logging and
// attempts as they lie in memory (little-endian).
struct WIRESTEP {
    USHORT usAttempts;
    ULONG ulInterval;
    USHORT usLogging;
};
Bytes WireBytes(std::initializer_list<WIRESTEP> steps)
{
    Bytes b;
    AppendULONG(b, static_cast<ULONG>(steps.size()));
    for (const WIRESTEP& s : steps) {
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<BYTE>(s.ulInterval >> (8 * i)));
        b.push_back(static_cast<BYTE>(s.usLogging));
        b.push_back(static_cast<BYTE>(s.usLogging >> 8));
        b.push_back(static_cast<BYTE>(s.usAttempts));
        b.push_back(static_cast<BYTE>(s.usAttempts >> 8));
    }
    return b;
}

class RetryDialogTest : public ::testing::Test {
protected:
    void TearDown() override { m_pDlg.reset(); }

    // The dialog over the schedule, shown (initialised) and active.
    ::testing::AssertionResult Open(CRetrySchedule rs)
    {
        m_pDlg = std::make_unique<CRetryDlg>(std::move(rs), nullptr);
        m_pDlg->show();
        m_pDlg->activateWindow();
        if (!QTest::qWaitForWindowActive(m_pDlg.get()))
            return ::testing::AssertionFailure() << "the dialog is not active";
        return ::testing::AssertionSuccess();
    }
    CRetryDlg& Dlg() const { return *m_pDlg; }
    CRetryList& List() const { return m_pDlg->List(); }

    // The row's two texts.
    std::vector<QString> Row(int iRow) const { return {List().GetItemText(iRow, 0), List().GetItemText(iRow, 1)}; }
    // Makes the row current as a click on it does.
    void ClickRow(int iRow)
    {
        QRect rc;
        ASSERT_TRUE(List().GetItemRect(iRow, &rc, LVIR_LABEL));
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, rc.center());
    }
    static void Click(QAbstractButton* pButton) { QTest::mouseClick(pButton, Qt::LeftButton); }
    // A key pressed in the dialog's window, as the window system delivers it (shortcuts first).
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::keyClick(m_pDlg->windowHandle(), key, modifiers);
    }
    // The user types the text over the whole field, key by key (each key is a change).
    static void Type(CEdit* pEdit, const QString& strText)
    {
        pEdit->setFocus();
        pEdit->selectAll();
        if (strText.isEmpty())
            QTest::keyClick(pEdit, Qt::Key_Delete);
        else
            QTest::keyClicks(pEdit, strText);
    }
    // The user pastes the text over the whole field (one change).
    static void Paste(CEdit* pEdit, const QString& strText)
    {
        QApplication::clipboard()->setText(strText);
        pEdit->setFocus();
        pEdit->selectAll();
        QTest::keyClick(pEdit, Qt::Key_V, Qt::ControlModifier);
    }
    std::vector<QString> BoxTexts() const
    {
        std::vector<QString> texts;
        for (const auto& box : m_boxes.Boxes())
            texts.push_back(box.strText);
        return texts;
    }
    // OK: TRUE when the dialog ended with IDOK.
    bool Ok()
    {
        Click(Dlg().OkButton());
        return !Dlg().isVisible() && Dlg().result() == IDOK;
    }

    CMessageBoxRecorder m_boxes;
    std::unique_ptr<CRetryDlg> m_pDlg;
};

const QString kRange1To100 = QStringLiteral("Please enter a number between 1 and 100.");
const QString kRange0To100 = QStringLiteral("Please enter a number between 0 and 100.");
const QString kRange1To30000 = QStringLiteral("Please enter a number between 1 and 30000.");

TEST_F(RetryDialogTest, AnEmptyScheduleOffersOnlyAddAboveWhichMakesTheDefaultStep)
{
    ASSERT_TRUE(Open(CRetrySchedule()));
    EXPECT_EQ(Dlg().windowTitle(), "Retry Schedule");
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_EQ(List().GetColumnHeading(0), "Number of attempts*:");
    EXPECT_EQ(List().GetColumnHeading(1), "Interval (minutes):");
    EXPECT_EQ(Dlg().AttemptsLabel()->text(), "Number of attempts*:");
    EXPECT_EQ(Dlg().IntervalLabel()->text(), "Interval (minutes):");
    EXPECT_TRUE(Dlg().AddAboveButton()->isEnabled());
    const std::vector<QWidget*> stepControls = {Dlg().AddBelowButton(), Dlg().DeleteButton(), Dlg().AttemptsEdit(),
                                                Dlg().IntervalEdit(),   Dlg().AttemptsSpin(), Dlg().IntervalSpin(),
                                                Dlg().LogEachRadio(),   Dlg().LogOnceRadio(), Dlg().NeverLogRadio()};
    for (QWidget* pControl : stepControls)
        EXPECT_FALSE(pControl->isEnabled()) << pControl->objectName().toStdString();
    EXPECT_TRUE(List().hasFocus());

    // Alt+A is Add Above (the button's click follows the key once the button has shown
    // itself pressed).
    QSignalSpy added(Dlg().AddAboveButton(), &QPushButton::clicked);
    Key(Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(added.wait(10000));
    ASSERT_EQ(List().GetItemCount(), 1);
    EXPECT_EQ(Row(0), (std::vector<QString>{"1", "1"}));
    EXPECT_EQ(List().m_iCurrent, 0);
    EXPECT_EQ(List().GetItemState(0, LVIS_FOCUSED | LVIS_SELECTED), LVIS_FOCUSED | LVIS_SELECTED);
    for (QWidget* pControl : stepControls)
        EXPECT_TRUE(pControl->isEnabled()) << pControl->objectName().toStdString();
    EXPECT_EQ(Dlg().AttemptsEdit()->text(), "1");
    EXPECT_EQ(Dlg().IntervalEdit()->text(), "1");
    EXPECT_TRUE(Dlg().LogEachRadio()->isChecked());
    // With a step shown the labels take their mnemonics, which reach the fields.
    EXPECT_EQ(Dlg().AttemptsLabel()->text(), "&Number of attempts*:");
    EXPECT_EQ(Dlg().IntervalLabel()->text(), "Int&erval (minutes):");
    Key(Qt::Key_E, Qt::AltModifier);
    EXPECT_TRUE(Dlg().IntervalEdit()->hasFocus());
    Key(Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(Dlg().AttemptsEdit()->hasFocus());

    EXPECT_TRUE(Ok());
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(BytesOf(Dlg().m_rs), WireBytes({{1, 60000, 0}}));
}

TEST_F(RetryDialogTest, EachChangeOfANumberIsCheckedAtOnceAndARefusedOnePutsTheStoredValueBack)
{
    enum FIELD { ATTEMPTS, INTERVAL };
    struct CASE {
        const char* pszName;
        int iRow; // of the schedule {2 attempts, 3 min}, {4 attempts, 5 min}
        FIELD field;
        const char* pszText;
        bool bPaste;
        std::vector<QString> boxes;
        const char* pszShown;  // the field afterwards
        const char* pszRowText; // the row's column afterwards
        WIRESTEP stored;
    } cases[] = {
        {"the last step may retry without limit", 1, ATTEMPTS, "0", false, {}, "0", "Infinite", {0, 5 * kMinute, 0}},
        {"an earlier step may not", 0, ATTEMPTS, "0", false, {kRange1To100}, "2", "2", {2, 3 * kMinute, 0}},
        {"100 is the most", 0, ATTEMPTS, "100", false, {}, "100", "100", {100, 3 * kMinute, 0}},
        // "10" is stored before the third key is refused.
        {"101 is refused at its last key", 1, ATTEMPTS, "101", false, {kRange0To100}, "10", "10", {10, 5 * kMinute, 0}},
        {"no digits left", 0, ATTEMPTS, "", false, {kRange1To100}, "2", "2", {2, 3 * kMinute, 0}},
        {"no number", 1, ATTEMPTS, "x", false, {kRange0To100}, "4", "4", {4, 5 * kMinute, 0}},
        {"no wrap into the range", 0, ATTEMPTS, "4294967297", true, {kRange1To100}, "2", "2", {2, 3 * kMinute, 0}},
        {"an interval of 5 minutes", 0, INTERVAL, "5", false, {}, "5", "5", {2, 5 * kMinute, 0}},
        {"30000 minutes is the most", 1, INTERVAL, "30000", true, {}, "30000", "30000", {4, 30000 * kMinute, 0}},
        {"one more is refused", 1, INTERVAL, "30001", true, {kRange1To30000}, "5", "5", {4, 5 * kMinute, 0}},
        {"0 is refused", 0, INTERVAL, "0", false, {kRange1To30000}, "3", "3", {2, 3 * kMinute, 0}},
        {"no wrap of the interval", 0, INTERVAL, "4294967297", true, {kRange1To30000}, "3", "3", {2, 3 * kMinute, 0}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_boxes.Clear();
        ASSERT_TRUE(Open(Schedule({Step(2, 3 * kMinute, 0), Step(4, 5 * kMinute, 0)})));
        if (c.iRow != 0)
            ClickRow(c.iRow);
        ASSERT_EQ(List().m_iCurrent, c.iRow);
        CEdit* pEdit = c.field == ATTEMPTS ? Dlg().AttemptsEdit() : Dlg().IntervalEdit();
        if (c.bPaste)
            Paste(pEdit, QString::fromLatin1(c.pszText));
        else
            Type(pEdit, QString::fromLatin1(c.pszText));
        EXPECT_EQ(BoxTexts(), c.boxes);
        for (const auto& box : m_boxes.Boxes()) {
            EXPECT_EQ(box.nIcon, static_cast<UINT>(MB_ICONERROR));
            EXPECT_EQ(box.nIDHelp, IDD_RETRY);
        }
        EXPECT_EQ(pEdit->text(), QString::fromLatin1(c.pszShown));
        EXPECT_EQ(List().GetItemText(c.iRow, c.field == ATTEMPTS ? 0 : 1), QString::fromLatin1(c.pszRowText));
        if (!c.boxes.empty()) {
            // The field the box was about, its whole text selected.
            EXPECT_TRUE(pEdit->hasFocus());
            EXPECT_EQ(pEdit->selectedText(), pEdit->text());
        }
        ASSERT_TRUE(Ok());
        const CRetryDlg& dlg = Dlg();
        const WIRESTEP other = c.iRow == 0 ? WIRESTEP{4, 5 * kMinute, 0} : WIRESTEP{2, 3 * kMinute, 0};
        EXPECT_EQ(BytesOf(dlg.m_rs), c.iRow == 0 ? WireBytes({c.stored, other}) : WireBytes({other, c.stored}));
    }
}

TEST_F(RetryDialogTest, TheArrowsStepTheFieldsWithinTheirRangesAndTheIntervalAccelerates)
{
    ASSERT_TRUE(Open(Schedule({Step(1, 2 * kMinute, 0)})));
    int nLower = 0;
    int nUpper = 0;
    Dlg().IntervalSpin()->GetRange32(nLower, nUpper);
    EXPECT_EQ(nLower, 1);
    EXPECT_EQ(nUpper, 30000);
    UDACCEL accel[4] = {};
    ASSERT_EQ(Dlg().IntervalSpin()->GetAccel(4, accel), 3u);
    const std::vector<std::pair<UINT, UINT>> expected = {{1, 1}, {4, 30}, {8, 720}};
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(accel[i].nSec, expected[i].first) << i;
        EXPECT_EQ(accel[i].nInc, expected[i].second) << i;
    }

    // Each step of the arrow keys is the user's change, stored as typing is.
    QTest::keyClick(Dlg().IntervalEdit(), Qt::Key_Up);
    EXPECT_EQ(Dlg().IntervalEdit()->text(), "3");
    EXPECT_EQ(Row(0)[1], "3");
    QTest::keyClick(Dlg().AttemptsEdit(), Qt::Key_Down);
    QTest::keyClick(Dlg().AttemptsEdit(), Qt::Key_Down); // no further than the bound
    EXPECT_EQ(Dlg().AttemptsEdit()->text(), "0");
    EXPECT_EQ(Row(0)[0], "Infinite");
    EXPECT_TRUE(m_boxes.Boxes().empty());
    ASSERT_TRUE(Ok());
    EXPECT_EQ(BytesOf(Dlg().m_rs), WireBytes({{0, 3 * kMinute, 0}}));
}

TEST_F(RetryDialogTest, AStepWithoutALimitLogsEachAttemptOrNeverAndNoStepFollowsIt)
{
    ASSERT_TRUE(Open(Schedule({Step(2, kMinute, 0), Step(3, kMinute, 1)})));
    ClickRow(1);
    EXPECT_TRUE(Dlg().LogOnceRadio()->isChecked());
    EXPECT_TRUE(Dlg().AddBelowButton()->isEnabled());

    Type(Dlg().AttemptsEdit(), "0");
    EXPECT_FALSE(Dlg().AddBelowButton()->isEnabled());
    EXPECT_FALSE(Dlg().LogOnceRadio()->isEnabled());
    EXPECT_TRUE(Dlg().LogEachRadio()->isChecked());
    // A limit again: both come back, the choice stays "each".
    Type(Dlg().AttemptsEdit(), "7");
    EXPECT_TRUE(Dlg().AddBelowButton()->isEnabled());
    EXPECT_TRUE(Dlg().LogOnceRadio()->isEnabled());
    EXPECT_TRUE(Dlg().LogEachRadio()->isChecked());
    Type(Dlg().AttemptsEdit(), "0");

    // A step opened without a limit shows the same.
    ClickRow(0);
    ClickRow(1);
    EXPECT_FALSE(Dlg().AddBelowButton()->isEnabled());
    EXPECT_FALSE(Dlg().LogOnceRadio()->isEnabled());
    EXPECT_TRUE(m_boxes.Boxes().empty());
    ASSERT_TRUE(Ok());
    EXPECT_EQ(BytesOf(Dlg().m_rs), WireBytes({{2, kMinute, 0}, {0, kMinute, 0}}));
}

TEST_F(RetryDialogTest, NewStepsGoAboveOrBelowTheCurrentOneAndTheLoggingChoiceLeftBehindIsKept)
{
    ASSERT_TRUE(Open(Schedule({Step(2, 3 * kMinute, 0), Step(4, 5 * kMinute, 0)})));

    // Below the last step: a new last step without a limit, current.
    ClickRow(1);
    Click(Dlg().NeverLogRadio()); // chosen, not yet stored
    Click(Dlg().AddBelowButton());
    ASSERT_EQ(List().GetItemCount(), 3);
    EXPECT_EQ(List().m_iCurrent, 2);
    EXPECT_EQ(Row(2), (std::vector<QString>{"Infinite", "1"}));
    EXPECT_EQ(Dlg().AttemptsEdit()->text(), "0");
    EXPECT_TRUE(Dlg().LogEachRadio()->isChecked());
    // The step left behind is no longer the last one: its attempts need a limit.
    ClickRow(1);
    EXPECT_TRUE(Dlg().NeverLogRadio()->isChecked());
    Type(Dlg().AttemptsEdit(), "0");
    EXPECT_EQ(BoxTexts(), std::vector<QString>{kRange1To100});

    // Below a middle step: one attempt.
    ClickRow(0);
    Click(Dlg().LogOnceRadio());
    Click(Dlg().AddBelowButton());
    EXPECT_EQ(List().m_iCurrent, 1);
    EXPECT_EQ(Row(1), (std::vector<QString>{"1", "1"}));

    // Above: at the current step's place, which moves down.
    ClickRow(3);
    Click(Dlg().NeverLogRadio());
    Click(Dlg().AddAboveButton());
    EXPECT_EQ(List().m_iCurrent, 3);
    EXPECT_EQ(Row(3), (std::vector<QString>{"1", "1"}));
    EXPECT_EQ(Row(4), (std::vector<QString>{"Infinite", "1"}));
    ASSERT_EQ(List().GetItemCount(), 5);

    ASSERT_TRUE(Ok());
    EXPECT_EQ(BytesOf(Dlg().m_rs), WireBytes({{2, 3 * kMinute, 1},
                                               {1, kMinute, 0},
                                               {4, 5 * kMinute, 2},
                                               {1, kMinute, 0},
                                               {0, kMinute, 2}}));
}

TEST_F(RetryDialogTest, DeleteMakesThePreviousStepCurrentAndTheLastDeleteLeavesOnlyAddAbove)
{
    ASSERT_TRUE(Open(Schedule({Step(2, 3 * kMinute, 0), Step(4, 5 * kMinute, 1), Step(0, 7 * kMinute, 2)})));
    ClickRow(1);
    Click(Dlg().DeleteButton());
    ASSERT_EQ(List().GetItemCount(), 2);
    EXPECT_EQ(List().m_iCurrent, 0);
    EXPECT_EQ(Dlg().AttemptsEdit()->text(), "2");
    EXPECT_EQ(Row(1), (std::vector<QString>{"Infinite", "7"}));
    // Row 0 of two: the row after it becomes row 0 and current, and is now the last step.
    Click(Dlg().DeleteButton());
    EXPECT_EQ(List().m_iCurrent, 0);
    EXPECT_EQ(Dlg().AttemptsEdit()->text(), "0");
    EXPECT_TRUE(Dlg().NeverLogRadio()->isChecked());
    Dlg().DeleteButton()->setFocus();
    QTest::keyClick(Dlg().DeleteButton(), Qt::Key_Space);
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_EQ(List().m_iCurrent, -1);
    EXPECT_FALSE(Dlg().DeleteButton()->isEnabled());
    EXPECT_FALSE(Dlg().AttemptsEdit()->isEnabled());
    EXPECT_FALSE(Dlg().AddBelowButton()->isEnabled());
    EXPECT_TRUE(Dlg().AddAboveButton()->isEnabled());
    EXPECT_TRUE(List().hasFocus());
    EXPECT_TRUE(m_boxes.Boxes().empty());
    ASSERT_TRUE(Ok());
    EXPECT_EQ(BytesOf(Dlg().m_rs), WireBytes({}));
}

TEST_F(RetryDialogTest, AStoredStepOutsideTheRangesIsShownClampedWithOneBoxAtMost)
{
    // 500 attempts, an interval of 0 and a logging mode the radios do not have; an earlier step
    // without a limit and an interval beyond the range; half a minute on the last step.
    const CRetrySchedule rsStored =
        Schedule({Step(500, 0, 7), Step(0, 40000 * kMinute, 1), Step(3, kMinute / 2, 0)});
    ASSERT_TRUE(Open(rsStored));
    EXPECT_EQ(Row(0), (std::vector<QString>{"500", "0"}));
    EXPECT_EQ(Dlg().AttemptsEdit()->text(), "100");
    EXPECT_EQ(Dlg().IntervalEdit()->text(), "1");
    EXPECT_TRUE(Dlg().NeverLogRadio()->isChecked());
    ClickRow(1);
    EXPECT_EQ(Dlg().AttemptsEdit()->text(), "1");
    EXPECT_EQ(Dlg().IntervalEdit()->text(), "30000");
    EXPECT_TRUE(Dlg().LogOnceRadio()->isChecked());
    ClickRow(2);
    EXPECT_EQ(Dlg().IntervalEdit()->text(), "1");
    ClickRow(0);
    // Shown, never checked: no box; and what was not edited is kept as it was stored.
    EXPECT_TRUE(m_boxes.Boxes().empty());
    ASSERT_TRUE(Ok());
    EXPECT_EQ(BytesOf(Dlg().m_rs), BytesOf(rsStored));

    // A refused edit puts back the stored value as shown: one box, and the step unchanged.
    ASSERT_TRUE(Open(rsStored));
    Type(Dlg().AttemptsEdit(), "");
    EXPECT_EQ(BoxTexts(), std::vector<QString>{kRange1To100});
    EXPECT_EQ(Dlg().AttemptsEdit()->text(), "100");
    Paste(Dlg().IntervalEdit(), "40000");
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{kRange1To100, kRange1To30000}));
    EXPECT_EQ(Dlg().IntervalEdit()->text(), "1");
    EXPECT_EQ(Row(0), (std::vector<QString>{"500", "0"}));
    // An accepted edit stores what the field holds.
    QTest::keyClick(Dlg().IntervalEdit(), Qt::Key_Up);
    EXPECT_EQ(Row(0)[1], "2");
    EXPECT_EQ(m_boxes.Boxes().size(), 2u);
    ASSERT_TRUE(Ok());
    EXPECT_EQ(BytesOf(Dlg().m_rs), WireBytes({{500, 2 * kMinute, 7}, {0, 40000 * kMinute, 1}, {3, kMinute / 2, 0}}));
}

TEST_F(RetryDialogTest, CancelLeavesTheCallersScheduleAsItWas)
{
    const CRetrySchedule rsCaller = Schedule({Step(2, 3 * kMinute, 1)});
    ASSERT_TRUE(Open(rsCaller));
    Type(Dlg().AttemptsEdit(), "9");
    Click(Dlg().NeverLogRadio());
    Click(Dlg().AddAboveButton());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Dlg().isVisible());
    EXPECT_EQ(Dlg().result(), IDCANCEL);
    EXPECT_EQ(BytesOf(rsCaller), WireBytes({{2, 3 * kMinute, 1}}));
}

} // namespace
