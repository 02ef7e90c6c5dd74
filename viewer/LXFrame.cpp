/*
 * Fills, sorts and trims the message rows of one query window and keeps its panes in step with
 * them. Messages that pass the query's filter are appended to m_aplm; m_pRowMap finds a message's
 * row, m_pModel announces row and column changes, and m_ulSortedCount with m_aSortedBy record how
 * much of the array is in order and by which keys. LoadFrame puts the view into a splitter and
 * fills the rows, AddMessages takes later batches and merges them in where it can, RemoveRows and
 * RemoveAllMessages take rows out. A change to m_aplm must be carried into the row map, the sorted
 * count and the model. Commands go to the active pane first, then to the table built in the
 * constructor.
 */
#include "viewer/LXFrame.h"

#include "core/MatchText.h"
#include "platform/qt/CmdUI.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/ContextMenuFilter.h"
#include "platform/qt/MDIFrameWnd.h"
#include "platform/qt/Menu.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/NoticeQueue.h"
#include "platform/qt/QtString.h"
#include "platform/qt/SplitterWnd.h"
#include "platform/qt/WaitCursor.h"
#include "platform/qt/WinApp.h"
#include "viewer/DisplaySettingsSheet.h"
#include "viewer/FilterDlg.h"
#include "viewer/LXDoc.h"
#include "viewer/LXQuery.h"
#include "viewer/LXView.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/MessageListModel.h"
#include "viewer/MessageRowMap.h"
#include "viewer/QueryWindowMenus.h"
#include "viewer/QueryWindowStrings.h"
#include "viewer/ViewerCommandIds.h"
#include "viewer/WorkspaceStrings.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <new>

namespace {

// Bias minutes in FILETIME units (100 ns).
constexpr LONGLONG kFileTimePerMinute = 600000000LL;

// nullptr when the running application is of another type or does not exist; callers test for it.
CLXViewerApp* ViewerApp()
{
    return dynamic_cast<CLXViewerApp*>(AfxGetApp());
}

// Compares rather than subtracts, because the difference of two unsigned values wraps: 1 - 2 would
// look like a large positive number.
template <class T>
int CompareNumbers(T a, T b) noexcept
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The whole stored strings, A-Z folded to a-z, otherwise unit by unit.
int CompareStrings(const CLXString& a, const CLXString& b) noexcept
{
    LPCWSTR pa = a.GetText();
    LPCWSTR pb = b.GetText();
    if (pa == pb)
        return 0; // one interned text
    // Both texts must end in a zero unit, which is also what stops the loop. A text that is the
    // beginning of the other sorts first, since its zero is lower: "ab" comes before "abc".
    for (;; pa++, pb++) {
        WCHAR ca = *pa;
        WCHAR cb = *pb;
        // Folding to lower case also decides where the characters between 'Z' and 'a' go: '_'
        // (0x5F) sorts before the letters. Letters outside A-Z are not folded and compare by their
        // unit value, whatever the locale.
        if (ca >= u'A' && ca <= u'Z')
            ca = static_cast<WCHAR>(ca - u'A' + u'a');
        if (cb >= u'A' && cb <= u'Z')
            cb = static_cast<WCHAR>(cb - u'A' + u'a');
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

// The sender's local time: GMT less the signed bias. A bias of -60 subtracts -36,000,000,000
// units, which gives a time one hour later than GMT; the cast to unsigned makes that subtraction
// come out right by wrapping.
DWORDLONG SourceTime(const CLogMsg* plm) noexcept
{
    return plm->m_dwlGMT - static_cast<DWORDLONG>(static_cast<LONGLONG>(plm->m_sBias) * kFileTimePerMinute);
}

// Compares one field in ascending order; CompareByKeys turns the sign for a descending one.
// SortWhole takes its numeric keys from the same members, so a change to how a number or time
// compares here has to be made there too.
int CompareField(int nField, const CLogMsg* a, const CLogMsg* b) noexcept
{
    switch (nField) {
    case fieldType: return CompareNumbers(a->m_ulType, b->m_ulType);
    case fieldLine: return CompareNumbers(a->m_ulLine, b->m_ulLine);
    case fieldPID: return CompareNumbers(a->m_ulPID, b->m_ulPID);
    case fieldTID: return CompareNumbers(a->m_ulTID, b->m_ulTID);
    // Both fields order by the stored GMT: they differ in how the time is shown, not in which
    // message came first.
    case fieldGMT:
    case fieldLocalTime: return CompareNumbers(a->m_dwlGMT, b->m_dwlGMT);
    case fieldSourceTime: return CompareNumbers(SourceTime(a), SourceTime(b));
    case fieldComponent: return CompareStrings(a->m_lxsComponent, b->m_lxsComponent);
    case fieldContext: return CompareStrings(a->m_lxsContext, b->m_lxsContext);
    case fieldFile: return CompareStrings(a->m_lxsFile, b->m_lxsFile);
    case fieldMachine: return CompareStrings(a->m_lxsMachine, b->m_lxsMachine);
    case fieldMessage: return CompareStrings(a->m_lxsMessage, b->m_lxsMessage);
    case fieldModule: return CompareStrings(a->m_lxsModule, b->m_lxsModule);
    case fieldProcess: return CompareStrings(a->m_lxsProcess, b->m_lxsProcess);
    // A field without a comparison counts as a tie, which leaves the decision to the next sort
    // key.
    default: return 0;
    }
}

} // namespace

CLXFrame::CLXFrame(QWidget* pParent)
    : CMDIChildWnd(pParent), m_pModel(std::make_unique<CMessageListModel>(this)), m_pRowMap(std::make_unique<CMessageRowMap>())
{
    RegisterQueryWindowMenus();
    OnCommand(ID_QUERY_SORT, [this] { Sort(TRUE); });
    // The manual sort is offered only while some field sorts and automatic sorting is off, since
    // with it on new rows are merged in as they arrive.
    OnUpdate(ID_QUERY_SORT, [this](CCmdUI* pCmdUI) {
        pCmdUI->Enable(m_pQuery != nullptr && m_pQuery->IsSorted() && !m_pQuery->m_bAutoSort);
    });
    OnCommand(ID_QUERY_FILTER, [this] { EditFilter(this); });
    OnCommand(ID_QUERY_DISPLAY_ORDER, [this] { EditDisplaySettings(DISPLAY_PAGE_ORDER, nullptr); });
    OnCommand(ID_QUERY_SORT_ORDER, [this] { EditDisplaySettings(DISPLAY_PAGE_SORT, nullptr); });
    OnCommand(ID_QUERY_COLUMN_WIDTHS, [this] { EditDisplaySettings(DISPLAY_PAGE_WIDTHS, nullptr); });
    OnCommand(ID_QUERY_TIME_FORMATS, [this] { EditDisplaySettings(DISPLAY_PAGE_TIME, nullptr); });
    OnCommandRange(ID_QUERY_FIELD_FIRST, ID_QUERY_FIELD_LAST, [this](UINT nID) { OnQueryField(nID); });
    OnUpdateRange(ID_QUERY_FIELD_FIRST, ID_QUERY_FIELD_LAST, [this](CCmdUI* pCmdUI) { OnUpdateQueryField(pCmdUI); });
    // Deletion, restore, bookmarks, marks and refresh (LXFrameDeletion.cpp).
    OnCommand(ID_EDIT_RESTORE, [this] { OnRestore(); });
    OnUpdate(ID_EDIT_RESTORE, [this](CCmdUI* pCmdUI) { OnUpdateRestore(pCmdUI); });
    OnCommand(ID_EDIT_TOGGLE_BOOKMARKS, [this] { OnToggleBookmarks(); });
    OnUpdate(ID_EDIT_TOGGLE_BOOKMARKS, [this](CCmdUI* pCmdUI) { OnUpdateToggleBookmarks(pCmdUI); });
    OnCommand(ID_EDIT_CLEAR_BOOKMARKS, [this] { OnClearBookmarks(); });
    OnUpdate(ID_EDIT_CLEAR_BOOKMARKS, [this](CCmdUI* pCmdUI) { OnUpdateClearBookmarks(pCmdUI); });
    OnCommand(ID_EDIT_TOGGLE_MARKS, [this] { OnToggleMarks(); });
    OnUpdate(ID_EDIT_TOGGLE_MARKS, [this](CCmdUI* pCmdUI) { OnUpdateToggleMarks(pCmdUI); });
    OnCommand(ID_EDIT_CLEAR_MARKS, [this] { OnClearMarks(); });
    OnUpdate(ID_EDIT_CLEAR_MARKS, [this](CCmdUI* pCmdUI) { OnUpdateClearMarks(pCmdUI); });
    OnCommand(ID_QUERY_REFRESH, [this] { OnRefresh(); });
    OnUpdate(ID_QUERY_REFRESH, [this](CCmdUI* pCmdUI) { OnUpdateRefresh(pCmdUI); });
    OnCommand(ID_WINDOW_SPLIT, [this] { OnWindowSplit(); });
    OnCommand(ID_NEXT_PANE, [this] { OnNextPane(FALSE); });
    OnCommand(ID_PREV_PANE, [this] { OnNextPane(TRUE); });
    // The pane last active is the one commands go to while the focus is elsewhere.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* pNow) {
        // When the focus goes to nothing or to a widget outside the panes, no pane matches and the
        // last one is kept.
        for (CLXView* pPane : GetViews()) {
            if (pNow != nullptr && (pNow == pPane || pPane->isAncestorOf(pNow)))
                m_pLastActivePane = pPane;
        }
    });
    // The window's own context menu, over its frame (the panes have theirs).
    new CContextMenuFilter(this, [this](QWidget* pWnd, QPoint point) {
        CMDIFrameWnd* pMainFrame = AfxGetMainMDIFrame();
        CMenu menu;
        if (pMainFrame == nullptr || !menu.LoadMenu(IDR_QUERY_CONTEXT))
            return FALSE;
        const QPoint at = CContextMenuFilter::MenuPoint(pWnd, point);
        menu.GetSubMenu(QUERY_CONTEXT_FRAME).TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x(), at.y(), pMainFrame);
        return TRUE;
    });
}

CLXFrame::~CLXFrame()
{
    // Disconnected first, since destroying a pane can move the focus and would run the handler on
    // a window that is being taken apart.
    disconnect(m_focusConnection);
    // The second pane goes first, the framework's view (the first) with the framework's frame;
    // neither looks at the window any more.
    for (CLXView* pPane : GetViews())
        pPane->m_pFrame = nullptr;
    // Row 1 exists only while the window is split.
    if (m_pSplitter != nullptr && m_pSplitter->GetRowCount() > 1)
        m_pSplitter->DeleteRow(1);
    m_pSplitter = nullptr;
    m_pLastActivePane = nullptr;
    // The query leaves the workspace with its window unless the workspace keeps it.
    OnDestroyQuery();
    // Unlinks the query only if it still points at this window, so that a link to another window
    // is left alone.
    if (m_pQuery != nullptr && m_pQuery->m_pFrame == this)
        m_pQuery->m_pFrame = nullptr;
}

// --- creation

BOOL CLXFrame::PreCreateWindow()
{
    const CLXViewerApp* pApp = ViewerApp();
    const CDocument* pDocument = m_pWorkspace;
    // Only the document's first window takes over the remembered maximised state. The test counts
    // the document's views, so it has to run before the framework adds this window's own view.
    m_bCreateMaximized = pApp != nullptr && pApp->m_bChildMaximized && (pDocument == nullptr || pDocument->GetViews().empty());
    return TRUE;
}

BOOL CLXFrame::LoadFrame(UINT nIDResource, CDocument* pDocument, const ViewFactory& createView, CMDIFrameWnd* pParentFrame)
{
    // Set before PreCreateWindow, which reads it. The query must be linked to the window before
    // LoadFrame as well: without one FillFromWorkspace succeeds but leaves the window empty.
    m_pWorkspace = dynamic_cast<CLXDoc*>(pDocument);
    if (!PreCreateWindow())
        return FALSE;
    if (!CMDIChildWnd::LoadFrame(nIDResource, pDocument, createView, pParentFrame))
        return FALSE;
    // The framework's view is the splitter's first pane.
    CView* pFirst = GetActiveView();
    // The view is taken out of the window before the splitter takes it over, so that the window
    // does not hold it directly as well.
    setWidget(nullptr);
    m_pSplitter = new CSplitterWnd(MAX_PANES, MIN_PANE_SIZE);
    m_pSplitter->SetFirstPane(pFirst);
    setWidget(m_pSplitter);
    // Out of memory while filling: the window already exists by now and has to be destroyed, not
    // just abandoned.
    if (!FillFromWorkspace()) {
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

BOOL CLXFrame::FillFromWorkspace()
{
    // Starts from nothing: the old rows, the row map and the sorted count describe the same array
    // and are dropped together.
    m_aplm.RemoveAll();
    m_aplm.SetGrowBy(MESSAGE_GROW_BY);
    m_pRowMap->Invalidate();
    m_ulSortedCount = 0;
    try {
        if (m_pWorkspace != nullptr && m_pQuery != nullptr) {
            const CLXRefArray<CLogMsg>& raplm = m_pWorkspace->m_aplmMessages;
            // Reserves for the case that every message passes the filter, so that the loop need
            // not grow the array step by step.
            m_aplm.ReserveForAppend(raplm.GetSize());
            for (ULONG i = 0; i < raplm.GetSize(); i++) {
                if (m_pQuery->m_filter.Matches(raplm[i]))
                    m_aplm.Add(raplm[i]);
            }
        }
        // The first fill is sorted whenever some field sorts, even with automatic sorting off;
        // that setting matters only for messages that arrive later.
        if (m_pQuery != nullptr && m_pQuery->IsSorted()) {
            CWaitCursor wait;
            SortArray(0);
        }
    } catch (const std::bad_alloc&) {
        // A partly filled list is not shown; the caller gets FALSE and destroys the window.
        m_aplm.RemoveAll();
        return FALSE;
    }
    // The model hears of the rows only now, when they are complete and in order, so the panes
    // never show the unsorted state.
    m_pModel->ResetColumns();
    m_pModel->RowsAppended(m_aplm.GetSize());
    return TRUE;
}

void CLXFrame::InitialUpdateFrame(CDocument* pDocument, BOOL bMakeVisible)
{
    CMDIChildWnd::InitialUpdateFrame(pDocument, bMakeVisible);
    // Maximised only after the base class has shown the window, and not at all for a window that
    // stays hidden.
    if (bMakeVisible && m_bCreateMaximized)
        MDIMaximize();
}

void CLXFrame::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    CMDIFrameWnd* pMainFrame = GetMDIFrame();
    // The main window's title is refreshed only by the active query window; the others just set
    // their own.
    if (pMainFrame != nullptr && pMainFrame->MDIGetActive() == this)
        pMainFrame->OnUpdateFrameTitle(TRUE);
    if (bAddToTitle && m_pQuery != nullptr)
        setWindowTitle(ToQString(m_pQuery->m_strName));
}

void CLXFrame::OnUpdateFrameMenu(BOOL bActivate)
{
    CMDIFrameWnd* pMainFrame = GetMDIFrame();
    if (pMainFrame == nullptr)
        return;
    // The shared menu of the workspace while a window is active; when the last one goes the
    // menu stays as it is.
    if (bActivate)
        pMainFrame->OnUpdateFrameMenu(nullptr);
    else
        pMainFrame->MDISetMenu(nullptr);
}

CLXDoc* CLXFrame::GetWorkspace() const
{
    return dynamic_cast<CLXDoc*>(GetActiveDocument());
}

// --- messages

void CLXFrame::AddMessages(const CLXRefArray<CLogMsg>& raplm, BOOL bNotify, BOOL bAll)
{
    if (m_pQuery == nullptr)
        return;
    // Marks where the batch begins: rows below it are the old ones, rows from it on are new. The
    // sort and the selection code below rely on this boundary.
    const ULONG ulBefore = m_aplm.GetSize();
    try {
        // Room for the batch: the array grows by doubling, not by a step per batch.
        m_aplm.ReserveForAppend(raplm.GetSize());
        for (ULONG i = 0; i < raplm.GetSize(); i++) {
            if (m_pQuery->m_filter.Matches(raplm[i])) {
                // The row map is extended along with the array, which keeps it usable without a
                // rebuild as long as rows are only appended.
                const ULONG ulRow = m_aplm.Add(raplm[i]);
                m_pRowMap->Append(raplm[i], ulRow);
            }
        }
    } catch (const std::bad_alloc&) {
        // What was appended stays; the rest of the batch is not shown here.
        if (auto* pMainFrame = dynamic_cast<CMainFrame*>(AfxGetMainMDIFrame()))
            PostNotice(pMainFrame->NoticeId(), WM_LX_MESSAGES_LOST);
    }
    // Counted from the array and not from the batch: the filter or a lack of memory may have kept
    // some messages out.
    const ULONG ulAdded = m_aplm.GetSize() - ulBefore;
    if (ulAdded == 0)
        return;
    const BOOL bSorted = m_pQuery->IsSorted();
    const BOOL bSortedIn = m_pQuery->m_bAutoSort && bSorted;
    // The model learns of the rows at the end of the list first; a sort below then reports them as
    // reordered.
    m_pModel->RowsAppended(ulAdded);
    for (CLXView* pPane : GetViews())
        pPane->OnItemsAdded(ulAdded, bNotify && !bAll && !bSortedIn);
    // Without a sort field, or with automatic sorting off in a notified batch, the new rows stay
    // at the end. m_ulSortedCount then stays behind the array's size, which later makes CanMerge
    // refuse.
    if (!bSorted || !(bAll || (bNotify && m_pQuery->m_bAutoSort)))
        return;
    CWaitCursor wait;
    // Reached only with bAll set. The rows are sorted with no selection saved and no pane
    // invalidated here.
    if (!bNotify) {
        SortArray(ulBefore);
        return;
    }
    // A merge only puts the new rows among the others: each pane's focus and selection move
    // with the rows by the merge's own positions, with no message looked up.
    if (CanMerge(ulBefore)) {
        // One list of panes serves both loops, so that aSaved[i] goes back to the pane it came
        // from.
        const std::vector<CLXView*> apPanes = GetViews();
        std::vector<CLXView::ROWSELECTION> aSaved(apPanes.size());
        for (size_t i = 0; i < apPanes.size(); i++)
            apPanes[i]->SaveSelectionRows(aSaved[i], ulBefore);
        DeselectAllViews();
        // Receives, for each new row in sorted order, how many older rows precede it. An older row
        // r moves to r plus the number of entries not above r: with {0, 2}, old row 1 becomes row
        // 2 and old row 2 becomes row 4.
        std::vector<ULONG> aulOlderBefore;
        SortArray(ulBefore, &aulOlderBefore);
        for (size_t i = 0; i < apPanes.size(); i++)
            apPanes[i]->RestoreSelectionRows(aSaved[i], aulOlderBefore);
    } else {
        // A whole sort moves rows arbitrarily and gives no positions back, so the selections are
        // saved and restored through the panes' general way.
        SaveViewSelections(TRUE);
        DeselectAllViews();
        SortArray(ulBefore);
        RestoreViewSelections(TRUE);
    }
    InvalidateViews();
}

// The sort fields in order of priority, each with TRUE for descending. The list ends at the first
// priority that no field has: with priorities 0 and 2 only the first counts. If two fields share a
// priority, the one with the lower index is taken.
CLXFrame::SortKeys CLXFrame::GetSortKeys(const CLXQuery& rQuery)
{
    SortKeys aKeys;
    for (int nPriority = 0; nPriority < FIELD_COUNT; nPriority++) {
        int nField = -1;
        for (int f = 0; f < FIELD_COUNT && nField < 0; f++) {
            const FIELDINFO& fi = rQuery.m_aFields[static_cast<size_t>(f)];
            if (fi.IsSorted() && fi.GetPriority() == nPriority)
                nField = f;
        }
        if (nField < 0)
            break;
        aKeys.emplace_back(nField, !rQuery.m_aFields[static_cast<size_t>(nField)].IsAscending());
    }
    return aKeys;
}

// A total order: two different messages never compare equal. The merge in SortArray depends on
// this to arrive at the same order as a whole sort.
int CLXFrame::CompareByKeys(const SortKeys& aKeys, const CLogMsg* plmA, const CLogMsg* plmB) noexcept
{
    for (const auto& [nField, bDescending] : aKeys) {
        const int n = CompareField(nField, plmA, plmB);
        if (n != 0)
            return bDescending ? -n : n;
    }
    // Equal in every sort field: the objects' addresses keep repeated sorts in one order.
    if (plmA == plmB)
        return 0;
    // The address order is not turned for a descending key. std::less is used because a plain <
    // between pointers to unrelated objects has no specified result.
    return std::less<const CLogMsg*>()(plmA, plmB) ? -1 : 1;
}

// Builds the key list on every call. A sort should fetch the keys once and use CompareByKeys, as
// SortArray does.
int CLXFrame::CompareMessages(const CLXQuery& rQuery, const CLogMsg* plmA, const CLogMsg* plmB) noexcept
{
    return CompareByKeys(GetSortKeys(rQuery), plmA, plmB);
}

// A merge needs a front part known to be in order, by the same fields and directions as now. With
// 100 sorted rows and 20 appended unsorted, the next batch starts at 120, which is above 100, so
// the whole array is sorted instead. Zero never merges.
bool CLXFrame::CanMerge(ULONG ulSortedCount) const
{
    return m_pQuery != nullptr && ulSortedCount > 0 && ulSortedCount <= m_ulSortedCount &&
           GetSortKeys(*m_pQuery) == m_aSortedBy;
}

// Sorts the array, taking the first ulSortedCount rows as already sorted if CanMerge agrees; 0
// forces a whole sort. Returns true after a merge. paulOlderBefore is filled by a merge that had
// new rows and comes back empty after a whole sort; without a query it is left untouched.
bool CLXFrame::SortArray(ULONG ulSortedCount, std::vector<ULONG>* paulOlderBefore)
{
    if (m_pQuery == nullptr)
        return false;
    const SortKeys aKeys = GetSortKeys(*m_pQuery);
    const auto less = [&aKeys](const CLXRefPtr<CLogMsg>& a, const CLXRefPtr<CLogMsg>& b) {
        return CompareByKeys(aKeys, a.Get(), b.Get()) < 0;
    };
    CLXRefPtr<CLogMsg>* pBegin = m_aplm.begin();
    const ULONG ulCount = m_aplm.GetSize();
    std::vector<ULONG> aulOlderBefore;
    const bool bMerge = CanMerge(ulSortedCount);
    if (!bMerge) {
        SortWhole(aKeys);
        m_pRowMap->Invalidate();
    } else if (ulSortedCount < ulCount) {
        // The new rows sorted by themselves, each one's place among the sorted rows found by a
        // binary search, then the rows moved up from the end in one pass: the order a whole
        // sort gives (the order is total), at the cost of the batch's comparisons.
        std::sort(pBegin + ulSortedCount, pBegin + ulCount, less);
        // Traced with sorted keys 10, 20, 30, 40 and new keys 25, 5: the new ones sort to 5, 25
        // and have 0 and 2 older rows before them, so they land in rows 0 and 3. The result is 5,
        // 10, 20, 25, 30, 40.
        const size_t nNew = ulCount - ulSortedCount;
        std::vector<CLXRefPtr<CLogMsg>> aNew;
        aNew.reserve(nNew);
        for (ULONG i = ulSortedCount; i < ulCount; i++)
            aNew.push_back(std::move(pBegin[i]));
        std::vector<ULONG> aulPositions(nNew);
        std::vector<const CLogMsg*> apNew(nNew);
        aulOlderBefore.resize(nNew);
        // The new rows are in order, so each search can start where the one before ended.
        ULONG ulLow = 0;
        for (size_t j = 0; j < nNew; j++) {
            const ULONG ulBefore = static_cast<ULONG>(std::lower_bound(pBegin + ulLow, pBegin + ulSortedCount, aNew[j], less) - pBegin);
            aulOlderBefore[j] = ulBefore;
            // A new row lands after its older rows and after the j new rows ahead of it.
            aulPositions[j] = ulBefore + static_cast<ULONG>(j);
            apNew[j] = aNew[j].Get();
            ulLow = ulBefore;
        }
        // The older rows move up by their bytes (references relocate: no count changes), from
        // the end, each run between two new rows in one move; each new row then takes its
        // place, whose bytes are a stale copy that must not be released.
        static_assert(kLXRelocatableByBytes<CLXRefPtr<CLogMsg>>);
        ULONG ulOldEnd = ulSortedCount;
        // Runs from the end so that no older row is overwritten before it has moved. In the
        // example rows 2-3 go to 4-5 and 25 is put in row 3, then rows 0-1 go to 1-2 and 5 is put
        // in row 0.
        for (size_t j = nNew; j-- > 0;) {
            const ULONG ulBefore = aulOlderBefore[j];
            std::memmove(static_cast<void*>(pBegin + ulBefore + j + 1), static_cast<const void*>(pBegin + ulBefore),
                         static_cast<size_t>(ulOldEnd - ulBefore) * sizeof(CLXRefPtr<CLogMsg>));
            // Constructed in place, not assigned: an assignment would release the stale reference
            // left here, whose message still belongs to the row that moved.
            new (static_cast<void*>(pBegin + aulPositions[j])) CLXRefPtr<CLogMsg>(std::move(aNew[j]));
            ulOldEnd = ulBefore;
        }
        // The row map is adjusted from the positions, so a merge does not cost it a rebuild.
        m_pRowMap->Insert(aulPositions, apNew);
    }
    // Recorded for the next CanMerge: the whole array is now in order by these keys.
    m_aSortedBy = aKeys;
    m_ulSortedCount = ulCount;
    m_pModel->RowsReordered();
    if (paulOlderBefore != nullptr)
        paulOlderBefore->swap(aulOlderBefore);
    return bMerge;
}

// Sorts the array only; the row map, the sorted count and the model are left to SortArray, its
// caller.
void CLXFrame::SortWhole(const SortKeys& aKeys)
{
    CLXRefPtr<CLogMsg>* pBegin = m_aplm.begin();
    const ULONG ulCount = m_aplm.GetSize();
    const int nPrimary = aKeys.empty() ? -1 : aKeys.front().first;
    // Relies on the number and time fields lying together in the field numbering from fieldType to
    // fieldSourceTime. A field added inside that range without a case below would be sorted by
    // m_dwlGMT. With no sort keys nPrimary is -1 and the messages are ordered by address.
    const bool bNumeric = nPrimary >= fieldType && nPrimary <= fieldSourceTime;
    if (!bNumeric) {
        std::sort(pBegin, pBegin + ulCount, [&aKeys](const CLXRefPtr<CLogMsg>& a, const CLXRefPtr<CLogMsg>& b) {
            return CompareByKeys(aKeys, a.Get(), b.Get()) < 0;
        });
        return;
    }
    // A number or a time first: its values are sorted beside the rows' numbers, so that the
    // sort reads the messages only where they tie.
    struct KEYEDROW {
        DWORDLONG dwlKey;
        ULONG ulRow;
    };
    const bool bDescending = aKeys.front().second;
    std::vector<KEYEDROW> aRows(ulCount);
    for (ULONG i = 0; i < ulCount; i++) {
        const CLogMsg* plm = pBegin[i].Get();
        DWORDLONG dwlKey = 0;
        switch (nPrimary) {
        case fieldType: dwlKey = plm->m_ulType; break;
        case fieldLine: dwlKey = plm->m_ulLine; break;
        case fieldPID: dwlKey = plm->m_ulPID; break;
        case fieldTID: dwlKey = plm->m_ulTID; break;
        case fieldSourceTime: dwlKey = SourceTime(plm); break;
        default: dwlKey = plm->m_dwlGMT; break;
        }
        // Complementing the unsigned key reverses its order, so one ascending sort serves both
        // directions: for 5 and 9, ~9 is the smaller and comes first.
        aRows[i] = {bDescending ? ~dwlKey : dwlKey, i};
    }
    std::sort(aRows.begin(), aRows.end(), [&](const KEYEDROW& a, const KEYEDROW& b) {
        if (a.dwlKey != b.dwlKey)
            return a.dwlKey < b.dwlKey;
        // With equal keys the first sort field ties here again, and the remaining fields and
        // finally the address decide.
        return CompareByKeys(aKeys, pBegin[a.ulRow].Get(), pBegin[b.ulRow].Get()) < 0;
    });
    // The references are moved out first, because putting them in order within the same array
    // would overwrite rows not yet placed.
    std::vector<CLXRefPtr<CLogMsg>> aOld;
    aOld.reserve(ulCount);
    for (ULONG i = 0; i < ulCount; i++)
        aOld.push_back(std::move(pBegin[i]));
    for (ULONG i = 0; i < ulCount; i++)
        pBegin[i] = std::move(aOld[aRows[i].ulRow]);
}

// Sorts the whole array again on request. With bKeepSelection FALSE nothing is saved, deselected
// or invalidated, which is then up to the caller.
void CLXFrame::Sort(BOOL bKeepSelection)
{
    if (m_pQuery == nullptr || !m_pQuery->IsSorted())
        return;
    CWaitCursor wait;
    if (bKeepSelection) {
        // Saved before the rows move and cleared before the sort, so that no pane keeps a
        // selection on row numbers that now stand for other messages.
        SaveViewSelections(TRUE);
        DeselectAllViews();
    }
    SortArray(0);
    if (bKeepSelection) {
        RestoreViewSelections(TRUE);
        InvalidateViews();
    }
}

void CLXFrame::RemoveAllMessages()
{
    // The panes' selected messages and the model's rows go before the array is emptied, so that
    // nothing asks for a row that no longer exists.
    for (CLXView* pPane : GetViews())
        pPane->m_aplmSelected.RemoveAll();
    m_pModel->ResetRows();
    m_mapDeleted.clear();
    m_setBookmarks.clear();
    m_mapMarks.clear();
    m_aplm.RemoveAll();
    m_pRowMap->Invalidate();
    m_ulSortedCount = 0;
}

// Takes the rows in whatever order they come, despite the parameter's name; row numbers past the
// end are dropped and repeated ones count once. With ten rows, {3, 9, 50, 9} becomes {9, 3}.
void CLXFrame::RemoveRows(const std::vector<ULONG>& aRowsDescending)
{
    // The rows that exist, each once, highest first.
    std::vector<ULONG> aRows;
    aRows.reserve(aRowsDescending.size());
    for (ULONG ulRow : aRowsDescending) {
        if (ulRow < m_aplm.GetSize())
            aRows.push_back(ulRow);
    }
    std::sort(aRows.begin(), aRows.end(), std::greater<ULONG>());
    aRows.erase(std::unique(aRows.begin(), aRows.end()), aRows.end());
    if (aRows.empty())
        return;
    // These are looked up by message pointer, so an entry that outlived its message could match
    // another one placed at that address later.
    for (ULONG ulRow : aRows) {
        const CLogMsg* plm = m_aplm[ulRow];
        m_mapDeleted.erase(plm);
        m_setBookmarks.erase(plm);
        m_mapMarks.erase(plm);
    }
    // The runs of contiguous rows, highest first.
    std::vector<std::pair<ULONG, ULONG>> aRuns; // first row, count
    // Rows 9, 8, 7, 3 give the runs (7, 3) and (3, 1): the last row of a descending stretch is the
    // first row of its run.
    for (size_t i = 0; i < aRows.size();) {
        size_t j = i + 1;
        while (j < aRows.size() && aRows[j] + 1 == aRows[j - 1])
            j++;
        aRuns.emplace_back(aRows[j - 1], static_cast<ULONG>(j - i));
        i = j;
    }
    // Past a few runs the model is reset, which costs the panes less than a run at a time;
    // each pane keeps its focus and selection of the rows that stay.
    const bool bReset = aRuns.size() > MAX_REMOVE_RUNS;
    // Has to happen while the array still holds the old rows.
    if (bReset)
        SaveViewSelections(TRUE);
    // The array without those rows, in one pass, releasing their references.
    {
        CLXRefPtr<CLogMsg>* pData = m_aplm.begin();
        const ULONG ulCount = m_aplm.GetSize();
        size_t nRun = aRuns.size();
        // Compaction starts at the lowest run, since nothing before it moves. The runs are highest
        // first, so they are walked from the back. For the runs (7, 3) and (3, 1) of ten rows,
        // rows 4-6 move to 3-5 and the array ends at six.
        ULONG ulWrite = aRuns.back().first;
        for (ULONG ulRead = ulWrite; ulRead < ulCount;) {
            if (nRun > 0 && ulRead == aRuns[nRun - 1].first) {
                for (ULONG k = 0; k < aRuns[nRun - 1].second; k++)
                    pData[ulRead + k] = nullptr;
                ulRead += aRuns[nRun - 1].second;
                nRun--;
                continue;
            }
            pData[ulWrite++] = std::move(pData[ulRead++]);
        }
        m_aplm.SetSize(ulWrite);
    }
    m_pRowMap->Invalidate();
    // The sorted rows at the front lose those of theirs that went.
    const ULONG ulSortedGone = static_cast<ULONG>(
        std::count_if(aRows.begin(), aRows.end(), [this](ULONG ulRow) { return ulRow < m_ulSortedCount; }));
    // Removing rows leaves the others in order, so the front part stays sorted, only shorter, and
    // later batches can still be merged: with 8 sorted rows, removing rows 9, 7 and 3 leaves 6.
    m_ulSortedCount -= std::min(m_ulSortedCount, ulSortedGone);
    if (!bReset) {
        // Highest run first, so that the row numbers of the runs still to go remain valid: rows
        // 7-9, then row 3.
        for (const auto& [ulFirst, ulRun] : aRuns)
            m_pModel->RemoveRowRun(ulFirst, ulRun);
        return;
    }
    // The model is told of the remaining rows as if they were new; only then do the saved
    // selections have rows to return to.
    m_pModel->ResetRows();
    m_pModel->RowsAppended(m_aplm.GetSize());
    RestoreViewSelections(TRUE);
}

// The row is the message's present place in m_aplm; do not keep it across a sort or a removal.
ULONG CLXFrame::FindMessage(const CLogMsg* plm) const
{
    return m_pRowMap->Find(m_aplm, plm);
}

void CLXFrame::PrepareFindMessages(size_t nCount) const
{
    m_pRowMap->PrepareLookups(m_aplm, nCount);
}

// One image for each message, so the states have a rank: a deleted message shows as deleted even
// if it is bookmarked or marked, and a bookmark hides a mark.
int CLXFrame::GetStateImage(const CLogMsg* plm) const
{
    if (!m_mapDeleted.empty() && m_mapDeleted.count(plm) != 0)
        return CLXView::STATE_IMAGE_DELETED;
    if (!m_setBookmarks.empty() && m_setBookmarks.count(plm) != 0)
        return CLXView::STATE_IMAGE_BOOKMARK;
    if (!m_mapMarks.empty() && m_mapMarks.count(plm) != 0)
        return CLXView::STATE_IMAGE_MARK;
    return CLXView::STATE_IMAGE_NONE;
}

// --- query settings

void CLXFrame::SetQueryChanged()
{
    if (CLXDoc* pDoc = GetWorkspace())
        pDoc->SetModifiedFlag(TRUE);
    // Only a new query turns into a changed one; the other states stay as they are.
    if (m_nQueryState == QUERY_STATE_NEW)
        m_nQueryState = QUERY_STATE_CHANGED;
}

void CLXFrame::OnQueryField(UINT nID)
{
    const int nField = CLXQuery::GetMenuField(static_cast<int>(nID - ID_QUERY_FIELD_FIRST));
    if (m_pQuery == nullptr || nField < 0)
        return;
    auto& aFields = m_pQuery->m_aFields;
    FIELDINFO& fi = aFields[static_cast<size_t>(nField)];
    if (!fi.IsHidden()) {
        // Hidden; the fields after it close the gap.
        const int nPosition = fi.bPosition;
        fi.bPosition = FIELDINFO::POSITION_HIDDEN;
        for (FIELDINFO& other : aFields) {
            // With A, B, C at positions 0, 1, 2, hiding B moves C to 1. The shown positions thus
            // stay without gaps, which the branch below builds on.
            if (!other.IsHidden() && other.bPosition > nPosition)
                other.bPosition--;
        }
        // The model's columns are numbered one higher than the field positions: position 1 is
        // column 2.
        m_pModel->ColumnRemoved(nPosition + 1);
    } else {
        // Shown at the end: the lowest position that no field has.
        int nPosition = 0;
        // As the shown positions have no gaps, this ends at the number of shown fields, which is
        // the place after the last one.
        while (std::any_of(aFields.begin(), aFields.end(), [nPosition](const FIELDINFO& f) { return f.bPosition == nPosition; }))
            nPosition++;
        fi.bPosition = static_cast<BYTE>(nPosition);
        m_pModel->ColumnInserted(nPosition + 1);
        for (CLXView* pPane : GetViews()) {
            pPane->InsertFieldColumn(nField);
            pPane->ReselectWholeRows();
        }
    }
    InvalidateViews();
    SetQueryChanged();
}

void CLXFrame::OnUpdateQueryField(CCmdUI* pCmdUI)
{
    const int nField = CLXQuery::GetMenuField(static_cast<int>(pCmdUI->m_nID - ID_QUERY_FIELD_FIRST));
    // A menu place with no field behind it is disabled and keeps its text.
    if (nField < 0 || m_pQuery == nullptr) {
        pCmdUI->Enable(FALSE);
        return;
    }
    pCmdUI->Enable(TRUE);
    pCmdUI->SetText(ToQString(CLXQuery::GetFieldMenuText(nField)));
    pCmdUI->SetCheck(m_pQuery->m_aFields[static_cast<size_t>(nField)].IsHidden() ? 0 : 1);
}

void CLXFrame::SetColumnHeadings()
{
    m_pModel->HeadingsChanged();
}

void CLXFrame::OnColumnWidthChanged(CLXView* pSender, int nColumn, int nWidth)
{
    // Negative for a column that shows no field; such a width is not stored.
    const int nField = m_pModel->GetColumnField(nColumn);
    if (m_pQuery == nullptr || nField < 0 || nWidth < 0)
        return;
    FIELDINFO& fi = m_pQuery->m_aFields[static_cast<size_t>(nField)];
    // Widths above 65535 are cut to it, as the field would otherwise keep only the low 16 bits.
    const USHORT usWidth = static_cast<USHORT>(std::min(nWidth, 0xFFFF));
    // This also ends an echo: setting the other pane's width below may report back here, and by
    // then the stored width is the same.
    if (fi.usWidth == usWidth)
        return;
    fi.usWidth = usWidth;
    SetQueryChanged();
    for (CLXView* pPane : GetViews()) {
        if (pPane != pSender)
            pPane->SetColumnWidth(nColumn, usWidth);
    }
}

// The dialog gets the query's own filter by address, and nothing is done here once it closes.
void CLXFrame::EditFilter(QWidget* pParent)
{
    if (m_pQuery == nullptr)
        return;
    CFilterDlg dlg(FilterCaption(IDS_FILTER_QUERY_CAPTION, m_pQuery->m_strName), &m_pQuery->m_filter,
                   pParent != nullptr ? pParent : this, GetWorkspace());
    dlg.DoModal();
}

void CLXFrame::EditDisplaySettings(int nPage, QWidget* pParent)
{
    if (m_pQuery == nullptr)
        return;
    CDisplaySettingsSheet sheet(FilterCaption(IDS_DISPLAY_SETTINGS_CAPTION, m_pQuery->m_strName), this,
                                static_cast<UINT>(nPage), pParent);
    if (sheet.DoModal() != IDOK)
        return;
    const UINT nFlags = sheet.ApplyChanges();
    // A new display order rebuilds the columns completely, so the separate width step is needed
    // only without one.
    if (nFlags & DSF_DISPLAY_ORDER) {
        for (CLXView* pPane : GetViews())
            pPane->RebuildColumns(TRUE);
    } else if (nFlags & DSF_WIDTHS) {
        for (CLXView* pPane : GetViews())
            pPane->ApplyColumnWidths();
    }
    // If no field sorts any more, Sort returns at once and the rows keep their present order; the
    // headings are updated in either case.
    if (nFlags & DSF_SORT) {
        SetColumnHeadings();
        Sort(TRUE); // only when some field sorts; under the wait cursor
    }
    if (nFlags != 0)
        InvalidateViews();
}

// --- panes

std::vector<CLXView*> CLXFrame::GetViews() const
{
    // The panes from top to bottom. While there is no splitter, early in LoadFrame and late in the
    // destructor, the framework's view stands in for them.
    std::vector<CLXView*> aPanes;
    if (m_pSplitter == nullptr) {
        if (auto* pView = dynamic_cast<CLXView*>(GetActiveView()))
            aPanes.push_back(pView);
        return aPanes;
    }
    for (int i = 0; i < m_pSplitter->GetRowCount(); i++) {
        if (auto* pPane = dynamic_cast<CLXView*>(m_pSplitter->GetPane(i)))
            aPanes.push_back(pPane);
    }
    return aPanes;
}

// The pane with the keyboard focus wins, then the last active one, then the first. The result is
// nullptr only if there are no panes.
CLXView* CLXFrame::GetActivePane() const
{
    const std::vector<CLXView*> aPanes = GetViews();
    QWidget* pFocus = QApplication::focusWidget();
    for (CLXView* pPane : aPanes) {
        if (pFocus != nullptr && (pFocus == pPane || pPane->isAncestorOf(pFocus)))
            return pPane;
    }
    for (CLXView* pPane : aPanes) {
        // m_pLastActivePane is only compared with the existing panes and not followed, so a
        // pointer that matches none of them does no harm here.
        if (pPane == m_pLastActivePane)
            return pPane;
    }
    // None was active yet: the framework's view.
    return aPanes.empty() ? nullptr : aPanes.front();
}

void CLXFrame::SetRedraw(BOOL bRedraw)
{
    for (CLXView* pPane : GetViews())
        pPane->SetRedraw(bRedraw);
}

void CLXFrame::InvalidateViews()
{
    for (CLXView* pPane : GetViews())
        pPane->InvalidateRows();
}

void CLXFrame::DeselectAllViews()
{
    for (CLXView* pPane : GetViews())
        pPane->DeselectAll();
}

void CLXFrame::SaveViewSelections(BOOL bSelection)
{
    for (CLXView* pPane : GetViews())
        pPane->SaveSelection(bSelection);
}

void CLXFrame::RestoreViewSelections(BOOL bSelection)
{
    for (CLXView* pPane : GetViews())
        pPane->RestoreSelection(bSelection);
}

void CLXFrame::ResetViews()
{
    for (CLXView* pPane : GetViews())
        pPane->ResetItems();
}

// The pane joins the document's views here; its place in the window comes from SplitRow, which
// calls this.
CLXView* CLXFrame::CreatePane()
{
    auto* pPane = new CLXView;
    if (CDocument* pDocument = GetActiveDocument())
        pDocument->AddView(pPane);
    return pPane;
}

void CLXFrame::OnWindowSplit()
{
    if (m_pSplitter == nullptr)
        return;
    if (m_pSplitter->GetRowCount() < MAX_PANES) {
        CLXView* pNew = nullptr;
        // The first update waits until the pane is in the splitter. pNew stays nullptr if SplitRow
        // gives up before asking for a pane.
        if (m_pSplitter->SplitRow([&]() -> QWidget* { return pNew = CreatePane(); }) && pNew != nullptr)
            pNew->OnInitialUpdate();
        return;
    }
    // Back to one pane: the second goes, the focus stays in the first.
    const bool bSecondActive = GetActivePane() == m_pSplitter->GetPane(1);
    // Forgotten before the pane is deleted. Whether it was active was asked earlier, because
    // afterwards GetActivePane could only name the first pane.
    if (m_pLastActivePane == m_pSplitter->GetPane(1))
        m_pLastActivePane = nullptr;
    m_pSplitter->DeleteRow(1);
    if (bSecondActive) {
        if (CLXView* pFirst = GetViews().front()) {
            m_pLastActivePane = pFirst;
            pFirst->setFocus();
        }
    }
}

void CLXFrame::OnNextPane(BOOL bPrevious)
{
    const std::vector<CLXView*> aPanes = GetViews();
    if (aPanes.size() < 2)
        return;
    const auto found = std::find(aPanes.begin(), aPanes.end(), GetActivePane());
    const size_t nActive = found == aPanes.end() ? 0 : static_cast<size_t>(found - aPanes.begin());
    // Going back adds the size less one, since subtracting 1 from an unsigned 0 would wrap. With
    // two panes both directions lead to the other one.
    const size_t nNext = (nActive + (bPrevious ? aPanes.size() - 1 : 1)) % aPanes.size();
    // Set here as well as by the focus handler, so that commands reach the new pane even if it
    // does not get the focus.
    m_pLastActivePane = aPanes[nNext];
    aPanes[nNext]->setFocus();
}

BOOL CLXFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra)
{
    // The active pane (and through it the workspace), then the window's own table.
    if (CLXView* pPane = GetActivePane()) {
        // What the pane handles never reaches the window's table, so for a command that both know
        // the pane wins.
        if (pPane->OnCmdMsg(nID, nCode, pExtra))
            return TRUE;
    }
    return OnOwnCmdMsg(nID, nCode, pExtra);
}

void CLXFrame::resizeEvent(QResizeEvent* pEvent)
{
    CMDIChildWnd::resizeEvent(pEvent);
    // The viewer remembers whether the active query window is maximised.
    CMDIFrameWnd* pMainFrame = GetMDIFrame();
    CLXViewerApp* pApp = ViewerApp();
    // Query windows in the background are resized too, and one being destroyed may report a state
    // that means nothing; neither may change what PreCreateWindow uses for the next first window.
    if (pApp != nullptr && pMainFrame != nullptr && pMainFrame->MDIGetActive() == this && !IsDestroyed())
        pApp->m_bChildMaximized = isMaximized() ? TRUE : FALSE;
}

void CLXFrame::changeEvent(QEvent* pEvent)
{
    CMDIChildWnd::changeEvent(pEvent);
    if (pEvent->type() != QEvent::WindowStateChange)
        return;
    CMDIFrameWnd* pMainFrame = GetMDIFrame();
    CLXViewerApp* pApp = ViewerApp();
    // The same record as in resizeEvent, for a change of window state that brings no resize with
    // it.
    if (pApp != nullptr && pMainFrame != nullptr && pMainFrame->MDIGetActive() == this && !IsDestroyed())
        pApp->m_bChildMaximized = isMaximized() ? TRUE : FALSE;
}
