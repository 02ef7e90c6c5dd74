// The framework's check list box.
#include "platform/qt/CheckListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace {

Qt::CheckState ToQtState(int nCheck)
{
    return nCheck == BST_CHECKED ? Qt::Checked : nCheck == BST_INDETERMINATE ? Qt::PartiallyChecked : Qt::Unchecked;
}

int FromQtState(const QVariant& state)
{
    switch (state.value<Qt::CheckState>()) {
    case Qt::Checked:
        return BST_CHECKED;
    case Qt::PartiallyChecked:
        return BST_INDETERMINATE;
    default:
        return BST_UNCHECKED;
    }
}

} // namespace

CCheckListBox::CCheckListBox(QWidget* pParent, DWORD dwStyle)
    : CListBox(pParent, dwStyle)
    , m_nCheckStyle(BS_AUTOCHECKBOX)
{
}

BOOL CCheckListBox::SetCheckStyle(UINT nStyle)
{
    if (nStyle != BS_CHECKBOX && nStyle != BS_AUTOCHECKBOX && nStyle != BS_3STATE && nStyle != BS_AUTO3STATE)
        return FALSE;
    // Boxes already set keep their state: an indeterminate one left under a two-state style
    // becomes unchecked at the next toggle.
    m_nCheckStyle = nStyle;
    return TRUE;
}

void CCheckListBox::SetCheck(int nIndex, int nCheck)
{
    if (nIndex < 0 || nIndex >= count())
        return;
    if (nCheck != BST_UNCHECKED && nCheck != BST_CHECKED && !(nCheck == BST_INDETERMINATE && IsThreeState()))
        return;
    // The box is drawn from the check state; the item is not user-checkable, so that Qt's own
    // toggle stays out of the way of the one below.
    item(nIndex)->setCheckState(ToQtState(nCheck));
}

int CCheckListBox::GetCheck(int nIndex) const
{
    if (nIndex < 0 || nIndex >= count())
        return LB_ERR;
    return FromQtState(item(nIndex)->data(Qt::CheckStateRole));
}

QListWidgetItem* CCheckListBox::NewItem(const QString& text)
{
    QListWidgetItem* pItem = CListBox::NewItem(text);
    pItem->setFlags(pItem->flags() & ~Qt::ItemIsUserCheckable);
    // Needed even for the unchecked state, because an item with no check state stored is drawn
    // without a box.
    pItem->setCheckState(Qt::Unchecked);
    return pItem;
}

// Asks the style where it would draw the box of the row under the point, so the clickable area
// follows the style in use. The point and the rectangles are all in viewport coordinates.
int CCheckListBox::CheckFromPoint(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return -1;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.index = index;
    // initViewItemOption fills in the view's settings but nothing of the item, so the item's parts
    // are set by hand. Without the check indicator feature the style would reserve no room for a
    // box, and the text is there because the layout may depend on it.
    option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.checkState = index.data(Qt::CheckStateRole).value<Qt::CheckState>();
    option.text = index.data(Qt::DisplayRole).toString();
    const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    return box.contains(point) ? index.row() : -1;
}

int CCheckListBox::NextCheck(int nCheck) const
{
    // Relies on unchecked, checked and indeterminate being 0, 1 and 2: from indeterminate, (2 + 1)
    // % 3 gives 0, unchecked again.
    if (IsThreeState())
        return (nCheck + 1) % 3;
    return nCheck == BST_UNCHECKED ? BST_CHECKED : BST_UNCHECKED;
}

// Each notice goes out before the next item is set, so a directly connected slot called for the
// first index still sees the later items in their old state.
void CCheckListBox::ToggleByUser(const QList<int>& indexes, int nNewCheck)
{
    for (const int nIndex : indexes) {
        SetCheck(nIndex, nNewCheck);
        Q_EMIT CheckChanged(nIndex);
    }
}

void CCheckListBox::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() == Qt::LeftButton && IsAutoStyle() && isEnabled()) {
        const int nIndex = CheckFromPoint(pEvent->position().toPoint());
        if (nIndex >= 0) {
            // The base handler is skipped for a hit on a box, which is what keeps the selection
            // unchanged.
            setFocus(Qt::MouseFocusReason);
            ToggleByUser({nIndex}, NextCheck(GetCheck(nIndex)));
            pEvent->accept();
            return;
        }
    }
    CListBox::mousePressEvent(pEvent);
}

void CCheckListBox::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    // The second click of a double click on a box is a toggle of its own.
    if (pEvent->button() == Qt::LeftButton && IsAutoStyle() && CheckFromPoint(pEvent->position().toPoint()) >= 0) {
        mousePressEvent(pEvent);
        return;
    }
    CListBox::mouseDoubleClickEvent(pEvent);
}

void CCheckListBox::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_Space && pEvent->modifiers() == Qt::NoModifier && IsAutoStyle()) {
        const int nCurrent = currentRow();
        if (nCurrent >= 0) {
            // The current item goes first and is toggled even when it is not selected; the loop
            // leaves it out so that it is not toggled twice.
            QList<int> indexes{nCurrent};
            for (const QListWidgetItem* pItem : selectedItems())
                if (row(pItem) != nCurrent)
                    indexes.push_back(row(pItem));
            // All items get the state that follows the current item's, not each its own next one:
            // with the current item checked and another unchecked, both end unchecked in a
            // two-state style.
            ToggleByUser(indexes, NextCheck(GetCheck(nCurrent)));
        }
        // Accepted even with no current item, so under an auto style a plain space does not reach
        // the base class.
        pEvent->accept();
        return;
    }
    CListBox::keyPressEvent(pEvent);
}
