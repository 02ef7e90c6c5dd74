#include "platform/qt/ReportList.h"

CReportList::CReportList(QWidget* pParent)
    : QTableView(pParent)
{
}

void CReportList::SetFixedColumn(int, int) {}
int CReportList::GetTopIndex() const { return 0; }
int CReportList::GetCountPerPage() const { return 0; }
int CReportList::GetFocusedRow() const { return -1; }
void CReportList::SetFocusedRow(int) {}
void CReportList::EnsureVisible(int) {}
void CReportList::keyboardSearch(const QString&) {}
void CReportList::keyPressEvent(QKeyEvent* pEvent) { QTableView::keyPressEvent(pEvent); }
void CReportList::mouseDoubleClickEvent(QMouseEvent* pEvent) { QTableView::mouseDoubleClickEvent(pEvent); }
