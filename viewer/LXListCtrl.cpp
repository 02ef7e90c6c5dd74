/*
 * Extends the report-style list control with a tracked current item, check boxes drawn from its
 * own images, a heading with a hot key and a column that fits its text. Setup puts the list in a
 * placeholder's place and stores the style flags that the handlers test later. Mouse, typing and
 * key handlers first ask the parent to take over its fields and drop the input when it refuses.
 * The base class then moves the focus, and OnChildNotify answers by updating m_iCurrent and having
 * the parent filled again. Changes made by the list itself set m_bInternalChange so that this
 * answer is skipped. The Show methods rebuild the rows for one kind of data, and GetCheckedItems
 * reads the ticked ones back.
 */
#include "viewer/LXListCtrl.h"

#include "core/Filter.h"
#include "core/LXArray.h"
#include "core/RetrySchedule.h"
#include "platform/base/MemoryException.h"
#include "platform/qt/ControlCodes.h"
#include "platform/qt/LXDialog.h"
#include "platform/qt/PropertyPage.h"
#include "platform/qt/QtString.h"
#include "viewer/ListControlStrings.h"
#include "viewer/RetryStepText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyle>

#include <vector>

namespace {

// Qt delivers custom events only for numbers from 1000 to 65535, so WM_LX_AUTOSIZE has to stay in
// that range.
constexpr QEvent::Type kAutoSizeEvent = static_cast<QEvent::Type>(WM_LX_AUTOSIZE);
// The state image number sits in bits 12 to 15 of an item's state, so image 2 is stored as 0x2000.
constexpr int kStateImageShift = 12;
constexpr int kCheckImageCount = 4;
constexpr int kCheckImageGrow = 4;
// The heading's text inside its header item.
constexpr int kHeadingInsetX = 6;
constexpr int kHeadingInsetY = 1;

// Turns the failure of a control call into the memory exception. Callers use it in the middle of
// building a list, so columns and rows added before the throw stay in place.
void ThrowUnless(bool bDone)
{
    if (!bDone)
        AfxThrowMemoryException();
}

// The strip of the four check images, white where it is transparent.
QPixmap CheckImagesBitmap()
{
    const QColor frame(128, 128, 128);
    const QColor paper(254, 254, 254); // not quite white: the box's inside stays opaque
    const QColor grey(192, 192, 192);
    QPixmap strip(kCheckImageSize * kCheckImageCount, kCheckImageSize);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const auto drawBox = [&](int nImage, const QColor& inside) {
        const int x = nImage * kCheckImageSize;
        // The fill leaves a one pixel border, which the frame then covers.
        painter.fillRect(x + 1, 1, kCheckImageSize - 2, kCheckImageSize - 2, inside);
        painter.setPen(frame);
        // An unfilled rectangle with a one pixel pen covers one pixel more than its given size,
        // hence the minus one. Without it the right edge would fall into the next image of the
        // strip.
        painter.drawRect(x, 0, kCheckImageSize - 1, kCheckImageSize - 1);
    };
    const auto drawMark = [&](int nImage, const QColor& colour) {
        const int x = nImage * kCheckImageSize;
        painter.setPen(colour);
        // The same two strokes, drawn three times and each time one pixel lower, make a tick three
        // pixels thick. It covers columns 2 to 8 and rows 2 to 8 of its image.
        for (int dy = 0; dy < 3; ++dy) {
            painter.drawLine(x + 2, 4 + dy, x + 4, 6 + dy);
            painter.drawLine(x + 4, 6 + dy, x + 8, 2 + dy);
        }
    };
    drawBox(LXCHECK_UNCHECKED, paper);
    drawBox(LXCHECK_CHECKED, paper);
    drawMark(LXCHECK_CHECKED, Qt::black);
    drawBox(LXCHECK_CHECKED_GREY, grey);
    drawMark(LXCHECK_CHECKED_GREY, frame);
    drawBox(LXCHECK_GREY, grey);
    return strip;
}

// The keys that make keyPressEvent ask the parent first. Letters are not among them, because
// keyboardSearch asks for those itself.
bool IsAskedKey(int nKey)
{
    switch (nKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: return true;
    default: return false;
    }
}

} // namespace

CLXListCtrl::CLXListCtrl(QWidget* pParent, DWORD dwStyle)
    : CListCtrl(pParent, dwStyle)
{
}

// m_imlChecks is a member and is destroyed before the CListCtrl base, which would otherwise still
// point to it.
CLXListCtrl::~CLXListCtrl()
{
    // The images go before the control that draws them.
    SetImageList(nullptr, LVSIL_STATE);
}

// Replaces pSubclass when one is given, then applies the dwLXStyle features. The placeholder is
// deleted here, so the caller must not use its pointer afterwards. With nullptr, or the list
// itself, only the features are set up.
void CLXListCtrl::Setup(QWidget* pSubclass, DWORD dwLXStyle, const QString& strHeading, DWORD dwCheckStyle,
                        QWidget* /*pWndAfter*/)
{
    RegisterListControlStrings();
    if (pSubclass != nullptr && pSubclass != this) {
        // The list takes the placeholder's place, size and turn in the tab order.
        QWidget* pParent = pSubclass->parentWidget();
        if (parentWidget() != pParent)
            setParent(pParent);
        setGeometry(pSubclass->geometry());
        // Clears every style bit and takes over the placeholder's, before the code below reads
        // GetStyle.
        if (const auto* pList = qobject_cast<const CListCtrl*>(pSubclass))
            ModifyStyle(~0u, pList->GetStyle());
        if (objectName().isEmpty())
            setObjectName(pSubclass->objectName());
        bool bReplaced = pParent == nullptr || pParent->layout() == nullptr;
        if (!bReplaced) {
            // The layout hands back the placeholder's item, which is the caller's to delete.
            QLayoutItem* pOldItem = pParent->layout()->replaceWidget(pSubclass, this);
            // A null item means that the layout did not contain the placeholder. Setup then throws
            // while the placeholder still exists.
            bReplaced = pOldItem != nullptr;
            delete pOldItem;
        }
        ThrowUnless(bReplaced);
        // This has to come before the delete, since the placeholder's position is looked up in the
        // focus chain.
        TakeTabTurn(pSubclass);
        // Changing the parent hides a widget, so visibility is set again here. isHidden is used
        // because isVisible is also false for a control whose dialog has not been shown yet.
        setVisible(!pSubclass->isHidden());
        delete pSubclass;
    }
    // A current item needs a single-selection list.
    Q_ASSERT((dwLXStyle & LXLVS_SEL) == 0 || (GetStyle() & LVS_SINGLESEL) != 0);
    m_dwLXStyle = dwLXStyle;
    if ((GetStyle() & LVS_TYPEMASK) == LVS_REPORT)
        SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    if ((dwLXStyle & LXLVS_SINGLE_COLUMN) != 0) {
        ThrowUnless(InsertColumn(0, strHeading, LVCFMT_LEFT, fontMetrics().horizontalAdvance(strHeading)) == 0);
        ThrowUnless(AutoSize() != FALSE);
    }
    if ((dwLXStyle & LXLVS_HOTKEY) != 0) {
        m_strHeading = strHeading;
        // The heading is drawn by OnDrawHeaderItem, which can underline the hot key's letter.
        SetHeaderItemOwnerDraw(0, TRUE);
        // A second Setup must not leave two shortcuts with the same key on the list.
        delete m_wndHotKey;
        // A heading of "&Names" gives Alt+N.
        m_wndHotKey = new QShortcut(QKeySequence::mnemonic(strHeading), this);
        m_wndHotKey->setContext(Qt::WindowShortcut);
        connect(m_wndHotKey, &QShortcut::activated, this, [this] { setFocus(Qt::ShortcutFocusReason); });
        // When several controls of the window share the key, Qt emits this signal instead of
        // activated, so both must set the focus.
        connect(m_wndHotKey, &QShortcut::activatedAmbiguously, this, [this] { setFocus(Qt::ShortcutFocusReason); });
    }
    if ((dwLXStyle & LXLVS_CHECKS) != 0) {
        Q_ASSERT(dwCheckStyle == BS_CHECKBOX || dwCheckStyle == BS_AUTOCHECKBOX || dwCheckStyle == BS_AUTO3STATE_NOCHECK);
        m_dwCheckStyle = dwCheckStyle;
        BuildCheckImages();
    }
}

// Collects the window's tab stops in their present order, puts the list where the placeholder
// stands, and links them again in pairs. For a chain of A, placeholder, B, list the result is A,
// list, B.
void CLXListCtrl::TakeTabTurn(QWidget* pPlaceholder)
{
    // The tab order of the window's controls again, with the list where the placeholder was.
    QWidget* pWindow = pPlaceholder->window();
    std::vector<QWidget*> order;
    // The focus chain is a ring, so coming back to the window ends the walk.
    for (QWidget* pWidget = pWindow->nextInFocusChain(); pWidget != nullptr && pWidget != pWindow;
         pWidget = pWidget->nextInFocusChain()) {
        // The list's own old position is left out, as are the inner widgets of both controls;
        // otherwise the list would appear twice.
        if (pWidget == pPlaceholder)
            order.push_back(this);
        else if (pWidget != this && !isAncestorOf(pWidget) && !pPlaceholder->isAncestorOf(pWidget) &&
                 (pWidget->focusPolicy() & Qt::TabFocus) != 0)
            order.push_back(pWidget);
    }
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// Does nothing when the images exist and are installed, so Setup and ShowMessageKeys can both call
// it. White is the transparent colour of the strip.
void CLXListCtrl::BuildCheckImages()
{
    if (m_imlChecks.IsValid() && GetImageList(LVSIL_STATE) == &m_imlChecks)
        return;
    m_imlChecks.DeleteImageList();
    ThrowUnless(m_imlChecks.Create(CheckImagesBitmap(), kCheckImageSize, kCheckImageGrow, Qt::white) != FALSE);
    SetImageList(&m_imlChecks, LVSIL_STATE);
}

// Appends a row and returns its index, negative on failure. With check boxes the row starts with
// state image 1, which GetCheck reports as 0.
int CLXListCtrl::AddItem(const QString& strText, LPARAM lParam)
{
    const bool bChecks = (m_dwLXStyle & LXLVS_CHECKS) != 0;
    const int nItem = InsertItem(GetItemCount(), strText, lParam, bChecks ? INDEXTOSTATEIMAGEMASK(1) : 0,
                                 bChecks ? LVIS_STATEIMAGEMASK : 0);
    if (nItem >= 0 && bChecks)
        Update(nItem);
    return nItem;
}

// Sets column 0 only and hides the base class's version with a column argument. That is why other
// columns are written through CListCtrl::SetItemText.
BOOL CLXListCtrl::SetItemText(int nItem, const QString& strText)
{
    const BOOL bDone = CListCtrl::SetItemText(nItem, 0, strText);
    if ((m_dwLXStyle & LXLVS_SINGLE_COLUMN) != 0)
        AutoSize();
    return bDone;
}

// State images count from 1 and check values from 0. A state of 0x3000 gives image 3 and so check
// value 2; a row without a state image gives -1.
int CLXListCtrl::GetCheck(int iItem) const
{
    return static_cast<int>(GetItemState(iItem, LVIS_STATEIMAGEMASK) >> kStateImageShift) - 1;
}

// Changes the row without emitting CheckChanged; ToggleCheck does that for changes by the user.
void CLXListCtrl::SetCheck(int iItem, int iCheck)
{
    SetItemState(iItem, INDEXTOSTATEIMAGEMASK(static_cast<UINT>(iCheck + 1)), LVIS_STATEIMAGEMASK);
    Update(iItem);
}

// Moves the row to the next check value of the list's check style and reports it. BS_AUTOCHECKBOX
// swaps unchecked and checked and leaves the grey values alone. BS_AUTO3STATE_NOCHECK goes from
// unchecked to checked to grey and back, and a grey tick also becomes unchecked. With BS_CHECKBOX
// a click changes nothing.
void CLXListCtrl::ToggleCheck(int iItem)
{
    const int iOld = GetCheck(iItem);
    int iNew = iOld;
    switch (m_dwCheckStyle) {
    case BS_AUTOCHECKBOX:
        if (iOld == LXCHECK_UNCHECKED)
            iNew = LXCHECK_CHECKED;
        else if (iOld == LXCHECK_CHECKED)
            iNew = LXCHECK_UNCHECKED;
        break;
    case BS_AUTO3STATE_NOCHECK:
        if (iOld == LXCHECK_UNCHECKED)
            iNew = LXCHECK_CHECKED;
        else if (iOld == LXCHECK_CHECKED)
            iNew = LXCHECK_GREY;
        else if (iOld == LXCHECK_CHECKED_GREY || iOld == LXCHECK_GREY)
            iNew = LXCHECK_UNCHECKED;
        break;
    default: break;
    }
    if (iNew == iOld)
        return;
    SetCheck(iItem, iNew);
    NMLXCHECK nm;
    nm.hdr.hwndFrom = this;
    nm.hdr.idFrom = GetDlgCtrlID();
    nm.hdr.code = LXLVN_CHECKCHANGED;
    nm.iItem = iItem;
    nm.iOldCheck = iOld;
    // Read back from the list, so that receivers get the value the row really holds.
    nm.iNewCheck = GetCheck(iItem);
    Q_EMIT CheckChanged(nm);
}

// Toggles the hit row and copies its new value to the other selected rows, rather than toggling
// each. With an unchecked row hit and a checked one also selected, both end up checked.
// CheckChanged is emitted for the hit row alone.
void CLXListCtrl::ToggleCheckSelection(int iItemHit)
{
    const int iOld = GetCheck(iItemHit);
    ToggleCheck(iItemHit);
    const int iNew = GetCheck(iItemHit);
    // A hit outside the selection changes only that row.
    if (iNew == iOld || GetItemState(iItemHit, LVIS_SELECTED) == 0)
        return;
    for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED)) {
        if (i != iItemHit)
            SetCheck(i, iNew);
    }
}

// Returns 0 when there is no current item, which a caller can't tell from an item whose data is 0.
LPARAM CLXListCtrl::Current() const
{
    return m_iCurrent == -1 ? 0 : static_cast<LPARAM>(GetItemData(m_iCurrent));
}

// Moves focus and selection to the row without having the parent's fields filled again; the flag
// makes OnChildNotify ignore the change.
BOOL CLXListCtrl::SetCurrent(int iIdx)
{
    m_bInternalChange = TRUE;
    m_iCurrent = iIdx;
    const BOOL bDone = SetItemState(iIdx, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    m_bInternalChange = FALSE;
    return bDone;
}

// Deletes the current item and passes the selection to a neighbour. m_iCurrent is cleared first
// and the flag set, so focus changes during the deletion neither pick a current item nor reach the
// parent.
BOOL CLXListCtrl::DeleteCurrent()
{
    const int i = m_iCurrent;
    m_iCurrent = -1;
    m_bInternalChange = TRUE;
    const BOOL bDeleted = DeleteItem(i);
    m_bInternalChange = FALSE;
    if (!bDeleted)
        return FALSE;
    // No row is left to send a focus change, so the parent is told directly.
    if (GetItemCount() == 0)
        ParentUpdateData(FALSE);
    else {
        // Deleting row 3 selects row 2; deleting row 0 selects the row that has moved up into its
        // place.
        const int iNext = i > 0 ? i - 1 : 0;
        // The flag is off again, so with LXLVS_SEL this change makes the row current and fills the
        // parent's fields.
        SetItemState(iNext, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    }
    return TRUE;
}

void CLXListCtrl::Clear(bool bColumns)
{
    m_iCurrent = -1;
    DeleteAllItems();
    if (bColumns) {
        // The remaining columns move down by one after each deletion, so index 0 is right every
        // time.
        while (GetColumnCount() > 0)
            DeleteColumn(0);
    }
}

// Lists the filter's main selectors ticked, followed by its exceptions unticked. Each row's data
// is the CSelector pointer itself, so the rows must be cleared or rebuilt before those selectors
// go. A null filter empties the rows but keeps the column.
void CLXListCtrl::ShowFilter(const CFilter* pFilter)
{
    RegisterListControlStrings();
    if (pFilter == nullptr) {
        Clear(false);
        return;
    }
    Clear(true);
    ThrowUnless(InsertColumn(0, LoadQString(pFilter->m_blInclusion ? IDS_FILTER_INCLUSION : IDS_FILTER_EXCLUSION)) ==
                0);
    const auto addAll = [this](const CLXRefArray<CSelector>& selectors, int iCheck) {
        for (ULONG i = 0; i < selectors.GetSize(); ++i) {
            CSelector* pSel = selectors[i];
            const int nItem = AddItem(ToQString(pSel->m_lxsName.View()), reinterpret_cast<LPARAM>(pSel));
            ThrowUnless(nItem >= 0);
            // AddItem starts every row with the same check value, so the real one has to be set
            // afterwards.
            SetCheck(nItem, iCheck);
        }
    };
    addAll(pFilter->m_asMain, LXCHECK_CHECKED);
    addAll(pFilter->m_asExcept, LXCHECK_UNCHECKED);
    SetColumnWidth(0, LVSCW_AUTOSIZE_USEHEADER);
}

// Shows one row per step in three columns, each a third of the visible width at first: 100 pixels
// each for 300. The last column is sized again once the rows are in. A null schedule keeps the
// columns and removes the rows.
void CLXListCtrl::ShowRetrySchedule(const CRetrySchedule* prs)
{
    RegisterListControlStrings();
    if (prs == nullptr) {
        Clear(false);
        return;
    }
    Clear(true);
    const int nWidth = viewport()->width() / 3;
    ThrowUnless(InsertColumn(0, LoadQString(IDS_RETRY_COLUMN_ATTEMPTS), LVCFMT_LEFT, nWidth) == 0);
    ThrowUnless(InsertColumn(1, LoadQString(IDS_RETRY_COLUMN_INTERVAL), LVCFMT_LEFT, nWidth) == 1);
    ThrowUnless(InsertColumn(2, LoadQString(IDS_RETRY_COLUMN_LOG), LVCFMT_LEFT, nWidth) == 2);
    for (ULONG i = 0; i < prs->GetSize(); ++i) {
        const RETRYSTEP& step = (*prs)[i];
        const int nItem = InsertItem(static_cast<int>(i), FormatRetryAttempts(step.usAttempts));
        ThrowUnless(nItem >= 0);
        ThrowUnless(CListCtrl::SetItemText(nItem, 1, FormatRetryInterval(step.ulInterval)) != FALSE);
        ThrowUnless(CListCtrl::SetItemText(nItem, 2, FormatRetryLog(step.usLogging)) != FALSE);
    }
    SetColumnWidth(2, LVSCW_AUTOSIZE_USEHEADER);
}

// Turns the list into a two-column check list, whatever Setup made of it. Keys and descriptions
// are paired by index: a key without a description gets an empty text, and surplus descriptions
// are ignored.
void CLXListCtrl::ShowMessageKeys(const CLXStringArray& keys, const CLXStringArray& descriptions)
{
    RegisterListControlStrings();
    // Replaces all earlier flags, so the current item, hot key heading and single column handling
    // are off from here on. It must come before AddItem, which gives rows a check box only when it
    // finds LXLVS_CHECKS.
    m_dwLXStyle = LXLVS_CHECKS;
    m_dwCheckStyle = BS_AUTOCHECKBOX;
    m_iCurrent = -1;
    Clear(true);
    // The check boxes need their images, also in a list first set up without them.
    BuildCheckImages();
    // Room for a vertical scroll bar is taken off first: a width of 417 with a bar of 17 gives two
    // columns of 200.
    const int nWidth = (viewport()->width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this)) / 2;
    ThrowUnless(InsertColumn(0, LoadQString(IDS_ST_AUSTRALIAN), LVCFMT_LEFT, nWidth) == 0);
    ThrowUnless(InsertColumn(1, LoadQString(IDS_ST_DESCRIPTION), LVCFMT_LEFT, nWidth) == 1);
    for (ULONG i = 0; i < keys.GetSize(); ++i) {
        const int nItem = AddItem(ToQString(keys[i].View()), 0);
        ThrowUnless(nItem >= 0);
        const QString strDescription = i < descriptions.GetSize() ? ToQString(descriptions[i].View()) : QString();
        ThrowUnless(CListCtrl::SetItemText(nItem, 1, strDescription) != FALSE);
    }
    SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    // With a row selected, the Space key has something to toggle at once.
    if (GetItemCount() > 0)
        SetItemState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
}

// Empties the arrays and fills them in row order, so that keys and descriptions match by index.
// Only LXCHECK_CHECKED counts; a row with a grey tick is left out.
void CLXListCtrl::GetCheckedItems(CLXStringArray& keys, CLXStringArray* pDescriptions) const
{
    keys.RemoveAll();
    if (pDescriptions != nullptr)
        pDescriptions->RemoveAll();
    const int nCount = GetItemCount();
    for (int i = 0; i < nCount; ++i) {
        if (GetCheck(i) != LXCHECK_CHECKED)
            continue;
        keys.Add(CLXString(ToU16String(GetItemText(i, 0))));
        if (pDescriptions != nullptr)
            pDescriptions->Add(CLXString(ToU16String(GetItemText(i, 1))));
    }
}

// Uses the m_updateData callback when there is one, else the nearest dialog or property page above
// the list. TRUE takes the fields over and may be refused with FALSE, which keeps the user on the
// item; FALSE fills the fields. With nobody to ask the answer is TRUE, so the list still works on
// its own.
BOOL CLXListCtrl::ParentUpdateData(BOOL bSaveAndValidate)
{
    if (m_updateData)
        return m_updateData(bSaveAndValidate);
    for (QWidget* pParent = parentWidget(); pParent != nullptr; pParent = pParent->parentWidget()) {
        if (auto* pDialog = qobject_cast<CLXDialog*>(pParent))
            return pDialog->UpdateData(bSaveAndValidate);
        if (auto* pPage = qobject_cast<CPropertyPage*>(pParent))
            return pPage->UpdateData(bSaveAndValidate);
    }
    return TRUE;
}

BOOL CLXListCtrl::AutoSize()
{
    return SetColumnWidth(0, LVSCW_AUTOSIZE_USEHEADER);
}

void CLXListCtrl::PostAutoSize()
{
    // Qt's event queue takes ownership of the event and deletes it after delivery.
    QCoreApplication::postEvent(this, new QEvent(kAutoSizeEvent));
}

void CLXListCtrl::ToggleItemOrSelection(int iItem)
{
    if ((GetStyle() & LVS_SINGLESEL) != 0)
        ToggleCheck(iItem);
    else
        ToggleCheckSelection(iItem);
}

// The flags must equal the state icon's alone, so a click on a row's text doesn't change its check
// box.
void CLXListCtrl::ToggleAtCursor()
{
    UINT nFlags = 0;
    const int nItem = HitTest(GetMessagePos(), &nFlags);
    if (nItem >= 0 && nFlags == LVHT_ONITEMSTATEICON)
        ToggleItemOrSelection(nItem);
}

// Cases that break out of the switch count as handled: the result is 0 and the answer TRUE. Other
// codes, and header clicks outside the first column of a single-column list, go to the base class.
BOOL CLXListCtrl::OnChildNotify(NMHDR* pNMHDR, LRESULT* pResult)
{
    const bool bSingleColumn = (m_dwLXStyle & LXLVS_SINGLE_COLUMN) != 0;
    switch (pNMHDR->code) {
    case LVN_INSERTITEM:
    case LVN_DELETEALLITEMS:
        if (bSingleColumn)
            AutoSize();
        break;
    case LVN_DELETEITEM:
        // The item is still there: the width is measured once it is gone.
        if (bSingleColumn)
            PostAutoSize();
        break;
    case LVN_ITEMCHANGED: {
        const auto* pnm = reinterpret_cast<const NMLISTVIEW*>(pNMHDR);
        if ((m_dwLXStyle & LXLVS_SEL) != 0 && (pnm->uChanged & LVIF_STATE) != 0 &&
            (pnm->uNewState & LVIS_FOCUSED) != 0 && !m_bInternalChange) {
            // Set before the parent is asked to update, so that Current already returns the new
            // item's data.
            m_iCurrent = pnm->iItem;
            ParentUpdateData(FALSE);
        }
        if (bSingleColumn && (pnm->uChanged & LVIF_TEXT) != 0 && pnm->iItem != -1)
            AutoSize();
        break;
    }
    case NM_CLICK:
    case NM_RCLICK:
        if ((m_dwLXStyle & LXLVS_CHECKS) != 0 && m_dwCheckStyle != 0)
            ToggleAtCursor();
        break;
    case LVN_KEYDOWN: {
        const auto* pnm = reinterpret_cast<const NMLVKEYDOWN*>(pNMHDR);
        if ((m_dwLXStyle & LXLVS_CHECKS) != 0 && m_dwCheckStyle != 0 && pnm->wVKey == VK_SPACE) {
            // The first selected row plays the part of the hit row. If rows 2 and 5 are selected,
            // row 2 is toggled and row 5 takes its value.
            const int nItem = GetNextItem(-1, LVNI_SELECTED);
            if (nItem >= 0)
                ToggleItemOrSelection(nItem);
        }
        break;
    }
    case HDN_ITEMCLICK: {
        const auto* pnm = reinterpret_cast<const NMHEADER*>(pNMHDR);
        if (!bSingleColumn || pnm->iItem != 0)
            return CListCtrl::OnChildNotify(pNMHDR, pResult);
        SortItems(nullptr, 0);
        if ((m_dwLXStyle & LXLVS_SEL) != 0 && m_iCurrent != -1) {
            // Sorting moves the rows, so the old index may now belong to another item; the focused
            // row is looked up instead.
            m_iCurrent = GetNextItem(-1, LVNI_FOCUSED);
            EnsureVisible(m_iCurrent, FALSE);
        }
        break;
    }
    default: return CListCtrl::OnChildNotify(pNMHDR, pResult);
    }
    *pResult = 0;
    return TRUE;
}

void CLXListCtrl::OnDrawHeaderItem(QPainter* pPainter, const QRect& rcItem, int nCol)
{
    if ((m_dwLXStyle & LXLVS_HOTKEY) == 0 || nCol != 0) {
        CListCtrl::OnDrawHeaderItem(pPainter, rcItem, nCol);
        return;
    }
    pPainter->fillRect(rcItem, palette().color(QPalette::Button));
    const QRect rcText = rcItem.adjusted(kHeadingInsetX, kHeadingInsetY, -kHeadingInsetX, -kHeadingInsetY);
    style()->drawItemText(pPainter, rcText, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, palette(), true,
                          m_strHeading, QPalette::ButtonText);
}

bool CLXListCtrl::event(QEvent* pEvent)
{
    if (pEvent->type() == kAutoSizeEvent) {
        // Tested again on arrival, because ShowMessageKeys may have changed the style since the
        // event was posted.
        if ((m_dwLXStyle & LXLVS_SINGLE_COLUMN) != 0)
            AutoSize();
        return true;
    }
    return CListCtrl::event(pEvent);
}

// In a list with a current item, the parent must accept its fields before the base class can move
// the selection. A refusal swallows the press and the old item stays current.
void CLXListCtrl::mousePressEvent(QMouseEvent* pEvent)
{
    if ((m_dwLXStyle & LXLVS_SEL) == 0) {
        CListCtrl::mousePressEvent(pEvent);
        return;
    }
    UINT nFlags = 0;
    const int nItem = HitTest(pEvent->position().toPoint(), &nFlags);
    // A press beside the items is swallowed, so it can't take the selection away from the current
    // item.
    if (nItem < 0 || (nFlags & LVHT_ONITEM) == 0) {
        pEvent->accept();
        return;
    }
    if (m_iCurrent != -1 && !ParentUpdateData(TRUE)) {
        pEvent->accept();
        return;
    }
    // A press on a check box makes its row current before the base class handles the press, so the
    // toggle applies to the row whose fields the parent shows.
    if ((m_dwLXStyle & LXLVS_CHECKS) != 0 && nFlags == LVHT_ONITEMSTATEICON) {
        m_iCurrent = nItem;
        SetItemState(nItem, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    }
    CListCtrl::mousePressEvent(pEvent);
}

// Double clicks beside the items are swallowed for the same reason as single presses.
void CLXListCtrl::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    if ((m_dwLXStyle & LXLVS_SEL) != 0) {
        UINT nFlags = 0;
        if (HitTest(pEvent->position().toPoint(), &nFlags) < 0 || (nFlags & LVHT_ONITEM) == 0) {
            pEvent->accept();
            return;
        }
    }
    CListCtrl::mouseDoubleClickEvent(pEvent);
}

void CLXListCtrl::keyboardSearch(const QString& strSearch)
{
    // Typing an item's first letters moves the current item too: the parent is asked first,
    // so that the fields of the item being left are not lost.
    if ((m_dwLXStyle & LXLVS_SEL) != 0 && m_iCurrent != -1 && !ParentUpdateData(TRUE))
        return;
    CListCtrl::keyboardSearch(strSearch);
}

// The parent is asked before the base class acts on the key, while m_iCurrent still names the item
// being left. A refused key is accepted, so that it doesn't travel on to the dialog.
void CLXListCtrl::keyPressEvent(QKeyEvent* pEvent)
{
    if ((m_dwLXStyle & LXLVS_SEL) != 0 && m_iCurrent != -1 && IsAskedKey(pEvent->key()) && !ParentUpdateData(TRUE)) {
        pEvent->accept();
        return;
    }
    CListCtrl::keyPressEvent(pEvent);
}
