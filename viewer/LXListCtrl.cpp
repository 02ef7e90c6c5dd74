#include "viewer/LXListCtrl.h"

#include "core/Filter.h"
#include "core/LXArray.h"
#include "core/RetrySchedule.h"

#include <QEvent>
#include <QShortcut>

CLXListCtrl::CLXListCtrl(QWidget* pParent, DWORD dwStyle)
    : CListCtrl(pParent, dwStyle)
{
}

CLXListCtrl::~CLXListCtrl() = default;

void CLXListCtrl::Setup(QWidget*, DWORD dwLXStyle, const QString& strHeading, DWORD dwCheckStyle, QWidget*)
{
    m_dwLXStyle = dwLXStyle;
    m_strHeading = strHeading;
    m_dwCheckStyle = dwCheckStyle;
}

int CLXListCtrl::AddItem(const QString&, LPARAM) { return -1; }
BOOL CLXListCtrl::SetItemText(int, const QString&) { return FALSE; }
int CLXListCtrl::GetCheck(int) const { return LXCHECK_NONE; }
void CLXListCtrl::SetCheck(int, int) {}
void CLXListCtrl::ToggleCheck(int) {}
void CLXListCtrl::ToggleCheckSelection(int) {}
LPARAM CLXListCtrl::Current() const { return 0; }
BOOL CLXListCtrl::SetCurrent(int) { return FALSE; }
BOOL CLXListCtrl::DeleteCurrent() { return FALSE; }
void CLXListCtrl::ShowFilter(const CFilter*) {}
void CLXListCtrl::ShowRetrySchedule(const CRetrySchedule*) {}
void CLXListCtrl::ShowMessageKeys(const CLXStringArray&, const CLXStringArray&) {}
void CLXListCtrl::GetCheckedItems(CLXStringArray&, CLXStringArray*) const {}
BOOL CLXListCtrl::OnChildNotify(NMHDR* pNMHDR, LRESULT* pResult) { return CListCtrl::OnChildNotify(pNMHDR, pResult); }
void CLXListCtrl::OnDrawHeaderItem(QPainter* pPainter, const QRect& rcItem, int nCol)
{
    CListCtrl::OnDrawHeaderItem(pPainter, rcItem, nCol);
}
bool CLXListCtrl::event(QEvent* pEvent) { return CListCtrl::event(pEvent); }
void CLXListCtrl::mousePressEvent(QMouseEvent* pEvent) { CListCtrl::mousePressEvent(pEvent); }
void CLXListCtrl::mouseDoubleClickEvent(QMouseEvent* pEvent) { CListCtrl::mouseDoubleClickEvent(pEvent); }
void CLXListCtrl::keyPressEvent(QKeyEvent* pEvent) { CListCtrl::keyPressEvent(pEvent); }
BOOL CLXListCtrl::ParentUpdateData(BOOL) { return TRUE; }
BOOL CLXListCtrl::AutoSize() { return FALSE; }
void CLXListCtrl::PostAutoSize() {}
void CLXListCtrl::ToggleAtCursor() {}
void CLXListCtrl::ToggleItemOrSelection(int) {}
void CLXListCtrl::Clear(bool) {}
void CLXListCtrl::BuildCheckImages() {}
