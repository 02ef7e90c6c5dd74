#include "viewer/LXView.h"

#include "platform/qt/ReportList.h"

#include <QVBoxLayout>

CLXView::CLXView(QWidget* pParent)
    : CView(pParent)
{
    m_pList = new CReportList(this);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pList);
    setFocusProxy(m_pList);
}

CLXView::~CLXView() = default;

void CLXView::OnInitialUpdate() {}
QTableView* CLXView::GetList() const { return m_pList; }
int CLXView::GetItemCount() const { return 0; }
int CLXView::GetFocusedItem() const { return -1; }
int CLXView::GetTopIndex() const { return 0; }
int CLXView::GetCountPerPage() const { return 0; }
ULONG CLXView::GetSelectedCount() const { return 0; }
ULONG CLXView::GetSelectedMessages() { return 0; }
ULONG CLXView::GetSelectedIndexes(std::vector<ULONG>& raIndexes) const { raIndexes.clear(); return 0; }
void CLXView::SaveSelection(BOOL) {}
void CLXView::RestoreSelection(BOOL) {}
void CLXView::ResetItems() {}
void CLXView::OnItemsAdded(ULONG, BOOL) {}
void CLXView::DeselectAll() {}
void CLXView::SetItemState(int, UINT, UINT) {}
UINT CLXView::GetItemState(int, UINT) const { return 0; }
void CLXView::MoveToRow(int) {}
void CLXView::InsertFieldColumn(int) {}
void CLXView::RebuildColumns(BOOL) {}
void CLXView::ApplyColumnWidths() {}
void CLXView::SaveColumnWidth(int, int) {}
int CLXView::FindFrom(int, BOOL, int, const QString&) { return -1; }
BOOL CLXView::FindNextMatch(int) { return FALSE; }
BOOL CLXView::FindPrevious(int) { return FALSE; }
void CLXView::InvalidateRows() {}
void CLXView::SetRedraw(BOOL) {}
void CLXView::OnEditSelectAll() {}
void CLXView::OnUpdateEditSelectAll(CCmdUI*) {}
void CLXView::OnEditDelete() {}
void CLXView::OnUpdateEditDelete(CCmdUI*) {}
void CLXView::OnNextBookmark() {}
void CLXView::OnPrevBookmark() {}
void CLXView::OnUpdateBookmarkMove(CCmdUI*) {}
void CLXView::OnRememberTime() {}
void CLXView::OnGotoTime() {}
BOOL CLXView::HasRememberedTime() { return FALSE; }
DWORDLONG CLXView::GetRememberedTime() { return 0; }
void CLXView::ForgetRememberedTime() {}
