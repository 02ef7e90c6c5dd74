/*
 * Feeds the panes of a query window from the window's message array and its query's field
 * positions, making texts and pictures when a view asks for them. The row count and the
 * column-to-field map are the model's own, and they change only between Qt's begin and end calls,
 * after the window has changed its array or query. Each column change derives the map afresh with
 * ComputeColumns, and data and headerData read it through GetColumnField. Without a query,
 * ComputeColumns yields just the icon column.
 */
#include "viewer/MessageListModel.h"

#include "core/LogMsg.h"
#include "platform/qt/QtString.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/LXView.h"
#include "viewer/LXViewerApp.h"

#include <QIcon>
#include <QPainter>

#include <string_view>

namespace {

// Indexed by the state image less one, so the order must follow the image numbers: image 1 is the
// first file.
constexpr const char* kStateImageFiles[CLXView::STATE_IMAGE_COUNT] = {
    ":/state/state-bookmark.svg", // 148
    ":/state/state-mark.svg",     // 149
    ":/state/state-spare.svg",    // 150: loaded, never shown
    ":/state/state-deleted.svg",  // 151
};
constexpr int kStateImageHeight = 16;

// Read anew for each text, so a changed preference shows at the next paint. Under an application
// of another class the options keep their defaults.
FIELDTEXTOPTIONS TextOptions()
{
    FIELDTEXTOPTIONS options;
    if (const auto* pApp = dynamic_cast<const CLXViewerApp*>(AfxGetApp())) {
        options.bFullPathFile = pApp->m_bFullPathFile;
        options.bFullPathModule = pApp->m_bFullPathModule;
        options.bFullPathProcess = pApp->m_bFullPathProcess;
        options.bHexUserTypes = pApp->m_bHexUserTypes;
    }
    return options;
}

} // namespace

// The pictures are compiled into the viewer's static library: the linker keeps them only when
// they are named (outside any namespace, as the resource's own function is).
static void InitStateImageResources()
{
    // The initializer of a function's static runs once, at the first call.
    static const bool bInitialized = [] {
        Q_INIT_RESOURCE(state_images);
        return true;
    }();
    (void)bInitialized;
}

CMessageListModel::CMessageListModel(CLXFrame* pFrame)
    : m_pFrame(pFrame)
{
    // A zero would name field 0, so entries without a field hold -1.
    m_anColumnField.fill(-1);
}

int CMessageListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_nRows;
}

int CMessageListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_nColumns;
}

QVariant CMessageListModel::data(const QModelIndex& index, int nRole) const
{
    const int nRow = index.row();
    const int nColumn = index.column();
    // The row is checked against the array itself, not m_nRows: the array changes before the model
    // is told, and a row already gone must not be read.
    if (!index.isValid() || nRow < 0 || static_cast<ULONG>(nRow) >= m_pFrame->m_aplm.GetSize())
        return {};
    const CLogMsg* plm = m_pFrame->m_aplm[static_cast<ULONG>(nRow)];
    if (nColumn == 0) {
        switch (nRole) {
        case ROLE_STATE_IMAGE: return m_pFrame->GetStateImage(plm);
        case ROLE_TYPE_INDEX: return static_cast<int>(plm->GetTypeIndex());
        case Qt::DecorationRole: {
            const int nState = m_pFrame->GetStateImage(plm);
            // -1 stands for no type icon; without a state image as well, the cell has no picture.
            const int nType = m_bShowIcons ? static_cast<int>(plm->GetTypeIndex()) : -1;
            if (nState == CLXView::STATE_IMAGE_NONE && nType < 0)
                return {};
            return IconColumnPixmap(nState, nType);
        }
        default: return {};
        }
    }
    if (nRole != Qt::DisplayRole)
        return {};
    const int nField = GetColumnField(nColumn);
    if (nField < 0)
        return {};
    WCHAR szBuffer[FIELD_TEXT_CCH];
    // The text may lie in szBuffer, which ends with this call, so it leaves as a QString.
    return ToQString(GetCellText(plm, nField, szBuffer));
}

LPCWSTR CMessageListModel::GetCellText(const CLogMsg* plm, int nField, LPWSTR pszBuffer) const
{
    const CLXQuery* pQuery = m_pFrame->m_pQuery;
    if (pQuery == nullptr) {
        pszBuffer[0] = 0;
        return pszBuffer;
    }
    std::array<std::u16string_view, CLXQuery::TIME_FORMAT_COUNT> asvFormats;
    for (size_t i = 0; i < asvFormats.size(); i++)
        asvFormats[i] = pQuery->m_astrTimeFormats[i];
    return plm->GetFieldText(nField, pszBuffer, asvFormats.data(), TextOptions());
}

QVariant CMessageListModel::headerData(int nSection, Qt::Orientation orientation, int nRole) const
{
    if (orientation != Qt::Horizontal || nRole != Qt::DisplayRole)
        return {};
    const int nField = GetColumnField(nSection);
    if (nField < 0 || m_pFrame->m_pQuery == nullptr)
        return QString();
    WCHAR szHeading[FIELD_TEXT_CCH];
    m_pFrame->m_pQuery->GetFieldHeading(nField, szHeading, FIELD_TEXT_CCH);
    return ToQString(szHeading);
}

int CMessageListModel::GetColumnField(int nColumn) const
{
    // The bounds are tested before the array is read; column 0 and columns past the last give -1.
    return nColumn > 0 && nColumn < m_nColumns ? m_anColumnField[static_cast<size_t>(nColumn)] : -1;
}

int CMessageListModel::GetFieldColumn(int nField) const
{
    for (int nColumn = 1; nColumn < m_nColumns; nColumn++) {
        if (m_anColumnField[static_cast<size_t>(nColumn)] == nField)
            return nColumn;
    }
    return -1;
}

// Sends no signals: callers put it between Qt's begin and end calls, once the query has changed.
void CMessageListModel::UpdateColumnFields()
{
    ComputeColumns(m_anColumnField, m_nColumns);
}

// Example: field 3 at position 0, field 0 at position 1 and none at position 2 give {-1, 3, 0, -1,
// ...} and 3 columns; a field at position 3 stays out because of the gap. The array needs room for
// FIELD_COUNT + 1 entries.
void CMessageListModel::ComputeColumns(std::array<int, 15>& raFields, int& rnColumns) const
{
    raFields.fill(-1);
    rnColumns = 1;
    const CLXQuery* pQuery = m_pFrame->m_pQuery;
    if (pQuery == nullptr)
        return;
    // The displayed fields in position order, up to the first position that no field has.
    for (int nPosition = 0; nPosition < FIELD_COUNT; nPosition++) {
        int nField = -1;
        // If two fields claim one position, the lower field number gets it.
        for (int f = 0; f < FIELD_COUNT && nField < 0; f++) {
            if (pQuery->m_aFields[static_cast<size_t>(f)].bPosition == nPosition)
                nField = f;
        }
        if (nField < 0)
            break;
        raFields[static_cast<size_t>(rnColumns++)] = nField;
    }
}

void CMessageListModel::RowsAppended(ULONG ulCount)
{
    if (ulCount == 0)
        return;
    // Qt takes the last row, not a count: 3 messages after 10 rows are rows 10 to 12. The rows
    // must be announced before m_nRows grows.
    beginInsertRows(QModelIndex(), m_nRows, m_nRows + static_cast<int>(ulCount) - 1);
    m_nRows += static_cast<int>(ulCount);
    endInsertRows();
}

void CMessageListModel::RemoveRowRun(ULONG ulFirst, ULONG ulCount)
{
    // An empty run has no last row; from row 0 it would wrap around.
    if (ulCount == 0)
        return;
    beginRemoveRows(QModelIndex(), static_cast<int>(ulFirst), static_cast<int>(ulFirst + ulCount - 1));
    m_nRows -= static_cast<int>(ulCount);
    endRemoveRows();
}

void CMessageListModel::ResetRows()
{
    if (m_nRows == 0)
        return;
    beginResetModel();
    m_nRows = 0;
    endResetModel();
}

void CMessageListModel::RowsReordered()
{
    // The rows keep their numbers and the panes carry their focus and selection across a sort
    // themselves: to the panes only the cells changed, which costs them a repaint, where a
    // layout change would cost a pass over every row.
    RepaintAll();
}

void CMessageListModel::ColumnInserted(int nColumn)
{
    // The query shows the field already: the columns follow it.
    beginInsertColumns(QModelIndex(), nColumn, nColumn);
    // Must add exactly the one column announced, or the views' column count no longer matches the
    // model's.
    UpdateColumnFields();
    endInsertColumns();
}

void CMessageListModel::ColumnRemoved(int nColumn)
{
    beginRemoveColumns(QModelIndex(), nColumn, nColumn);
    UpdateColumnFields();
    endRemoveColumns();
}

void CMessageListModel::ResetColumns()
{
    // The columns go and come back; the rows (and the panes' selections of them) stay.
    if (m_nColumns > 1) {
        beginRemoveColumns(QModelIndex(), 1, m_nColumns - 1);
        m_nColumns = 1;
        m_anColumnField.fill(-1);
        endRemoveColumns();
    }
    // Computed into locals because Qt must hear the new range before the members change.
    std::array<int, 15> aFields;
    int nColumns = 1;
    ComputeColumns(aFields, nColumns);
    if (nColumns > 1) {
        beginInsertColumns(QModelIndex(), 1, nColumns - 1);
        m_anColumnField = aFields;
        m_nColumns = nColumns;
        endInsertColumns();
    }
}

void CMessageListModel::SyncColumns()
{
    std::array<int, 15> aFields;
    int nColumns = 1;
    ComputeColumns(aFields, nColumns);
    // Whole arrays can be compared because entries past the last column are -1 in both.
    if (nColumns != m_nColumns || aFields != m_anColumnField)
        ResetColumns();
}

void CMessageListModel::HeadingsChanged()
{
    // Section 0 has no heading; with the icon column alone the range would be empty.
    if (m_nColumns > 1)
        Q_EMIT headerDataChanged(Qt::Horizontal, 1, m_nColumns - 1);
}

void CMessageListModel::RepaintAll()
{
    // One signal spans all cells; without rows there is no last cell to name.
    if (m_nRows > 0)
        Q_EMIT dataChanged(index(0, 0), index(m_nRows - 1, m_nColumns - 1));
}

void CMessageListModel::SetShowIcons(BOOL bShowIcons)
{
    // Compared as truth values, since a BOOL may hold any nonzero number for true.
    if ((m_bShowIcons != FALSE) == (bShowIcons != FALSE))
        return;
    m_bShowIcons = bShowIcons ? TRUE : FALSE;
    RepaintAll();
}

QPixmap CMessageListModel::StateImage(int nImage)
{
    if (nImage < 1 || nImage > CLXView::STATE_IMAGE_COUNT)
        return {};
    // The pictures must be registered before a path to them is opened.
    InitStateImageResources();
    return QIcon(QString::fromLatin1(kStateImageFiles[nImage - 1]))
        .pixmap(QSize(CLXView::STATE_IMAGE_WIDTH, kStateImageHeight));
}

// The cache slot is the type index plus one, so -1 (no type icon) uses slot 0. The array's size
// limits the state image to 0-4 and the type index to -1 through 10. Showing or hiding type icons
// needs no clearing, as both forms have their own slots.
QPixmap CMessageListModel::IconColumnPixmap(int nStateImage, int nTypeIndex) const
{
    QPixmap& rPixmap = m_aIconPixmaps[static_cast<size_t>(nStateImage)][static_cast<size_t>(nTypeIndex + 1)];
    if (!rPixmap.isNull())
        return rPixmap;
    // The state image, then (with icons) the type icon beside it.
    const int nWidth = CLXView::STATE_IMAGE_WIDTH + (nTypeIndex >= 0 ? TYPE_ICON_SIZE : 0);
    QPixmap pixmap(nWidth, kStateImageHeight);
    // A new pixmap's content is undefined; transparent pixels let the cell's background show
    // through.
    pixmap.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is copied into the cache.
        QPainter painter(&pixmap);
        if (nStateImage != CLXView::STATE_IMAGE_NONE)
            painter.drawPixmap(0, 0, StateImage(nStateImage));
        if (nTypeIndex >= 0)
            painter.drawPixmap(CLXView::STATE_IMAGE_WIDTH, 0,
                               CLXViewerApp::LoadTypeIcon(nTypeIndex).pixmap(TYPE_ICON_SIZE, TYPE_ICON_SIZE));
    }
    rPixmap = pixmap;
    return rPixmap;
}
