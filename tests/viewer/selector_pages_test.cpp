// The filter editor's Text Fields and Date/Time pages, driven through their own widgets inside a
// real filter editor over a workspace: what each field stores in the current selector, the
// values the time range implies, the warning colour of implied dates, the span switch, the
// refusals of dates and times, and a stored date that reads back unchanged under a locale whose
// order is day/month/year.
#include "core/MatchText.h"
#include "core/Selector.h"
#include "core/TimeScale.h"
#include "core/XStream.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "platform/base/Time.h"
#include "platform/qt/Edit.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/TabPageHost.h"
#include "viewer/FilterDlg.h"
#include "viewer/LXDoc.h"
#include "viewer/LXListCtrl.h"
#include "viewer/FilterTextPage.h"
#include "viewer/FilterTimePage.h"
#include "viewer/ViewerStrings.h"

#include "DialogDriving.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>
#include <vector>

namespace {

constexpr DWORDLONG kHour = 3600ull * FILETIME_PER_SECOND;
// 1998-03-14 00:00 and 1998-03-04 00:00 as FILETIME values.
constexpr DWORDLONG kMarch14 = 125343072000000000ull;
constexpr DWORDLONG kMarch4 = kMarch14 - 10 * FILETIME_PER_DAY;
constexpr DWORDLONG kLastSecond = FILETIME_PER_SECOND - 1;

// The record of a selector, byte for byte.
std::vector<BYTE> RecordOf(const CSelector& sel)
{
    CXStream xtrm(XTYPE_WORKSPACE, 'F', EX_META_VERSION);
    sel.Write(xtrm);
    return std::vector<BYTE>(xtrm.GetBody(), xtrm.GetBody() + xtrm.GetSize());
}

// A click on a check box or radio, on its box (a wide button's middle may be past its text).
void Click(QAbstractButton* pButton)
{
    QTest::mouseClick(pButton, Qt::LeftButton, {}, QPoint(6, pButton->height() / 2));
}

// A locale set for one test and put back after it.
class CLocaleScope {
public:
    explicit CLocaleScope(const QLocale& locale) : m_previous(QLocale()) { QLocale::setDefault(locale); }
    ~CLocaleScope() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

class SelectorPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFrameworkStrings();
        RegisterViewerStrings();
        m_pStored = new CSelector;
        m_pStored->m_lxsName = CLXString(u"Edited");
        m_doc.m_aSelectors.Add(m_pStored);
    }
    void TearDown() override { Close(); }

    // The workspace's selector that the pages edit; the fields it starts with are set before
    // Open.
    CSelector& Sel() { return *m_pStored; }
    // The filter editor over the workspace, its one row current and the tab chosen.
    void Open(int iTab)
    {
        Close();
        m_pDlg = std::make_unique<CFilterDlg>(QString(), nullptr, nullptr, &m_doc);
        m_pDlg->show();
        m_pDlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_pDlg.get()));
        ASSERT_NE(m_pDlg->m_list.Current(), 0);
        ASSERT_TRUE(m_pDlg->GetTabControl()->SetCurSel(iTab));
    }
    void Close()
    {
        if (m_pDlg != nullptr && m_pDlg->isVisible())
            m_pDlg->reject();
        m_pDlg.reset();
    }
    CFilterTimePage* TimePage() const { return static_cast<CFilterTimePage*>(m_pDlg->GetPage(FILTER_TAB_TIME)); }
    CFilterTextPage* TextPage() const { return static_cast<CFilterTextPage*>(m_pDlg->GetPage(FILTER_TAB_TEXT)); }
    // Leaves the tab, which saves its page into the editor's copy of the selector, and comes
    // back to it; FALSE when the page refused its fields (the tab stays).
    BOOL Save()
    {
        const int iTab = m_pDlg->GetTabControl()->GetCurSel();
        const int iOther = iTab == FILTER_TAB_GENERAL ? FILTER_TAB_TEXT : FILTER_TAB_GENERAL;
        if (!m_pDlg->GetTabControl()->SetCurSel(iOther))
            return FALSE;
        EXPECT_TRUE(m_pDlg->GetTabControl()->SetCurSel(iTab));
        return TRUE;
    }
    // The editor's copy of the selector, as the pages left it.
    const CSelector& Result() const { return *reinterpret_cast<const CSelector*>(m_pDlg->m_list.Current()); }
    // OK: the copy goes into the workspace's selector.
    void ClickOK()
    {
        QTest::mouseClick(m_pDlg->OkButton(), Qt::LeftButton);
        EXPECT_EQ(m_pDlg->result(), IDOK);
    }

    CLXDoc m_doc;
    CSelector* m_pStored = nullptr; // the workspace's
    CMessageBoxRecorder m_boxes;
    std::unique_ptr<CFilterDlg> m_pDlg;
};

// ---- the Text Fields page ------------------------------------------------------------------

TEST_F(SelectorPagesTest, TheTextPageShowsAndStoresTheSevenPatternsAndExactlyItsThreeMatchFlags)
{
    CSelector* pStored = &Sel();
    pStored->m_lxsProcess = CLXString(u"app.exe");
    pStored->m_lxsMessage = CLXString(u"disk full");
    pStored->m_usMatchFlags = MATCH_CASE_SENSITIVE | MATCH_NEVER | MATCH_BEGINS_WITH;
    ASSERT_NO_FATAL_FAILURE(Open(FILTER_TAB_TEXT));
    CFilterTextPage* pPage = TextPage();
    EXPECT_TRUE(pPage->WholeFieldBox()->hasFocus());
    EXPECT_EQ(pPage->ProcessEdit()->text(), QStringLiteral("app.exe"));
    EXPECT_EQ(pPage->MessageEdit()->text(), QStringLiteral("disk full"));
    EXPECT_FALSE(pPage->WholeFieldBox()->isChecked());
    EXPECT_TRUE(pPage->MatchCaseBox()->isChecked());
    EXPECT_FALSE(pPage->FullPathBox()->isChecked());

    // "Use full path" alone: the flags become 0x2000, the bits of no box are gone.
    Click(pPage->MatchCaseBox());
    Click(pPage->FullPathBox());
    ASSERT_TRUE(Save());
    EXPECT_EQ(Result().m_usMatchFlags, MATCH_FULL_PATH);

    struct FIELD {
        CEdit* pEdit;
        CLXString CSelector::*pPattern;
        const char* pszText;
    };
    const FIELD aFields[] = {
        {pPage->ComponentEdit(), &CSelector::m_lxsComponent, "Billing"},
        {pPage->ContextEdit(), &CSelector::m_lxsContext, "night run"},
        {pPage->MachineEdit(), &CSelector::m_lxsMachine, "host7"},
        {pPage->ProcessEdit(), &CSelector::m_lxsProcess, "/usr/bin/app"},
        {pPage->ModuleEdit(), &CSelector::m_lxsModule, "libx.so"},
        {pPage->FileEdit(), &CSelector::m_lxsFile, "bill.cpp"},
        {pPage->MessageEdit(), &CSelector::m_lxsMessage, ""},
    };
    for (const FIELD& field : aFields)
        Type(field.pEdit, QString::fromLatin1(field.pszText));
    Click(pPage->WholeFieldBox());
    Click(pPage->MatchCaseBox());
    ClickOK();
    EXPECT_EQ(pStored->m_usMatchFlags, MATCH_WHOLE_TEXT | MATCH_CASE_SENSITIVE | MATCH_FULL_PATH);
    for (const FIELD& field : aFields)
        EXPECT_EQ((pStored->*field.pPattern).View(), QString::fromLatin1(field.pszText).toStdU16String())
            << field.pszText;
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// ---- the Date/Time page --------------------------------------------------------------------

struct TIMECASE {
    const char* pszName;
    bool bBracket;
    const char* pszBeginDate;
    const char* pszBeginTime;
    const char* pszEndDate;
    const char* pszEndTime;
    BYTE bFlags;
    DWORDLONG dwlFrom;
    DWORDLONG dwlTo;
    // What the page shows afterwards: the end-date edit of the layout, and whether each date
    // edit is in the warning colour.
    const char* pszShownBeginDate;
    const char* pszShownEndDate;
    bool bBeginImplied;
    bool bEndImplied;
};

TEST_F(SelectorPagesTest, TypedTimesGiveTheirFlagsBoundsAndImpliedValues)
{
    const TIMECASE aCases[] = {
        {"begin time only", false, "", "08:00:00", "", "", 0x32, 8 * kHour, 24 * kHour - 1, "TODAY", "TODAY", true,
         true},
        {"begin date only", false, "3/14/1998", "", "", "", 0x01, kMarch14, 0, "3/14/1998", "", false, true},
        {"begin date and end time", false, "3/14/1998", "", "", "17:00:00", 0x09, kMarch14,
         kMarch14 + 17 * kHour + kLastSecond, "3/14/1998", "3/14/1998", false, true},
        {"end date and begin time", false, "", "8:00", "3/14/1998", "", 0x06, kMarch14 + 8 * kHour,
         kMarch14 + 24 * kHour - 1, "3/14/1998", "3/14/1998", true, false},
        {"bracket times", true, "", "08:00:00", "", "17:00:00", 0x8A, 8 * kHour, 17 * kHour + kLastSecond, "", "",
         true, true},
        {"today in any case", false, "today", "", "", "today", 0x11, 0, 0, "TODAY", "", false, true},
        {"whole days", false, "3/4/1998", "", "3/14/1998", "0:00:00", 0x0D, kMarch4, kMarch14, "3/4/1998",
         "3/14/1998", false, false},
    };
    for (const TIMECASE& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Sel() = CSelector();
        Sel().m_lxsName = CLXString(u"Edited");
        const CSelector* pStored = &Sel();
        ASSERT_NO_FATAL_FAILURE(Open(FILTER_TAB_TIME));
        CFilterTimePage* pPage = TimePage();
        EXPECT_TRUE(pPage->LocalTimeRadio()->hasFocus());
        if (c.bBracket)
            Click(pPage->BracketRadio());
        CEdit* pBeginTime = c.bBracket ? pPage->Edit1514() : pPage->Edit1513();
        CEdit* pEndDate = c.bBracket ? pPage->Edit1513() : pPage->Edit1514();
        Type(pPage->BeginDateEdit(), QString::fromLatin1(c.pszBeginDate));
        Type(pBeginTime, QString::fromLatin1(c.pszBeginTime));
        Type(pEndDate, QString::fromLatin1(c.pszEndDate));
        Type(pPage->EndTimeEdit(), QString::fromLatin1(c.pszEndTime));
        // Saving shows what was stored.
        ASSERT_TRUE(Save());
        EXPECT_EQ(pPage->BeginDateEdit()->text(), QString::fromLatin1(c.pszShownBeginDate));
        EXPECT_EQ(pEndDate->text(), QString::fromLatin1(c.pszShownEndDate));
        EXPECT_EQ(pPage->BeginDateEdit()->GetTextColor() == pPage->m_crImplied, c.bBeginImplied);
        EXPECT_EQ(pEndDate->GetTextColor() == pPage->m_crImplied, c.bEndImplied);
        ClickOK();
        EXPECT_EQ(pStored->m_bTimeFlags, c.bFlags);
        EXPECT_EQ(pStored->m_eTimeScale, timeLocal);
        EXPECT_EQ(pStored->m_dwlFrom, c.dwlFrom);
        EXPECT_EQ(pStored->m_dwlTo, c.dwlTo);
        EXPECT_TRUE(m_boxes.Boxes().empty());
    }
}

TEST_F(SelectorPagesTest, TheBeginTimeAloneLeavesTheEndTimeEmptyAndShowsBothDaysAsToday)
{
    ASSERT_NO_FATAL_FAILURE(Open(FILTER_TAB_TIME));
    CFilterTimePage* pPage = TimePage();
    Type(pPage->Edit1513(), QStringLiteral("08:00:00"));
    ASSERT_TRUE(Save());
    EXPECT_EQ(Result().m_bTimeFlags, 0x32);
    EXPECT_EQ(Result().m_eTimeScale, timeLocal);
    EXPECT_EQ(Result().m_dwlFrom, 288000000000ull);
    EXPECT_EQ(Result().m_dwlTo, 863999999999ull);
    EXPECT_EQ(pPage->Edit1513()->text(), QStringLiteral("8:00:00"));
    EXPECT_EQ(pPage->EndTimeEdit()->text(), QString());
    EXPECT_EQ(pPage->BeginDateEdit()->text(), QStringLiteral("TODAY"));
    EXPECT_EQ(pPage->Edit1514()->text(), QStringLiteral("TODAY"));
    EXPECT_EQ(pPage->BeginDateEdit()->GetTextColor(), pPage->m_crImplied);
    EXPECT_EQ(pPage->Edit1514()->GetTextColor(), pPage->m_crImplied);
    EXPECT_NE(pPage->m_crImplied, pPage->m_crNormal);
    // A date typed over an implied one turns to the normal colour at once.
    Type(pPage->Edit1514(), QStringLiteral("3/14/1998"));
    EXPECT_EQ(pPage->Edit1514()->GetTextColor(), pPage->m_crNormal);
}

TEST_F(SelectorPagesTest, TheScaleAndTheWeekdaysAreShownAndStored)
{
    CSelector* pStored = &Sel();
    pStored->m_eTimeScale = timeSource;
    pStored->m_bExcludedWeekdays = 0x41;
    pStored->m_ulPID = 7; // never a null selector, whatever the days
    ASSERT_NO_FATAL_FAILURE(Open(FILTER_TAB_TIME));
    CFilterTimePage* pPage = TimePage();
    EXPECT_TRUE(pPage->SourceTimeRadio()->isChecked());
    EXPECT_TRUE(pPage->SourceTimeRadio()->hasFocus());
    EXPECT_TRUE(pPage->LinearRadio()->isChecked());
    EXPECT_FALSE(pPage->BracketRadio()->isChecked());
    for (int iDay = 0; iDay < TIMEPAGE_DAYS; ++iDay)
        EXPECT_EQ(pPage->DayBox(iDay)->isChecked(), iDay != 0 && iDay != 6) << iDay;

    Click(pPage->DayBox(0));
    Click(pPage->DayBox(6));
    Click(pPage->GMTRadio());
    ASSERT_TRUE(Save());
    EXPECT_EQ(Result().m_bExcludedWeekdays, 0);
    EXPECT_EQ(Result().m_eTimeScale, timeGMT);

    Click(pPage->DayBox(0));
    Click(pPage->DayBox(6));
    Click(pPage->LocalTimeRadio());
    ClickOK();
    EXPECT_EQ(pStored->m_bExcludedWeekdays, 0x41);
    EXPECT_EQ(pStored->m_eTimeScale, timeLocal);
}

TEST_F(SelectorPagesTest, AnUnreadableDateOrTimeIsRefusedAndLeavesTheRangeAsItWas)
{
    CSelector* pStored = &Sel();
    pStored->m_bTimeFlags = SELTIME_FROM_DATE;
    pStored->m_dwlFrom = kMarch14;
    struct CASE {
        int iEdit; // 0 begin date, 1 begin time, 2 end date, 3 end time
        const char* pszText;
        const char* pszBox;
    };
    const CASE aCases[] = {
        {0, "12/31/1601", "Please enter a valid date or leave this field blank."},
        {0, "13/45/1998", "Please enter a valid date or leave this field blank."},
        {2, "tomorrow", "Please enter a valid date or leave this field blank."},
        {1, "25:00", "Please enter a valid time or leave this field blank."},
        {3, "noon", "Please enter a valid time or leave this field blank."},
    };
    ASSERT_NO_FATAL_FAILURE(Open(FILTER_TAB_TIME));
    CFilterTimePage* pPage = TimePage();
    CEdit* apEdits[] = {pPage->BeginDateEdit(), pPage->Edit1513(), pPage->Edit1514(), pPage->EndTimeEdit()};
    for (const CASE& c : aCases) {
        SCOPED_TRACE(c.pszText);
        m_boxes.Clear();
        const QString strBefore = apEdits[c.iEdit]->text();
        Type(apEdits[c.iEdit], QString::fromLatin1(c.pszText));
        // The scale is stored before the range is read; the range stays.
        Click(pPage->GMTRadio());
        // The box names the field and the field has the focus.
        EXPECT_FALSE(Save());
        ASSERT_EQ(m_boxes.Boxes().size(), 1u);
        EXPECT_EQ(m_boxes.Boxes()[0].strText, QString::fromLatin1(c.pszBox));
        EXPECT_EQ(m_boxes.Boxes()[0].nIcon, MB_ICONEXCLAMATION);
        EXPECT_TRUE(apEdits[c.iEdit]->hasFocus());
        EXPECT_EQ(Result().m_eTimeScale, timeGMT);
        EXPECT_EQ(Result().m_bTimeFlags, SELTIME_FROM_DATE);
        EXPECT_EQ(Result().m_dwlFrom, kMarch14);
        EXPECT_EQ(Result().m_dwlTo, 0u);
        Type(apEdits[c.iEdit], strBefore);
        Click(pPage->LocalTimeRadio());
    }
}

TEST_F(SelectorPagesTest, CtrlTabInAPageFieldLeavesTheTabOnlyWhenThePageSaves)
{
    Sel().m_ulPID = 7; // never a null selector
    ASSERT_NO_FATAL_FAILURE(Open(FILTER_TAB_TIME));
    CEdit* pBeginDate = TimePage()->BeginDateEdit();
    Type(pBeginDate, QStringLiteral("2/30/1998"));
    QTest::keyClick(pBeginDate, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(m_pDlg->GetTabControl()->GetCurSel(), FILTER_TAB_TIME);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].strText, QStringLiteral("Please enter a valid date or leave this field blank."));
    EXPECT_TRUE(pBeginDate->hasFocus());
    EXPECT_EQ(pBeginDate->text(), QStringLiteral("2/30/1998"));

    Type(pBeginDate, QStringLiteral("2/28/1998"));
    QTest::keyClick(pBeginDate, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(m_pDlg->GetTabControl()->GetCurSel(), FILTER_TAB_GENERAL);
    EXPECT_EQ(Result().m_bTimeFlags, SELTIME_FROM_DATE);
    EXPECT_EQ(Result().m_dwlFrom, kMarch14 - 14 * FILETIME_PER_DAY);
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
}

TEST_F(SelectorPagesTest, TheSpanSwitchMovesTheFieldsAndSwapsTheLabelsOrStaysOnAnInvalidField)
{
    CSelector* pStored = &Sel();
    pStored->m_bTimeFlags = SELTIME_FROM_TIME | SELTIME_TO_DATE | SELTIME_TO_TIME;
    pStored->m_dwlFrom = 8 * kHour;
    pStored->m_dwlTo = kMarch14 + 17 * kHour + kLastSecond;
    ASSERT_NO_FATAL_FAILURE(Open(FILTER_TAB_TIME));
    CFilterTimePage* pPage = TimePage();
    EXPECT_EQ(pPage->Edit1513()->text(), QStringLiteral("8:00:00"));
    EXPECT_EQ(pPage->Edit1514()->text(), QStringLiteral("3/14/1998"));
    EXPECT_EQ(pPage->Label1332()->text(), QStringLiteral("Begin ti&me:"));
    EXPECT_EQ(pPage->Label1333()->text(), QStringLiteral("End d&ate:"));

    // An invalid field keeps the span as it was.
    Type(pPage->EndTimeEdit(), QStringLiteral("17:99"));
    Click(pPage->BracketRadio());
    EXPECT_TRUE(pPage->LinearRadio()->isChecked());
    EXPECT_FALSE(pPage->BracketRadio()->isChecked());
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(pPage->Edit1513()->text(), QStringLiteral("8:00:00"));

    Type(pPage->EndTimeEdit(), QStringLiteral("17:00:00"));
    Click(pPage->BracketRadio());
    EXPECT_TRUE(pPage->BracketRadio()->isChecked());
    EXPECT_FALSE(pPage->LinearRadio()->isChecked());
    EXPECT_EQ(pPage->Edit1513()->text(), QStringLiteral("3/14/1998"));
    EXPECT_EQ(pPage->Edit1514()->text(), QStringLiteral("8:00:00"));
    EXPECT_EQ(pPage->Label1332()->text(), QStringLiteral("End d&ate:"));
    EXPECT_EQ(pPage->Label1333()->text(), QStringLiteral("Begin ti&me:"));
    EXPECT_EQ(Result().m_bTimeFlags, SELTIME_DAILY | SELTIME_FROM_TIME | SELTIME_TO_DATE | SELTIME_TO_TIME);
    EXPECT_EQ(Result().m_dwlTo, kMarch14 + 17 * kHour + kLastSecond);

    // And back: the fields return to their Linear places.
    Click(pPage->LinearRadio());
    EXPECT_TRUE(pPage->LinearRadio()->isChecked());
    EXPECT_EQ(pPage->Edit1513()->text(), QStringLiteral("8:00:00"));
    EXPECT_EQ(pPage->Edit1514()->text(), QStringLiteral("3/14/1998"));
    EXPECT_EQ(Result().m_bTimeFlags, SELTIME_FROM_TIME | SELTIME_TO_DATE | SELTIME_TO_TIME);
}

TEST_F(SelectorPagesTest, AStoredDateLeftUneditedKeepsItsBytesUnderADayMonthYearLocale)
{
    const CLocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    CSelector* pStored = &Sel();
    pStored->m_bTimeFlags = SELTIME_FROM_DATE | SELTIME_FROM_TIME | SELTIME_TO_DATE | SELTIME_TO_TIME;
    pStored->m_dwlFrom = kMarch4 + 8 * kHour;
    pStored->m_dwlTo = kMarch4 + 17 * kHour + kLastSecond;
    const std::vector<BYTE> abBefore = RecordOf(*pStored);
    ASSERT_NO_FATAL_FAILURE(Open(FILTER_TAB_TIME));
    CFilterTimePage* pPage = TimePage();
    EXPECT_EQ(pPage->BeginDateEdit()->text(), QStringLiteral("3/4/1998"));
    EXPECT_EQ(pPage->Edit1514()->text(), QStringLiteral("3/4/1998"));
    // Through both directions of the span and back, then OK.
    Click(pPage->BracketRadio());
    Click(pPage->LinearRadio());
    ASSERT_TRUE(Save());
    EXPECT_EQ(RecordOf(Result()), abBefore);
    ClickOK();
    EXPECT_EQ(RecordOf(*pStored), abBefore);
    EXPECT_TRUE(m_boxes.Boxes().empty());

    // Nor is a stored date refused that could not be typed (before 1602).
    Sel().m_dwlFrom = FILETIME_PER_DAY; // 1/2/1601
    const std::vector<BYTE> abEarly = RecordOf(*pStored);
    ASSERT_NO_FATAL_FAILURE(Open(FILTER_TAB_TIME));
    EXPECT_EQ(TimePage()->BeginDateEdit()->text(), QStringLiteral("1/2/1601"));
    ASSERT_TRUE(Save());
    EXPECT_EQ(RecordOf(Result()), abEarly);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    Sel().m_dwlFrom = kMarch4 + 8 * kHour;

    // The same date typed reads as it is shown, month first.
    ASSERT_NO_FATAL_FAILURE(Open(FILTER_TAB_TIME));
    Type(TimePage()->BeginDateEdit(), QStringLiteral("3/4/1998"));
    Type(TimePage()->Edit1514(), QStringLiteral("3/4/1998"));
    ClickOK();
    EXPECT_EQ(RecordOf(*pStored), abBefore);
}

} // namespace
