#include "platform/qt/ListCtrlModel.h"

#include "platform/qt/ImageList.h"
#include "platform/qt/ListCtrlCodes.h"

namespace {

constexpr int kStateImageShift = 12;

// A format with both bits set (3) matches neither case and aligns left.
Qt::Alignment AlignmentOf(int nFormat)
{
    switch (nFormat & (LVCFMT_RIGHT | LVCFMT_CENTER)) {
    case LVCFMT_RIGHT: return Qt::AlignRight | Qt::AlignVCenter;
    case LVCFMT_CENTER: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

CListCtrlModel::CListCtrlModel(QObject* pParent)
    : QAbstractTableModel(pParent)
{
}

int CListCtrlModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is an item, and items have no children.
    return parent.isValid() ? 0 : ItemCount();
}

int CListCtrlModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // The single column reported here exists only for the view; ColumnCount stays 0, which is why
    // data falls back to left alignment.
    return (m_columns.empty() && m_bShowWithoutColumns) ? 1 : ColumnCount();
}

QString CListCtrlModel::Text(int nItem, int nCol) const
{
    const ITEM& item = Item(nItem);
    // An item may hold fewer texts than there are columns, so a column past its end reads as
    // empty.
    return nCol >= 0 && nCol < item.astrTexts.size() ? item.astrTexts[nCol] : QString();
}

QVariant CListCtrlModel::data(const QModelIndex& index, int nRole) const
{
    if (!index.isValid() || index.row() >= ItemCount())
        return {};
    switch (nRole) {
    case Qt::DisplayRole: return Text(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return index.column() < ColumnCount() ? QVariant(AlignmentOf(Column(index.column()).nFormat))
                                              : QVariant(AlignmentOf(LVCFMT_LEFT));
    case Qt::DecorationRole: {
        if (index.column() != 0 || m_pStateImages == nullptr || !m_pStateImages->IsValid())
            return {};
        // Every item keeps the room of a state image, so that the texts line up.
        const int nImage = static_cast<int>((Item(index.row()).nState & LVIS_STATEIMAGEMASK) >> kStateImageShift);
        // State bits 0x2000 give nImage 2 and so picture 1 of the list; an item without a state
        // image asks for -1. A null picture is replaced by the blank one.
        const QPixmap image = m_pStateImages->GetImage(nImage - 1);
        return image.isNull() ? m_blankState : image;
    }
    default: return {};
    }
}

QVariant CListCtrlModel::headerData(int nSection, Qt::Orientation orientation, int nRole) const
{
    if (orientation != Qt::Horizontal || nSection < 0 || nSection >= ColumnCount())
        return {};
    if (nRole == Qt::DisplayRole)
        return Column(nSection).strHeading;
    if (nRole == Qt::TextAlignmentRole)
        return QVariant(AlignmentOf(Column(nSection).nFormat));
    return {};
}

Qt::ItemFlags CListCtrlModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void CListCtrlModel::InsertItem(int nItem, ITEM item)
{
    // nItem may run from 0 to ItemCount(), the latter appending.
    beginInsertRows({}, nItem, nItem);
    m_items.insert(m_items.begin() + nItem, std::move(item));
    endInsertRows();
}

void CListCtrlModel::RemoveItem(int nItem)
{
    beginRemoveRows({}, nItem, nItem);
    m_items.erase(m_items.begin() + nItem);
    endRemoveRows();
}

void CListCtrlModel::RemoveAllItems()
{
    // An empty list would announce the rows 0 to -1, which is no valid range.
    if (m_items.empty())
        return;
    beginRemoveRows({}, 0, ItemCount() - 1);
    m_items.clear();
    endRemoveRows();
}

void CListCtrlModel::InsertColumn(int nCol, COLUMN column)
{
    // The first column of a list view that showed its texts without one takes their place.
    const bool bReplacesShown = m_columns.empty() && m_bShowWithoutColumns;
    // The view already counts one column and will still count one afterwards, so announcing an
    // insertion would make it expect two. A changed heading is reported instead.
    if (!bReplacesShown)
        beginInsertColumns({}, nCol, nCol);
    m_columns.insert(m_columns.begin() + nCol, std::move(column));
    // Keeps each text under its own column: texts {a, b} with a column inserted at 1 become {a,
    // empty, b}, while inserting at 2 leaves them alone because missing texts read as empty.
    for (ITEM& item : m_items) {
        if (nCol < item.astrTexts.size())
            item.astrTexts.insert(nCol, QString());
    }
    if (!bReplacesShown)
        endInsertColumns();
    else
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, 0);
}

void CListCtrlModel::RemoveColumn(int nCol)
{
    const bool bStaysShown = ColumnCount() == 1 && m_bShowWithoutColumns;
    if (!bStaysShown)
        beginRemoveColumns({}, nCol, nCol);
    m_columns.erase(m_columns.begin() + nCol);
    for (ITEM& item : m_items) {
        if (nCol < item.astrTexts.size())
            item.astrTexts.remove(nCol);
    }
    if (!bStaysShown)
        endRemoveColumns();
    else
        ItemChanged(-1);
}

void CListCtrlModel::SetText(int nItem, int nCol, const QString& strText)
{
    ITEM& item = Item(nItem);
    // Grows the texts just far enough: an item with one text, set at column 3, ends up with four,
    // the two between them empty.
    if (item.astrTexts.size() <= nCol)
        item.astrTexts.resize(nCol + 1);
    item.astrTexts[nCol] = strText;
    const QModelIndex index = this->index(nItem, nCol);
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole});
}

void CListCtrlModel::SetHeading(int nCol, const QString& strHeading)
{
    Column(nCol).strHeading = strHeading;
    Q_EMIT headerDataChanged(Qt::Horizontal, nCol, nCol);
}

void CListCtrlModel::ItemChanged(int nItem)
{
    const int nColumns = columnCount();
    if (nColumns == 0 || m_items.empty())
        return;
    const int nFirst = nItem < 0 ? 0 : nItem;
    const int nLast = nItem < 0 ? ItemCount() - 1 : nItem;
    Q_EMIT dataChanged(index(nFirst, 0), index(nLast, nColumns - 1));
}

void CListCtrlModel::Reorder(const std::vector<int>& order)
{
    // The order must name every old index exactly once, since each item is moved out of the old
    // vector and one left out would be lost. With {2, 0, 1} the old item 2 comes first.
    Q_EMIT layoutAboutToBeChanged();
    std::vector<ITEM> items;
    items.reserve(order.size());
    for (int nOld : order)
        items.push_back(std::move(m_items[static_cast<size_t>(nOld)]));
    m_items = std::move(items);
    Q_EMIT layoutChanged();
}

void CListCtrlModel::SetStateImages(const CImageList* pImages)
{
    // Only the pointer is kept, so the list must outlive its use here or be replaced by another
    // call.
    m_pStateImages = pImages;
    if (pImages != nullptr && pImages->IsValid()) {
        m_blankState = QPixmap(pImages->GetImageSize());
        m_blankState.fill(Qt::transparent);
    } else
        m_blankState = QPixmap();
    ItemChanged(-1);
}

void CListCtrlModel::SetShowWithoutColumns(bool bShow)
{
    if (bShow == m_bShowWithoutColumns)
        return;
    // With real columns the reported count does not depend on the flag. Without them it switches
    // between 0 and 1, which needs the reset below.
    if (!m_columns.empty()) {
        m_bShowWithoutColumns = bShow;
        return;
    }
    beginResetModel();
    m_bShowWithoutColumns = bShow;
    endResetModel();
}
