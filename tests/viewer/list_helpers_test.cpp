// The dialogs' small helpers: the list boxes whose scroll range follows their widest item, the
// property sheet's way out, the retry-step texts, the descending index order, the edit switch,
// dates and times as tick counts, the directory check, and the setters that leave an unchanged
// control alone.
#include "platform/qt/ControlCodes.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/Edit.h"
#include "platform/qt/LXDialog.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/PropertyPage.h"
#include "platform/qt/QtString.h"
#include "viewer/DateTimeTicks.h"
#include "viewer/DialogHelpers.h"
#include "viewer/LXCheckListBox.h"
#include "viewer/LXListBox.h"
#include "viewer/LXPropertySheet.h"
#include "viewer/ListBoxWidths.h"
#include "viewer/ListControlStrings.h"
#include "viewer/RetryStepText.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// Zero attempts means no limit. The interval is a whole-number division by 60000: 59999 gives 0,
// and the largest 32-bit value, 4294967295, gives 71582 with the rest dropped.
TEST(RetryStepTextTest, AttemptsIntervalsAndLoggingModes)
{
    EXPECT_EQ(FormatRetryAttempts(0), QStringLiteral("Infinite"));
    EXPECT_EQ(FormatRetryAttempts(1), QStringLiteral("1"));
    EXPECT_EQ(FormatRetryAttempts(65535), QStringLiteral("65535"));
    EXPECT_EQ(FormatRetryInterval(59999), QStringLiteral("0"));
    EXPECT_EQ(FormatRetryInterval(60000), QStringLiteral("1"));
    EXPECT_EQ(FormatRetryInterval(119999), QStringLiteral("1"));
    EXPECT_EQ(FormatRetryInterval(0xFFFFFFFFu), QStringLiteral("71582"));
    // Every mode from "Never" on logs nothing at the server, and is shown so.
    const struct {
        USHORT nLogging;
        const char* pszText;
    } modes[] = {{0, "Each"}, {1, "Once"}, {2, "Never"}, {3, "Never"}, {65535, "Never"}};
    for (const auto& m : modes)
        EXPECT_EQ(FormatRetryLog(m.nLogging), QString::fromLatin1(m.pszText)) << m.nLogging;
}

TEST(CompareIntDescendingTest, SortsIndexesHighestFirst)
{
    int an[] = {3, 9, 0, 7, 1};
    std::qsort(an, std::size(an), sizeof(int), CompareIntDescending);
    EXPECT_EQ(std::vector<int>(std::begin(an), std::end(an)), (std::vector<int>{9, 7, 3, 1, 0}));
    const int a = 2, b = 5;
    // The larger number comes first: comparing 5 with 2 gives -1, which makes qsort put 5 ahead of
    // 2.
    EXPECT_EQ(CompareIntDescending(&b, &a), -1);
    EXPECT_EQ(CompareIntDescending(&a, &b), 1);
}

// A second is 10000000 ticks, so 8:00 is 28800 seconds or 288000000000 ticks. An invalid date adds
// nothing and an invalid time counts as midnight. No time zone is applied: 14 March is exactly 72
// days of ticks after 1 January.
TEST(DateTimeTicksTest, DatesAndTimesBecomeTicksAsTheyStand)
{
    const ULONGLONG ull19980101 = 125280864000000000ull;
    const struct {
        QDate date;
        QTime time;
        ULONGLONG ullTicks;
    } cases[] = {
        {QDate(), QTime(), 0},
        {QDate(), QTime(0, 0, 1), 10000000ull},
        {QDate(), QTime(8, 0, 0), 288000000000ull},
        {QDate(), QTime(23, 59, 59), 863990000000ull},
        {QDate(1998, 1, 1), QTime(), ull19980101},
        {QDate(1998, 3, 14), QTime(), 125343072000000000ull},
        {QDate(1998, 1, 1), QTime(17, 0, 0), ull19980101 + 612000000000ull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TicksFromDateTime(c.date, c.time), c.ullTicks) << c.date.toString().toStdString() << " "
                                                                 << c.time.toString().toStdString();

    // The time of day of any tick count, on the zero date; the fraction of a second is dropped.
    const ULONGLONG ullAfternoon = 134422470551234567ull; // 2026-12-20 13:30:55.1234567
    EXPECT_EQ(TimeOfDayFromTicks(ullAfternoon), QDateTime(QDate(1899, 12, 30), QTime(13, 30, 55)));
    EXPECT_EQ(TimeOfDayFromTicks(0), QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0)));
    // The way back loses just the fraction of a second. The tick count leaves 486551234567 within
    // its day, and after the round trip 486550000000, which is 13:30:55.
    EXPECT_EQ(TicksFromDateTime(QDate(), TimeOfDayFromTicks(ullAfternoon).time()), ullAfternoon % kTicksPerDay / 10000000 * 10000000);
}

// A dialog with one directory field.
class CDirectoryDlg : public CLXDialog {
public:
    CDirectoryDlg()
    {
        auto* pLayout = new QVBoxLayout(this);
        pLayout->addWidget(m_pEdit);
    }
    // The order is needed on saving: DDX_Text brings the field's text into m_strDir first, so that
    // DDV_Directory checks what was typed and not the previous value.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, m_pEdit, m_strDir);
        DDV_Directory(pDX, m_strDir);
    }
    QLineEdit* m_pEdit = new QLineEdit(this);
    QString m_strDir;
};

// Accepted is an empty text or one that begins with a single '/'. A doubled slash is refused at
// the start but allowed further on, and a leading blank, quotes, '|', '<' and '>' are refused.
TEST(DirectoryCheckTest, AcceptsEmptyOrAbsolutePathsAndRefusesTheRestWithItsBox)
{
    RegisterListControlStrings();
    const struct {
        const char* pszDir;
        bool bAccepted;
    } cases[] = {
        {"", true},
        {"/", true},
        {"/var/log/lexvan", true},
        {"/with space/and.dots", true},
        {"/a//b", true},
        {"//server/share", false},
        {"///root", false},
        {"relative/dir", false},
        {"logs", false},
        {"C:\\logs", false},
        {"\\\\server\\share", false},
        {" /leading-blank", false},
        {"\"/quoted\"", false},
        {"/a|b", false},
        {"/a<b", false},
        {"/a>b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszDir);
        // A new recorder and dialog for each case keep one refusal's box out of the next count.
        CMessageBoxRecorder boxes;
        CDirectoryDlg dlg;
        dlg.m_pEdit->setText(QString::fromUtf8(c.pszDir));
        EXPECT_EQ(dlg.UpdateData(TRUE) != FALSE, c.bAccepted);
        if (c.bAccepted) {
            EXPECT_TRUE(boxes.Boxes().empty());
            // An accepted path is stored exactly as typed: "/a//b" keeps its doubled slash.
            EXPECT_EQ(dlg.m_strDir, QString::fromUtf8(c.pszDir));
        } else {
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].strText, LoadQString(IDP_DIRECTORY_INVALID));
            EXPECT_EQ(boxes.Boxes()[0].nIcon, MB_ICONERROR);
        }
    }
    // Loading shows any text and checks nothing.
    CMessageBoxRecorder boxes;
    CDirectoryDlg dlg;
    dlg.m_strDir = QStringLiteral("relative");
    EXPECT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(LoadQString(IDP_DIRECTORY_INVALID).startsWith(QStringLiteral("Please enter a fully qualified")));
}

TEST(SetIfChangedTest, AnUnchangedControlIsLeftAlone)
{
    QLineEdit edit(QStringLiteral("abc"));
    // The cursor is the real witness. QLineEdit::setText moves it to the end even when the text is
    // the same and textChanged stays silent, so a cursor still at 1 proves that the text was not
    // set again.
    edit.setCursorPosition(1);
    QSignalSpy changes(&edit, &QLineEdit::textChanged);
    SetDlgItemTextIfChanged(&edit, QStringLiteral("abc"));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(edit.cursorPosition(), 1);
    SetDlgItemTextIfChanged(&edit, QStringLiteral("ABC")); // compared with case
    EXPECT_EQ(edit.text(), QStringLiteral("ABC"));
    EXPECT_EQ(changes.count(), 1);

    edit.setText(QStringLiteral("42"));
    edit.setCursorPosition(1);
    changes.clear();
    SetDlgItemIntIfChanged(&edit, 42, FALSE);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(edit.cursorPosition(), 1);
    SetDlgItemIntIfChanged(&edit, 0xFFFFFFFFu, FALSE);
    EXPECT_EQ(edit.text(), QStringLiteral("4294967295"));
    // The value travels as unsigned and the last argument decides how it is read. With TRUE these
    // bits show as -5; with FALSE they would show as 4294967291.
    SetDlgItemIntIfChanged(&edit, static_cast<UINT>(-5), TRUE);
    EXPECT_EQ(edit.text(), QStringLiteral("-5"));
    changes.clear();
    SetDlgItemIntIfChanged(&edit, static_cast<UINT>(-5), TRUE);
    EXPECT_EQ(changes.count(), 0);

    QLabel label(QStringLiteral("01:02:05"));
    SetDlgItemTextIfChanged(&label, QStringLiteral("01:02:06"));
    EXPECT_EQ(label.text(), QStringLiteral("01:02:06"));
}

// The second argument says whether the field can be edited, so FALSE makes it read-only and takes
// away its frame and tab stop. The result tells whether anything changed, hence FALSE for the
// repeated call.
TEST(SetEditReadOnlyTest, SwitchesTabStopFrameAndReadOnlyTogether)
{
    CEdit edit;
    ASSERT_FALSE(edit.isReadOnly());
    EXPECT_TRUE(SetEditReadOnly(&edit, FALSE));
    EXPECT_TRUE(edit.isReadOnly());
    EXPECT_FALSE(edit.hasFrame());
    EXPECT_EQ(edit.focusPolicy() & Qt::TabFocus, 0);
    EXPECT_FALSE(SetEditReadOnly(&edit, FALSE));
    EXPECT_TRUE(SetEditReadOnly(&edit, TRUE));
    EXPECT_FALSE(edit.isReadOnly());
    EXPECT_TRUE(edit.hasFrame());
    EXPECT_NE(edit.focusPolicy() & Qt::TabFocus, 0);
}

class WidestItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* pLayout = new QVBoxLayout(&m_dlg);
        pLayout->addWidget(m_pList);
        pLayout->addWidget(m_pChecks);
    }
    // Measures and widens by hand, because the plain list box leaves the extent to its caller when
    // a string is added. The check list box sets its own extent in AddString, as the tests below
    // show. A narrower text must not call SetExtent, or it would shrink the range.
    void Add(CLXListBox* pList, const QString& str)
    {
        const int nWidth = GetTextWidth(str, pList);
        pList->AddString(str);
        if (nWidth > pList->m_nWidest)
            pList->SetExtent(nWidth);
    }
    int Width(const QString& str) const { return QFontMetrics(m_dlg.font()).horizontalAdvance(str); }

    QDialog m_dlg;
    CLXListBox* m_pList = new CLXListBox(&m_dlg);
    CLXCheckListBox* m_pChecks = new CLXCheckListBox(&m_dlg);
    const QString m_strShort = QStringLiteral("ab");
    const QString m_strMiddle = QStringLiteral("a middle text");
    const QString m_strLong = QStringLiteral("the longest text of them all");
};

// Follows the extent as items go. The plain box adds 8 to the widest text and the check list box
// 16, and an empty box has extent 0 with no margin. DeleteString returns the number of items left,
// or LB_ERR when there is nothing at the index.
TEST_F(WidestItemTest, DeletingTheWidestItemNarrowsTheScrollRange)
{
    QFont font = m_dlg.font();
    font.setPointSize(font.pointSize() + 6); // measured in the dialog's font, not the box's
    m_dlg.setFont(font);
    // The box gets a small font of its own and the dialog a larger one, so a measurement in the
    // wrong font would give a different width.
    m_pList->setFont(QFont(font.family(), 4));
    EXPECT_EQ(GetTextWidth(m_strLong, m_pList), Width(m_strLong));
    EXPECT_EQ(GetTextWidth(QString(), m_pList), 0);

    Add(m_pList, m_strMiddle);
    Add(m_pList, m_strLong);
    Add(m_pList, m_strShort);
    EXPECT_EQ(m_pList->m_nWidest, Width(m_strLong));
    EXPECT_EQ(m_pList->GetHorizontalExtent(), Width(m_strLong) + 8);
    EXPECT_EQ(GetMaxItemWidth(m_pList), Width(m_strLong));

    EXPECT_EQ(m_pList->DeleteString(2), 2); // the short one: nothing to measure again
    EXPECT_EQ(m_pList->GetHorizontalExtent(), Width(m_strLong) + 8);
    EXPECT_EQ(m_pList->DeleteString(1), 1);
    // The widest item is gone, so the remaining ones are measured again and the middle text now
    // sets the range.
    EXPECT_EQ(m_pList->m_nWidest, Width(m_strMiddle));
    EXPECT_EQ(m_pList->GetHorizontalExtent(), Width(m_strMiddle) + 8);
    EXPECT_EQ(m_pList->DeleteString(0), 0);
    EXPECT_EQ(m_pList->GetHorizontalExtent(), 0);
    EXPECT_EQ(m_pList->DeleteString(0), LB_ERR);

    EXPECT_EQ(m_pChecks->AddString(m_strLong, 7), 0);
    EXPECT_EQ(m_pChecks->AddString(m_strShort, 8), 1);
    EXPECT_EQ(m_pChecks->GetItemData(0), 7u);
    EXPECT_EQ(m_pChecks->GetHorizontalExtent(), Width(m_strLong) + 16);
    m_pChecks->DeleteString(0);
    EXPECT_EQ(m_pChecks->GetHorizontalExtent(), Width(m_strShort) + 16);
    m_pChecks->DeleteString(0);
    EXPECT_EQ(m_pChecks->GetHorizontalExtent(), 0);
}

TEST_F(WidestItemTest, DeletingTheSelectedFirstCheckItemLeavesNoSelection)
{
    for (const QString& str : {m_strShort, m_strMiddle, m_strLong})
        m_pChecks->AddString(str, 0);
    m_pChecks->SetCurSel(0);
    EXPECT_EQ(m_pChecks->DeleteString(0), 2);
    EXPECT_EQ(m_pChecks->GetCount(), 2);
    // After the delete another item has moved to index 0, but the selection does not pass to it.
    // Callers that want one must set it again.
    EXPECT_EQ(m_pChecks->GetCurSel(), LB_ERR);
    QString str;
    m_pChecks->GetText(0, str);
    EXPECT_EQ(str, m_strMiddle);
}

TEST(LXPropertySheetTest, FailWithMessageEndsTheSheetWithCancel)
{
    RegisterListControlStrings();
    // Created before the sheet, so the box that FailWithMessage raises is recorded here.
    CMessageBoxRecorder boxes;
    CLXPropertySheet sheet(QStringLiteral("Sheet"));
    auto* pPage = new CPropertyPage(QStringLiteral("&Page"));
    sheet.AddPage(pPage);
    sheet.show();
    ASSERT_TRUE(sheet.isVisible());
    // One call shows the message, closes the sheet and returns FALSE, so a caller can hand the
    // result straight on. The string's id also serves as the help id of the box.
    EXPECT_FALSE(sheet.FailWithMessage(IDP_LIST_BOX_ERROR));
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), IDCANCEL);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].strText,
              QStringLiteral("A list box error has occured, possibly due to insufficient memory."));
    EXPECT_EQ(boxes.Boxes()[0].nIcon, MB_ICONERROR);
    EXPECT_EQ(boxes.Boxes()[0].nIDHelp, IDP_LIST_BOX_ERROR);
}

} // namespace
