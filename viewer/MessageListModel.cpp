#include "viewer/MessageListModel.h"

#include "viewer/LXFrame.h"

CMessageListModel::CMessageListModel(CLXFrame* pFrame)
    : m_pFrame(pFrame)
{
}

int CMessageListModel::rowCount(const QModelIndex&) const { return m_nRows; }
int CMessageListModel::columnCount(const QModelIndex&) const { return m_nColumns; }
QVariant CMessageListModel::data(const QModelIndex&, int) const { return {}; }
QVariant CMessageListModel::headerData(int, Qt::Orientation, int) const { return {}; }
int CMessageListModel::GetColumnField(int) const { return -1; }
void CMessageListModel::RowsAppended(ULONG) {}
void CMessageListModel::RemoveRowRun(ULONG, ULONG) {}
void CMessageListModel::ResetRows() {}
void CMessageListModel::RowsReordered() {}
void CMessageListModel::RowsInserted(ULONG, ULONG) {}
void CMessageListModel::ColumnInserted(int) {}
void CMessageListModel::ColumnRemoved(int) {}
void CMessageListModel::ResetColumns() {}
void CMessageListModel::HeadingsChanged() {}
void CMessageListModel::RepaintAll() {}
void CMessageListModel::SetShowIcons(BOOL) {}
QPixmap CMessageListModel::StateImage(int) { return {}; }
void CMessageListModel::UpdateColumnFields() {}
