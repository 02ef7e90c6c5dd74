// The table model of a query window: the window's array (CLXFrame::m_aplm) as rows and the
// query's displayed fields as columns (column 0 the icon column, column k the field at display
// position k - 1), shared by every pane of the window. Nothing is copied: a cell's text is made
// when a pane paints it (CLogMsg::GetFieldText with the query's time formats), the icon column
// gives the row's state image and, with icons shown, its type icon. The model is told of every
// change of the array and of the columns by its window.
#pragma once

#include "platform/base/WinTypes.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QPixmap>

#include <array>

class CLXFrame;

class CMessageListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit CMessageListModel(CLXFrame* pFrame);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int nRole = Qt::DisplayRole) const override;
    QVariant headerData(int nSection, Qt::Orientation orientation, int nRole = Qt::DisplayRole) const override;

    // The field shown in a column, -1 for the icon column or none.
    int GetColumnField(int nColumn) const;
    // The rows of the array: appended at the end, removed (a run of rows), all of them anew.
    void RowsAppended(ULONG ulCount);
    void RemoveRowRun(ULONG ulFirst, ULONG ulCount);
    void ResetRows();
    // The array was reordered (a sort).
    void RowsReordered();
    // Rows inserted at positions that the array already holds (a merge of sorted rows).
    void RowsInserted(ULONG ulFirst, ULONG ulCount);
    // The columns from the query: one inserted, one removed, all of them anew.
    void ColumnInserted(int nColumn);
    void ColumnRemoved(int nColumn);
    void ResetColumns();
    void HeadingsChanged();
    // The whole table is to be painted again (state images, preferences).
    void RepaintAll();
    // The type icons with the show-icons preference, or none.
    void SetShowIcons(BOOL bShowIcons);

    // The state images, by image (1-4).
    static QPixmap StateImage(int nImage);

private:
    void UpdateColumnFields();

    CLXFrame* m_pFrame;
    int m_nRows = 0;
    int m_nColumns = 1;
    std::array<int, 15> m_anColumnField{};
    BOOL m_bShowIcons = FALSE;
    std::array<QIcon, 11> m_aTypeIcons;
};
