// The display-settings sheet of a query window, driven through its real widgets (clicks on the
// lists and buttons, keys, typed text): the two field-list pages and their moves, the widths
// and their range, the time formats with their previews, the result flags and what the window
// does with them. Boxes and beeps go to the recorder.
#include "platform/base/StringResource.h"
#include "platform/base/TimeText.h"
#include "platform/qt/CmdTarget.h"
#include "platform/qt/Edit.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/ListBox.h"
#include "platform/qt/SpinButtonCtrl.h"
#include "viewer/DisplaySettingsSheet.h"
#include "viewer/LXCheckListBox.h"
#include "viewer/LXListBox.h"
#include "viewer/MessageListModel.h"
#include "viewer/ViewerCommandIds.h"

#include "QueryWindowFixture.h"
#include "ShowWatcher.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

#include <array>
#include <vector>

namespace {

constexpr BYTE kHidden = FIELDINFO::POSITION_HIDDEN;

QStringList Texts(const CListBox* pList)
{
    QStringList astr;
    for (int i = 0; i < pList->count(); i++)
        astr.append(pList->item(i)->text());
    return astr;
}

QStringList Names(std::initializer_list<int> fields)
{
    QStringList astr;
    for (int nField : fields)
        astr.append(QString::fromStdU16String(LoadStringText(static_cast<UINT>(nField))));
    return astr;
}

void ClickItem(CListBox* pList, int nRow, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QListWidgetItem* pItem = pList->item(nRow);
    ASSERT_NE(pItem, nullptr);
    const QRect rect = pList->visualItemRect(pItem);
    // Right of the check box of a check list.
    QTest::mouseClick(pList->viewport(), Qt::LeftButton, modifiers, QPoint(rect.right() - 4, rect.center().y()));
}

void ClickCheck(CListBox* pList, int nRow)
{
    const QRect rect = pList->visualItemRect(pList->item(nRow));
    QTest::mouseClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(rect.left() + 8, rect.center().y()));
}

void DoubleClickItem(CListBox* pList, int nRow)
{
    const QRect rect = pList->visualItemRect(pList->item(nRow));
    const QPoint at(rect.right() - 4, rect.center().y());
    QTest::mouseClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void Click(QAbstractButton* pButton)
{
    ASSERT_TRUE(pButton->isEnabled()) << pButton->text().toStdString();
    QTest::mouseClick(pButton, Qt::LeftButton);
}

void TypeInto(QLineEdit* pEdit, const QString& strText)
{
    pEdit->setFocus();
    pEdit->selectAll();
    QTest::keyClick(pEdit, Qt::Key_Delete);
    QTest::keyClicks(pEdit, strText);
}

class DisplaySettingsTest : public QueryWindowFixture {
protected:
    DisplaySettingsTest() : QueryWindowFixture("lxviewer-display-settings") {}

    // The sheet for the window, shown (modal for the application, as DoModal shows it) and
    // active so that its keys work.
    std::unique_ptr<CDisplaySettingsSheet> OpenSheet(CLXFrame* pFrame, int nPage)
    {
        auto pSheet = std::make_unique<CDisplaySettingsSheet>(QStringLiteral("Display Settings"), pFrame,
                                                              static_cast<UINT>(nPage), m_pApp->GetMainWnd());
        pSheet->setWindowModality(Qt::ApplicationModal);
        pSheet->show();
        pSheet->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == pSheet.get(); }));
        return pSheet;
    }
    // OK as the user clicks it; TRUE when the sheet closed with IDOK.
    static bool ClickOK(CDisplaySettingsSheet& sheet)
    {
        QTest::mouseClick(sheet.GetOKButton(), Qt::LeftButton);
        return !sheet.isVisible() && sheet.result() == IDOK;
    }
    static void PressAlt(CDisplaySettingsSheet& sheet, Qt::Key key)
    {
        QWidget* pFocus = QApplication::focusWidget();
        QTest::keyClick(pFocus != nullptr ? pFocus : &sheet, key, Qt::AltModifier);
    }
};

// The lists of a default query on both field pages, the buttons they enable, and OK with no
// change: no flag, the workspace not modified, the window's state kept.
TEST_F(DisplaySettingsTest, DefaultQueryListsAndNoChange)
{
    CLXFrame* pFrame = OpenWindow();
    ASSERT_NE(pFrame, nullptr);
    m_pDoc->SetModifiedFlag(FALSE);
    auto pSheet = OpenSheet(pFrame, DISPLAY_PAGE_ORDER);
    CDisplayOrderPage& order = pSheet->m_pageOrder;
    EXPECT_EQ(Texts(order.InUseList()), Names({fieldType, fieldLocalTime, fieldMessage, fieldComponent, fieldContext,
                                               fieldMachine, fieldProcess, fieldModule, fieldFile, fieldLine, fieldPID,
                                               fieldTID}));
    EXPECT_EQ(Texts(order.SpareList()), Names({fieldSourceTime, fieldGMT}));
    EXPECT_EQ(order.InUseList()->GetCurSel(), 0);
    EXPECT_FALSE(order.TopButton()->isEnabled());
    EXPECT_FALSE(order.UpButton()->isEnabled());
    EXPECT_TRUE(order.DownButton()->isEnabled());
    EXPECT_TRUE(order.BottomButton()->isEnabled());
    EXPECT_TRUE(order.RemoveButton()->isEnabled());
    EXPECT_FALSE(order.AddButton()->isEnabled());
    for (QCheckBox* pBox : {order.AutoRefreshBox(), order.AutoSortBox(), order.AutoDeleteBox()})
        EXPECT_TRUE(pBox->isChecked());

    PressAlt(*pSheet, Qt::Key_O);
    ASSERT_EQ(pSheet->GetActiveIndex(), DISPLAY_PAGE_SORT);
    CSortOrderPage& sort = pSheet->m_pageSort;
    EXPECT_EQ(sort.InUseList()->count(), 0);
    EXPECT_EQ(Texts(sort.SpareList()),
              Names({fieldType, fieldLocalTime, fieldSourceTime, fieldGMT, fieldPID, fieldTID, fieldComponent,
                     fieldContext, fieldMachine, fieldProcess, fieldModule, fieldFile, fieldLine, fieldMessage}));
    for (QPushButton* pButton : {sort.TopButton(), sort.UpButton(), sort.DownButton(), sort.BottomButton(),
                                 sort.RemoveButton(), sort.AddButton()})
        EXPECT_FALSE(pButton->isEnabled()) << pButton->text().toStdString();
    // The moves that cannot be made only beep.
    sort.OnRemove();
    sort.OnAdd();
    sort.OnMove(CDisplayFieldListPage::MOVE_UP);
    EXPECT_EQ(m_boxes.Beeps().size(), 3u);

    const CLXQuery before = *pFrame->m_pQuery;
    ASSERT_TRUE(ClickOK(*pSheet));
    EXPECT_EQ(pSheet->ApplyChanges(), 0u);
    EXPECT_FALSE(m_pDoc->IsModified());
    EXPECT_EQ(pFrame->m_nQueryState, CLXFrame::QUERY_STATE_NEW);
    for (size_t f = 0; f < FIELD_COUNT; f++)
        EXPECT_EQ(pFrame->m_pQuery->m_aFields[f].bSort, before.m_aFields[f].bSort);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// The moves of the Display Order page: to the bottom, up and to the top; Show of a spare field
// (double-click), Hide of every field; the positions the query takes and the columns the
// window rebuilds.
TEST_F(DisplaySettingsTest, DisplayOrderMovesAndHideAll)
{
    CLXFrame* pFrame = OpenWindow();
    ASSERT_NE(pFrame, nullptr);
    auto pSheet = OpenSheet(pFrame, DISPLAY_PAGE_ORDER);
    CDisplayOrderPage& order = pSheet->m_pageOrder;
    CListBox* pInUse = order.InUseList();
    Click(order.BottomButton()); // Type last
    EXPECT_EQ(pInUse->GetCurSel(), 11);
    EXPECT_EQ(pInUse->item(11)->text(), Names({fieldType}).front());
    EXPECT_FALSE(order.DownButton()->isEnabled());
    Click(order.UpButton());
    EXPECT_EQ(pInUse->item(10)->text(), Names({fieldType}).front());
    ClickItem(pInUse, 1); // Message to the top
    Click(order.TopButton());
    EXPECT_EQ(pInUse->item(0)->text(), Names({fieldMessage}).front());
    EXPECT_EQ(QApplication::focusWidget(), pInUse);
    DoubleClickItem(order.SpareList(), 1); // GMT shown last
    EXPECT_EQ(pInUse->item(pInUse->count() - 1)->text(), Names({fieldGMT}).front());
    EXPECT_EQ(pInUse->GetCurSel(), pInUse->count() - 1);
    ASSERT_TRUE(ClickOK(*pSheet));
    EXPECT_EQ(pSheet->ApplyChanges(), DSF_DISPLAY_ORDER);
    const auto& fields = pFrame->m_pQuery->m_aFields;
    EXPECT_EQ(fields[fieldMessage].bPosition, 0);
    EXPECT_EQ(fields[fieldLocalTime].bPosition, 1);
    EXPECT_EQ(fields[fieldType].bPosition, 10);
    EXPECT_EQ(fields[fieldTID].bPosition, 11);
    EXPECT_EQ(fields[fieldGMT].bPosition, 12);
    EXPECT_EQ(fields[fieldSourceTime].bPosition, kHidden);
    EXPECT_EQ(pFrame->m_nQueryState, CLXFrame::QUERY_STATE_CHANGED);
    EXPECT_TRUE(m_pDoc->IsModified());

    // Through the window's command: every field hidden is accepted, the columns follow.
    CShowWatcher<CDisplaySettingsSheet> watcher([](CDisplaySettingsSheet* pShown) {
        CDisplayOrderPage& page = pShown->m_pageOrder;
        while (page.InUseList()->count() > 0)
            DoubleClickItem(page.InUseList(), 0);
        EXPECT_EQ(page.SpareList()->count(), FIELD_COUNT);
        QTest::mouseClick(pShown->GetOKButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(pFrame->OnCmdMsg(ID_QUERY_DISPLAY_ORDER, CN_COMMAND, nullptr));
    for (const FIELDINFO& fi : fields)
        EXPECT_EQ(fi.bPosition, kHidden);
    EXPECT_EQ(pFrame->GetModel()->columnCount(), 1); // the icon column alone
}

// The Sort Order page: three spare fields added arrive in reverse order, ascending, the last
// selected; a removed field goes to the end of the spare list; a cleared check changes only the
// direction. The window re-titles its columns; removing every sort field does not re-sort.
TEST_F(DisplaySettingsTest, SortOrderAddRemoveAndDirection)
{
    CLXFrame* pFrame = OpenWindow([](CLXQuery& query) { query.m_strName = u"Errors"; });
    ASSERT_NE(pFrame, nullptr);
    QString strTitle;
    int nPage = -1;
    CShowWatcher<CDisplaySettingsSheet> watcher([&](CDisplaySettingsSheet* pSheet) {
        strTitle = pSheet->windowTitle();
        nPage = pSheet->GetActiveIndex();
        CSortOrderPage& sort = pSheet->m_pageSort;
        CLXListBox* pSpare = sort.SpareList();
        ClickItem(pSpare, 0);                        // Type
        ClickItem(pSpare, 1, Qt::ControlModifier);   // Local Time
        ClickItem(pSpare, 12, Qt::ControlModifier);  // Line
        Click(sort.AddButton());
        auto* pInUse = dynamic_cast<CLXCheckListBox*>(sort.InUseList());
        ASSERT_NE(pInUse, nullptr);
        EXPECT_EQ(Texts(pInUse), Names({fieldLine, fieldLocalTime, fieldType}));
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(pInUse->GetCheck(i), BST_CHECKED);
        EXPECT_EQ(pInUse->GetCurSel(), 2);
        ClickItem(pInUse, 0); // Line removed: to the end of the spare list
        Click(sort.RemoveButton());
        EXPECT_EQ(pSpare->item(pSpare->count() - 1)->text(), Names({fieldLine}).front());
        EXPECT_EQ(pInUse->GetCurSel(), 0);
        ClickCheck(pInUse, 1); // Type descending
        EXPECT_EQ(pInUse->GetCheck(1), BST_UNCHECKED);
        QTest::mouseClick(pSheet->GetOKButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(pFrame->OnCmdMsg(ID_QUERY_SORT_ORDER, CN_COMMAND, nullptr));
    EXPECT_EQ(strTitle, QStringLiteral("Display Settings for query 'Errors'"));
    EXPECT_EQ(nPage, DISPLAY_PAGE_SORT);
    const auto& fields = pFrame->m_pQuery->m_aFields;
    EXPECT_EQ(fields[fieldLocalTime].bSort, 0 | FIELDINFO::SORT_ASCENDING);
    EXPECT_EQ(fields[fieldType].bSort, 1);
    EXPECT_EQ(fields[fieldLine].bSort, FIELDINFO::SORT_NONE);
    const QAbstractItemModel* pModel = pFrame->GetModel();
    EXPECT_EQ(pModel->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Type (2-)"));
    EXPECT_EQ(pModel->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Local Time (1+)"));

    // Only a direction: flag 8 alone. Then every sort field removed: flag 8, headings plain.
    auto pSheet = OpenSheet(pFrame, DISPLAY_PAGE_SORT);
    ClickCheck(pSheet->m_pageSort.InUseList(), 0);
    ASSERT_TRUE(ClickOK(*pSheet));
    EXPECT_EQ(pSheet->ApplyChanges(), DSF_SORT);
    EXPECT_EQ(fields[fieldLocalTime].bSort, 0);
    CShowWatcher<CDisplaySettingsSheet> removeAll([](CDisplaySettingsSheet* pShown) {
        CSortOrderPage& sort = pShown->m_pageSort;
        while (sort.InUseList()->count() > 0)
            DoubleClickItem(sort.InUseList(), 0);
        QTest::mouseClick(pShown->GetOKButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(pFrame->OnCmdMsg(ID_QUERY_SORT_ORDER, CN_COMMAND, nullptr));
    for (const FIELDINFO& fi : fields)
        EXPECT_FALSE(fi.IsSorted());
    EXPECT_EQ(pModel->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Type"));
}

// The refresh options: flag 32 alone, the three values copied.
TEST_F(DisplaySettingsTest, RefreshOptions)
{
    CLXFrame* pFrame = OpenWindow();
    ASSERT_NE(pFrame, nullptr);
    auto pSheet = OpenSheet(pFrame, DISPLAY_PAGE_ORDER);
    Click(pSheet->m_pageOrder.AutoSortBox());
    Click(pSheet->m_pageOrder.AutoDeleteBox());
    ASSERT_TRUE(ClickOK(*pSheet));
    EXPECT_EQ(pSheet->ApplyChanges(), DSF_REFRESH_OPTIONS);
    EXPECT_TRUE(pFrame->m_pQuery->m_bAutoRefresh);
    EXPECT_FALSE(pFrame->m_pQuery->m_bAutoSort);
    EXPECT_FALSE(pFrame->m_pQuery->m_bAutoDelete);
}

// Every column's width runs from 16 to 2000: 15 and 2001 are refused (a box, the page and the
// sheet stay), 16 and 2000 taken; Defaults then Cancel changes nothing; Defaults then OK stores
// the defaults.
TEST_F(DisplaySettingsTest, ColumnWidthsRange)
{
    CLXFrame* pFrame = OpenWindow([](CLXQuery& query) {
        for (FIELDINFO& fi : query.m_aFields)
            fi.usWidth = 100;
    });
    ASSERT_NE(pFrame, nullptr);
    for (int nField = 0; nField < FIELD_COUNT; nField++) {
        SCOPED_TRACE(nField);
        auto pSheet = OpenSheet(pFrame, DISPLAY_PAGE_WIDTHS);
        CColumnWidthsPage& page = pSheet->m_pageWidths;
        EXPECT_EQ(page.WidthEdit(nField)->text(), QStringLiteral("100"));
        int nLower = 0;
        int nUpper = 0;
        page.WidthSpin(nField)->GetRange32(nLower, nUpper);
        EXPECT_EQ(nLower, 16);
        EXPECT_EQ(nUpper, 2000);
        for (const char* pszRefused : {"15", "2001"}) {
            m_boxes.Clear();
            TypeInto(page.WidthEdit(nField), QString::fromLatin1(pszRefused));
            PressAlt(*pSheet, Qt::Key_T);
            EXPECT_EQ(pSheet->GetActiveIndex(), DISPLAY_PAGE_WIDTHS);
            QTest::mouseClick(pSheet->GetOKButton(), Qt::LeftButton);
            EXPECT_TRUE(pSheet->isVisible());
            EXPECT_EQ(m_boxes.Boxes().size(), 2u);
            EXPECT_EQ(QApplication::focusWidget(), page.WidthEdit(nField));
        }
        const int nWidth = nField % 2 == 0 ? 16 : 2000;
        TypeInto(page.WidthEdit(nField), QString::number(nWidth));
        ASSERT_TRUE(ClickOK(*pSheet));
        EXPECT_EQ(pSheet->ApplyChanges(), DSF_WIDTHS);
        EXPECT_EQ(pFrame->m_pQuery->m_aFields[static_cast<size_t>(nField)].usWidth, nWidth);
    }

    std::array<USHORT, FIELD_COUNT> awBefore{};
    for (size_t f = 0; f < FIELD_COUNT; f++)
        awBefore[f] = pFrame->m_pQuery->m_aFields[f].usWidth;
    {
        auto pSheet = OpenSheet(pFrame, DISPLAY_PAGE_WIDTHS);
        Click(pSheet->m_pageWidths.DefaultsButton());
        EXPECT_EQ(pSheet->m_pageWidths.WidthEdit(fieldMessage)->text(), QStringLiteral("175"));
        QTest::mouseClick(pSheet->GetCancelButton(), Qt::LeftButton);
        EXPECT_EQ(pSheet->result(), IDCANCEL);
        for (size_t f = 0; f < FIELD_COUNT; f++)
            EXPECT_EQ(pFrame->m_pQuery->m_aFields[f].usWidth, awBefore[f]);
    }
    // Through the window's command, whose panes take the widths.
    CShowWatcher<CDisplaySettingsSheet> watcher([](CDisplaySettingsSheet* pShown) {
        EXPECT_EQ(pShown->GetActiveIndex(), DISPLAY_PAGE_WIDTHS);
        Click(pShown->m_pageWidths.DefaultsButton());
        QTest::mouseClick(pShown->GetOKButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(pFrame->OnCmdMsg(ID_QUERY_COLUMN_WIDTHS, CN_COMMAND, nullptr));
    for (size_t f = 0; f < FIELD_COUNT; f++)
        EXPECT_EQ(pFrame->m_pQuery->m_aFields[f].usWidth, CColumnWidthsPage::DEFAULT_WIDTHS[f]);
    EXPECT_EQ(Pane(pFrame)->GetColumnWidth(1), CColumnWidthsPage::DEFAULT_WIDTHS[fieldType]);
}

// The Time Display page: its items (the default with its mark, Custom, the sample in every
// predefined format), the previews, a custom format with the fraction token, a format equal to
// a predefined one shown as that item next time, each scale its own format, and a hostile
// format previewed within the formatter's bound.
TEST_F(DisplaySettingsTest, TimeFormats)
{
    CLXFrame* pFrame = OpenWindow([](CLXQuery& query) { query.m_astrTimeFormats[timeGMT] = u"%H:%M"; });
    ASSERT_NE(pFrame, nullptr);
    auto pSheet = OpenSheet(pFrame, DISPLAY_PAGE_ORDER);
    PressAlt(*pSheet, Qt::Key_T);
    ASSERT_EQ(pSheet->GetActiveIndex(), DISPLAY_PAGE_TIME);
    CTimeDisplayPage& page = pSheet->m_pageTime;
    CLXListBox* pList = page.FormatList();
    ASSERT_EQ(pList->count(), 31);
    EXPECT_TRUE(pList->item(0)->text().endsWith(QLatin1Char('*')));
    EXPECT_EQ(pList->item(1)->text(), QStringLiteral("Custom"));
    EXPECT_EQ(pList->item(2)->text(), QStringLiteral("03/14/98 01:30:55 PM"));
    EXPECT_EQ(pList->item(30)->text(), QStringLiteral("13:30"));
    // Local time first, at its default: read-only edit, the default's text previewed.
    EXPECT_TRUE(page.ScaleRadio(timeLocal)->isChecked());
    EXPECT_EQ(pList->GetCurSel(), 0);
    EXPECT_TRUE(page.FormatEdit()->isReadOnly());
    EXPECT_EQ(page.Preview()->toPlainText() + QLatin1Char('*'), pList->item(0)->text());
    ClickItem(pList, 2);
    EXPECT_EQ(page.FormatEdit()->text(), QStringLiteral("%m/%d/%y %I:%M:%S %p"));
    EXPECT_EQ(page.Preview()->toPlainText(), QStringLiteral("03/14/98 01:30:55 PM"));
    EXPECT_TRUE(page.FormatEdit()->isReadOnly());
    // Custom keeps the text and lets it be edited.
    ClickItem(pList, 1);
    EXPECT_FALSE(page.FormatEdit()->isReadOnly());
    TypeInto(page.FormatEdit(), QStringLiteral("%H:%M:%S.%3."));
    EXPECT_EQ(page.Preview()->toPlainText(), QStringLiteral("13:30:55.123"));
    // GMT has its own format, the predefined item.
    Click(page.ScaleRadio(timeGMT));
    EXPECT_EQ(pList->GetCurSel(), 30);
    EXPECT_EQ(page.Preview()->toPlainText(), QStringLiteral("13:30"));
    // Source time: a custom format that equals a predefined one.
    Click(page.ScaleRadio(timeSource));
    EXPECT_EQ(pList->GetCurSel(), 0);
    ClickItem(pList, 1);
    TypeInto(page.FormatEdit(), QStringLiteral("%H:%M:%S"));
    // Back to local time: its custom format again.
    Click(page.ScaleRadio(timeLocal));
    EXPECT_EQ(pList->GetCurSel(), 1);
    EXPECT_EQ(page.FormatEdit()->text(), QStringLiteral("%H:%M:%S.%3."));
    ASSERT_TRUE(ClickOK(*pSheet));
    EXPECT_EQ(pSheet->ApplyChanges(), DSF_TIME_FORMATS);
    const auto& astr = pFrame->m_pQuery->m_astrTimeFormats;
    EXPECT_EQ(astr[timeLocal], u"%H:%M:%S.%3.");
    EXPECT_EQ(astr[timeSource], u"%H:%M:%S");
    EXPECT_EQ(astr[timeGMT], u"%H:%M");

    auto pAgain = OpenSheet(pFrame, DISPLAY_PAGE_TIME);
    CTimeDisplayPage& again = pAgain->m_pageTime;
    Click(again.ScaleRadio(timeSource));
    EXPECT_EQ(again.FormatList()->GetCurSel(), 28); // "%H:%M:%S", not Custom
    // A hostile format: the preview stays within the formatter's bound.
    Click(again.ScaleRadio(timeLocal));
    QString strHostile;
    for (int i = 0; i < 400; i++)
        strHostile += QStringLiteral("%c%7.%");
    again.FormatEdit()->setText(strHostile);
    EXPECT_LE(static_cast<size_t>(again.Preview()->toPlainText().size()), TIME_TEXT_MAX);
    EXPECT_FALSE(again.Preview()->toPlainText().isEmpty());
    PressAlt(*pAgain, Qt::Key_Y);
    EXPECT_EQ(pAgain->GetActiveIndex(), DISPLAY_PAGE_ORDER);
    ASSERT_TRUE(ClickOK(*pAgain));
    EXPECT_EQ(pAgain->ApplyChanges(), DSF_TIME_FORMATS);
    EXPECT_EQ(astr[timeLocal], strHostile.toStdU16String());
}

} // namespace
