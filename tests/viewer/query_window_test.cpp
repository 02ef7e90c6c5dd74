// The query window and its list panes in the viewer's main window, offscreen: filling, adding
// (following the end, sorting in), the sort order, column clicks and headings, field columns,
// widths, the splitter's panes, the state images, type-ahead and the row commands, driven
// through the real widgets (keys through the viewer's accelerators, clicks on the header).
// Boxes and beeps go to the recorder. Each test runs under a sandbox LEXVAN_ROOT of its own.
#include "platform/qt/CommandIds.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/Menu.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/MultiDocTemplate.h"
#include "platform/qt/ReportList.h"
#include "platform/qt/StatusBar.h"
#include "platform/qt/CmdUI.h"
#include "support/TestRoot.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/LXView.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/MessageListModel.h"
#include "viewer/MessageRowMap.h"
#include "viewer/ViewerCommandIds.h"
#include "viewer/ViewerStrings.h"

#include "MessageArrays.h"
#include "QueryWindowFixture.h"
#include "TestViewerApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr DWORDLONG kSecond = 10000000ull;
constexpr DWORDLONG kBaseTime = 126000000000000000ull; // some day in 2000, GMT

struct MSGDEF {
    ULONG ulType = _LX_INFO;
    DWORDLONG dwlGMT = kBaseTime;
    SHORT sBias = 0;
    const char16_t* pszMessage = u"";
    const char16_t* pszFile = u"";
};

CLogMsg* NewMessage(const MSGDEF& def)
{
    auto* pMsg = new CLogMsg();
    pMsg->m_ulType = def.ulType;
    pMsg->m_dwlGMT = def.dwlGMT;
    pMsg->m_sBias = def.sBias;
    pMsg->m_lxsMessage = CLXString(def.pszMessage);
    pMsg->m_lxsFile = CLXString(def.pszFile);
    return pMsg;
}

// Messages with the texts given, one second apart.
CLXRefArray<CLogMsg> TextMessages(const std::vector<std::u16string>& astrTexts, DWORDLONG dwlFirst = kBaseTime)
{
    CLXRefArray<CLogMsg> aplm;
    for (size_t i = 0; i < astrTexts.size(); i++) {
        CLogMsg* pMsg = NewMessage({_LX_INFO, dwlFirst + i * kSecond, 0, astrTexts[i].c_str(), u""});
        aplm.Add(pMsg);
    }
    return aplm;
}

// The query's fields: each shown at its position (or hidden) and sorted by priority with
// direction (or not).
struct FIELDSETUP {
    int nField;
    int nPosition;       // FIELDINFO::POSITION_HIDDEN: hidden
    int nPriority;       // FIELDINFO::SORT_NONE: not sorted
    BOOL bAscending = TRUE;
};
void SetFields(CLXQuery& rQuery, const std::vector<FIELDSETUP>& fields)
{
    for (FIELDINFO& fi : rQuery.m_aFields) {
        fi.bPosition = FIELDINFO::POSITION_HIDDEN;
        fi.bSort = FIELDINFO::SORT_NONE;
    }
    for (const FIELDSETUP& f : fields) {
        FIELDINFO& fi = rQuery.m_aFields[static_cast<size_t>(f.nField)];
        fi.bPosition = static_cast<BYTE>(f.nPosition);
        fi.SetSort(f.nPriority, f.bAscending);
    }
}

// An update that keeps what the handler set.
class CRecordingCmdUI : public CCmdUI {
public:
    explicit CRecordingCmdUI(UINT nID) { m_nID = nID; }
    void Enable(BOOL bOn = TRUE) override { m_bEnabled = bOn; }
    void SetCheck(int nCheck = 1) override { m_nCheck = nCheck; }
    void SetText(const QString& strText) override { m_strText = strText; }
    BOOL m_bEnabled = FALSE;
    int m_nCheck = -1;
    QString m_strText;
};

class QueryWindowTest : public QueryWindowFixture {
protected:
    QueryWindowTest() : QueryWindowFixture("lxviewer-query-window") {}
    void SetUp() override
    {
        QueryWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        CLXView::ForgetRememberedTime();
        // The main window's own status bar: its first pane shows the status texts.
        m_pStatusBar = m_pApp->GetMainWnd()->GetMessageBar();
        ASSERT_NE(m_pStatusBar, nullptr);
    }

    static CReportList* List(CLXFrame* pFrame, size_t n = 0) { return dynamic_cast<CReportList*>(Pane(pFrame, n)->GetList()); }
    static QStringList Headings(CLXFrame* pFrame)
    {
        QStringList astr;
        const QAbstractItemModel* pModel = List(pFrame)->model();
        for (int c = 1; c < pModel->columnCount(); c++)
            astr.append(pModel->headerData(c, Qt::Horizontal).toString());
        return astr;
    }
    static void ClickHeader(CLXFrame* pFrame, int nColumn)
    {
        QHeaderView* pHeader = List(pFrame)->horizontalHeader();
        const int x = pHeader->sectionViewportPosition(nColumn) + pHeader->sectionSize(nColumn) / 2;
        QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, pHeader->height() / 2));
    }
    static QString CellText(CLXFrame* pFrame, int nRow, int nColumn)
    {
        const QAbstractItemModel* pModel = List(pFrame)->model();
        return pModel->data(pModel->index(nRow, nColumn)).toString();
    }
    static std::vector<int> SelectedRows(CLXView* pPane)
    {
        std::vector<ULONG> aRows;
        pPane->GetSelectedIndexes(aRows);
        return std::vector<int>(aRows.rbegin(), aRows.rend());
    }
    QString StatusText() const { return m_pStatusBar->GetPaneText(0); }
    QString IdleText() const
    {
        QString strIdle;
        m_pApp->GetMainWnd()->GetMessageString(AFX_IDS_IDLEMESSAGE, strIdle);
        return strIdle;
    }

    CStatusBar* m_pStatusBar = nullptr;
};

// --- the order of messages

TEST(QueryOrderTest, TheComparatorReadsTheStoredValuesOfTheSortFields)
{
    const struct {
        const char* pszCase;
        int nField;
        MSGDEF a;
        MSGDEF b;
        int nExpected; // a against b, ascending
    } cases[] = {
        // By the type word, not by its name ("INFO" 0x4 before "ERR" 0x20).
        {"type by number", fieldType, {_LX_INFO}, {_LX_ERROR}, -1},
        {"user type above the others", fieldType, {0x10000}, {_LX_INTERNAL}, 1},
        // By the whole stored path, not the shown file name (a.cpp against z.cpp).
        {"file by whole path", fieldFile, {.pszFile = u"b\\a.cpp"}, {.pszFile = u"a\\z.cpp"}, 1},
        {"strings ignore the case of A-Z", fieldMessage, {.pszMessage = u"abc"}, {.pszMessage = u"ABD"}, -1},
        {"other units compare as they are", fieldMessage, {.pszMessage = u"\u00e9"}, {.pszMessage = u"\u00c9"}, 1},
        {"GMT", fieldGMT, {.dwlGMT = kBaseTime + 1}, {.dwlGMT = kBaseTime}, 1},
        {"local time by GMT", fieldLocalTime, {.dwlGMT = kBaseTime, .sBias = -120}, {.dwlGMT = kBaseTime + 1}, -1},
        // One hour behind GMT at the same moment: an earlier source time.
        {"source time by GMT less the bias", fieldSourceTime, {.dwlGMT = kBaseTime, .sBias = 60},
         {.dwlGMT = kBaseTime, .sBias = 0}, -1},
        {"source time against a later GMT", fieldSourceTime, {.dwlGMT = kBaseTime + 30 * 60 * kSecond, .sBias = 60},
         {.dwlGMT = kBaseTime, .sBias = 0}, -1},
    };
    for (const auto& test : cases) {
        CLXQuery query;
        SetFields(query, {{test.nField, 0, 0}});
        CLXRefPtr<CLogMsg> pA(NewMessage(test.a));
        CLXRefPtr<CLogMsg> pB(NewMessage(test.b));
        EXPECT_EQ(CLXFrame::CompareMessages(query, pA.Get(), pB.Get()), test.nExpected) << test.pszCase;
        EXPECT_EQ(CLXFrame::CompareMessages(query, pB.Get(), pA.Get()), -test.nExpected) << test.pszCase;
        query.m_aFields[static_cast<size_t>(test.nField)].SetSort(0, FALSE);
        EXPECT_EQ(CLXFrame::CompareMessages(query, pA.Get(), pB.Get()), -test.nExpected) << test.pszCase << ", descending";
    }
}

TEST(QueryOrderTest, EqualSortFieldsFallBackToTheLaterKeysThenToTheObjects)
{
    CLXQuery query;
    SetFields(query, {{fieldType, 0, 0}, {fieldMessage, 1, 1, FALSE}});
    CLXRefPtr<CLogMsg> pA(NewMessage({_LX_INFO, kBaseTime, 0, u"a"}));
    CLXRefPtr<CLogMsg> pB(NewMessage({_LX_INFO, kBaseTime, 0, u"b"}));
    CLXRefPtr<CLogMsg> pC(NewMessage({_LX_INFO, kBaseTime, 0, u"b"}));
    // The second key, descending.
    EXPECT_EQ(CLXFrame::CompareMessages(query, pA.Get(), pB.Get()), 1);
    // Equal in every key: never 0 between two messages, by their addresses.
    const int n = CLXFrame::CompareMessages(query, pB.Get(), pC.Get());
    EXPECT_EQ(n, pB.Get() < pC.Get() ? -1 : 1);
    EXPECT_EQ(CLXFrame::CompareMessages(query, pC.Get(), pB.Get()), -n);
    EXPECT_EQ(CLXFrame::CompareMessages(query, pB.Get(), pB.Get()), 0);
    // No sort field: the addresses alone.
    CLXQuery unsorted;
    EXPECT_EQ(CLXFrame::CompareMessages(unsorted, pA.Get(), pB.Get()), pA.Get() < pB.Get() ? -1 : 1);
}

// --- filling and adding

TEST_F(QueryWindowTest, AWindowFillsWithTheWorkspacesMessagesInItsSortOrder)
{
    AddToWorkspace(TextMessages({u"c", u"a", u"b"}));
    CLXFrame* pFrame = OpenWindow([](CLXQuery& q) {
        SetFields(q, {{fieldMessage, 0, 0}, {fieldLine, 1, FIELDINFO::SORT_NONE}});
        q.m_strName = u"Errors";
    });
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->windowTitle(), "Errors");
    ASSERT_EQ(pFrame->m_aplm.GetSize(), 3u);
    EXPECT_EQ(List(pFrame)->model()->rowCount(), 3);
    EXPECT_EQ(CellText(pFrame, 0, 1), "a");
    EXPECT_EQ(CellText(pFrame, 1, 1), "b");
    EXPECT_EQ(CellText(pFrame, 2, 1), "c");
    EXPECT_EQ(Headings(pFrame), (QStringList{"Message (1+)", "Line"}));
    // A window made unsorted keeps the workspace's order and focuses the last row.
    CLXFrame* pPlain = OpenWindow([](CLXQuery& q) { SetFields(q, {{fieldMessage, 0, FIELDINFO::SORT_NONE}}); });
    EXPECT_EQ(CellText(pPlain, 0, 1), "c");
    EXPECT_EQ(Pane(pPlain)->GetFocusedItem(), 2);
    EXPECT_EQ(SelectedRows(Pane(pPlain)), std::vector<int>{2});
}

TEST_F(QueryWindowTest, ArrivingMessagesAreFollowedOnlyFromAFocusedLastRowInView)
{
    AddToWorkspace(TextMessages({u"m0", u"m1", u"m2", u"m3"}));
    CLXFrame* pFrame = OpenWindow();
    CLXView* pPane = Pane(pFrame);
    ASSERT_EQ(pPane->GetFocusedItem(), 3);

    // The focus on the last row in view: the new last row takes focus and selection alone.
    pPane->SetItemState(1, CLXView::ITEM_SELECTED, CLXView::ITEM_SELECTED);
    AddToWorkspace(TextMessages({u"m4", u"m5"}));
    EXPECT_EQ(pPane->GetItemCount(), 6);
    EXPECT_EQ(pPane->GetFocusedItem(), 5);
    EXPECT_EQ(SelectedRows(pPane), std::vector<int>{5});

    // Another row focused: the view stays.
    pPane->SetItemState(2, CLXView::ITEM_FOCUSED, CLXView::ITEM_FOCUSED);
    AddToWorkspace(TextMessages({u"m6"}));
    EXPECT_EQ(pPane->GetItemCount(), 7);
    EXPECT_EQ(pPane->GetFocusedItem(), 2);
    EXPECT_EQ(SelectedRows(pPane), std::vector<int>{5});

    // The last row focused but scrolled out of view: the view stays too.
    QTableView* pList = pPane->GetList();
    pPane->MoveToRow(6);
    AddToWorkspace(TextMessages(std::vector<std::u16string>(200, u"more")));
    ASSERT_EQ(pPane->GetFocusedItem(), 206);
    pList->scrollToTop();
    ASSERT_LT(pPane->GetTopIndex() + pPane->GetCountPerPage(), 206);
    AddToWorkspace(TextMessages({u"unseen"}));
    EXPECT_EQ(pPane->GetFocusedItem(), 206);
    EXPECT_EQ(pPane->GetTopIndex(), 0);
}

TEST_F(QueryWindowTest, AnAutoSortedWindowMergesEachBatchAsAWholeSortWould)
{
    // Sorted by Message, then by Type descending; batches in random order with repeats.
    CLXFrame* pFrame = OpenWindow([](CLXQuery& q) {
        SetFields(q, {{fieldMessage, 0, 0}, {fieldType, 1, 1, FALSE}});
        q.m_bAutoSort = TRUE;
    });
    std::mt19937 random(17);
    const ULONG aTypes[] = {_LX_INFO, _LX_ERROR, _LX_WARNING};
    for (int nBatch = 0; nBatch < 40; nBatch++) {
        CLXRefArray<CLogMsg> aplm;
        for (int i = 0; i < 25; i++) {
            const std::u16string strText = u"t" + std::u16string(1, static_cast<char16_t>(u'a' + random() % 20));
            aplm.Add(NewMessage({aTypes[random() % 3], kBaseTime, 0, strText.c_str()}));
        }
        AddToWorkspace(aplm);
    }
    ASSERT_EQ(pFrame->m_aplm.GetSize(), 1000u);
    EXPECT_EQ(List(pFrame)->model()->rowCount(), 1000);
    std::vector<const CLogMsg*> sorted = Contents(pFrame->m_aplm);
    std::sort(sorted.begin(), sorted.end(), [&](const CLogMsg* a, const CLogMsg* b) {
        return CLXFrame::CompareMessages(*pFrame->m_pQuery, a, b) < 0;
    });
    EXPECT_EQ(Contents(pFrame->m_aplm), sorted);
    // The rows of the messages are found through the window's map after every merge.
    for (ULONG i = 0; i < pFrame->m_aplm.GetSize(); i++)
        ASSERT_EQ(pFrame->FindMessage(pFrame->m_aplm[i]), i);
    CLXRefPtr<CLogMsg> pStranger(NewMessage({}));
    EXPECT_EQ(pFrame->FindMessage(pStranger.Get()), LX_INVALID_ULONG);
}

TEST_F(QueryWindowTest, FocusAndSelectionStayOnTheirMessagesWhileBatchesMergeIntoEachPane)
{
    CLXFrame* pFrame = OpenWindow([](CLXQuery& q) {
        SetFields(q, {{fieldMessage, 0, 0}});
        q.m_bAutoSort = TRUE;
    });
    AddToWorkspace(TextMessages({u"a", u"c", u"e", u"g", u"i"}));
    QTest::keyClick(List(pFrame), Qt::Key_F11);
    ASSERT_EQ(pFrame->GetViews().size(), 2u);
    CLXView* pTop = Pane(pFrame, 0);
    CLXView* pBottom = Pane(pFrame, 1);
    // Top: c, e, g selected as one run, the focus on g. Bottom: a and i apart, the focus on e.
    pTop->SetItemState(-1, 0, CLXView::ITEM_SELECTED);
    for (int nRow : {1, 2, 3})
        pTop->SetItemState(nRow, CLXView::ITEM_SELECTED, CLXView::ITEM_SELECTED);
    pTop->SetItemState(3, CLXView::ITEM_FOCUSED, CLXView::ITEM_FOCUSED);
    pBottom->SetItemState(-1, 0, CLXView::ITEM_SELECTED);
    for (int nRow : {0, 4})
        pBottom->SetItemState(nRow, CLXView::ITEM_SELECTED, CLXView::ITEM_SELECTED);
    pBottom->SetItemState(2, CLXView::ITEM_FOCUSED, CLXView::ITEM_FOCUSED);
    ASSERT_EQ(SelectedRows(pTop), (std::vector<int>{1, 2, 3}));

    // b before the run, d and f inside it, h after it; j at the end, twice.
    AddToWorkspace(TextMessages({u"f", u"j", u"b", u"h", u"d", u"j"}));
    std::vector<QString> astrRows;
    for (int nRow = 0; nRow < pTop->GetItemCount(); nRow++)
        astrRows.push_back(CellText(pFrame, nRow, 1));
    EXPECT_EQ(astrRows, (std::vector<QString>{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "j"}));
    EXPECT_EQ(SelectedRows(pTop), (std::vector<int>{2, 4, 6}));
    EXPECT_EQ(pTop->GetFocusedItem(), 6);
    EXPECT_EQ(SelectedRows(pBottom), (std::vector<int>{0, 8}));
    EXPECT_EQ(pBottom->GetFocusedItem(), 4);

    // A run of all rows with new ones before, inside and after it.
    QTest::keyClick(pTop->GetList(), Qt::Key_A, Qt::ControlModifier);
    AddToWorkspace(TextMessages({u"0", u"cc", u"z"}));
    std::vector<int> aExpected;
    for (int nRow = 1; nRow <= 12; nRow++) {
        if (nRow != 4)
            aExpected.push_back(nRow);
    }
    EXPECT_EQ(CellText(pFrame, 4, 1), "cc");
    EXPECT_EQ(SelectedRows(pTop), aExpected);
    EXPECT_EQ(SelectedRows(pBottom), (std::vector<int>{1, 10}));
}

// A row map that outgrows its table moves into a larger one a few slots at each insertion:
// meanwhile every row is found in one table or the other.
TEST(MessageRowMapTest, RowsAreFoundWhileTheMapMovesIntoALargerTable)
{
    CLXRefArray<CLogMsg> aplm;
    CMessageRowMap map;
    map.Rebuild(aplm);
    for (ULONG i = 0; i < 5000; i++) {
        CLogMsg* plm = NewMessage({});
        aplm.Add(plm);
        map.Append(plm, i);
        if (i % 50 == 49) {
            for (ULONG j = 0; j <= i; j++)
                ASSERT_EQ(map.Find(aplm, aplm[j]), j) << "after " << i + 1 << " rows";
        }
    }
    EXPECT_TRUE(map.IsValid());
    CLXRefPtr<CLogMsg> pStranger(NewMessage({}));
    EXPECT_EQ(map.Find(aplm, pStranger.Get()), LX_INVALID_ULONG);
}

TEST_F(QueryWindowTest, ASortedWindowThatDoesNotSortInAppendsUntilTheSortCommand)
{
    CLXFrame* pFrame = OpenWindow([](CLXQuery& q) {
        SetFields(q, {{fieldMessage, 0, 0}});
        q.m_bAutoSort = FALSE;
    });
    AddToWorkspace(TextMessages({u"b", u"a"}));
    AddToWorkspace(TextMessages({u"c", u"0"}));
    EXPECT_EQ(CellText(pFrame, 0, 1), "b");
    EXPECT_EQ(CellText(pFrame, 1, 1), "a");
    EXPECT_EQ(CellText(pFrame, 2, 1), "c");
    EXPECT_EQ(CellText(pFrame, 3, 1), "0");
    // Sort keeps each pane's focus and selection on their messages.
    CLXView* pPane = Pane(pFrame);
    pPane->MoveToRow(2);
    ASSERT_TRUE(m_pApp->GetMainWnd()->SendCommand(ID_QUERY_SORT));
    EXPECT_EQ(CellText(pFrame, 0, 1), "0");
    EXPECT_EQ(CellText(pFrame, 1, 1), "a");
    EXPECT_EQ(CellText(pFrame, 3, 1), "c");
    EXPECT_EQ(pPane->GetFocusedItem(), 3);
    EXPECT_EQ(SelectedRows(pPane), std::vector<int>{3});
    // Auto-sorted, the command is off.
    pFrame->m_pQuery->m_bAutoSort = TRUE;
    EXPECT_FALSE(m_pApp->GetMainWnd()->SendCommand(ID_QUERY_SORT));
}

TEST_F(QueryWindowTest, RowsAppendedUnsortedAreSortedWithTheNextBatchOnceTheWindowSortsIn)
{
    AddToWorkspace(TextMessages({u"c", u"a"}));
    CLXFrame* pFrame = OpenWindow([](CLXQuery& q) {
        SetFields(q, {{fieldMessage, 0, 0}});
        q.m_bAutoSort = FALSE;
    });
    AddToWorkspace(TextMessages({u"b"}));
    pFrame->RemoveRows({0}); // "a": the sorted rows are "c" alone now, "b" after them is not
    pFrame->m_pQuery->m_bAutoSort = TRUE;
    AddToWorkspace(TextMessages({u"d"}));
    ASSERT_EQ(List(pFrame)->model()->rowCount(), 3);
    EXPECT_EQ(CellText(pFrame, 0, 1), "b");
    EXPECT_EQ(CellText(pFrame, 1, 1), "c");
    EXPECT_EQ(CellText(pFrame, 2, 1), "d");
}

// --- columns

TEST_F(QueryWindowTest, HeaderClicksMakeTheColumnThePrimaryKeyAndSortTheRows)
{
    AddToWorkspace(TextMessages({u"b", u"c", u"a"}));
    CLXFrame* pFrame = OpenWindow([](CLXQuery& q) {
        SetFields(q, {{fieldLocalTime, 0, 0}, {fieldMessage, 1, FIELDINFO::SORT_NONE}, {fieldType, 2, 1},
                      {fieldLine, 3, 2}, {fieldPID, FIELDINFO::POSITION_HIDDEN, 3}});
    });
    ASSERT_EQ(Headings(pFrame), (QStringList{"Local Time (1+)", "Message", "Type (2+)", "Line (3+)"}));
    const auto priorities = [&] {
        std::vector<int> a;
        for (int f : {fieldLocalTime, fieldMessage, fieldType, fieldLine, fieldPID})
            a.push_back(pFrame->m_pQuery->m_aFields[static_cast<size_t>(f)].bSort);
        return a;
    };
    const int A = FIELDINFO::SORT_ASCENDING;
    const int NONE = FIELDINFO::SORT_NONE;
    const struct {
        int nColumn;
        std::vector<int> aPriorities; // Local Time, Message, Type, Line, PID
        QStringList astrHeadings;
        const char16_t* pszFirstRow; // the Message of row 0
    } steps[] = {
        // The primary key again: the other direction.
        {1, {0, NONE, 1 | A, 2 | A, 3 | A}, {"Local Time (1-)", "Message", "Type (2+)", "Line (3+)"}, u"a"},
        {1, {0 | A, NONE, 1 | A, 2 | A, 3 | A}, {"Local Time (1+)", "Message", "Type (2+)", "Line (3+)"}, u"b"},
        // An unsorted column: primary, ascending; every sorted field moves down one place.
        {2, {1 | A, 0 | A, 2 | A, 3 | A, 4 | A}, {"Local Time (2+)", "Message (1+)", "Type (3+)", "Line (4+)"}, u"a"},
        {2, {1 | A, 0, 2 | A, 3 | A, 4 | A}, {"Local Time (2+)", "Message (1-)", "Type (3+)", "Line (4+)"}, u"c"},
        // A sorted column keeps its direction; the keys after it keep their places.
        {3, {2 | A, 1, 0 | A, 3 | A, 4 | A}, {"Local Time (3+)", "Message (2-)", "Type (1+)", "Line (4+)"}, u"c"},
        // The icon column does nothing.
        {0, {2 | A, 1, 0 | A, 3 | A, 4 | A}, {"Local Time (3+)", "Message (2-)", "Type (1+)", "Line (4+)"}, u"c"},
    };
    for (const auto& step : steps) {
        ClickHeader(pFrame, step.nColumn);
        EXPECT_EQ(priorities(), step.aPriorities) << "column " << step.nColumn;
        EXPECT_EQ(Headings(pFrame), step.astrHeadings) << "column " << step.nColumn;
        EXPECT_EQ(CellText(pFrame, 0, 2), QString::fromStdU16String(step.pszFirstRow)) << "column " << step.nColumn;
    }
    EXPECT_EQ(List(pFrame)->horizontalHeader()->model()->headerData(1, Qt::Horizontal).toString(), "Local Time (3+)");
    EXPECT_EQ(pFrame->m_nQueryState, CLXFrame::QUERY_STATE_CHANGED);
    EXPECT_TRUE(m_pDoc->IsModified());
}

TEST_F(QueryWindowTest, HidingAFieldClosesTheGapAndShowingOnePutsItAtTheEnd)
{
    CLXFrame* pFrame = OpenWindow([](CLXQuery& q) {
        SetFields(q, {{fieldType, 0, FIELDINFO::SORT_NONE}, {fieldLocalTime, 1, FIELDINFO::SORT_NONE},
                      {fieldMessage, 2, FIELDINFO::SORT_NONE}});
    });
    AddToWorkspace(TextMessages({u"x"}));
    const auto fieldCommand = [](int nField) {
        for (int p = 0; p < FIELD_COUNT; p++) {
            if (CLXQuery::GetMenuField(p) == nField)
                return ID_QUERY_FIELD_FIRST + static_cast<UINT>(p);
        }
        return 0u;
    };
    const auto positions = [&] {
        std::vector<int> a;
        for (int f : {fieldType, fieldLocalTime, fieldMessage, fieldPID})
            a.push_back(pFrame->m_pQuery->m_aFields[static_cast<size_t>(f)].bPosition);
        return a;
    };
    const int HIDDEN = FIELDINFO::POSITION_HIDDEN;

    CRecordingCmdUI update(fieldCommand(fieldLocalTime));
    pFrame->OnUpdateQueryField(&update);
    EXPECT_EQ(update.m_nCheck, 1);
    EXPECT_EQ(update.m_strText, "&Local Time");

    // The middle one: the one after it moves up.
    ASSERT_TRUE(m_pApp->GetMainWnd()->SendCommand(fieldCommand(fieldLocalTime)));
    EXPECT_EQ(positions(), (std::vector<int>{0, HIDDEN, 1, HIDDEN}));
    EXPECT_EQ(Headings(pFrame), (QStringList{"Type", "Message"}));
    EXPECT_EQ(CellText(pFrame, 0, 2), "x");
    pFrame->OnUpdateQueryField(&update);
    EXPECT_EQ(update.m_nCheck, 0);

    // Shown again: at the end, as is a field never shown.
    ASSERT_TRUE(m_pApp->GetMainWnd()->SendCommand(fieldCommand(fieldLocalTime)));
    ASSERT_TRUE(m_pApp->GetMainWnd()->SendCommand(fieldCommand(fieldPID)));
    EXPECT_EQ(positions(), (std::vector<int>{0, 2, 1, 3}));
    EXPECT_EQ(Headings(pFrame), (QStringList{"Type", "Message", "Local Time", "PID"}));
    EXPECT_EQ(CellText(pFrame, 0, 4), "0x0");
    // The new column takes the query's width.
    EXPECT_EQ(List(pFrame)->horizontalHeader()->sectionSize(4), pFrame->m_pQuery->m_aFields[fieldPID].usWidth);
    EXPECT_EQ(pFrame->m_nQueryState, CLXFrame::QUERY_STATE_CHANGED);
}

TEST_F(QueryWindowTest, ADraggedWidthGoesToTheQueryAndEveryPaneButTheIconColumnStays)
{
    m_pApp->m_bShowIcons = TRUE;
    CLXFrame* pFrame = OpenWindow();
    ASSERT_TRUE(m_pApp->GetMainWnd()->SendCommand(ID_WINDOW_SPLIT));
    ASSERT_EQ(pFrame->GetViews().size(), 2u);
    QHeaderView* pHeader = List(pFrame, 1)->horizontalHeader();
    EXPECT_EQ(pHeader->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(pHeader->sectionSize(0), CLXView::ICON_COLUMN_WIDTH + CMessageListModel::TYPE_ICON_SIZE);
    EXPECT_EQ(pHeader->sectionResizeMode(1), QHeaderView::Interactive);

    // What a drag of the second pane's header edge does.
    const int nField = pFrame->GetModel()->GetColumnField(2);
    pHeader->resizeSection(2, 222);
    EXPECT_EQ(pFrame->m_pQuery->m_aFields[static_cast<size_t>(nField)].usWidth, 222);
    EXPECT_EQ(List(pFrame, 0)->horizontalHeader()->sectionSize(2), 222);
    EXPECT_EQ(pFrame->m_nQueryState, CLXFrame::QUERY_STATE_CHANGED);
}

TEST_F(QueryWindowTest, RebuildingTheColumnsFollowsANewDisplayOrderInEveryPane)
{
    AddToWorkspace(TextMessages({u"x"}));
    CLXFrame* pFrame = OpenWindow([](CLXQuery& q) {
        SetFields(q, {{fieldType, 0, FIELDINFO::SORT_NONE}, {fieldMessage, 1, FIELDINFO::SORT_NONE}});
    });
    ASSERT_TRUE(m_pApp->GetMainWnd()->SendCommand(ID_WINDOW_SPLIT));
    Pane(pFrame, 1)->SetItemState(0, CLXView::ITEM_SELECTED, CLXView::ITEM_SELECTED);
    // What the display settings do: a new order and widths, then every pane rebuilds.
    auto& aFields = pFrame->m_pQuery->m_aFields;
    aFields[fieldMessage].bPosition = 0;
    aFields[fieldType].bPosition = 1;
    aFields[fieldPID].bPosition = 2;
    aFields[fieldMessage].usWidth = 300;
    for (CLXView* pPane : pFrame->GetViews())
        pPane->RebuildColumns(TRUE);
    EXPECT_EQ(Headings(pFrame), (QStringList{"Message", "Type", "PID"}));
    EXPECT_EQ(CellText(pFrame, 0, 1), "x");
    for (size_t n = 0; n < 2; n++) {
        EXPECT_EQ(List(pFrame, n)->horizontalHeader()->sectionSize(1), 300) << n;
        EXPECT_EQ(List(pFrame, n)->horizontalHeader()->sectionSize(3), aFields[fieldPID].usWidth) << n;
    }
    // The selection stays, across every column.
    EXPECT_TRUE(List(pFrame, 1)->selectionModel()->isRowSelected(0, QModelIndex()));
    // Widths alone.
    aFields[fieldType].usWidth = 99;
    for (CLXView* pPane : pFrame->GetViews())
        pPane->ApplyColumnWidths();
    EXPECT_EQ(List(pFrame, 1)->horizontalHeader()->sectionSize(2), 99);
}

// --- the panes

TEST_F(QueryWindowTest, SplittingShowsTheSameRowsInTwoPanesEachWithItsOwnSelection)
{
    AddToWorkspace(TextMessages({u"a", u"b", u"c", u"d"}));
    CLXFrame* pFrame = OpenWindow();
    QTest::keyClick(List(pFrame), Qt::Key_F11);
    ASSERT_EQ(pFrame->GetViews().size(), 2u);
    CLXView* pTop = Pane(pFrame, 0);
    CLXView* pBottom = Pane(pFrame, 1);
    EXPECT_EQ(pTop->GetList()->model(), pBottom->GetList()->model());
    EXPECT_NE(pTop->GetList()->selectionModel(), pBottom->GetList()->selectionModel());
    EXPECT_EQ(pBottom->GetItemCount(), 4);
    EXPECT_EQ(std::count(m_pDoc->GetViews().begin(), m_pDoc->GetViews().end(), pBottom), 1);

    // F6 moves to the other pane; commands go to the pane with the focus.
    QTest::keyClick(List(pFrame), Qt::Key_F6);
    EXPECT_EQ(pFrame->GetActivePane(), pBottom);
    pBottom->MoveToRow(1);
    QTest::keyClick(pBottom->GetList(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(SelectedRows(pBottom), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(SelectedRows(pTop), std::vector<int>{3});
    QTest::keyClick(pBottom->GetList(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(pFrame->GetActivePane(), pTop);

    // New rows show in both; the pane that follows the end follows it.
    AddToWorkspace(TextMessages({u"e"}));
    EXPECT_EQ(pTop->GetItemCount(), 5);
    EXPECT_EQ(pBottom->GetItemCount(), 5);
    EXPECT_EQ(pTop->GetFocusedItem(), 4);
    EXPECT_EQ(pBottom->GetFocusedItem(), 1);

    // F11 again: one pane.
    QTest::keyClick(pTop->GetList(), Qt::Key_F11);
    EXPECT_EQ(pFrame->GetViews().size(), 1u);
    EXPECT_EQ(pFrame->GetActivePane(), pTop);
    EXPECT_EQ(m_pDoc->GetViews().end(), std::find(m_pDoc->GetViews().begin(), m_pDoc->GetViews().end(), pBottom));
}

TEST_F(QueryWindowTest, SelectAllSelectsEveryRowAsOneRange)
{
    AddToWorkspace(TextMessages(std::vector<std::u16string>(500, u"row")));
    CLXFrame* pFrame = OpenWindow();
    QTest::keyClick(List(pFrame), Qt::Key_A, Qt::ControlModifier);
    const QItemSelection selection = List(pFrame)->selectionModel()->selection();
    ASSERT_EQ(selection.size(), 1);
    EXPECT_EQ(selection.front().top(), 0);
    EXPECT_EQ(selection.front().bottom(), 499);
    EXPECT_EQ(selection.front().right(), List(pFrame)->model()->columnCount() - 1);
    EXPECT_EQ(Pane(pFrame)->GetSelectedCount(), 500u);
}

// --- the rows' states and searches

TEST_F(QueryWindowTest, TheStateImageShowsDeletedOverBookmarkOverMark)
{
    m_pApp->m_bShowIcons = FALSE;
    AddToWorkspace(TextMessages({u"all", u"bookmark and mark", u"mark", u"none"}));
    CLXFrame* pFrame = OpenWindow();
    const struct {
        bool bDeleted, bBookmark, bMark;
        int nImage;
    } cases[] = {
        {true, true, true, CLXView::STATE_IMAGE_DELETED},
        {false, true, true, CLXView::STATE_IMAGE_BOOKMARK},
        {false, false, true, CLXView::STATE_IMAGE_MARK},
        {false, false, false, CLXView::STATE_IMAGE_NONE},
    };
    for (ULONG i = 0; i < 4; i++) {
        const CLogMsg* plm = pFrame->m_aplm[i];
        if (cases[i].bDeleted)
            pFrame->m_mapDeleted[plm] = 1;
        if (cases[i].bBookmark)
            pFrame->m_setBookmarks[plm] = 1;
        if (cases[i].bMark)
            pFrame->m_mapMarks[plm] = 1;
    }
    const QAbstractItemModel* pModel = List(pFrame)->model();
    for (int i = 0; i < 4; i++) {
        const QModelIndex index = pModel->index(i, 0);
        EXPECT_EQ(pModel->data(index, CMessageListModel::ROLE_STATE_IMAGE).toInt(), cases[i].nImage) << i;
        EXPECT_EQ(pModel->data(index, Qt::DecorationRole).isNull(), cases[i].nImage == CLXView::STATE_IMAGE_NONE) << i;
    }
    // With type icons every row shows one.
    pFrame->GetModel()->SetShowIcons(TRUE);
    EXPECT_FALSE(pModel->data(pModel->index(3, 0), Qt::DecorationRole).isNull());
    for (int nImage = 1; nImage <= CLXView::STATE_IMAGE_COUNT; nImage++)
        EXPECT_EQ(CMessageListModel::StateImage(nImage).width(), CLXView::STATE_IMAGE_WIDTH) << nImage;
}

TEST_F(QueryWindowTest, BookmarkKeysWrapAroundAndSayWhenTheyPassTheEnd)
{
    AddToWorkspace(TextMessages({u"0", u"1", u"2", u"3", u"4", u"5"}));
    CLXFrame* pFrame = OpenWindow();
    CLXView* pPane = Pane(pFrame);
    QTableView* pList = pPane->GetList();
    // Without bookmarks the keys are off.
    pPane->MoveToRow(0);
    QTest::keyClick(pList, Qt::Key_F2);
    EXPECT_EQ(pPane->GetFocusedItem(), 0);
    for (ULONG i : {1u, 4u})
        pFrame->m_setBookmarks[pFrame->m_aplm[i]] = 1;

    const struct {
        Qt::KeyboardModifiers modifiers;
        int nFocus;
        bool bPassedEnd;
    } steps[] = {
        {Qt::NoModifier, 1, false},
        {Qt::NoModifier, 4, false},
        {Qt::NoModifier, 1, true}, // from the last bookmark to the first
        {Qt::ShiftModifier, 4, true},
        {Qt::ShiftModifier, 1, false},
    };
    for (const auto& step : steps) {
        QTest::keyClick(pList, Qt::Key_F2, step.modifiers);
        EXPECT_EQ(pPane->GetFocusedItem(), step.nFocus);
        EXPECT_EQ(SelectedRows(pPane), std::vector<int>{step.nFocus});
        EXPECT_EQ(StatusText(), step.bPassedEnd ? QString("Passed the end of the list.") : IdleText()) << step.nFocus;
    }
    // Shift+F2 without a focus starts from the last row.
    pPane->SetItemState(-1, 0, CLXView::ITEM_FOCUSED | CLXView::ITEM_SELECTED);
    ASSERT_EQ(pPane->GetFocusedItem(), -1);
    QTest::keyClick(pList, Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(pPane->GetFocusedItem(), 4);
    EXPECT_EQ(StatusText(), IdleText());
    EXPECT_TRUE(m_boxes.Beeps().empty());
}

TEST_F(QueryWindowTest, TypeAheadFindsByTheFirstColumnExactlyWithCaseOrPartlyWithout)
{
    AddToWorkspace(TextMessages({u"Alpha", u"beta", u"Beta", u"gamma"}));
    CLXFrame* pFrame = OpenWindow([](CLXQuery& q) {
        SetFields(q, {{fieldMessage, 0, FIELDINFO::SORT_NONE}, {fieldType, 1, FIELDINFO::SORT_NONE}});
    });
    CReportList* pList = List(pFrame);
    // Exact: case-sensitive, from the start row with wrap-around.
    EXPECT_EQ(pList->FindItem("Beta", 0, false), 2);
    EXPECT_EQ(pList->FindItem("beta", 3, false), 1);
    EXPECT_EQ(pList->FindItem("BETA", 0, false), -1);
    EXPECT_EQ(pList->FindItem("Bet", 0, false), -1);
    // Partial: the beginning, in any case.
    EXPECT_EQ(pList->FindItem("BET", 0, true), 1);
    EXPECT_EQ(pList->FindItem("GA", 0, true), 3);
    // Only the first displayed column: "INFO" is the second.
    EXPECT_EQ(pList->FindItem("INFO", 0, true), -1);

    // Typed keys: a partial search from the row after the focus.
    Pane(pFrame)->MoveToRow(0);
    QTest::keyClicks(pList, "BE");
    EXPECT_EQ(Pane(pFrame)->GetFocusedItem(), 1);
    EXPECT_EQ(SelectedRows(Pane(pFrame)), std::vector<int>{1});

    // No field displayed first: no answer.
    CLXFrame* pBare = OpenWindow([](CLXQuery& q) { SetFields(q, {}); });
    EXPECT_EQ(List(pBare)->FindItem("Alpha", 0, true), -1);
}

TEST_F(QueryWindowTest, GoToTimeGoesToTheRememberedMomentInAnotherWindowAndNothingWithoutOne)
{
    // The first message's time is 0: with nothing remembered it is not gone to.
    CLXRefArray<CLogMsg> aplm = TextMessages({u"zero", u"a", u"b", u"c"});
    aplm[0]->m_dwlGMT = 0;
    AddToWorkspace(aplm);
    CLXFrame* pSorted = OpenWindow([](CLXQuery& q) { SetFields(q, {{fieldMessage, 0, 0, FALSE}}); });
    CLXView* pSortedPane = Pane(pSorted);
    pSortedPane->MoveToRow(1);
    QTest::keyClick(pSortedPane->GetList(), Qt::Key_F3, Qt::ControlModifier);
    EXPECT_EQ(pSortedPane->GetFocusedItem(), 1);
    EXPECT_FALSE(CLXView::HasRememberedTime());

    CLXFrame* pPlain = OpenWindow();
    CLXView* pPlainPane = Pane(pPlain);
    pPlainPane->MoveToRow(1); // "a"
    QTest::keyClick(pPlainPane->GetList(), Qt::Key_F3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(CLXView::HasRememberedTime());
    EXPECT_EQ(CLXView::GetRememberedTime(), aplm[1]->m_dwlGMT);

    pSorted->MDIActivate();
    pSortedPane->GetList()->setFocus();
    pSortedPane->MoveToRow(0);
    QTest::keyClick(pSortedPane->GetList(), Qt::Key_F3, Qt::ControlModifier);
    // Sorted descending: zero, c, b, a.
    EXPECT_EQ(pSortedPane->GetFocusedItem(), 3);
    EXPECT_EQ(SelectedRows(pSortedPane), std::vector<int>{3});
}

// --- rows leaving the window

TEST_F(QueryWindowTest, RemovingRowsDropsThemFromTheArrayTheSetsAndThePanes)
{
    AddToWorkspace(TextMessages({u"0", u"1", u"2", u"3", u"4", u"5", u"6"}));
    CLXFrame* pFrame = OpenWindow();
    ASSERT_TRUE(m_pApp->GetMainWnd()->SendCommand(ID_WINDOW_SPLIT));
    const std::vector<const CLogMsg*> before = Contents(pFrame->m_aplm);
    for (const CLogMsg* plm : before) {
        pFrame->m_mapDeleted[plm] = 1;
        pFrame->m_setBookmarks[plm] = 1;
        pFrame->m_mapMarks[plm] = 1;
    }
    Pane(pFrame, 1)->MoveToRow(6);
    pFrame->RemoveRows({5, 4, 2, 0});
    EXPECT_EQ(Contents(pFrame->m_aplm), (std::vector<const CLogMsg*>{before[1], before[3], before[6]}));
    for (size_t i : {0u, 2u, 4u, 5u}) {
        EXPECT_EQ(pFrame->m_mapDeleted.count(before[i]), 0u);
        EXPECT_EQ(pFrame->m_setBookmarks.count(before[i]), 0u);
        EXPECT_EQ(pFrame->m_mapMarks.count(before[i]), 0u);
        EXPECT_EQ(pFrame->FindMessage(before[i]), LX_INVALID_ULONG);
    }
    EXPECT_EQ(pFrame->m_mapDeleted.size(), 3u);
    EXPECT_EQ(pFrame->FindMessage(before[6]), 2u);
    for (CLXView* pPane : pFrame->GetViews())
        EXPECT_EQ(pPane->GetItemCount(), 3);
    EXPECT_EQ(CellText(pFrame, 2, 3), "6");
    // The pane's focus went with its row.
    EXPECT_EQ(Pane(pFrame, 1)->GetFocusedItem(), 2);

    // Many runs at once: the panes keep focus and selection of the rows that stay.
    AddToWorkspace(TextMessages(std::vector<std::u16string>(300, u"r")));
    const ULONG ulCount = pFrame->m_aplm.GetSize();
    CLXView* pPane = Pane(pFrame, 1);
    pPane->MoveToRow(static_cast<int>(ulCount - 1));
    const CLogMsg* plmFocus = pFrame->m_aplm[ulCount - 1];
    std::vector<ULONG> aEven;
    for (ULONG i = ulCount - 2;; i -= 2) {
        aEven.push_back(i);
        if (i < 2)
            break;
    }
    pFrame->RemoveRows(aEven);
    EXPECT_EQ(pFrame->m_aplm.GetSize(), ulCount - aEven.size());
    EXPECT_EQ(pPane->GetItemCount(), static_cast<int>(ulCount - aEven.size()));
    EXPECT_EQ(pPane->GetFocusedItem(), static_cast<int>(pFrame->FindMessage(plmFocus)));
    EXPECT_EQ(SelectedRows(pPane), std::vector<int>{pPane->GetFocusedItem()});
}

TEST_F(QueryWindowTest, DeleteTakesTheSelectedRowsFromTheWindowAndTheWorkspace)
{
    AddToWorkspace(TextMessages({u"0", u"1", u"2", u"3"}));
    CLXFrame* pFrame = OpenWindow();
    CLXView* pPane = Pane(pFrame);
    const std::vector<const CLogMsg*> before = Contents(pFrame->m_aplm);
    pPane->MoveToRow(1);
    pPane->SetItemState(2, CLXView::ITEM_SELECTED, CLXView::ITEM_SELECTED);
    QTest::keyClick(pPane->GetList(), Qt::Key_Delete);
    EXPECT_EQ(Contents(pFrame->m_aplm), (std::vector<const CLogMsg*>{before[0], before[3]}));
    EXPECT_EQ(pPane->GetItemCount(), 2);
    EXPECT_EQ(Contents(m_pDoc->m_aplmMessages), (std::vector<const CLogMsg*>{before[0], before[3]}));
    // Nothing selected: a beep, nothing else.
    pPane->DeselectAll();
    QTest::keyClick(pPane->GetList(), Qt::Key_Delete);
    pPane->OnEditDelete();
    EXPECT_EQ(pFrame->m_aplm.GetSize(), 2u);
    EXPECT_EQ(m_boxes.Beeps().size(), 1u);
}

TEST_F(QueryWindowTest, AWindowOpensMaximisedWhenRememberedAndTheWorkspaceHasNoViewYet)
{
    m_pApp->m_bChildMaximized = TRUE;
    m_pTemplate->CloseAllDocuments(TRUE);
    QApplication::processEvents();
    m_pDoc = dynamic_cast<CLXDoc*>(m_pTemplate->OpenDocumentFile(QString()));
    ASSERT_NE(m_pDoc, nullptr);
    auto* pFirst = dynamic_cast<CLXFrame*>(m_pApp->GetMainWnd()->MDIGetActive());
    ASSERT_NE(pFirst, nullptr);
    m_pDoc->m_aQueries.Add(pFirst->m_pQuery);
    EXPECT_TRUE(pFirst->isMaximized());
    // Restoring the active window is remembered.
    pFirst->showNormal();
    EXPECT_FALSE(m_pApp->m_bChildMaximized);
    pFirst->showMaximized();
    EXPECT_TRUE(m_pApp->m_bChildMaximized);
}

} // namespace

namespace {

// The popup that a context-menu request shows: the command of its first item, or 0 when none
// shows. The popup is closed unused.
UINT ContextMenuFirstCommand(QWidget* pTarget, QContextMenuEvent::Reason reason, QPoint pos)
{
    UINT nFirst = 0;
    QTimer::singleShot(0, [&] {
        if (auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* pAction : pMenu->actions()) {
                if (!pAction->isSeparator()) {
                    nFirst = CMenu::GetActionId(pAction);
                    break;
                }
            }
            pMenu->close();
        }
    });
    QContextMenuEvent event(reason, pos, pTarget->mapToGlobal(pos));
    QApplication::sendEvent(pTarget, &event);
    QApplication::processEvents();
    return nFirst;
}

TEST_F(QueryWindowTest, ContextMenusOverTheRowsTheHeaderAndTheWindow)
{
    AddToWorkspace(TextMessages({u"a", u"b"}));
    CLXFrame* pFrame = OpenWindow();
    CReportList* pList = List(pFrame);
    EXPECT_EQ(ContextMenuFirstCommand(pList->viewport(), QContextMenuEvent::Mouse, QPoint(30, 5)), ID_EDIT_PROPERTIES);
    EXPECT_EQ(ContextMenuFirstCommand(pList->horizontalHeader(), QContextMenuEvent::Mouse, QPoint(30, 5)),
              ID_QUERY_FIELD_FIRST);
    // From the keyboard the list's own handling: the request goes on to the window's menu.
    EXPECT_EQ(ContextMenuFirstCommand(pList->viewport(), QContextMenuEvent::Keyboard, QPoint(30, 5)), ID_QUERY_FILTER);
}

TEST_F(QueryWindowTest, GridLinesFollowThePreferenceWhenAPaneIsMade)
{
    m_pApp->m_bGridLines = TRUE;
    CLXFrame* pFrame = OpenWindow();
    EXPECT_TRUE(List(pFrame)->showGrid());
    m_pApp->m_bGridLines = FALSE;
    ASSERT_TRUE(m_pApp->GetMainWnd()->SendCommand(ID_WINDOW_SPLIT));
    EXPECT_TRUE(List(pFrame, 0)->showGrid());
    EXPECT_FALSE(List(pFrame, 1)->showGrid());
}

} // namespace
