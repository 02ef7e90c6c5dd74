// The viewer's list control and the framework's list-view control under it, driven with real
// clicks and keys: the check boxes and their toggles, the current item that the parent may
// refuse to leave, the heading's mnemonic, the single column that fits its texts, the fills
// (filter, retry schedule, message keys) and the collection of the checked rows.
#include "core/Filter.h"
#include "core/LXArray.h"
#include "core/RetrySchedule.h"
#include "platform/qt/ControlCodes.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/LXDialog.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "viewer/LXListCtrl.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace {

// A dialog whose exchange the list asks: it counts the loads and saves, and refuses saves
// with a box while told to.
class CParentDlg : public CLXDialog {
public:
    // The two children are built by the member initialisers below, before this body runs, so both
    // pointers are valid here. The fixed 240 by 160 size leaves room under a few short rows, which
    // the tests use to click beside every item.
    CParentDlg()
    {
        auto* pLayout = new QVBoxLayout(this);
        pLayout->addWidget(m_pEdit);
        pLayout->addWidget(m_pList);
        m_pList->setFixedSize(240, 160);
    }

    // The letter is recorded before the refusal, so a refused save still leaves its 'S'. The tests
    // read m_calls as a trace: "S" is a change asked about and refused, "SL" one that was saved
    // and then followed by a load of the new item.
    void DoDataExchange(CDataExchange* pDX) override
    {
        m_calls.push_back(pDX->m_bSaveAndValidate ? 'S' : 'L');
        if (pDX->m_bSaveAndValidate && m_bRefuse) {
            AfxMessageBox(QStringLiteral("refused"));
            pDX->Fail();
        }
    }

    QLineEdit* m_pEdit = new QLineEdit(this);
    CLXListCtrl* m_pList = new CLXListCtrl(this, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL);
    std::string m_calls;
    bool m_bRefuse = false;
};

class ListControlTest : public ::testing::Test {
protected:
    // Sets the list up, fills it with the texts and shows the dialog.
    void Start(DWORD dwLXStyle, DWORD dwCheckStyle, std::initializer_list<const char*> texts,
               DWORD dwListStyle = LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL)
    {
        // Removing every bit first makes the given style the whole style. Without it, a test that
        // wants multiple selection would keep the LVS_SINGLESEL from the constructor.
        List()->ModifyStyle(~0u, dwListStyle);
        // No placeholder is passed, because the list already has its place in the dialog's layout.
        // With LXLVS_SINGLE_COLUMN this call also creates the column from the heading, which is
        // why the next step inserts one just for the other styles.
        List()->Setup(nullptr, dwLXStyle, QStringLiteral("&Items"), dwCheckStyle);
        if ((dwLXStyle & LXLVS_SINGLE_COLUMN) == 0)
            List()->InsertColumn(0, QStringLiteral("Items"), LVCFMT_LEFT, 200);
        // Item data starts at 100 so that it can't be mistaken for a row index or for the 0 that
        // Current() gives when there is no current item. The second text gets 101, and that is
        // what Current() returns for row 1.
        LPARAM lParam = 100;
        for (const char* psz : texts)
            List()->AddItem(QString::fromLatin1(psz), lParam++);
        m_dlg.show();
        // Key and focus tests need an active window. A failed ASSERT here leaves this helper alone
        // and not the calling test, which then runs on with the rest of the set-up undone.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_dlg));
        // Loads made while filling and showing are thrown away, and the notices are connected
        // last, so a test sees just the calls and notices that its own actions cause.
        m_dlg.m_calls.clear();
        QObject::connect(List(), &CLXListCtrl::CheckChanged, List(),
                         [this](const NMLXCHECK& nm) { m_notices.push_back(nm); });
    }

    CLXListCtrl* List() const { return m_dlg.m_pList; }
    QWidget* Viewport() const { return List()->viewport(); }
    QPoint OnState(int i) const { return List()->GetStateIconRect(i).center(); }
    // The point is in viewport coordinates, 20 pixels right of the label's left edge and half way
    // down the row, so it falls on the label and not on the state icon.
    QPoint OnLabel(int i) const
    {
        QRect rc;
        List()->GetItemRect(i, &rc, LVIR_LABEL);
        return {rc.left() + 20, rc.center().y()};
    }
    // Mouse events go to the viewport, where Qt's item views receive them, while the tests send
    // keys to the list itself.
    void Click(const QPoint& point, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(Viewport(), Qt::LeftButton, modifiers, point);
    }
    std::vector<int> Checks() const
    {
        std::vector<int> checks;
        for (int i = 0; i < List()->GetItemCount(); ++i)
            checks.push_back(List()->GetCheck(i));
        return checks;
    }
    // GetNextItem searches after the index it is given, so -1 starts at row 0 and each hit is the
    // start of the next search. A negative result ends the loop, and the rows come out in
    // ascending order.
    std::vector<int> Selected() const
    {
        std::vector<int> items;
        for (int i = List()->GetNextItem(-1, LVNI_SELECTED); i >= 0; i = List()->GetNextItem(i, LVNI_SELECTED))
            items.push_back(i);
        return items;
    }

    // Declared before the dialog, so it is constructed first and destroyed last, and is in place
    // for the dialog's whole life.
    CMessageBoxRecorder m_boxes;
    CParentDlg m_dlg;
    std::vector<NMLXCHECK> m_notices;
};

struct TOGGLECASE {
    DWORD dwCheckStyle;
    int iStart;
    int iAfter; // after one click on the box, and after Space
};

// Reads each case from the table. BS_AUTOCHECKBOX swaps 0 and 1 and leaves 2 and 3 as they are,
// BS_AUTO3STATE_NOCHECK goes 0, 1, 3, 0 and takes 2 to 0, and BS_CHECKBOX changes nothing by
// itself. A toggle that changes nothing must send no notice.
TEST_F(ListControlTest, ClickOnTheBoxAndSpaceToggleAsTheCheckStyleSays)
{
    const TOGGLECASE cases[] = {
        {BS_AUTOCHECKBOX, 0, 1},       {BS_AUTOCHECKBOX, 1, 0},       {BS_AUTOCHECKBOX, 2, 2},
        {BS_AUTOCHECKBOX, 3, 3},       {BS_AUTO3STATE_NOCHECK, 0, 1}, {BS_AUTO3STATE_NOCHECK, 1, 3},
        {BS_AUTO3STATE_NOCHECK, 2, 0}, {BS_AUTO3STATE_NOCHECK, 3, 0}, {BS_CHECKBOX, 0, 0},
        {BS_CHECKBOX, 1, 1},           {BS_CHECKBOX, 2, 2},           {BS_CHECKBOX, 3, 3},
    };
    Start(LXLVS_CHECKS, BS_AUTOCHECKBOX, {"first", "second"});
    for (const TOGGLECASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.dwCheckStyle << ", check " << c.iStart);
        // The style is read at the time of the toggle, so writing the field is enough to switch it
        // and one list serves every case without another Setup.
        List()->m_dwCheckStyle = c.dwCheckStyle;
        const bool bChanges = c.iAfter != c.iStart;

        // A click on the box.
        List()->SetCheck(1, c.iStart);
        // Cleared after SetCheck, so that whatever setting the start value may report is not
        // counted with the click.
        m_notices.clear();
        Click(OnState(1));
        EXPECT_EQ(List()->GetCheck(1), c.iAfter);
        EXPECT_EQ(List()->GetCheck(0), 0);
        // This must be an ASSERT, since the lines below read m_notices[0] and would run past an
        // empty vector.
        ASSERT_EQ(m_notices.size(), bChanges ? 1u : 0u);
        if (bChanges) {
            EXPECT_EQ(m_notices[0].iItem, 1);
            EXPECT_EQ(m_notices[0].iOldCheck, c.iStart);
            EXPECT_EQ(m_notices[0].iNewCheck, c.iAfter);
            EXPECT_EQ(m_notices[0].hdr.code, LXLVN_CHECKCHANGED);
            EXPECT_EQ(m_notices[0].hdr.hwndFrom, List());
        }

        // Space on the selected item.
        List()->SetCheck(1, c.iStart);
        m_notices.clear();
        List()->setFocus();
        QTest::keyClick(List(), Qt::Key_Space);
        EXPECT_EQ(List()->GetCheck(1), c.iAfter);
        EXPECT_EQ(m_notices.size(), bChanges ? 1u : 0u);

        // A click on the label never changes a check.
        List()->SetCheck(1, c.iStart);
        m_notices.clear();
        Click(OnLabel(1));
        EXPECT_EQ(List()->GetCheck(1), c.iStart);
        EXPECT_TRUE(m_notices.empty());
    }
}

// The fourth click shows that the cycle closes: from 0 the box goes to 1, 3, back to 0 and to 1
// again. Check 2 is never reached by clicking.
TEST_F(ListControlTest, ThreeStateBoxCyclesOnSuccessiveClicks)
{
    Start(LXLVS_CHECKS, BS_AUTO3STATE_NOCHECK, {"only"});
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        Click(OnState(0));
        seen.push_back(List()->GetCheck(0));
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 3, 0, 1}));
}

TEST_F(ListControlTest, ABoxOfASelectedRowGivesItsCheckToTheWholeSelectionWithOneNotice)
{
    Start(LXLVS_CHECKS, BS_AUTOCHECKBOX, {"a", "b", "c", "d"}, LVS_REPORT | LVS_SHOWSELALWAYS);
    // Index -1 addresses every row, so this clears the selection and leaves exactly rows 0 to 2
    // selected after the loop.
    List()->SetItemState(-1, 0, LVIS_SELECTED);
    for (int i : {0, 1, 2})
        List()->SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    List()->SetCheck(2, 1); // mixed checks: the clicked item's new check wins

    Click(OnState(1));
    // Row 1 is toggled from 0 to 1 and its new check is copied to the selection: row 0 goes to 1,
    // row 2 already has 1 and row 3, not selected, keeps 0. Toggling each row by its own check
    // would have given row 2 a 0.
    EXPECT_EQ(Checks(), (std::vector<int>{1, 1, 1, 0}));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
    // One notice stands for the whole change and names the clicked row. A handler that needs the
    // other rows has to read their checks itself.
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].iItem, 1);
    EXPECT_EQ(m_notices[0].iNewCheck, 1);

    // Space toggles the first selected item and carries its check likewise.
    m_notices.clear();
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_Space);
    EXPECT_EQ(Checks(), (std::vector<int>{0, 0, 0, 0}));
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].iItem, 0);

    // The box of an unselected row changes that row alone.
    m_notices.clear();
    Click(OnState(3));
    EXPECT_EQ(Checks(), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(m_notices.size(), 1u);
}

// With LXLVS_SEL a move of the current item by the user first asks the parent to save its fields.
// A refusal must leave the current index, the focus and the selection together on the old row,
// whichever of mouse, arrow key or typed letter asked for the move.
TEST_F(ListControlTest, ParentRefusingItsFieldsKeepsTheCurrentItemOnClicksAndKeys)
{
    Start(LXLVS_SEL | LXLVS_SINGLE_COLUMN, 0, {"zero", "one", "two"});
    EXPECT_EQ(List()->Current(), 0);
    ASSERT_TRUE(List()->SetCurrent(1));
    EXPECT_EQ(m_dlg.m_calls, ""); // SetCurrent asks nothing of the parent
    EXPECT_EQ(List()->Current(), 101);
    List()->setFocus();

    m_dlg.m_bRefuse = true;
    Click(OnLabel(2));
    QTest::keyClick(List(), Qt::Key_Down);
    QTest::keyClick(List(), Qt::Key_Home);
    // Three attempts, three saves and no 'L': each attempt asks once, and a refused one never gets
    // as far as loading.
    EXPECT_EQ(m_dlg.m_calls, "SSS");
    EXPECT_EQ(m_boxes.Boxes().size(), 3u); // one box for each refusal
    EXPECT_EQ(List()->GetCurrentIndex(), 1);
    EXPECT_EQ(List()->GetNextItem(-1, LVNI_FOCUSED), 1);
    EXPECT_EQ(Selected(), (std::vector<int>{1}));

    // Typing the first letter of another item is asked about too: refused, it moves nothing.
    m_dlg.m_calls.clear();
    // "two" begins with T and row 1 is current, so the keyboard search would move to row 2 if the
    // parent agreed.
    QTest::keyClick(List(), Qt::Key_T);
    EXPECT_EQ(m_dlg.m_calls, "S");
    EXPECT_EQ(List()->GetCurrentIndex(), 1);

    // Left and Right are not navigation the parent is asked about.
    m_dlg.m_calls.clear();
    QTest::keyClick(List(), Qt::Key_Left);
    QTest::keyClick(List(), Qt::Key_Right);
    EXPECT_EQ(m_dlg.m_calls, "");

    // A press beside every item is dropped before the parent is asked.
    Click(QPoint(5, Viewport()->height() - 3));
    EXPECT_EQ(m_dlg.m_calls, "");
    EXPECT_EQ(Selected(), (std::vector<int>{1}));

    // Accepted: the fields are saved, the new item becomes current and is shown.
    m_dlg.m_bRefuse = false;
    Click(OnLabel(2));
    // The order matters: 'S' stores the fields of the item being left, then 'L' fills them from
    // the new one. The other way round, the load would overwrite what the user typed.
    EXPECT_EQ(m_dlg.m_calls, "SL");
    EXPECT_EQ(List()->Current(), 102);
    m_dlg.m_calls.clear();
    QTest::keyClick(List(), Qt::Key_Up);
    EXPECT_EQ(m_dlg.m_calls, "SL");
    EXPECT_EQ(List()->Current(), 101);
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
}

// Works through the three places a current item can have: first, last and sole. The parent gets
// one load and no save each time, because the fields belong to the item that is gone.
TEST_F(ListControlTest, DeletingTheCurrentItemMakesThePreviousOneCurrent)
{
    Start(LXLVS_SEL, 0, {"zero", "one", "two"});
    ASSERT_TRUE(List()->SetCurrent(0));
    ASSERT_TRUE(List()->DeleteCurrent());
    EXPECT_EQ(List()->GetItemCount(), 2);
    // Row 0 has no row before it, so the index stays 0 and the row that moves up takes over: of
    // 100, 101 and 102 the item 101 is now current.
    EXPECT_EQ(List()->GetCurrentIndex(), 0);
    EXPECT_EQ(List()->Current(), 101);
    EXPECT_EQ(m_dlg.m_calls, "L");

    ASSERT_TRUE(List()->SetCurrent(1));
    m_dlg.m_calls.clear();
    ASSERT_TRUE(List()->DeleteCurrent());
    // The rows are 101 and 102 with 102 current at index 1. Deleting it steps back to index 0,
    // which is 101.
    EXPECT_EQ(List()->Current(), 101);
    EXPECT_EQ(m_dlg.m_calls, "L");

    m_dlg.m_calls.clear();
    ASSERT_TRUE(List()->DeleteCurrent());
    EXPECT_EQ(List()->GetItemCount(), 0);
    EXPECT_EQ(List()->Current(), 0);
    EXPECT_EQ(List()->GetCurrentIndex(), -1);
    EXPECT_EQ(m_dlg.m_calls, "L"); // the parent shows no current item, once
    // With no current item there is nothing to delete, and the call reports that by FALSE.
    EXPECT_FALSE(List()->DeleteCurrent());
}

TEST_F(ListControlTest, StateIconPressInACheckedCurrentListMakesThatItemCurrentThenToggles)
{
    Start(LXLVS_SEL | LXLVS_CHECKS, BS_AUTOCHECKBOX, {"zero", "one"});
    ASSERT_TRUE(List()->SetCurrent(0));
    Click(OnState(1));
    // Just the first two calls are compared: the change of the current item must come before the
    // toggle, and exchanges after that are left open.
    EXPECT_EQ(m_dlg.m_calls.substr(0, 2), "SL");
    EXPECT_EQ(List()->GetCurrentIndex(), 1);
    EXPECT_EQ(Checks(), (std::vector<int>{0, 1}));
    ASSERT_EQ(m_notices.size(), 1u);

    // Refused: neither the current item nor the check changes.
    m_dlg.m_bRefuse = true;
    m_notices.clear();
    // The toggle depends on the move: row 0 can't become current, so its box is not toggled either
    // and no notice is sent.
    Click(OnState(0));
    EXPECT_EQ(List()->GetCurrentIndex(), 1);
    EXPECT_EQ(Checks(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(ListControlTest, HeadingMnemonicMovesTheFocusToTheList)
{
    Start(LXLVS_SINGLE_COLUMN | LXLVS_HOTKEY, 0, {"zero"});
    m_dlg.m_pEdit->setFocus();
    ASSERT_TRUE(m_dlg.m_pEdit->hasFocus());
    QTest::keyClick(m_dlg.m_pEdit, Qt::Key_I, Qt::AltModifier);
    EXPECT_TRUE(List()->hasFocus());
    EXPECT_EQ(List()->GetHeading(), QStringLiteral("&Items"));
    // The heading is drawn without its '&', the mnemonic underlined.
    EXPECT_FALSE(List()->header()->grab().isNull());
}

// Growing, and shrinking after a text change, take effect at once, while shrinking after a delete
// waits for a posted event. Code that reads the width straight after DeleteItem still gets the old
// one.
TEST_F(ListControlTest, SingleColumnFitsItsWidestTextAndShrinksOnceTheDeleteIsComplete)
{
    Start(LXLVS_SINGLE_COLUMN, 0, {"a"});
    const int nShort = List()->GetColumnWidth(0);
    EXPECT_EQ(nShort, List()->viewport()->width()); // the last column fills the list
    const QString strLong(80, QChar(u'W'));
    const int nLong = List()->AddItem(strLong, 0);
    const int nWide = List()->GetColumnWidth(0);
    EXPECT_GT(nWide, List()->fontMetrics().horizontalAdvance(strLong));

    // Longer through SetItemText, then back.
    List()->SetItemText(0, strLong + strLong);
    EXPECT_GT(List()->GetColumnWidth(0), nWide);
    List()->SetItemText(0, QStringLiteral("a"));
    // Row 0 is short again, but the row of 80 letters is still there, so the width falls back to
    // nWide and not to nShort.
    EXPECT_EQ(List()->GetColumnWidth(0), nWide);

    ASSERT_TRUE(List()->DeleteItem(nLong));
    EXPECT_EQ(List()->GetColumnWidth(0), nWide); // the posted size is still to come
    // Delivers just the posted events of this type for this list, so the test need not run an
    // event loop and nothing else that is waiting gets in.
    QCoreApplication::sendPostedEvents(List(), WM_LX_AUTOSIZE);
    EXPECT_EQ(List()->GetColumnWidth(0), nShort);
}

TEST_F(ListControlTest, ShowFilterListsTheMainSelectorsCheckedAndTheExceptionsUnchecked)
{
    Start(LXLVS_CHECKS | LXLVS_SEL, BS_AUTO3STATE_NOCHECK, {});
    CFilter filter;
    CLXRefPtr<CSelector> pA = new CSelector, pB = new CSelector, pX = new CSelector;
    pA->m_lxsName = CLXString(u"Alpha");
    pB->m_lxsName = CLXString(u"Beta");
    pX->m_lxsName = CLXString(u"Except");
    filter.m_asMain.Add(pA);
    filter.m_asMain.Add(pB);
    filter.m_asExcept.Add(pX);
    filter.m_blInclusion = TRUE;
    List()->SetCurrent(-1);
    List()->ShowFilter(&filter);
    ASSERT_EQ(List()->GetItemCount(), 3);
    // Start has already inserted a column headed "Items", so a count of 1 with the new heading
    // shows that ShowFilter replaces the columns and does not add to them.
    EXPECT_EQ(List()->GetColumnCount(), 1);
    EXPECT_EQ(List()->GetColumnHeading(0), QStringLiteral("Inclusion Filter"));
    EXPECT_EQ(List()->GetItemText(0, 0), QStringLiteral("Alpha"));
    EXPECT_EQ(List()->GetItemText(2, 0), QStringLiteral("Except"));
    // The rows follow the order of the arrays, the main selectors first and the exceptions after
    // them, and the check alone tells the two kinds apart.
    EXPECT_EQ(Checks(), (std::vector<int>{1, 1, 0}));
    // The item data is the selector's address, which leads from a row back to its selector. The
    // pointers held in this test keep the selectors alive while the rows refer to them.
    EXPECT_EQ(List()->GetItemData(1), reinterpret_cast<DWORD_PTR>(pB.Get()));
    EXPECT_EQ(List()->GetCurrentIndex(), -1);

    filter.m_blInclusion = FALSE;
    List()->ShowFilter(&filter);
    // Still 3 and not 6: a second fill empties the list first.
    EXPECT_EQ(List()->GetItemCount(), 3);
    EXPECT_EQ(List()->GetColumnCount(), 1);
    EXPECT_EQ(List()->GetColumnHeading(0), QStringLiteral("Exclusion Filter"));

    List()->ShowFilter(nullptr);
    EXPECT_EQ(List()->GetItemCount(), 0);
    EXPECT_EQ(List()->GetColumnCount(), 1); // the columns stay
}

TEST_F(ListControlTest, ShowRetryScheduleShowsEachStepInThreeColumns)
{
    Start(0, 0, {}, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL);
    CRetrySchedule schedule;
    // One step object is filled three times. The three different rows expected below show that the
    // schedule keeps its own copy at each Add.
    RETRYSTEP step;
    step.Set(0, 60000, RETRY_LOG_ONCE);
    schedule.Add(step);
    step.Set(65535, 59999, RETRY_LOG_NEVER);
    schedule.Add(step);
    step.Set(3, 119999, 7); // a mode beyond "Never" logs nothing
    schedule.Add(step);
    List()->ShowRetrySchedule(&schedule);
    ASSERT_EQ(List()->GetColumnCount(), 3);
    EXPECT_EQ(List()->GetColumnHeading(0), QStringLiteral("Attempts"));
    EXPECT_EQ(List()->GetColumnHeading(1), QStringLiteral("Interval"));
    EXPECT_EQ(List()->GetColumnHeading(2), QStringLiteral("Logging"));
    // The division drops a remainder, and the last column takes it up, so the first two widths are
    // exact and the third is checked as at least a third. A viewport of 200 would give 66, 66 and
    // 68.
    const int nThird = List()->viewport()->width() / 3;
    EXPECT_EQ(List()->GetColumnWidth(0), nThird);
    EXPECT_EQ(List()->GetColumnWidth(1), nThird);
    EXPECT_GE(List()->GetColumnWidth(2), nThird);
    // 0 attempts is shown as "Infinite". Intervals are divided by 60000 without rounding, so 59999
    // gives 0 and 119999 gives 1.
    const char* const expected[3][3] = {{"Infinite", "1", "Once"}, {"65535", "0", "Never"}, {"3", "1", "Never"}};
    ASSERT_EQ(List()->GetItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(List()->GetItemText(i, c), QString::fromLatin1(expected[i][c])) << i << "," << c;
        EXPECT_EQ(List()->GetItemData(i), 0u);
    }
    List()->ShowRetrySchedule(nullptr);
    EXPECT_EQ(List()->GetItemCount(), 0);
}

TEST_F(ListControlTest, MessageKeysBecomeAPlainCheckListAndTheCheckedOnesAreCollected)
{
    // Begins with another style, one column and an old row on purpose, so that ShowMessageKeys has
    // to replace the styles, the columns and the rows together.
    Start(LXLVS_SEL | LXLVS_SINGLE_COLUMN, 0, {"old"});
    CLXStringArray keys, descriptions;
    keys.Add(u"k1");
    keys.Add(u"k2");
    keys.Add(u"k3");
    keys.Add(u"k4");
    descriptions.Add(u"one");
    descriptions.Add(u"two");
    descriptions.Add(u"three");
    descriptions.Add(u"four");
    List()->ShowMessageKeys(keys, descriptions);
    // Compared for equality and not by bit: the earlier LXLVS_SEL and LXLVS_SINGLE_COLUMN must be
    // gone, so clicks in this list no longer ask the parent.
    EXPECT_EQ(List()->m_dwLXStyle, LXLVS_CHECKS);
    EXPECT_EQ(List()->m_dwCheckStyle, BS_AUTOCHECKBOX);
    ASSERT_EQ(List()->GetItemCount(), 4);
    ASSERT_EQ(List()->GetColumnCount(), 2);
    EXPECT_EQ(List()->GetColumnHeading(0), QStringLiteral("Message Key"));
    EXPECT_EQ(List()->GetColumnHeading(1), QStringLiteral("Description"));
    EXPECT_EQ(List()->GetItemText(2, 1), QStringLiteral("three"));
    EXPECT_EQ(Checks(), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(List()->GetNextItem(-1, LVNI_FOCUSED | LVNI_SELECTED), 0);

    Click(OnState(1));
    Click(OnState(3));
    // Checks 2 and 3 are not zero but don't count as checked. Of 2, 1, 3, 1 just the rows with 1
    // are collected, which are k2 and k4.
    List()->SetCheck(0, 2);
    List()->SetCheck(2, 3);
    EXPECT_EQ(Checks(), (std::vector<int>{2, 1, 3, 1}));
    CLXStringArray checked, checkedDescriptions;
    // The arrays are replaced and not appended to, so this entry must not survive. The later call
    // into the same array gives 2 again and not 4, and shows that the descriptions may be left out
    // with nullptr.
    checked.Add(u"stale");
    List()->GetCheckedItems(checked, &checkedDescriptions);
    ASSERT_EQ(checked.GetSize(), 2u);
    EXPECT_EQ(ToQString(checked[0].View()), QStringLiteral("k2"));
    EXPECT_EQ(ToQString(checked[1].View()), QStringLiteral("k4"));
    ASSERT_EQ(checkedDescriptions.GetSize(), 2u);
    EXPECT_EQ(ToQString(checkedDescriptions[1].View()), QStringLiteral("four"));
    List()->GetCheckedItems(checked, nullptr);
    EXPECT_EQ(checked.GetSize(), 2u);
}

TEST_F(ListControlTest, HeadingClickSortsAndTheCurrentItemFollowsItsRow)
{
    Start(LXLVS_SINGLE_COLUMN | LXLVS_SEL, 0, {"charlie", "Alpha", "bravo"});
    ASSERT_TRUE(List()->SetCurrent(0));
    QHeaderView* pHeader = List()->header();
    QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, {}, QPoint(10, pHeader->height() / 2));
    EXPECT_EQ(List()->GetItemText(0, 0), QStringLiteral("Alpha"));
    EXPECT_EQ(List()->GetItemText(2, 0), QStringLiteral("charlie"));
    // The current item is followed by its row and not by its index: "charlie" with data 100 moves
    // from row 0 to row 2, and the index and the selection move with it.
    EXPECT_EQ(List()->GetCurrentIndex(), 2);
    EXPECT_EQ(List()->Current(), 100);
    EXPECT_EQ(Selected(), (std::vector<int>{2}));
}

TEST_F(ListControlTest, SetupTakesThePlaceOfAPlaceholder)
{
    QDialog dlg;
    auto* pLayout = new QVBoxLayout(&dlg);
    auto* pBefore = new QLineEdit(&dlg);
    // A QPointer becomes null when its widget is destroyed, which is how the test sees that Setup
    // deletes the placeholder. A plain pointer would be left dangling.
    QPointer<QWidget> pPlaceholder = new QWidget(&dlg);
    pPlaceholder->setObjectName(QStringLiteral("IDC_LIST"));
    auto* pAfter = new QLineEdit(&dlg);
    pLayout->addWidget(pBefore);
    pLayout->addWidget(pPlaceholder);
    pLayout->addWidget(pAfter);
    // Created without a parent. Setup puts it under the placeholder's parent, so from then on the
    // dialog owns it and deletes it.
    auto* pList = new CLXListCtrl(nullptr, LVS_REPORT | LVS_SINGLESEL);
    pList->Setup(pPlaceholder, LXLVS_SINGLE_COLUMN, QStringLiteral("Names"));
    EXPECT_TRUE(pPlaceholder.isNull());
    EXPECT_EQ(pList->parentWidget(), &dlg);
    EXPECT_EQ(pLayout->indexOf(pList), 1);
    EXPECT_EQ(pList->objectName(), QStringLiteral("IDC_LIST"));
    EXPECT_EQ(pList->GetColumnHeading(0), QStringLiteral("Names"));
    EXPECT_EQ(pList->GetExtendedStyle() & LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // Tab goes from the field before to the list, and on to the field after.
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    pBefore->setFocus();
    QTest::keyClick(pBefore, Qt::Key_Tab);
    EXPECT_TRUE(pList->hasFocus());
    QTest::keyClick(pList, Qt::Key_Tab);
    EXPECT_TRUE(pAfter->hasFocus());
}

// A bad index is answered by a neutral value, FALSE or no action, above the last row and below
// zero alike, and sends no notice. With a single row, index 1 is already out of range.
TEST_F(ListControlTest, IndexesOutOfRangeAreIgnored)
{
    Start(LXLVS_CHECKS, BS_AUTOCHECKBOX, {"zero"});
    EXPECT_EQ(List()->GetCheck(5), LXCHECK_NONE);
    List()->SetCheck(5, 1);
    List()->ToggleCheck(-3);
    List()->ToggleCheckSelection(9);
    EXPECT_FALSE(List()->SetItemText(4, QStringLiteral("x")));
    EXPECT_FALSE(List()->SetCurrent(7));
    EXPECT_EQ(List()->GetItemText(3, 0), QString());
    EXPECT_FALSE(List()->DeleteItem(1));
    EXPECT_FALSE(List()->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_EQ(List()->GetItemCount(), 1);
    EXPECT_EQ(Checks(), (std::vector<int>{0}));
    EXPECT_TRUE(m_notices.empty());
}

// The framework's control by itself: the parent's veto of a change, the focus apart from the
// selection, sorted insertion, the header's styles.
class PlainListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* pLayout = new QVBoxLayout(&m_dlg);
        pLayout->addWidget(m_pList);
        m_pList->setFixedSize(240, 160);
        m_pList->InsertColumn(0, QStringLiteral("Name"));
        m_pList->InsertColumn(1, QStringLiteral("Value"));
        // Inserting at the item count appends, and the index that InsertItem returns is the one to
        // use for the second column's text.
        for (const char* psz : {"zero", "one", "two"})
            m_pList->SetItemText(m_pList->InsertItem(m_pList->GetItemCount(), QString::fromLatin1(psz)), 1,
                                 QStringLiteral("v"));
        m_dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_dlg));
    }
    QPoint OnRow(int i) const
    {
        QRect rc;
        m_pList->GetItemRect(i, &rc, LVIR_BOUNDS);
        return rc.center();
    }

    QDialog m_dlg;
    CListCtrl* m_pList = new CListCtrl(&m_dlg, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL);
};

TEST_F(PlainListTest, AVetoedChangeLeavesFocusAndSelectionAsTheyWere)
{
    // OnRow gives the middle of the whole row, which may lie beyond the label. With full-row
    // selection a click there still hits the item.
    m_pList->SetExtendedStyle(LVS_EX_FULLROWSELECT);
    ASSERT_TRUE(m_pList->SetItemState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED));
    bool bVeto = true;
    int nChanging = 0;
    std::vector<NMLISTVIEW> changed;
    // The handler answers through pResult: TRUE forbids the change and FALSE lets it go on. It is
    // connected after item 0 got its states, so that this first step is not vetoed.
    QObject::connect(m_pList, &CListCtrl::ItemChanging, m_pList, [&](const NMLISTVIEW&, LRESULT* pResult) {
        ++nChanging;
        *pResult = bVeto ? TRUE : FALSE;
    });
    QObject::connect(m_pList, &CListCtrl::ItemChanged, m_pList, [&](const NMLISTVIEW& nm) { changed.push_back(nm); });

    QTest::mouseClick(m_pList->viewport(), Qt::LeftButton, {}, OnRow(2));
    m_pList->setFocus();
    QTest::keyClick(m_pList, Qt::Key_Down);
    EXPECT_GT(nChanging, 0);
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(m_pList->GetNextItem(-1, LVNI_FOCUSED), 0);
    EXPECT_EQ(m_pList->GetNextItem(-1, LVNI_SELECTED), 0);
    EXPECT_EQ(m_pList->GetSelectedCount(), 1u);
    // Qt's selection model and current index are kept beside the control's own item states, and a
    // veto has to leave both in agreement.
    EXPECT_TRUE(m_pList->selectionModel()->isRowSelected(0, {}));
    EXPECT_EQ(m_pList->currentIndex().row(), 0);

    bVeto = false;
    QTest::mouseClick(m_pList->viewport(), Qt::LeftButton, {}, OnRow(2));
    EXPECT_EQ(m_pList->GetNextItem(-1, LVNI_FOCUSED | LVNI_SELECTED), 2);
    EXPECT_EQ(m_pList->GetSelectedCount(), 1u);
    // Item 0 loses its states first, then item 2 gains them.
    ASSERT_GE(changed.size(), 2u);
    EXPECT_EQ(changed.front().iItem, 0);
    EXPECT_EQ(changed.front().uOldState & (LVIS_FOCUSED | LVIS_SELECTED), LVIS_FOCUSED | LVIS_SELECTED);
    EXPECT_EQ(changed.back().iItem, 2);
    EXPECT_EQ(changed.back().uNewState & (LVIS_FOCUSED | LVIS_SELECTED), LVIS_FOCUSED | LVIS_SELECTED);
}

TEST_F(PlainListTest, FocusAndSelectionAreApartAndASortedListInsertsInOrder)
{
    // Two selected rows are needed below, which LVS_SINGLESEL would not allow.
    m_pList->ModifyStyle(LVS_SINGLESEL, 0);
    ASSERT_TRUE(m_pList->SetItemState(1, LVIS_FOCUSED, LVIS_FOCUSED));
    ASSERT_TRUE(m_pList->SetItemState(2, LVIS_SELECTED, LVIS_SELECTED));
    ASSERT_TRUE(m_pList->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_EQ(m_pList->GetNextItem(-1, LVNI_FOCUSED), 1);
    EXPECT_EQ(m_pList->GetNextItem(-1, LVNI_SELECTED), 0);
    // The search starts after the given index, so from 0 it skips row 0 itself and passes over row
    // 1, which has the focus but is not selected.
    EXPECT_EQ(m_pList->GetNextItem(0, LVNI_SELECTED), 2);
    EXPECT_EQ(m_pList->GetSelectedCount(), 2u);
    EXPECT_EQ(m_pList->GetItemState(1, LVIS_SELECTED), 0u);

    m_pList->DeleteAllItems();
    m_pList->ModifyStyle(0, LVS_SORTASCENDING);
    // Each text is inserted at index 0, yet the sort style decides the place, so callers must use
    // the returned index and not the one they passed.
    for (const char* psz : {"delta", "Alpha", "charlie", "bravo"})
        m_pList->InsertItem(0, QString::fromLatin1(psz));
    // The comparison ignores case, so "Charlie" equals "charlie" at index 2 and goes behind it, to
    // 3, which pushes "delta" to 4.
    EXPECT_EQ(m_pList->InsertItem(0, QStringLiteral("Charlie")), 3); // after the equal text
    const char* const expected[] = {"Alpha", "bravo", "charlie", "Charlie", "delta"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m_pList->GetItemText(i, 0), QString::fromLatin1(expected[i]));

    m_pList->ModifyStyle(0, LVS_NOCOLUMNHEADER);
    EXPECT_FALSE(m_pList->header()->isVisible());
    m_pList->ModifyStyle(LVS_NOCOLUMNHEADER, LVS_NOSORTHEADER);
    EXPECT_TRUE(m_pList->header()->isVisible());
    EXPECT_FALSE(m_pList->header()->sectionsClickable());
}

} // namespace
