/*
 * Shows the messages of a query window in a pane's table and carries out the commands that select,
 * delete, sort, search and move there. The message list, query, bookmarks and table model are
 * reached through the window, so panes of one window share them; the table, the saved focus and
 * the saved selection are the pane's own. The constructor wires signals and commands, but the
 * window is known only from OnInitialUpdate on, so code that uses it tests for null first.
 * Type-ahead, text and bookmark searches share the wrapping loop in FindFrom. Selections are saved
 * before rows change and restored after, by message or by row number.
 */
#include "viewer/LXView.h"

#include "core/MatchText.h"
#include "platform/qt/CmdUI.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/ContextMenuFilter.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MDIFrameWnd.h"
#include "platform/qt/Menu.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/ReportList.h"
#include "platform/qt/WaitCursor.h"
#include "platform/qt/WinApp.h"
#include "viewer/FindDlg.h"
#include "viewer/FindOptions.h"
#include "viewer/FindStrings.h"
#include "viewer/FindTextTest.h"
#include "viewer/GoToDlg.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MessageDetailsDlg.h"
#include "viewer/MessageListModel.h"
#include "viewer/QueryWindowMenus.h"
#include "viewer/QueryWindowStrings.h"
#include "viewer/ViewerCommandIds.h"

#include <QHeaderView>
#include <QItemSelection>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// The time that Ctrl+Shift+F3 remembered, shared by every pane of the program.
BOOL g_bTimeRemembered = FALSE;
// Meaningful only while g_bTimeRemembered is TRUE: 0 is a valid time, so the value alone cannot
// say whether one was remembered.
DWORDLONG g_dwlRememberedTime = 0;

// The match flags of the search loop's modes 2 and 3.
constexpr ULONG kExactMatch = MATCH_WHOLE_TEXT | MATCH_CASE_SENSITIVE;
// Unlike the exact match, this one does not ask for case sensitivity: typing a few letters finds a
// cell that begins with them.
constexpr ULONG kPartialMatch = MATCH_BEGINS_WITH;

// The width of the type icons beside the state images.
constexpr int kSmallIconWidth = CMessageListModel::TYPE_ICON_SIZE;

// Null when there is no application object or it is of another class, so callers test the result
// and fall back to defaults.
const CLXViewerApp* ViewerApp()
{
    return dynamic_cast<const CLXViewerApp*>(AfxGetApp());
}

// The full-path preferences of the text test.
FIELDTEXTOPTIONS FindTextOptions(const CLXViewerApp* pApp)
{
    // Without an application the options keep the defaults of their type.
    FIELDTEXTOPTIONS options;
    if (pApp != nullptr) {
        options.bFullPathFile = pApp->m_bFullPathFile;
        options.bFullPathModule = pApp->m_bFullPathModule;
        options.bFullPathProcess = pApp->m_bFullPathProcess;
    }
    return options;
}

// The text test of the application's newest search text and options on the query; none
// without an application or a query.
std::optional<CFindTextTest> NewestTextTest(const CLXQuery* pQuery)
{
    const CLXViewerApp* pApp = ViewerApp();
    if (pApp == nullptr || pQuery == nullptr)
        return std::nullopt;
    // The newest search text is the first entry of the history. An empty history gives an empty
    // text rather than no test; FindFrom then asks CanSearch whether the test is of use.
    const QString strText = pApp->m_astrFindHistory.isEmpty() ? QString() : pApp->m_astrFindHistory.first();
    return CFindTextTest(*pQuery, pApp->m_dwFindFlags, strText, FindTextOptions(pApp));
}

// The idle message is passed on as an id, other ids as their loaded text. Without a main frame
// there is no status line to write to, and the call does nothing.
void ShowStatusText(UINT nID)
{
    if (CMDIFrameWnd* pMainFrame = AfxGetMainMDIFrame()) {
        if (nID == AFX_IDS_IDLEMESSAGE)
            pMainFrame->SetMessageText(nID);
        else
            pMainFrame->SetMessageText(LoadQString(nID));
    }
}

} // namespace

CLXView::CLXView(QWidget* pParent)
    : CView(pParent)
{
    RegisterQueryWindowStrings();
    RegisterQueryWindowMenus();
    // The list and its layout are children of the pane, so Qt deletes them with it and the
    // destructor has nothing to free.
    m_pList = new CReportList(this);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pList);
    setFocusProxy(m_pList);
    // The function runs on each type-ahead search, so it reads m_pFrame at that time; before
    // OnInitialUpdate it is null and the answer is -1, no match. Field column 1 is the first one
    // shown, as column 0 holds the icons.
    m_pList->SetFindItemFunction([this](const QString& strText, int nStart, bool bPartial) {
        // Type-ahead answers string searches on the first displayed column only.
        if (m_pFrame == nullptr || m_pFrame->GetModel()->GetColumnField(1) < 0)
            return -1;
        return FindFrom(nStart, TRUE, bPartial ? FIND_PARTIAL : FIND_EXACT, strText);
    });
    QHeaderView* pHeader = m_pList->horizontalHeader();
    connect(pHeader, &QHeaderView::sectionClicked, this, [this](int nColumn) { OnColumnClick(nColumn); });
    // Qt emits sectionResized for widths set by code as well as for a user's drag.
    // m_bSettingWidths tells them apart, so that only a drag reaches the window and a width coming
    // from the query is not reported back as a change. Column 0 belongs to no field and has no
    // width to store.
    connect(pHeader, &QHeaderView::sectionResized, this, [this](int nColumn, int, int nWidth) {
        if (!m_bSettingWidths && m_pFrame != nullptr && nColumn > 0)
            m_pFrame->OnColumnWidthChanged(this, nColumn, nWidth);
    });
    // Rows and header share one handler, which picks its popup by the widget it is given.
    new CContextMenuFilter(m_pList->viewport(), [this](QWidget* pWnd, QPoint point) { return OnContextMenu(pWnd, point); });
    new CContextMenuFilter(pHeader, [this](QWidget* pWnd, QPoint point) { return OnContextMenu(pWnd, point); });

    // The update handlers only enable or disable the commands; the command handlers check for
    // themselves that there is something to work on. Remembering a time and going to it have no
    // update handler here and simply return when they cannot act.
    OnCommand(ID_EDIT_SELECT_ALL, [this] { OnEditSelectAll(); });
    CCmdTarget::OnUpdate(ID_EDIT_SELECT_ALL, [this](CCmdUI* pCmdUI) { OnUpdateEditSelectAll(pCmdUI); });
    OnCommand(ID_EDIT_DELETE, [this] { OnEditDelete(); });
    CCmdTarget::OnUpdate(ID_EDIT_DELETE, [this](CCmdUI* pCmdUI) { OnUpdateEditDelete(pCmdUI); });
    OnCommand(ID_EDIT_NEXT_BOOKMARK, [this] { OnNextBookmark(); });
    CCmdTarget::OnUpdate(ID_EDIT_NEXT_BOOKMARK, [this](CCmdUI* pCmdUI) { OnUpdateBookmarkMove(pCmdUI); });
    OnCommand(ID_EDIT_PREV_BOOKMARK, [this] { OnPrevBookmark(); });
    CCmdTarget::OnUpdate(ID_EDIT_PREV_BOOKMARK, [this](CCmdUI* pCmdUI) { OnUpdateBookmarkMove(pCmdUI); });
    OnCommand(ID_EDIT_REMEMBER_TIME, [this] { OnRememberTime(); });
    OnCommand(ID_EDIT_GOTO_TIME, [this] { OnGotoTime(); });
    RegisterFindStrings();
    OnCommand(ID_EDIT_FIND, [this] { OnEditFind(); });
    CCmdTarget::OnUpdate(ID_EDIT_FIND, [this](CCmdUI* pCmdUI) { OnUpdateEditFind(pCmdUI); });
    OnCommand(ID_EDIT_FIND_NEXT, [this] { OnEditFindNext(); });
    CCmdTarget::OnUpdate(ID_EDIT_FIND_NEXT, [this](CCmdUI* pCmdUI) { OnUpdateEditFindAgain(pCmdUI); });
    OnCommand(ID_EDIT_FIND_PREVIOUS, [this] { OnEditFindPrevious(); });
    CCmdTarget::OnUpdate(ID_EDIT_FIND_PREVIOUS, [this](CCmdUI* pCmdUI) { OnUpdateEditFindAgain(pCmdUI); });
    OnCommand(ID_EDIT_PROPERTIES, [this] { OnEditProperties(); });
    CCmdTarget::OnUpdate(ID_EDIT_PROPERTIES, [this](CCmdUI* pCmdUI) { OnUpdateEditProperties(pCmdUI); });
    // A double click on a row is Properties (Enter is, through the window's keys).
    connect(m_pList, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { OnEditProperties(); });
    OnCommand(ID_EDIT_GOTO, [this] { OnEditGoto(); });
    CCmdTarget::OnUpdate(ID_EDIT_GOTO, [this](CCmdUI* pCmdUI) { OnUpdateEditGoto(pCmdUI); });
}

CLXView::~CLXView() = default;

// Order matters here: the window is found first, since it supplies the model; the table must have
// the model before RebuildColumns can size its columns; and the move to the last row needs the
// rows. If the parent frame is not a CLXFrame, the pane stays without a model and its commands
// find no rows.
void CLXView::OnInitialUpdate()
{
    m_pFrame = dynamic_cast<CLXFrame*>(GetParentFrame());
    if (m_pFrame == nullptr)
        return;
    CMessageListModel* pModel = m_pFrame->GetModel();
    const CLXViewerApp* pApp = ViewerApp();
    // The preferences as they are now; a pane made later reads them again.
    m_pList->setShowGrid(pApp != nullptr && pApp->m_bGridLines);
    // Set before RebuildColumns, because the width of the icon column depends on whether the model
    // shows icons.
    pModel->SetShowIcons(pApp != nullptr && pApp->m_bShowIcons);
    if (m_pList->model() != pModel)
        m_pList->setModel(pModel);
    RebuildColumns(FALSE);
    const CLXQuery* pQuery = m_pFrame->m_pQuery;
    const int nCount = GetItemCount();
    // Starts at the end when new messages will be appended there, which also lets OnItemsAdded
    // follow them. With automatic sorting by some field a new message may land anywhere, so the
    // pane then stays at the top.
    if (pQuery != nullptr && pQuery->m_bAutoRefresh && !(pQuery->m_bAutoSort && pQuery->IsSorted()) && nCount > 0)
        MoveToRow(nCount - 1);
    CView::OnInitialUpdate();
}

QTableView* CLXView::GetList() const
{
    return m_pList;
}

// --- rows, focus and selection

int CLXView::GetItemCount() const
{
    return m_pList->model() != nullptr ? m_pList->model()->rowCount() : 0;
}

int CLXView::GetFocusedItem() const
{
    return m_pList->GetFocusedRow();
}

int CLXView::GetTopIndex() const
{
    return m_pList->GetTopIndex();
}

int CLXView::GetCountPerPage() const
{
    return m_pList->GetCountPerPage();
}

// Counts without building a list of rows, so update handlers can call it cheaply even when every
// row is selected.
ULONG CLXView::GetSelectedCount() const
{
    const QItemSelectionModel* pSelection = m_pList->selectionModel();
    if (pSelection == nullptr || !pSelection->hasSelection())
        return 0;
    // By the ranges' rows (a range may hold every row), each row once.
    std::vector<std::pair<int, int>> aRanges;
    for (const QItemSelectionRange& range : pSelection->selection())
        aRanges.emplace_back(range.top(), range.bottom());
    // Sorting by first row lets one forward pass count overlapping ranges correctly. For ranges
    // 2-5 and 4-8 the first adds 4 rows and sets nNext to 6; the second then counts from 6 to 8
    // and adds 3, giving 7.
    std::sort(aRanges.begin(), aRanges.end());
    ULONG ulCount = 0;
    int nNext = 0; // the first row not counted yet
    for (const auto& [nTop, nBottom] : aRanges) {
        const int nFrom = std::max(nTop, nNext);
        if (nBottom >= nFrom)
            ulCount += static_cast<ULONG>(nBottom - nFrom + 1);
        nNext = std::max(nNext, nBottom + 1);
    }
    return ulCount;
}

// Refills m_aplmSelected with the selected messages in row order and returns their count.
// SaveSelection keeps its messages in the same array, so a call between saving and restoring
// replaces the saved selection.
ULONG CLXView::GetSelectedMessages()
{
    m_aplmSelected.RemoveAll();
    std::vector<ULONG> aRows;
    GetSelectedIndexes(aRows);
    if (m_pFrame == nullptr)
        return 0;
    m_aplmSelected.ReserveForAppend(static_cast<ULONG>(aRows.size()));
    // The indexes come in descending order, so walking them backwards gives ascending rows. The
    // bound test skips a row that the model shows but the window's message list does not hold.
    for (auto it = aRows.rbegin(); it != aRows.rend(); ++it) {
        if (*it < m_pFrame->m_aplm.GetSize())
            m_aplmSelected.Add(m_pFrame->m_aplm[*it]);
    }
    return m_aplmSelected.GetSize();
}

// Gives the selected rows from the last to the first, each once. OnEditDelete hands them on in
// that order, and GetSelectedMessages relies on it when it walks them backwards.
ULONG CLXView::GetSelectedIndexes(std::vector<ULONG>& raIndexes) const
{
    raIndexes.clear();
    const QItemSelectionModel* pSelection = m_pList->selectionModel();
    if (pSelection == nullptr)
        return 0;
    // By the ranges of the selection, not by its indexes: one range may hold every row.
    const QItemSelection selection = pSelection->selection();
    for (const QItemSelectionRange& range : selection) {
        for (int nRow = range.top(); nRow <= range.bottom(); nRow++)
            raIndexes.push_back(static_cast<ULONG>(nRow));
    }
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(raIndexes.begin(), raIndexes.end(), std::greater<ULONG>());
    raIndexes.erase(std::unique(raIndexes.begin(), raIndexes.end()), raIndexes.end());
    return static_cast<ULONG>(raIndexes.size());
}

// Remembers the focus, and with bSelection the selection, as message pointers rather than row
// numbers, so that RestoreSelection finds them again after the rows have been reordered or some
// removed. With bSelection FALSE, m_aplmSelected is left as it was.
void CLXView::SaveSelection(BOOL bSelection)
{
    m_plmFocus = nullptr;
    m_bFocusVisible = FALSE;
    const int nFocus = GetFocusedItem();
    if (m_pFrame != nullptr && nFocus >= 0 && static_cast<ULONG>(nFocus) < m_pFrame->m_aplm.GetSize()) {
        m_plmFocus = m_pFrame->m_aplm[static_cast<ULONG>(nFocus)];
        const int nTop = GetTopIndex();
        // In view means from the top row up to, but not including, top plus page: with top row 10
        // and 20 rows per page, rows 10 to 29.
        m_bFocusVisible = nFocus >= nTop && nFocus < nTop + GetCountPerPage();
    }
    if (bSelection)
        GetSelectedMessages();
}

// Counterpart of SaveSelection, to be called once the window's message list has its new order. It
// scrolls only if the focused row was in view before, so a user who had scrolled away from it is
// not pulled back.
void CLXView::RestoreSelection(BOOL bSelection)
{
    if (m_pFrame == nullptr)
        return;
    // Cleared first, so that a focused message which is no longer shown leaves no focus behind on
    // some other row.
    m_pList->SetFocusedRow(-1);
    if (m_plmFocus != nullptr) {
        const ULONG ulRow = m_pFrame->FindMessage(m_plmFocus);
        if (ulRow != LX_INVALID_ULONG) {
            m_pList->SetFocusedRow(static_cast<int>(ulRow));
            if (m_bFocusVisible)
                m_pList->EnsureVisible(static_cast<int>(ulRow));
        }
    }
    if (!bSelection)
        return;
    // The saved messages still shown, from the last to the first; the others are let go.
    std::vector<int> aRows;
    aRows.reserve(m_aplmSelected.GetSize());
    m_pFrame->PrepareFindMessages(m_aplmSelected.GetSize());
    // Going down from the last entry keeps RemoveAt from shifting entries that are still to be
    // looked at.
    for (ULONG i = m_aplmSelected.GetSize(); i-- > 0;) {
        const ULONG ulRow = m_pFrame->FindMessage(m_aplmSelected[i]);
        if (ulRow == LX_INVALID_ULONG)
            m_aplmSelected.RemoveAt(i);
        else
            aRows.push_back(static_cast<int>(ulRow));
    }
    if (aRows.empty() || m_pList->model() == nullptr)
        return;
    // One range for each run of rows.
    std::sort(aRows.begin(), aRows.end());
    QAbstractItemModel* pModel = m_pList->model();
    const int nLastColumn = pModel->columnCount() - 1;
    QItemSelection selection;
    for (size_t i = 0; i < aRows.size();) {
        size_t j = i + 1;
        // Extends the run while the next row is adjacent or equal. Rows 3, 4, 5 and 9 give the
        // ranges 3-5 and 9-9, which keeps a large selection to a few ranges instead of one per
        // row.
        while (j < aRows.size() && aRows[j] <= aRows[j - 1] + 1)
            j++;
        selection.select(pModel->index(aRows[i], 0), pModel->index(aRows[j - 1], nLastColumn));
        i = j;
    }
    // Select adds to the current selection and clears nothing, so rows still selected at this
    // point stay selected.
    m_pList->selectionModel()->select(selection, QItemSelectionModel::Select);
}

// Saves focus and selection by row number, for rows that keep their order while new ones are put
// among them; this spares the search for each message that RestoreSelection makes. ulOldRows is
// the number of rows before the addition, and anything at or past it is left out.
void CLXView::SaveSelectionRows(ROWSELECTION& rSaved, ULONG ulOldRows) const
{
    rSaved = ROWSELECTION();
    const int nFocus = GetFocusedItem();
    if (nFocus >= 0 && static_cast<ULONG>(nFocus) < ulOldRows) {
        rSaved.nFocus = nFocus;
        const int nTop = GetTopIndex();
        rSaved.bFocusVisible = nFocus >= nTop && nFocus < nTop + GetCountPerPage();
    }
    const QItemSelectionModel* pSelection = m_pList->selectionModel();
    if (pSelection == nullptr || ulOldRows == 0)
        return;
    for (const QItemSelectionRange& range : pSelection->selection()) {
        if (range.top() < 0 || static_cast<ULONG>(range.top()) >= ulOldRows)
            continue;
        // Clips a range that reaches into the new rows. The subtraction cannot wrap round, as a
        // count of 0 has returned above.
        rSaved.aRuns.emplace_back(static_cast<ULONG>(range.top()),
                                  std::min(static_cast<ULONG>(range.bottom()), ulOldRows - 1));
    }
    // Ranges of one selection may touch or overlap (one per column, or selected apart): one run
    // for each stretch of rows.
    std::sort(rSaved.aRuns.begin(), rSaved.aRuns.end());
    // Merges in place: nOut counts the finished runs and never passes the run being read, so no
    // unread run is overwritten. Runs 2-4, 5-6 and 9-9 become 2-6 and 9-9; the + 1 joins runs that
    // merely touch.
    size_t nOut = 0;
    for (const auto& run : rSaved.aRuns) {
        if (nOut > 0 && run.first <= rSaved.aRuns[nOut - 1].second + 1)
            rSaved.aRuns[nOut - 1].second = std::max(rSaved.aRuns[nOut - 1].second, run.second);
        else
            rSaved.aRuns[nOut++] = run;
    }
    rSaved.aRuns.resize(nOut);
}

// Puts back what SaveSelectionRows saved. aulOlderBefore has one entry for each new row, the
// number of saved rows before it, and must be in ascending order, since the binary searches depend
// on it.
void CLXView::RestoreSelectionRows(const ROWSELECTION& rSaved, const std::vector<ULONG>& aulOlderBefore)
{
    // A saved row r moves down by the new rows that have no more than r saved rows before them.
    const auto moved = [&aulOlderBefore](ULONG ulRow) {
        // With aulOlderBefore 0, 2, 2 one new row precedes saved row 0 and two go in before saved
        // row 2. Saved row 1 has one entry not above it and moves to 2; saved row 2 has three and
        // moves to 5.
        return ulRow + static_cast<ULONG>(std::upper_bound(aulOlderBefore.begin(), aulOlderBefore.end(), ulRow) -
                                          aulOlderBefore.begin());
    };
    m_pList->SetFocusedRow(-1);
    if (rSaved.nFocus >= 0) {
        const int nRow = static_cast<int>(moved(static_cast<ULONG>(rSaved.nFocus)));
        m_pList->SetFocusedRow(nRow);
        if (rSaved.bFocusVisible)
            m_pList->EnsureVisible(nRow);
    }
    QAbstractItemModel* pModel = m_pList->model();
    if (pModel != nullptr && !rSaved.aRuns.empty()) {
        const int nLastColumn = pModel->columnCount() - 1;
        QItemSelection selection;
        for (const auto& [ulFirst, ulLast] : rSaved.aRuns) {
            // A run stays whole but where new rows went into it: those split it.
            auto it = std::upper_bound(aulOlderBefore.begin(), aulOlderBefore.end(), ulFirst);
            // Only entries above ulFirst and up to ulLast split the run. An entry equal to ulFirst
            // puts its new row in front of the run, which moves it but leaves it whole.
            const auto itEnd = std::upper_bound(it, aulOlderBefore.end(), ulLast);
            // With entries 0, 2, 2 and the saved run 1-3, the loop selects saved row 1, now row 2,
            // and goes on from saved row 2; the selection after the loop adds saved rows 2-3, now
            // rows 5-6. The new rows 3 and 4 between them stay unselected.
            ULONG ulFrom = ulFirst;
            for (; it != itEnd; ++it) {
                // Equal entries are several new rows at the same place. The run was already cut
                // there, and a second cut would give a range that ends before it starts.
                if (*it == ulFrom)
                    continue;
                selection.select(pModel->index(static_cast<int>(moved(ulFrom)), 0),
                                 pModel->index(static_cast<int>(moved(*it - 1)), nLastColumn));
                ulFrom = *it;
            }
            selection.select(pModel->index(static_cast<int>(moved(ulFrom)), 0),
                             pModel->index(static_cast<int>(moved(ulLast)), nLastColumn));
        }
        m_pList->selectionModel()->select(selection, QItemSelectionModel::Select);
    }
}

void CLXView::ResetItems()
{
    // The model is the window's: the first pane's reset empties it for every pane.
    if (m_pFrame != nullptr)
        m_pFrame->GetModel()->ResetRows();
}

// Keeps the pane at the end of a growing list, but only if the user was there: the old last row
// must have the focus and be in view. With 5 rows added to 100, n is 100, the focus must be on row
// 99, and it moves to row 104. A list that was empty before does not move.
void CLXView::OnItemsAdded(ULONG nCount, BOOL bFollow)
{
    // The model shows the new rows already; n is the count before them.
    const int nTotal = GetItemCount();
    const int n = nTotal - static_cast<int>(nCount);
    if (!bFollow || nCount == 0 || n <= 0)
        return;
    const int nTop = GetTopIndex();
    if (GetFocusedItem() != n - 1 || !(nTop <= n - 1 && n - 1 < nTop + GetCountPerPage()))
        return;
    MoveToRow(nTotal - 1);
}

// Only the selection goes; clearSelection leaves the current index, and with it the focus, where
// it is.
void CLXView::DeselectAll()
{
    if (QItemSelectionModel* pSelection = m_pList->selectionModel())
        pSelection->clearSelection();
}

// nMask names the states to change and nState gives their new values, so a state outside the mask
// is left alone. Row -1 stands for all rows; other rows outside the model are ignored.
void CLXView::SetItemState(int nRow, UINT nState, UINT nMask)
{
    QAbstractItemModel* pModel = m_pList->model();
    QItemSelectionModel* pSelection = m_pList->selectionModel();
    if (pModel == nullptr || pSelection == nullptr || nRow >= pModel->rowCount() || nRow < -1)
        return;
    if (nMask & ITEM_SELECTED) {
        const int nFirst = nRow < 0 ? 0 : nRow;
        const int nLast = nRow < 0 ? pModel->rowCount() - 1 : nRow;
        // Fails only for row -1 on an empty model, where the last row comes out as -1 and there is
        // nothing to select.
        if (nLast >= nFirst) {
            const QItemSelection range(pModel->index(nFirst, 0), pModel->index(nLast, pModel->columnCount() - 1));
            pSelection->select(range, (nState & ITEM_SELECTED) ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
        }
    }
    if (nMask & ITEM_FOCUSED) {
        // Taking the focus from a row that does not hold it changes nothing, so another row's
        // focus survives; row -1 removes it wherever it is.
        if (nState & ITEM_FOCUSED)
            m_pList->SetFocusedRow(nRow);
        else if (nRow < 0 || GetFocusedItem() == nRow)
            m_pList->SetFocusedRow(-1);
    }
}

// Unlike SetItemState, this takes no -1 for all rows: a row outside the model has no state and
// gives 0.
UINT CLXView::GetItemState(int nRow, UINT nMask) const
{
    QAbstractItemModel* pModel = m_pList->model();
    if (pModel == nullptr || nRow < 0 || nRow >= pModel->rowCount())
        return 0;
    UINT nState = 0;
    if ((nMask & ITEM_FOCUSED) && GetFocusedItem() == nRow)
        nState |= ITEM_FOCUSED;
    // isRowSelected is true only if the row is selected in all its columns, which is why
    // selections here span from column 0 to the last and are widened by ReselectWholeRows after a
    // column change.
    if ((nMask & ITEM_SELECTED) && m_pList->selectionModel()->isRowSelected(nRow, QModelIndex()))
        nState |= ITEM_SELECTED;
    return nState;
}

// Common end of the searches and the go-to commands. A row outside the model is ignored, so
// callers need not check theirs. The current column is kept; with no current index it is -1 and
// becomes 0.
void CLXView::MoveToRow(int nRow)
{
    QAbstractItemModel* pModel = m_pList->model();
    if (pModel == nullptr || nRow < 0 || nRow >= pModel->rowCount())
        return;
    // Focus and selection on this row alone; it becomes the anchor of a Shift selection.
    const QModelIndex index = pModel->index(nRow, std::max(0, m_pList->currentIndex().column()));
    m_pList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_pList->EnsureVisible(nRow);
}

// --- columns

int CLXView::GetIconColumnWidth() const
{
    const BOOL bIcons = m_pFrame != nullptr && m_pFrame->GetModel()->GetShowIcons();
    return ICON_COLUMN_WIDTH + (bIcons ? kSmallIconWidth : 0);
}

void CLXView::SetColumnWidth(int nColumn, int nWidth)
{
    QHeaderView* pHeader = m_pList->horizontalHeader();
    if (nColumn < 0 || nColumn >= pHeader->count() || pHeader->sectionSize(nColumn) == nWidth)
        return;
    // The flag is up just for the resize, since sectionResized is emitted during the call. An
    // unchanged width has returned above.
    m_bSettingWidths = TRUE;
    pHeader->resizeSection(nColumn, nWidth);
    m_bSettingWidths = FALSE;
}

int CLXView::GetColumnWidth(int nColumn) const
{
    return m_pList->horizontalHeader()->sectionSize(nColumn);
}

void CLXView::InsertFieldColumn(int nField)
{
    if (m_pFrame == nullptr || m_pFrame->m_pQuery == nullptr)
        return;
    // FIELD_COUNT, one past the last field id, stands for the icon column. Its width is fixed and
    // is not taken from the query.
    if (nField == FIELD_COUNT) {
        m_bSettingWidths = TRUE;
        m_pList->SetFixedColumn(0, GetIconColumnWidth());
        m_bSettingWidths = FALSE;
        return;
    }
    if (nField < 0 || nField >= FIELD_COUNT)
        return;
    // The column is looked up in the model, so SyncColumns must have run before. A field that is
    // not shown has no column above 0 and is passed over.
    const int nColumn = m_pFrame->GetModel()->GetFieldColumn(nField);
    if (nColumn > 0) {
        m_pList->horizontalHeader()->setSectionResizeMode(nColumn, QHeaderView::Interactive);
        SetColumnWidth(nColumn, m_pFrame->m_pQuery->m_aFields[static_cast<size_t>(nField)].usWidth);
    }
}

// Brings the pane's columns in line with the query: which fields are shown, their order and their
// widths. Drawing is off meanwhile, so the half-built states do not appear.
void CLXView::RebuildColumns(BOOL bKeepIconColumn)
{
    if (m_pFrame == nullptr)
        return;
    SetRedraw(FALSE);
    // The model is the window's: the first pane to rebuild brings its columns up to date.
    CMessageListModel* pModel = m_pFrame->GetModel();
    // Must come before the loop, which takes the column count and the field of each column from
    // the model.
    pModel->SyncColumns();
    if (!bKeepIconColumn)
        InsertFieldColumn(FIELD_COUNT);
    for (int nColumn = 1; nColumn < pModel->columnCount(); nColumn++)
        InsertFieldColumn(pModel->GetColumnField(nColumn));
    ReselectWholeRows();
    SetRedraw(TRUE);
    if (bKeepIconColumn)
        InvalidateRows();
}

// Takes over the widths alone and expects the columns themselves to be up to date. SetColumnWidth
// suppresses the resize signal's handler, so the window is not called back for them.
void CLXView::ApplyColumnWidths()
{
    if (m_pFrame == nullptr || m_pFrame->m_pQuery == nullptr)
        return;
    SetRedraw(FALSE);
    const CMessageListModel* pModel = m_pFrame->GetModel();
    for (int nColumn = 1; nColumn < pModel->columnCount(); nColumn++) {
        const int nField = pModel->GetColumnField(nColumn);
        if (nField >= 0)
            SetColumnWidth(nColumn, m_pFrame->m_pQuery->m_aFields[static_cast<size_t>(nField)].usWidth);
    }
    SetRedraw(TRUE);
}

// Reports a width given by field the way a drag in the header would, through the window. A field
// that is not shown is ignored.
void CLXView::SaveColumnWidth(int nField, int nWidth)
{
    if (m_pFrame == nullptr)
        return;
    const int nColumn = m_pFrame->GetModel()->GetFieldColumn(nField);
    if (nColumn > 0)
        m_pFrame->OnColumnWidthChanged(this, nColumn, nWidth);
}

// Selected ranges keep the columns they were made with, so a column added later would leave rows
// only partly selected and isRowSelected false. Each range is made anew from column 0 to the
// present last column.
void CLXView::ReselectWholeRows()
{
    QItemSelectionModel* pSelection = m_pList->selectionModel();
    QAbstractItemModel* pModel = m_pList->model();
    if (pSelection == nullptr || pModel == nullptr || !pSelection->hasSelection())
        return;
    const int nLastColumn = pModel->columnCount() - 1;
    QItemSelection whole;
    for (const QItemSelectionRange& range : pSelection->selection())
        whole.select(pModel->index(range.top(), 0), pModel->index(range.bottom(), nLastColumn));
    pSelection->select(whole, QItemSelectionModel::ClearAndSelect);
}

// --- sorting by a column

void CLXView::OnColumnClick(int nColumn)
{
    if (m_pFrame == nullptr || m_pFrame->m_pQuery == nullptr || nColumn <= 0)
        return;
    const int nField = m_pFrame->GetModel()->GetColumnField(nColumn);
    if (nField < 0)
        return;
    auto& aFields = m_pFrame->m_pQuery->m_aFields;
    FIELDINFO& fi = aFields[static_cast<size_t>(nField)];
    const int nPriority = fi.GetPriority();
    // Only the direction bit flips; the priorities of all fields stay as they are.
    if (nPriority == 0) {
        // Already the primary key: the other direction.
        fi.bSort ^= FIELDINFO::SORT_ASCENDING;
    } else {
        // The primary key, ascending unless it was descending; the keys before it move down
        // one place, and one pushed past the last place is no longer sorted.
        const BOOL bAscending = !fi.IsSorted() || fi.IsAscending();
        // Only keys ahead of the clicked field move, since they fill the place it leaves; those
        // behind it keep theirs. With A, B and C at 0, 1 and 2, a click on B gives B 0, A 1 and C
        // 2, while a click on C gives C 0, A 1 and B 2.
        for (size_t f = 0; f < aFields.size(); f++) {
            FIELDINFO& other = aFields[f];
            if (static_cast<int>(f) == nField || !other.IsSorted() || other.GetPriority() >= nPriority)
                continue;
            other.SetSort(other.GetPriority() + 1, other.IsAscending());
        }
        fi.SetSort(0, bAscending);
    }
    // The headings show priority and direction, so they are renewed only after all the fields have
    // been changed.
    m_pFrame->SetColumnHeadings();
    m_pFrame->SetQueryChanged();
    m_pFrame->Sort(TRUE);
}

// --- search

int CLXView::FindFrom(int nStart, BOOL bForward, int nMode, const QString& strText)
{
    // Returns the first matching row, or -1, and moves nothing. It looks at each row once,
    // starting with nStart itself and wrapping at the end of the list, so callers that want to go
    // on from a row pass its neighbour.
    if (m_pFrame == nullptr || m_pFrame->m_aplm.GetSize() == 0)
        return -1;
    // The text search needs a text and a field to search.
    std::optional<CFindTextTest> textTest;
    if (nMode == FIND_TEXT) {
        textTest = NewestTextTest(m_pFrame->m_pQuery);
        if (!textTest || !textTest->CanSearch()) {
            // The beep marks a search that could not be made. The caller still sees an ordinary
            // miss, so the find commands go on to show the not-found message.
            MessageBeep(MB_OK);
            return -1;
        }
    }
    const CMessageListModel* pModel = m_pFrame->GetModel();
    const int nField = pModel->GetColumnField(1);
    if ((nMode == FIND_EXACT || nMode == FIND_PARTIAL) && nField < 0)
        return -1;
    const std::u16string strPattern = ToU16String(strText);
    const ULONG ulFlags = nMode == FIND_EXACT ? kExactMatch : kPartialMatch;
    WCHAR szBuffer[FIELD_TEXT_CCH];
    for (long long i = 0;; i++) {
        // The count is read again at each step.
        const long long n = m_pFrame->m_aplm.GetSize();
        if (i >= n)
            break;
        // Forward from 4 in 5 rows the order is 4, 0, 1, 2, 3. Backward from -1, the start when
        // row 0 has the focus, it is 4, 3, 2, 1, 0; adding n and taking the remainder again keeps
        // a lower start from giving a negative row. The 64-bit counter keeps the sums from
        // overflowing an int.
        const long long llRow = bForward ? (nStart + i) % n : (((n - i + nStart) % n) + n) % n;
        const CLogMsg* plm = m_pFrame->m_aplm[static_cast<ULONG>(llRow)];
        BOOL bMatch = FALSE;
        switch (nMode) {
        case FIND_BOOKMARK: bMatch = m_pFrame->m_setBookmarks.count(plm) != 0; break;
        case FIND_TEXT: bMatch = textTest->Matches(plm); break;
        case FIND_EXACT:
        case FIND_PARTIAL: bMatch = MatchText(pModel->GetCellText(plm, nField, szBuffer), strPattern.c_str(), ulFlags); break;
        default: return -1;
        }
        if (bMatch)
            return static_cast<int>(llRow);
    }
    return -1;
}

// Without a focus nFocus is -1 and the search starts at row 0. The focused row is looked at last,
// so a lone match is found again rather than reported as missing.
BOOL CLXView::FindNextMatch(int nMode)
{
    const int nFocus = GetFocusedItem();
    const int nStart = nFocus + 1;
    const int nHit = FindFrom(nStart, TRUE, nMode);
    if (nHit < 0)
        return FALSE;
    MoveToRow(nHit);
    // A hit above the start means the search wrapped. From focus 7 the start is 8, so a hit at 3,
    // or at 7 itself, shows the passed-end text; a hit at 9 puts the idle message back.
    ShowStatusText(nHit < nStart ? IDS_PASSED_END_OF_LIST : AFX_IDS_IDLEMESSAGE);
    return TRUE;
}

BOOL CLXView::FindPrevious(int nMode)
{
    const int nFocus = GetFocusedItem();
    // Without a focus the search starts at the last row. With the focus on row 0 the start is -1,
    // which FindFrom wraps to the last row, and the test below then counts any hit as wrapped.
    const int nStart = nFocus < 0 ? GetItemCount() - 1 : nFocus - 1;
    const int nHit = FindFrom(nStart, FALSE, nMode);
    if (nHit < 0)
        return FALSE;
    MoveToRow(nHit);
    ShowStatusText(nHit > nStart ? IDS_PASSED_END_OF_LIST : AFX_IDS_IDLEMESSAGE);
    return TRUE;
}

void CLXView::InvalidateRows()
{
    m_pList->viewport()->update();
}

// Calls are not counted: the first TRUE switches drawing on again, however many FALSE came before.
// The rows are then repainted, as changes made meanwhile were not drawn.
void CLXView::SetRedraw(BOOL bRedraw)
{
    m_pList->setUpdatesEnabled(bRedraw != FALSE);
    if (bRedraw)
        m_pList->viewport()->update();
}

// --- commands

void CLXView::OnEditSelectAll()
{
    QAbstractItemModel* pModel = m_pList->model();
    if (pModel == nullptr || pModel->rowCount() == 0)
        return;
    // One range for every row.
    const QItemSelection all(pModel->index(0, 0), pModel->index(pModel->rowCount() - 1, pModel->columnCount() - 1));
    // Replaces the selection but does not touch the current index, so the focus stays on its row.
    m_pList->selectionModel()->select(all, QItemSelectionModel::ClearAndSelect);
}

void CLXView::OnUpdateEditSelectAll(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetItemCount() > 0);
}

void CLXView::OnEditDelete()
{
    CWaitCursor wait;
    std::vector<ULONG> aRows;
    if (m_pFrame == nullptr || GetSelectedIndexes(aRows) == 0) {
        MessageBeep(MB_OK);
        return;
    }
    m_pFrame->DeleteRows(aRows);
    // Read after the deletion, because the row numbers from before it no longer hold.
    const int nFocus = GetFocusedItem();
    if (nFocus >= 0)
        m_pList->EnsureVisible(nFocus);
}

void CLXView::OnUpdateEditDelete(CCmdUI* pCmdUI)
{
    const QItemSelectionModel* pSelection = m_pList->selectionModel();
    pCmdUI->Enable(pSelection != nullptr && pSelection->hasSelection());
}

void CLXView::OnNextBookmark()
{
    if (!FindNextMatch(FIND_BOOKMARK))
        MessageBeep(MB_OK);
}

void CLXView::OnPrevBookmark()
{
    if (!FindPrevious(FIND_BOOKMARK))
        MessageBeep(MB_OK);
}

void CLXView::OnUpdateBookmarkMove(CCmdUI* pCmdUI)
{
    // The bookmarks are the window's, so one set from another pane enables the command here too.
    pCmdUI->Enable(m_pFrame != nullptr && !m_pFrame->m_setBookmarks.empty());
}

void CLXView::OnRememberTime()
{
    const int nFocus = GetFocusedItem();
    if (m_pFrame == nullptr || nFocus < 0 || static_cast<ULONG>(nFocus) >= m_pFrame->m_aplm.GetSize())
        return;
    // Only the time is kept, not the message, so it outlives the message and can be looked up in
    // another window. With no focused row the time remembered before stays.
    g_dwlRememberedTime = m_pFrame->m_aplm[static_cast<ULONG>(nFocus)]->m_dwlGMT;
    g_bTimeRemembered = TRUE;
}

void CLXView::OnGotoTime()
{
    // Nothing remembered: nothing to go to (a time of 0 is a time like any other).
    if (!g_bTimeRemembered || m_pFrame == nullptr)
        return;
    // Looks for an equal time from the top down and takes the first such row, whatever the sort
    // order. If no message has exactly this time, the focus stays put.
    for (ULONG i = 0; i < m_pFrame->m_aplm.GetSize(); i++) {
        if (m_pFrame->m_aplm[i]->m_dwlGMT == g_dwlRememberedTime) {
            MoveToRow(static_cast<int>(i));
            return;
        }
    }
}

// --- find

void CLXView::OnEditFind()
{
    if (m_pFrame == nullptr)
        return;
    const int nAction = CFindDlg(m_pFrame).DoModal();
    if (nAction != static_cast<int>(IDC_FIND_NEXT) && nAction != static_cast<int>(IDC_FIND_BOOKMARK_ALL) &&
        nAction != static_cast<int>(IDC_FIND_MARK_ALL))
        return;
    CWaitCursor wait;
    if (nAction == static_cast<int>(IDC_FIND_NEXT)) {
        const CLXViewerApp* pApp = ViewerApp();
        // The direction comes from the flags the application holds after the dialog has closed, so
        // the dialog's find-next button may also search upwards.
        const BOOL bDown = pApp != nullptr && (pApp->m_dwFindFlags & FIND_DOWN) != 0;
        if (!(bDown ? FindNextMatch(FIND_TEXT) : FindPrevious(FIND_TEXT)))
            ReportTextNotFound();
        return;
    }
    // Bookmarks and marks are maps of the same kind, so one routine fills either. Matches are
    // added to what is there; earlier entries remain.
    const ULONG ulMatched =
        AddTextMatches(nAction == static_cast<int>(IDC_FIND_BOOKMARK_ALL) ? m_pFrame->m_setBookmarks : m_pFrame->m_mapMarks);
    if (ulMatched == 0)
        ReportTextNotFound();
    else
        m_pFrame->InvalidateViews();
}

void CLXView::OnUpdateEditFind(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pFrame != nullptr && m_pFrame->m_pQuery != nullptr && CFindTextTest::HasTextField(*m_pFrame->m_pQuery));
}

void CLXView::OnEditFindNext()
{
    CWaitCursor wait;
    if (!FindNextMatch(FIND_TEXT))
        ReportTextNotFound();
}

void CLXView::OnEditFindPrevious()
{
    CWaitCursor wait;
    if (!FindPrevious(FIND_TEXT))
        ReportTextNotFound();
}

void CLXView::OnUpdateEditFindAgain(CCmdUI* pCmdUI)
{
    const CLXViewerApp* pApp = ViewerApp();
    // Repeating a search needs an earlier search text besides a field to search, whereas opening
    // the dialog needs only the field.
    pCmdUI->Enable(pApp != nullptr && !pApp->m_astrFindHistory.isEmpty() && m_pFrame != nullptr &&
                   m_pFrame->m_pQuery != nullptr && CFindTextTest::HasTextField(*m_pFrame->m_pQuery));
}

ULONG CLXView::AddTextMatches(std::unordered_map<const CLogMsg*, WORD>& rSet) const
{
    // A missing window gives a null query and so no test. Past the return below, m_pFrame is
    // therefore known to be set.
    const std::optional<CFindTextTest> textTest = NewestTextTest(m_pFrame != nullptr ? m_pFrame->m_pQuery : nullptr);
    if (!textTest)
        return 0;
    ULONG ulMatched = 0;
    for (ULONG i = 0; i < m_pFrame->m_aplm.GetSize(); i++) {
        const CLogMsg* plm = m_pFrame->m_aplm[i];
        if (textTest->Matches(plm)) {
            // emplace leaves an existing entry and its value alone, yet the match is still
            // counted. Repeating a search whose matches are all marked already thus does not end
            // in the not-found message.
            rSet.emplace(plm, 1);
            ulMatched++;
        }
    }
    return ulMatched;
}

void CLXView::ReportTextNotFound()
{
    const CLXViewerApp* pApp = ViewerApp();
    const QString strSearched = pApp != nullptr && !pApp->m_astrFindHistory.isEmpty() ? pApp->m_astrFindHistory.first() : QString();
    // The search text goes into the text as it is: it is never read as a format.
    QString strText = LoadQString(IDP_FIND_NOT_FOUND);
    const qsizetype nAt = strText.indexOf(QStringLiteral("%s"));
    // Replaces the two characters of the placeholder. If the loaded text has none, the message is
    // shown without the search text.
    if (nAt >= 0)
        strText.replace(nAt, 2, strSearched);
    AfxMessageBox(strText, MB_ICONINFORMATION, IDP_FIND_NOT_FOUND);
}

BOOL CLXView::HasRememberedTime()
{
    return g_bTimeRemembered;
}

// Also 0 when nothing is remembered; HasRememberedTime tells the two cases apart.
DWORDLONG CLXView::GetRememberedTime()
{
    return g_dwlRememberedTime;
}

// Acts for all panes, as the time is shared. Going to the time does nothing until one is
// remembered again.
void CLXView::ForgetRememberedTime()
{
    g_bTimeRemembered = FALSE;
    g_dwlRememberedTime = 0;
}

// --- context menus

BOOL CLXView::OnContextMenu(QWidget* pWnd, QPoint point)
{
    // From the keyboard the list's own handling runs.
    if (point == CContextMenuFilter::KeyboardPoint())
        return FALSE;
    CMDIFrameWnd* pMainFrame = AfxGetMainMDIFrame();
    if (pMainFrame == nullptr)
        return FALSE;
    CMenu menu;
    if (!menu.LoadMenu(IDR_QUERY_CONTEXT))
        return FALSE;
    // The widget that was clicked decides: the header has a popup of its own, and anything else
    // gets the one for rows.
    const int nPopup = pWnd == m_pList->horizontalHeader() ? QUERY_CONTEXT_HEADER : QUERY_CONTEXT_ROWS;
    CMenu popup = menu.GetSubMenu(nPopup);
    popup.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x(), point.y(), pMainFrame);
    return TRUE;
}

void CLXView::OnEditProperties()
{
    // GetSelectedMessages also fills m_aplmSelected, which the dialog below is given, so it has to
    // run first. It can return 0 although rows are selected, when there is no window or its list
    // does not hold those rows.
    if (GetSelectedCount() == 0 || GetSelectedMessages() == 0)
        return;
    const CLXQuery* pQuery = m_pFrame != nullptr ? m_pFrame->m_pQuery : nullptr;
    // The time formats are passed as a pointer to the query's array, in time scale order, or as
    // null when there is no query.
    CMessageDetailsDlg dialog(m_aplmSelected, this, pQuery != nullptr ? pQuery->m_astrTimeFormats.data() : nullptr);
    dialog.DoModal();
}

void CLXView::OnUpdateEditProperties(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetSelectedCount() > 0 ? TRUE : FALSE);
}

void CLXView::OnEditGoto()
{
    if (m_pFrame == nullptr || GetItemCount() == 0)
        return;
    CGoToDlg dlg(m_pFrame, static_cast<ULONG>(GetFocusedItem() + 1));
    if (dlg.DoModal() == IDOK)
        MoveToRow(static_cast<int>(dlg.m_nLine) - 1);
}

void CLXView::OnUpdateEditGoto(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetItemCount() > 0);
}
