/*
 * Gives a QTreeView the calls, styles and notices of a Windows list view. Each item's state bits
 * are stored in the model, and the view's selection and current index are a picture of them:
 * ShowStoredStates draws that picture, while CommitViewStates reads it back. Both SetItemState and
 * CommitViewStates go through ApplyStates, which asks by notice, stores, redraws and then reports.
 * Notices pass through SendNotify, first to OnChildNotify and then, if it does not claim them, out
 * as Qt signals. A handler may change the list, so code that sends a notice checks its item again
 * before using it. m_nSyncing is raised while the control itself changes the model's rows or the
 * view's selection.
 */
#include "platform/qt/ListCtrl.h"

#include "platform/qt/ImageList.h"
#include "platform/qt/ListCtrlDelegate.h"
#include "platform/qt/ListCtrlHeader.h"
#include "platform/qt/ListCtrlModel.h"
#include "platform/qt/ListCtrlSelection.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <numeric>

namespace {

// The state bits the view holds (the selection model's selection and current index).
constexpr UINT kViewStates = LVIS_FOCUSED | LVIS_SELECTED;
// Room beside a heading's or item's text when a column is sized to fit.
constexpr int kHeadingMargin = 12;

// Letters and digits have the same codes in Qt as in the virtual keys, so they pass through
// unchanged. An answer of 0 means the key has no match here, and keyPressEvent then sends no key
// notice.
WORD VirtualKeyOf(const QKeyEvent* pEvent)
{
    const int nKey = pEvent->key();
    if ((nKey >= Qt::Key_A && nKey <= Qt::Key_Z) || (nKey >= Qt::Key_0 && nKey <= Qt::Key_9))
        return static_cast<WORD>(nKey);
    // Both sets number the function keys without gaps, so the distance from F1 carries over: F5 is
    // VK_F1 + 4.
    if (nKey >= Qt::Key_F1 && nKey <= Qt::Key_F24)
        return static_cast<WORD>(VK_F1 + (nKey - Qt::Key_F1));
    switch (nKey) {
    case Qt::Key_Backspace: return VK_BACK;
    // Qt reports Shift+Tab as a key of its own; as a virtual key it is still Tab.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

} // namespace

CListCtrl::CListCtrl(QWidget* pParent, DWORD dwStyle)
    : QTreeView(pParent)
    , m_dwStyle(dwStyle)
{
    m_pModel = new CListCtrlModel(this);
    setModel(m_pModel);
    m_pSelection = new CListCtrlSelection(m_pModel, this);
    // setModel gives the view a selection model of its own, so the control's must be set after it,
    // and it must be built on the same model.
    setSelectionModel(m_pSelection);
    m_pHeader = new CListCtrlHeader(this);
    setHeader(m_pHeader);
    m_pHeader->setStretchLastSection(false);
    m_pHeader->setHighlightSections(false);
    m_pHeader->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pHeader->setSectionResizeMode(QHeaderView::Interactive);
    m_pHeader->setSectionsMovable(false);
    // Qt emits sectionClicked only while the sections are clickable, so LVS_NOSORTHEADER, which
    // ApplyStyle turns into that setting, also silences this notice.
    connect(m_pHeader, &QHeaderView::sectionClicked, this, [this](int nSection) {
        NMHEADER nm;
        nm.hdr.code = HDN_ITEMCLICK;
        nm.iItem = nSection;
        SendNotify(&nm.hdr);
    });
    m_pDelegate = new CListCtrlDelegate(this);
    setItemDelegate(m_pDelegate);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // The view measures one row and takes its height for all of them, so the rows must not differ
    // in height.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves the focus out of the control instead of from item to item.
    setTabKeyNavigation(false);
    setDragEnabled(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::StrongFocus);
    // Needs the model and the header, so it comes after both are made.
    ApplyStyle();
}

CListCtrl::~CListCtrl() = default;

BOOL CListCtrl::ModifyStyle(DWORD dwRemove, DWORD dwAdd)
{
    // Bits are removed before others are added, so a bit named in both masks ends up set.
    m_dwStyle = (m_dwStyle & ~dwRemove) | dwAdd;
    ApplyStyle();
    return TRUE;
}

DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle)
{
    const DWORD dwOld = m_dwExStyle;
    // The new value replaces all the extended bits and is not merged with the old ones; a caller
    // who wants to keep some must pass them again.
    m_dwExStyle = dwNewStyle;
    viewport()->update();
    return dwOld;
}

void CListCtrl::ApplyStyle()
{
    // The type is a small number within the style, not a flag, so the whole field is compared.
    // LVS_REPORT is 1 and LVS_LIST is 3: a test of the one bit would take a list for a report.
    const bool bReport = (m_dwStyle & LVS_TYPEMASK) == LVS_REPORT;
    m_pModel->SetShowWithoutColumns(!bReport);
    m_pHeader->setVisible(bReport && (m_dwStyle & LVS_NOCOLUMNHEADER) == 0);
    m_pHeader->setSectionsClickable((m_dwStyle & LVS_NOSORTHEADER) == 0);
    setSelectionMode((m_dwStyle & LVS_SINGLESEL) != 0 ? QAbstractItemView::SingleSelection
                                                       : QAbstractItemView::ExtendedSelection);
    viewport()->update();
}

// Columns

int CListCtrl::InsertColumn(int nCol, const QString& strHeading, int nFormat, int nWidth, int /*nSubItem*/)
{
    if (nCol < 0)
        return -1;
    // A place beyond the end means the end: with 3 columns, 10 becomes 3. The place really used is
    // returned.
    nCol = std::min(nCol, m_pModel->ColumnCount());
    m_pModel->InsertColumn(nCol, {strHeading, nFormat});
    m_pHeader->setSectionResizeMode(nCol, QHeaderView::Interactive);
    // The header has a section for the column only after the model has inserted it, so the width
    // is set last. A negative width asks for the heading's own.
    m_pHeader->resizeSection(nCol, nWidth >= 0 ? nWidth : m_pHeader->HeadingWidth(nCol));
    return nCol;
}

BOOL CListCtrl::DeleteColumn(int nCol)
{
    if (nCol < 0 || nCol >= m_pModel->ColumnCount())
        return FALSE;
    m_pModel->RemoveColumn(nCol);
    return TRUE;
}

int CListCtrl::GetColumnCount() const
{
    return m_pModel->ColumnCount();
}

// Takes the widest item of the column as the delegate measures it. With items 80 and 95 wide and a
// heading of 90, the answer is 95, or with bUseHeader 90 + 12 = 102. Every item is measured, so
// the cost grows with the list.
int CListCtrl::WidthForColumn(int nCol, bool bUseHeader) const
{
    int nWidth = 0;
    const int nCount = m_pModel->ItemCount();
    for (int i = 0; i < nCount; ++i) {
        const QModelIndex index = m_pModel->index(i, nCol);
        nWidth = std::max(nWidth, m_pDelegate->sizeHint(m_pDelegate->CellOption(index), index).width());
    }
    if (bUseHeader)
        nWidth = std::max(nWidth, m_pHeader->HeadingWidth(nCol) + kHeadingMargin);
    return nWidth;
}

BOOL CListCtrl::SetColumnWidth(int nCol, int cx)
{
    if (nCol < 0 || nCol >= m_pModel->columnCount())
        return FALSE;
    const bool bLast = nCol == m_pModel->columnCount() - 1;
    if (cx == LVSCW_AUTOSIZE)
        cx = WidthForColumn(nCol, false);
    else if (cx == LVSCW_AUTOSIZE_USEHEADER) {
        // columnCount() can include a column shown while none has been inserted. Such a column has
        // no heading to measure, so only the items count.
        cx = WidthForColumn(nCol, m_pModel->ColumnCount() > 0);
        // The last column fills the rest of the control.
        if (bLast) {
            int nOthers = 0;
            for (int i = 0; i < nCol; ++i)
                nOthers += m_pHeader->sectionSize(i);
            // In a viewport 400 wide whose other columns take 250, content of 120 is widened to
            // 150, while content of 200 stays at 200 and the list scrolls.
            cx = std::max(cx, viewport()->width() - nOthers);
        }
        // resizeEvent reads this to fit the column again. A plain width given to the last column
        // sets it back to -1, which ends the filling.
        m_nFillColumn = bLast ? nCol : -1;
    } else if (cx < 0)
        return FALSE;
    else if (bLast)
        m_nFillColumn = -1;
    m_pHeader->resizeSection(nCol, cx);
    return TRUE;
}

int CListCtrl::GetColumnWidth(int nCol) const
{
    if (nCol < 0 || nCol >= m_pModel->columnCount())
        return 0;
    return m_pHeader->sectionSize(nCol);
}

QString CListCtrl::GetColumnHeading(int nCol) const
{
    if (nCol < 0 || nCol >= m_pModel->ColumnCount())
        return {};
    return m_pModel->Column(nCol).strHeading;
}

BOOL CListCtrl::SetColumnHeading(int nCol, const QString& strHeading)
{
    if (nCol < 0 || nCol >= m_pModel->ColumnCount())
        return FALSE;
    m_pModel->SetHeading(nCol, strHeading);
    return TRUE;
}

// Items

int CListCtrl::InsertItem(int nItem, const QString& strText)
{
    return InsertItem(nItem, strText, 0, 0, 0);
}

int CListCtrl::InsertItem(int nItem, const QString& strText, LPARAM lParam, UINT nState, UINT nStateMask)
{
    // Only a negative index is refused; one beyond the end is taken as the end.
    if (nItem < 0)
        return -1;
    const int nCount = m_pModel->ItemCount();
    nItem = std::min(nItem, nCount);
    if ((m_dwStyle & LVS_SORTASCENDING) != 0) {
        // After every item whose text is not greater, without regard to case.
        nItem = 0;
        // Into "apple", "Banana", "cherry" a new "banana" goes to 2: it passes its equal and stops
        // at "cherry". Equal texts so keep the order in which they came. The caller's nItem is not
        // used in a sorted list.
        while (nItem < nCount && QString::compare(m_pModel->Text(nItem, 0), strText, Qt::CaseInsensitive) <= 0)
            ++nItem;
    }
    CListCtrlModel::ITEM item;
    // Only the first column's text is given here; the others are filled in by SetItemText.
    item.astrTexts.push_back(strText);
    item.lParam = lParam;
    // A new item takes its state image; the focus and the selection follow from SetItemState.
    item.nState = nState & nStateMask & LVIS_STATEIMAGEMASK;
    ++m_nSyncing;
    m_pModel->InsertItem(nItem, std::move(item));
    --m_nSyncing;
    // The insert moves the rows below it down by one, so the view is matched again with the states
    // the items carry.
    ShowStoredStates();
    NMLISTVIEW nm;
    nm.hdr.code = LVN_INSERTITEM;
    nm.iItem = nItem;
    nm.lParam = lParam;
    SendNotify(&nm.hdr);
    // The focus and the selection go through SetItemState so that the change notices are sent and
    // other items lose what only one may have. The insert notice has already gone out, and its
    // handler may have deleted items, hence the check of the index.
    const UINT nViewMask = nStateMask & kViewStates;
    if (nViewMask != 0 && IsItem(nItem))
        SetItemState(nItem, nState, nViewMask);
    return nItem;
}

BOOL CListCtrl::DeleteItem(int nItem)
{
    if (!IsItem(nItem))
        return FALSE;
    NMLISTVIEW nm;
    nm.hdr.code = LVN_DELETEITEM;
    nm.iItem = nItem;
    nm.lParam = m_pModel->Item(nItem).lParam;
    // Sent while the item is still in the model, so a handler can read its text and free what its
    // lParam refers to.
    SendNotify(&nm.hdr);
    // The handler may have shortened the list, so the index is checked again before the removal.
    if (!IsItem(nItem))
        return FALSE;
    ++m_nSyncing;
    m_pModel->RemoveItem(nItem);
    --m_nSyncing;
    ShowStoredStates();
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems()
{
    // An empty list sends no notice at all.
    if (m_pModel->ItemCount() == 0)
        return TRUE;
    NMLISTVIEW nm;
    nm.hdr.code = LVN_DELETEALLITEMS;
    // The notice speaks for the whole list, so it names no item. The AllItemsDeleted signal
    // carries no answer, and SendNotify starts from 0; only an OnChildNotify that claims the
    // notice with a non-zero result can stop the notices for the single items.
    nm.iItem = -1;
    // An answer of FALSE asks for the delete notice of each item as well.
    if (SendNotify(&nm.hdr) == FALSE) {
        // The count is read afresh on each pass because a handler may delete items meanwhile.
        for (int i = 0; i < m_pModel->ItemCount(); ++i) {
            NMLISTVIEW nmItem;
            nmItem.hdr.code = LVN_DELETEITEM;
            nmItem.iItem = i;
            nmItem.lParam = m_pModel->Item(i).lParam;
            SendNotify(&nmItem.hdr);
        }
    }
    ++m_nSyncing;
    m_pModel->RemoveAllItems();
    --m_nSyncing;
    ShowStoredStates();
    return TRUE;
}

int CListCtrl::GetItemCount() const
{
    return m_pModel->ItemCount();
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, const QString& strText)
{
    // Sub-item 0 is allowed even when no column has been inserted; a higher one needs its column.
    if (!IsItem(nItem) || nSubItem < 0 || (nSubItem > 0 && nSubItem >= m_pModel->ColumnCount()))
        return FALSE;
    // The same text again succeeds without notices. The size test lets a text through whose place
    // in the item is not stored yet, even when Text() already answers the same.
    if (m_pModel->Text(nItem, nSubItem) == strText && nSubItem < m_pModel->Item(nItem).astrTexts.size())
        return TRUE;
    NMLISTVIEW nm;
    nm.hdr.code = LVN_ITEMCHANGING;
    nm.iItem = nItem;
    nm.iSubItem = nSubItem;
    nm.uChanged = LVIF_TEXT;
    // Only the text changes, so the old and the new state are equal in both notices.
    nm.uOldState = nm.uNewState = m_pModel->Item(nItem).nState;
    nm.lParam = m_pModel->Item(nItem).lParam;
    // Any answer but 0 refuses the change, and nothing has been stored by then.
    if (SendNotify(&nm.hdr) != FALSE)
        return FALSE;
    if (!IsItem(nItem))
        return FALSE;
    m_pModel->SetText(nItem, nSubItem, strText);
    nm.hdr.code = LVN_ITEMCHANGED;
    SendNotify(&nm.hdr);
    return TRUE;
}

QString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    if (!IsItem(nItem))
        return {};
    return m_pModel->Text(nItem, nSubItem);
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    if (!IsItem(nItem))
        return FALSE;
    // No notice is sent and nothing is repainted: the number is the owner's and is not shown.
    m_pModel->Item(nItem).lParam = static_cast<LPARAM>(dwData);
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    // The answer for no item is 0, which an item may hold as well; CListBox answers LB_ERR here
    // instead.
    if (!IsItem(nItem))
        return 0;
    return static_cast<DWORD_PTR>(m_pModel->Item(nItem).lParam);
}

// States

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    // Builds the wanted states of the whole list in a copy and hands them over in one call, so an
    // item that gains the focus and the one that loses it change together. An index of -1 means
    // every item.
    const int nCount = m_pModel->ItemCount();
    if (nItem != -1 && !IsItem(nItem))
        return FALSE;
    std::vector<UINT> states(static_cast<size_t>(nCount));
    for (int i = 0; i < nCount; ++i)
        states[static_cast<size_t>(i)] = m_pModel->Item(i).nState;
    // Bits outside nMask stay as they were: a state of 3 with nState 2 and nMask 1 becomes (3 &
    // ~1) | (2 & 1) = 2.
    const auto apply = [&](int i) {
        UINT& rState = states[static_cast<size_t>(i)];
        rState = (rState & ~nMask) | (nState & nMask);
    };
    if (nItem == -1) {
        for (int i = 0; i < nCount; ++i)
            apply(i);
    } else {
        apply(nItem);
        // One item has the focus; in a single-selection list one is selected.
        const UINT nNew = states[static_cast<size_t>(nItem)];
        // These are the bits the item now has and no other item may keep. Clearing a bit leaves it
        // out of nNew, so it takes nothing from the others, and bits outside nMask are left alone
        // below.
        const UINT nExclusive = (nNew & LVIS_FOCUSED) | ((m_dwStyle & LVS_SINGLESEL) != 0 ? (nNew & LVIS_SELECTED) : 0);
        if ((nMask & nExclusive) != 0) {
            for (int i = 0; i < nCount; ++i) {
                if (i != nItem)
                    states[static_cast<size_t>(i)] &= ~(nMask & nExclusive);
            }
        }
    }
    if (nItem == -1 && (m_dwStyle & LVS_SINGLESEL) != 0 && (nMask & nState & LVIS_SELECTED) != 0) {
        // A single-selection list keeps one selected item: the first.
        for (int i = 1; i < nCount; ++i)
            states[static_cast<size_t>(i)] &= ~LVIS_SELECTED;
    }
    // The focus asked for all items at once stays with the first alone, in lists of either
    // selection mode.
    if (nItem == -1 && (nMask & nState & LVIS_FOCUSED) != 0) {
        for (int i = 1; i < nCount; ++i)
            states[static_cast<size_t>(i)] &= ~LVIS_FOCUSED;
    }
    return ApplyStates(states) ? TRUE : FALSE;
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const
{
    if (!IsItem(nItem))
        return 0;
    return m_pModel->Item(nItem).nState & nMask;
}

// The search starts after nItem, does not wrap round, and wants all the asked bits on the same
// item. With items 1 and 4 selected, LVNI_SELECTED leads from -1 to 1, to 4 and then to -1.
// Without these flags nWanted is 0 and the next item matches.
int CListCtrl::GetNextItem(int nItem, int nFlags) const
{
    UINT nWanted = 0;
    if ((nFlags & LVNI_FOCUSED) != 0)
        nWanted |= LVIS_FOCUSED;
    if ((nFlags & LVNI_SELECTED) != 0)
        nWanted |= LVIS_SELECTED;
    const int nCount = m_pModel->ItemCount();
    for (int i = std::max(nItem + 1, 0); i < nCount; ++i) {
        if ((m_pModel->Item(i).nState & nWanted) == nWanted)
            return i;
    }
    return -1;
}

UINT CListCtrl::GetSelectedCount() const
{
    // Counted from the stored states, so the answer does not depend on what the view shows at the
    // moment.
    UINT nSelected = 0;
    const int nCount = m_pModel->ItemCount();
    for (int i = 0; i < nCount; ++i) {
        if ((m_pModel->Item(i).nState & LVIS_SELECTED) != 0)
            ++nSelected;
    }
    return nSelected;
}

// Mixes two sources: the selected and focused bits come from the selection model, and the other
// bits, such as the state image, from the stored item. The result can so be compared with the
// stored states bit by bit.
void CListCtrl::ReadViewStates(std::vector<UINT>& states) const
{
    const int nCount = m_pModel->ItemCount();
    states.resize(static_cast<size_t>(nCount));
    const QModelIndex current = m_pSelection->currentIndex();
    for (int i = 0; i < nCount; ++i) {
        UINT nState = m_pModel->Item(i).nState & ~kViewStates;
        if (m_pSelection->isRowSelected(i, QModelIndex()))
            nState |= LVIS_SELECTED;
        if (current.isValid() && current.row() == i)
            nState |= LVIS_FOCUSED;
        states[static_cast<size_t>(i)] = nState;
    }
}

bool CListCtrl::CommitViewStates()
{
    std::vector<UINT> states;
    ReadViewStates(states);
    // When a handler refuses, ApplyStates has stored nothing, but the view already shows the new
    // selection; the stored one is put back.
    if (!ApplyStates(states)) {
        ShowStoredStates();
        return false;
    }
    return true;
}

// Works in three rounds: every change is asked for, then stored, then reported. One refusal in the
// first round drops the whole set, so a selection never moves by half.
bool CListCtrl::ApplyStates(const std::vector<UINT>& states)
{
    const int nCount = std::min(m_pModel->ItemCount(), static_cast<int>(states.size()));
    // Items that lose a state are reported before those that gain one.
    std::vector<int> changed;
    for (int i = 0; i < nCount; ++i) {
        if (states[static_cast<size_t>(i)] != m_pModel->Item(i).nState)
            changed.push_back(i);
    }
    // Even with nothing to store the view may show something else, so it is matched with the
    // items.
    if (changed.empty()) {
        ShowStoredStates();
        return true;
    }
    // When the selection moves from item 5 to item 2, the changed items 2 and 5 are put in the
    // order 5, 2. Within each group the order of the list is kept.
    std::stable_partition(changed.begin(), changed.end(), [&](int i) {
        return (m_pModel->Item(i).nState & ~states[static_cast<size_t>(i)]) != 0;
    });
    std::vector<NMLISTVIEW> notices;
    notices.reserve(changed.size());
    for (int i : changed) {
        NMLISTVIEW nm;
        nm.hdr.code = LVN_ITEMCHANGING;
        nm.iItem = i;
        nm.uOldState = m_pModel->Item(i).nState;
        nm.uNewState = states[static_cast<size_t>(i)];
        nm.uChanged = LVIF_STATE;
        nm.lParam = m_pModel->Item(i).lParam;
        if (SendNotify(&nm.hdr) != FALSE)
            return false;
        notices.push_back(nm);
    }
    // The notices may have changed the list; what is still there takes its new state.
    std::vector<NMLISTVIEW> applied;
    for (NMLISTVIEW& nm : notices) {
        // An item that is gone, or whose state a handler has changed meanwhile, is passed over:
        // the answer was given for the old state.
        if (!IsItem(nm.iItem) || m_pModel->Item(nm.iItem).nState != nm.uOldState)
            continue;
        m_pModel->Item(nm.iItem).nState = nm.uNewState;
        // The state image is not part of the selection, so ShowStoredStates would not pass the
        // change on; the model is told instead.
        if (((nm.uOldState ^ nm.uNewState) & LVIS_STATEIMAGEMASK) != 0)
            m_pModel->ItemChanged(nm.iItem);
        applied.push_back(nm);
    }
    // The view is matched before the reports go out, so a handler finds the items and the view in
    // agreement.
    ShowStoredStates();
    for (NMLISTVIEW& nm : applied) {
        nm.hdr.code = LVN_ITEMCHANGED;
        SendNotify(&nm.hdr);
    }
    return true;
}

void CListCtrl::ShowStoredStates()
{
    // Goes one way only, from the stored states to the view, and sends no notice itself.
    ++m_nSyncing;
    QItemSelection selection;
    int nFocused = -1;
    const int nCount = m_pModel->ItemCount();
    // isRowSelected, which ReadViewStates relies on, is true only when the row is selected in all
    // its columns, so the range must reach the last one. With no columns it stays at 0.
    const int nLastColumn = std::max(0, m_pModel->columnCount() - 1);
    for (int i = 0; i < nCount; ++i) {
        const UINT nState = m_pModel->Item(i).nState;
        if ((nState & LVIS_SELECTED) != 0)
            selection.select(m_pModel->index(i, 0), m_pModel->index(i, nLastColumn));
        if ((nState & LVIS_FOCUSED) != 0 && nFocused < 0)
            nFocused = i;
    }
    // The selection model is touched only if it differs from the items, so a call with nothing to
    // do costs one comparison of the rows.
    std::vector<UINT> shown;
    ReadViewStates(shown);
    bool bSame = true;
    for (int i = 0; i < nCount && bSame; ++i)
        bSame = shown[static_cast<size_t>(i)] == m_pModel->Item(i).nState;
    if (!bSame) {
        m_pSelection->SetCurrentQuietly(nFocused >= 0 ? m_pModel->index(nFocused, 0) : QModelIndex());
        // ClearAndSelect replaces the whole selection, so rows whose items are no longer selected
        // are dropped too.
        m_pSelection->SelectQuietly(selection, QItemSelectionModel::ClearAndSelect);
    }
    --m_nSyncing;
}

BOOL CListCtrl::EnsureVisible(int nItem, BOOL bPartialOK)
{
    if (!IsItem(nItem))
        return FALSE;
    const QModelIndex index = m_pModel->index(nItem, 0);
    // With bPartialOK a row that shows even in part is enough, and nothing scrolls.
    if (bPartialOK && viewport()->rect().intersects(visualRect(index)))
        return TRUE;
    // scrollTo may also move the list sideways to reach the first column, so the horizontal
    // position is kept and put back.
    const int nHorizontal = horizontalScrollBar()->value();
    scrollTo(index, QAbstractItemView::EnsureVisible);
    horizontalScrollBar()->setValue(nHorizontal);
    return TRUE;
}

BOOL CListCtrl::RedrawItems(int nFirst, int nLast)
{
    const int nCount = m_pModel->ItemCount();
    if (nCount == 0)
        return TRUE;
    // The range is cut to the list: -5 to 99 in a list of 10 becomes 0 to 9. A range that ends
    // before it starts repaints nothing and still answers TRUE.
    nFirst = std::max(nFirst, 0);
    nLast = std::min(nLast, nCount - 1);
    for (int i = nFirst; i <= nLast; ++i)
        m_pModel->ItemChanged(i);
    return TRUE;
}

BOOL CListCtrl::Update(int nItem)
{
    if (!IsItem(nItem))
        return FALSE;
    m_pModel->ItemChanged(nItem);
    return TRUE;
}

// Hit testing

int CListCtrl::HitTest(const QPoint& point, UINT* pFlags) const
{
    UINT nFlags = LVHT_NOWHERE;
    int nItem = -1;
    // indexAt finds a row under any column, which is not yet a hit. A point in the third column
    // gives no item, unless LVS_EX_FULLROWSELECT makes the whole row count as the label. The state
    // image is tested first and so wins over the label.
    const QModelIndex index = indexAt(point);
    if (index.isValid() && index.row() < m_pModel->ItemCount()) {
        const QModelIndex first = m_pModel->index(index.row(), 0);
        const QRect rcFirst = visualRect(first);
        const QRect rcState = GetStateIconRect(index.row());
        if (!rcState.isEmpty() && rcState.contains(point))
            nFlags = LVHT_ONITEMSTATEICON;
        else if (rcFirst.contains(point) || (m_dwExStyle & LVS_EX_FULLROWSELECT) != 0)
            nFlags = LVHT_ONITEMLABEL;
        if (nFlags != LVHT_NOWHERE)
            nItem = index.row();
    }
    if (pFlags != nullptr)
        *pFlags = nFlags;
    return nItem;
}

QRect CListCtrl::GetStateIconRect(int nItem) const
{
    // A state image number of 0 means the item has no image, so there is nothing to hit.
    if (!IsItem(nItem) || m_pStateImages == nullptr || (m_pModel->Item(nItem).nState & LVIS_STATEIMAGEMASK) == 0)
        return {};
    const QRect rc = m_pDelegate->StateImageRect(m_pModel->index(nItem, 0));
    if (rc.isEmpty())
        return {};
    // The image itself, centred in its room.
    const QSize size = m_pStateImages->GetImageSize();
    // An image of 16 by 16 in a room 20 wide and 18 high is moved in by 2 from the left and 1 from
    // the top.
    return QRect(rc.left() + (rc.width() - size.width()) / 2, rc.top() + (rc.height() - size.height()) / 2,
                 size.width(), size.height());
}

BOOL CListCtrl::GetItemRect(int nItem, QRect* pRect, UINT nCode) const
{
    if (!IsItem(nItem) || pRect == nullptr)
        return FALSE;
    const QModelIndex first = m_pModel->index(nItem, 0);
    QRect rc = visualRect(first);
    switch (nCode) {
    case LVIR_BOUNDS: {
        // The bounds are the first cell joined with the cells of all the other columns.
        const int nColumns = m_pModel->columnCount();
        for (int i = 1; i < nColumns; ++i)
            rc = rc.united(visualRect(m_pModel->index(nItem, i)));
        break;
    }
    case LVIR_ICON: rc = m_pDelegate->StateImageRect(first); break;
    case LVIR_LABEL: rc = m_pDelegate->TextRect(first); break;
    default: return FALSE;
    }
    *pRect = rc;
    return TRUE;
}

// Images, sorting, header

CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType)
{
    CImageList*& rList = nImageListType == LVSIL_STATE ? m_pStateImages : m_pSmallImages;
    // The control keeps only the pointer and does not delete the list. The owner must keep it
    // alive until another is set, and gets the former one back.
    CImageList* pOld = rList;
    rList = pImageList;
    if (nImageListType == LVSIL_STATE) {
        if (pImageList != nullptr && pImageList->IsValid())
            setIconSize(pImageList->GetImageSize());
        m_pModel->SetStateImages(pImageList);
    }
    return pOld;
}

CImageList* CListCtrl::GetImageList(int nImageListType) const
{
    return nImageListType == LVSIL_STATE ? m_pStateImages : m_pSmallImages;
}

BOOL CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData)
{
    const int nCount = m_pModel->ItemCount();
    std::vector<int> order(static_cast<size_t>(nCount));
    // order holds the old index of the item for each new place: "c", "a", "b" gives 1, 2, 0. The
    // sort is stable, so equal items keep their order.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        // The owner's function gets the items' numbers, not their indexes, and must give a
        // consistent order. Without a function the first column's texts are compared.
        if (pfnCompare != nullptr)
            return pfnCompare(m_pModel->Item(a).lParam, m_pModel->Item(b).lParam, static_cast<LPARAM>(dwData)) < 0;
        return QString::compare(m_pModel->Text(a, 0), m_pModel->Text(b, 0), Qt::CaseInsensitive) < 0;
    });
    ++m_nSyncing;
    m_pModel->Reorder(order);
    --m_nSyncing;
    // The view's selection is given again from the items that carry it.
    ++m_nSyncing;
    m_pSelection->SelectQuietly(QItemSelection(), QItemSelectionModel::Clear);
    m_pSelection->SetCurrentQuietly(QModelIndex());
    --m_nSyncing;
    // The states travel with the items: a selected item sorted from row 0 to row 3 is shown
    // selected in row 3.
    ShowStoredStates();
    viewport()->update();
    return TRUE;
}

void CListCtrl::SetHeaderItemOwnerDraw(int nCol, BOOL bOwnerDraw)
{
    m_pHeader->SetOwnerDraw(nCol, bOwnerDraw != FALSE);
}

// Notifications

BOOL CListCtrl::OnChildNotify(NMHDR* /*pNMHDR*/, LRESULT* /*pResult*/)
{
    // FALSE lets SendNotify emit the signal. An override that answers TRUE keeps the notice to
    // itself, and what it wrote to pResult becomes the answer.
    return FALSE;
}

void CListCtrl::OnDrawHeaderItem(QPainter* pPainter, const QRect& rcItem, int nCol)
{
    pPainter->drawText(rcItem, Qt::AlignLeft | Qt::AlignVCenter, GetColumnHeading(nCol));
}

LRESULT CListCtrl::SendNotify(NMHDR* pNMHDR)
{
    pNMHDR->hwndFrom = this;
    // A heading's click carries 0 in place of the control's id.
    pNMHDR->idFrom = pNMHDR->code == HDN_ITEMCLICK ? 0 : m_nID;
    LRESULT lResult = 0;
    if (OnChildNotify(pNMHDR, &lResult))
        return lResult;
    // The code decides which structure pNMHDR is taken for, so a sender must fill the one that
    // belongs to its code, with the header as its first member.
    switch (pNMHDR->code) {
    // Only this signal lets a slot answer. The result is a local variable, so the slot must be
    // connected directly and may not keep the pointer.
    case LVN_ITEMCHANGING: Q_EMIT ItemChanging(*reinterpret_cast<NMLISTVIEW*>(pNMHDR), &lResult); break;
    case LVN_ITEMCHANGED: Q_EMIT ItemChanged(*reinterpret_cast<NMLISTVIEW*>(pNMHDR)); break;
    case LVN_INSERTITEM: Q_EMIT ItemInserted(*reinterpret_cast<NMLISTVIEW*>(pNMHDR)); break;
    case LVN_DELETEITEM: Q_EMIT ItemDeleted(*reinterpret_cast<NMLISTVIEW*>(pNMHDR)); break;
    case LVN_DELETEALLITEMS: Q_EMIT AllItemsDeleted(*reinterpret_cast<NMLISTVIEW*>(pNMHDR)); break;
    case NM_CLICK: Q_EMIT Click(*reinterpret_cast<NMITEMACTIVATE*>(pNMHDR)); break;
    case NM_RCLICK: Q_EMIT RClick(*reinterpret_cast<NMITEMACTIVATE*>(pNMHDR)); break;
    case NM_DBLCLK: Q_EMIT DblClick(*reinterpret_cast<NMITEMACTIVATE*>(pNMHDR)); break;
    case NM_RETURN: Q_EMIT ReturnPressed(*pNMHDR); break;
    case LVN_KEYDOWN: Q_EMIT KeyDown(*reinterpret_cast<NMLVKEYDOWN*>(pNMHDR)); break;
    case HDN_ITEMCLICK: Q_EMIT HeaderItemClick(*reinterpret_cast<NMHEADER*>(pNMHDR)); break;
    default: break;
    }
    return lResult;
}

QPoint CListCtrl::GetMessagePos() const
{
    // Both answers are in the viewport's coordinates: the point of the notice being handled, or
    // else where the cursor is now.
    return m_bHaveMessagePos ? m_ptMessage : viewport()->mapFromGlobal(QCursor::pos());
}

// Mouse and keys

void CListCtrl::mousePressEvent(QMouseEvent* pEvent)
{
    const QPoint point = pEvent->position().toPoint();
    // Noted before the early returns below, so the release still sends its click when the press
    // never reaches the base class.
    m_bPressed = true;
    m_bDoubleClicked = false;
    m_pressButton = pEvent->button();
    UINT nFlags = 0;
    const int nItem = HitTest(point, &nFlags);
    const bool bPlain = (pEvent->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) == 0;
    if (nItem < 0 && indexAt(point).isValid()) {
        // Beside the first column of a list without full-row selection: the empty area.
        setFocus(Qt::MouseFocusReason);
        // With Ctrl or Shift held the selection stays, as the user is adding to it.
        if (bPlain)
            m_pSelection->clearSelection();
        return;
    }
    if (nFlags == LVHT_ONITEMSTATEICON && (m_dwStyle & LVS_SINGLESEL) == 0 &&
        (m_pModel->Item(nItem).nState & LVIS_SELECTED) != 0) {
        // A state image of a selected item leaves the selection as it is: the image is the
        // item's box, not a choice of items.
        setFocus(Qt::MouseFocusReason);
        // NoUpdate moves only the current index, and with it the focus, to the item.
        m_pSelection->setCurrentIndex(m_pModel->index(nItem, 0), QItemSelectionModel::NoUpdate);
        return;
    }
    // The base class may change the current index and the selection in separate steps; Begin and
    // End enclose them all, here and in the other input handlers.
    m_pSelection->Begin();
    QTreeView::mousePressEvent(pEvent);
    m_pSelection->End();
}

void CListCtrl::mouseMoveEvent(QMouseEvent* pEvent)
{
    m_pSelection->Begin();
    QTreeView::mouseMoveEvent(pEvent);
    m_pSelection->End();
}

void CListCtrl::mouseReleaseEvent(QMouseEvent* pEvent)
{
    m_pSelection->Begin();
    QTreeView::mouseReleaseEvent(pEvent);
    m_pSelection->End();
    // A click needs a press in this control, released with the same button. A double click so
    // gives NM_CLICK at the first release, NM_DBLCLK, and nothing at the second release.
    const bool bClick = m_bPressed && !m_bDoubleClicked && pEvent->button() == m_pressButton;
    m_bPressed = false;
    m_bDoubleClicked = false;
    if (!bClick || (m_pressButton != Qt::LeftButton && m_pressButton != Qt::RightButton))
        return;
    SendItemActivate(m_pressButton == Qt::LeftButton ? NM_CLICK : NM_RCLICK, pEvent->position().toPoint());
}

void CListCtrl::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    m_pSelection->Begin();
    QTreeView::mouseDoubleClickEvent(pEvent);
    m_pSelection->End();
    // Set after the base class has run, because that may call mousePressEvent, which clears the
    // flag. It is set for every button, so the release after a right double click sends nothing
    // either.
    m_bDoubleClicked = true;
    if (pEvent->button() != Qt::LeftButton)
        return;
    SendItemActivate(NM_DBLCLK, pEvent->position().toPoint());
}

void CListCtrl::SendItemActivate(UINT nCode, const QPoint& pt)
{
    NMITEMACTIVATE nm;
    nm.hdr.code = nCode;
    nm.ptAction = pt;
    // The item is the one under the point given here, which for a click is where the button was
    // released. Over the empty area it is -1, and the notice is still sent.
    nm.iItem = HitTest(nm.ptAction);
    // The parent may ask where the message happened while it handles the notice.
    m_ptMessage = nm.ptAction;
    m_bHaveMessagePos = true;
    SendNotify(&nm.hdr);
    // The stored point holds only while the notice is being handled; after that GetMessagePos asks
    // the cursor again.
    m_bHaveMessagePos = false;
}

void CListCtrl::keyPressEvent(QKeyEvent* pEvent)
{
    NMLVKEYDOWN nm;
    nm.hdr.code = LVN_KEYDOWN;
    nm.wVKey = VirtualKeyOf(pEvent);
    // Sent before the base class handles the key, so a handler still sees the selection as it was
    // before an arrow key moves it.
    if (nm.wVKey != 0)
        SendNotify(&nm.hdr);
    // VirtualKeyOf maps both Return and Enter to VK_RETURN, so either sends this second notice
    // after the key notice.
    if (nm.wVKey == VK_RETURN) {
        NMHDR hdr;
        hdr.code = NM_RETURN;
        SendNotify(&hdr);
    }
    m_pSelection->Begin();
    QTreeView::keyPressEvent(pEvent);
    m_pSelection->End();
}

void CListCtrl::keyboardSearch(const QString& strSearch)
{
    // Qt's keyPressEvent calls this for typed text, so this pair can run inside the one there:
    // Begin and End have to nest.
    m_pSelection->Begin();
    QTreeView::keyboardSearch(strSearch);
    m_pSelection->End();
}

void CListCtrl::focusInEvent(QFocusEvent* pEvent)
{
    QTreeView::focusInEvent(pEvent);
    // The whole viewport is repainted, since several rows may be selected and not only the current
    // one can look different with the focus.
    viewport()->update();
}

void CListCtrl::focusOutEvent(QFocusEvent* pEvent)
{
    QTreeView::focusOutEvent(pEvent);
    viewport()->update();
}

void CListCtrl::resizeEvent(QResizeEvent* pEvent)
{
    // The filling column must still be the last: if column 1 fills the control and a column 2 is
    // added after it, the test fails and the widths are left alone.
    QTreeView::resizeEvent(pEvent);
    // A last column sized to fill the control goes on filling it.
    if (m_nFillColumn >= 0 && m_nFillColumn == m_pModel->columnCount() - 1)
        SetColumnWidth(m_nFillColumn, LVSCW_AUTOSIZE_USEHEADER);
}
