// The table model of a query window: the window's array (CLXFrame::m_aplm) as rows and the
// query's displayed fields as columns (column 0 the icon column, column k the field at display
// position k - 1), shared by every pane of the window. Nothing is copied: a cell's text is made
// when a pane paints it (CLogMsg::GetFieldText with the query's time formats and the viewer's
// preferences); the icon column gives the row's state image and, with type icons shown, its
// type icon. The window tells the model of every change of its array and of its columns, once
// per change (a run of rows, a column), never per row.
#pragma once

#include "platform/base/WinTypes.h"

#include <QAbstractTableModel>
#include <QPixmap>

#include <array>

class CLXFrame;
class CLogMsg;

class CMessageListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The roles beyond Qt's: a row's state image (CLXView::EStateImage) and type index, in
    // column 0.
    static constexpr int ROLE_STATE_IMAGE = Qt::UserRole + 1;
    static constexpr int ROLE_TYPE_INDEX = Qt::UserRole + 2;
    // The type icons' size.
    static constexpr int TYPE_ICON_SIZE = 16;

    explicit CMessageListModel(CLXFrame* pFrame);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int nRole = Qt::DisplayRole) const override;
    QVariant headerData(int nSection, Qt::Orientation orientation, int nRole = Qt::DisplayRole) const override;

    // The text of a field of a message as its cell shows it: written into pszBuffer
    // (FIELD_TEXT_CCH units) or the message's stored string (CLogMsg::GetFieldText).
    LPCWSTR GetCellText(const CLogMsg* plm, int nField, LPWSTR pszBuffer) const;
    // The field shown in a column, -1 for the icon column or none.
    int GetColumnField(int nColumn) const;
    // The column of a displayed field, -1 when it is hidden.
    int GetFieldColumn(int nField) const;

    // The rows: the array grew by ulCount at its end; lost the run of rows from ulFirst; shows
    // nothing; was reordered (a sort: rows keep their numbers, not their messages, and the
    // panes' focus and selection stay on the numbers unless the panes move them).
    void RowsAppended(ULONG ulCount);
    void RemoveRowRun(ULONG ulFirst, ULONG ulCount);
    void ResetRows();
    void RowsReordered();
    // The columns from the query's fields, after a field was shown (its column inserted), after
    // the field of a column was hidden (the column removed), or after any change.
    void ColumnInserted(int nColumn);
    void ColumnRemoved(int nColumn);
    void ResetColumns();
    // The columns follow the query's fields when those changed (a reset then); else nothing.
    void SyncColumns();
    void HeadingsChanged();
    // Every cell is to be painted again (state images, preferences).
    void RepaintAll();
    // Type icons beside the state images, or none.
    void SetShowIcons(BOOL bShowIcons);
    BOOL GetShowIcons() const { return m_bShowIcons; }

    // The state image (1-4): its own picture, 14 pixels wide.
    static QPixmap StateImage(int nImage);

private:
    void UpdateColumnFields();
    void ComputeColumns(std::array<int, 15>& raFields, int& rnColumns) const;
    QPixmap IconColumnPixmap(int nStateImage, int nTypeIndex) const;

    CLXFrame* m_pFrame;
    int m_nRows = 0;
    int m_nColumns = 1;
    // The field of each column (-1 for column 0).
    std::array<int, 15> m_anColumnField{};
    BOOL m_bShowIcons = FALSE;
    // The icon column's pictures by state image and type index, made as they are first asked.
    mutable std::array<std::array<QPixmap, 12>, 5> m_aIconPixmaps;
};
