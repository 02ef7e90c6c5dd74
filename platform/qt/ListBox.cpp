// The framework's list box on a QListWidget.
#include "platform/qt/ListBox.h"

#include "platform/qt/ControlCodes.h"
#include "platform/qt/ItemTextSearch.h"

#include <QScrollBar>

#include <algorithm>
#include <new>

namespace {

// The item's number lives in this role; the text in the display role.
constexpr int kItemDataRole = Qt::UserRole;

} // namespace

CListBox::CListBox(QWidget* pParent, DWORD dwStyle)
    : QListWidget(pParent)
    , m_dwStyle(dwStyle)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

// InsertAt calls this for both AddString and InsertString, so an override shapes the items of
// either. The number starts at 0, and GetItemData answers that until SetItemData is called.
QListWidgetItem* CListBox::NewItem(const QString& text)
{
    auto* pItem = new QListWidgetItem(text);
    pItem->setData(kItemDataRole, QVariant::fromValue<qulonglong>(0));
    return pItem;
}

// nIndex must already lie between 0 and count(); both callers see to that. The list widget owns
// the item once it is inserted.
int CListBox::InsertAt(int nIndex, const QString& text)
{
    try {
        insertItem(nIndex, NewItem(text));
    } catch (const std::bad_alloc&) {
        return LB_ERRSPACE;
    }
    return nIndex;
}

int CListBox::AddString(const QString& text)
{
    const int nIndex = (m_dwStyle & LBS_SORT) != 0
                           ? SortedInsertIndex(count(), [this](int i) { return item(i)->text(); }, text)
                           : count();
    return InsertAt(nIndex, text);
}

int CListBox::InsertString(int nIndex, const QString& text)
{
    if (nIndex == -1)
        nIndex = count();
    if (nIndex < 0 || nIndex > count())
        return LB_ERR;
    return InsertAt(nIndex, text);
}

int CListBox::DeleteString(UINT nIndex)
{
    // The index is unsigned, so a caller's -1 arrives as a very large number and this one
    // comparison refuses it too.
    if (nIndex >= static_cast<UINT>(count()))
        return LB_ERR;
    // Deleting the selected item leaves no selection (Qt may select a neighbour).
    QListWidgetItem* pItem = item(static_cast<int>(nIndex));
    // Read before the item is taken out, because pItem is gone after the delete.
    const bool bSelected = pItem->isSelected();
    // takeItem hands the item's ownership to the caller, so it must be deleted here.
    delete takeItem(static_cast<int>(nIndex));
    if (bSelected)
        clearSelection();
    return count();
}

void CListBox::ResetContent()
{
    clear();
}

int CListBox::GetCount() const
{
    return count();
}

int CListBox::GetText(int nIndex, QString& rString) const
{
    if (!IsIndex(nIndex))
        return LB_ERR;
    rString = item(nIndex)->text();
    return static_cast<int>(rString.size());
}

int CListBox::GetTextLen(int nIndex) const
{
    return IsIndex(nIndex) ? static_cast<int>(item(nIndex)->text().size()) : LB_ERR;
}

int CListBox::FindStringExact(int nStartAfter, const QString& text) const
{
    const int nFound = FindItemText(count(), nStartAfter, [this](int i) { return item(i)->text(); }, text, true);
    return nFound >= 0 ? nFound : LB_ERR;
}

int CListBox::FindString(int nStartAfter, const QString& text) const
{
    const int nFound = FindItemText(count(), nStartAfter, [this](int i) { return item(i)->text(); }, text, false);
    return nFound >= 0 ? nFound : LB_ERR;
}

int CListBox::SelectString(int nStartAfter, const QString& text)
{
    const int nFound = FindString(nStartAfter, text);
    // SetCurSel must not see a failed search: it takes -1 as the order to clear the selection.
    if (nFound != LB_ERR)
        SetCurSel(nFound);
    return nFound;
}

int CListBox::GetCurSel() const
{
    // The selection is asked, not currentRow(): Qt keeps a current item after clearSelection(),
    // and that item would be answered though nothing is selected.
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? LB_ERR : row(selected.front());
}

int CListBox::SetCurSel(int nSelect)
{
    if (nSelect == -1) {
        clearSelection();
        return LB_ERR;
    }
    if (!IsIndex(nSelect))
        return LB_ERR;
    setCurrentRow(nSelect, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(nSelect));
    return nSelect;
}

DWORD_PTR CListBox::GetItemData(int nIndex) const
{
    // LB_ERR becomes a number with every bit set, so an item that stores this very number cannot
    // be told from a missing one.
    if (!IsIndex(nIndex))
        return static_cast<DWORD_PTR>(LB_ERR);
    return static_cast<DWORD_PTR>(item(nIndex)->data(kItemDataRole).toULongLong());
}

int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData)
{
    if (!IsIndex(nIndex))
        return LB_ERR;
    item(nIndex)->setData(kItemDataRole, QVariant::fromValue<qulonglong>(dwItemData));
    return LB_OKAY;
}

void CListBox::SetHorizontalExtent(int cxExtent)
{
    m_cxExtent = std::max(cxExtent, 0);
    UpdateHorizontalRange();
}

int CListBox::GetHorizontalExtent() const
{
    return m_cxExtent;
}

void CListBox::updateGeometries()
{
    // The base class works out its own range from the items' widths, so the extent's range has to
    // be set after it.
    QListWidget::updateGeometries();
    UpdateHorizontalRange();
}

void CListBox::UpdateHorizontalRange()
{
    QScrollBar* pBar = horizontalScrollBar();
    const int cxPage = viewport()->width();
    pBar->setPageStep(cxPage);
    // An extent of 500 in a viewport 200 wide gives a range of 0 to 300; an extent of 150 gives 0
    // to 0, and nothing scrolls.
    pBar->setRange(0, std::max(m_cxExtent - cxPage, 0));
}
