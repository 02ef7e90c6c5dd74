#include "platform/qt/ListCtrl.h"

CListCtrl::CListCtrl(QWidget* pParent, DWORD dwStyle)
    : QTreeView(pParent)
    , m_dwStyle(dwStyle)
{
}

CListCtrl::~CListCtrl() = default;

BOOL CListCtrl::ModifyStyle(DWORD dwRemove, DWORD dwAdd)
{
    m_dwStyle = (m_dwStyle & ~dwRemove) | dwAdd;
    return TRUE;
}

DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle)
{
    const DWORD dwOld = m_dwExStyle;
    m_dwExStyle = dwNewStyle;
    return dwOld;
}

int CListCtrl::InsertColumn(int, const QString&, int, int, int) { return -1; }
BOOL CListCtrl::DeleteColumn(int) { return FALSE; }
int CListCtrl::GetColumnCount() const { return 0; }
BOOL CListCtrl::SetColumnWidth(int, int) { return FALSE; }
int CListCtrl::GetColumnWidth(int) const { return 0; }
QString CListCtrl::GetColumnHeading(int) const { return {}; }
BOOL CListCtrl::SetColumnHeading(int, const QString&) { return FALSE; }
int CListCtrl::InsertItem(int, const QString&) { return -1; }
int CListCtrl::InsertItem(int, const QString&, LPARAM, UINT, UINT) { return -1; }
BOOL CListCtrl::DeleteItem(int) { return FALSE; }
BOOL CListCtrl::DeleteAllItems() { return TRUE; }
int CListCtrl::GetItemCount() const { return 0; }
BOOL CListCtrl::SetItemText(int, int, const QString&) { return FALSE; }
QString CListCtrl::GetItemText(int, int) const { return {}; }
BOOL CListCtrl::SetItemData(int, DWORD_PTR) { return FALSE; }
DWORD_PTR CListCtrl::GetItemData(int) const { return 0; }
BOOL CListCtrl::SetItemState(int, UINT, UINT) { return FALSE; }
UINT CListCtrl::GetItemState(int, UINT) const { return 0; }
int CListCtrl::GetNextItem(int, int) const { return -1; }
UINT CListCtrl::GetSelectedCount() const { return 0; }
BOOL CListCtrl::EnsureVisible(int, BOOL) { return FALSE; }
BOOL CListCtrl::RedrawItems(int, int) { return FALSE; }
BOOL CListCtrl::Update(int) { return FALSE; }
int CListCtrl::HitTest(const QPoint&, UINT* pFlags) const
{
    if (pFlags != nullptr)
        *pFlags = LVHT_NOWHERE;
    return -1;
}
BOOL CListCtrl::GetItemRect(int, QRect*, UINT) const { return FALSE; }
QRect CListCtrl::GetStateIconRect(int) const { return {}; }
CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType)
{
    CImageList*& rList = nImageListType == LVSIL_STATE ? m_pStateImages : m_pSmallImages;
    CImageList* pOld = rList;
    rList = pImageList;
    return pOld;
}
CImageList* CListCtrl::GetImageList(int nImageListType) const
{
    return nImageListType == LVSIL_STATE ? m_pStateImages : m_pSmallImages;
}
BOOL CListCtrl::SortItems(PFNLVCOMPARE, DWORD_PTR) { return FALSE; }
void CListCtrl::SetHeaderItemOwnerDraw(int, BOOL) {}
BOOL CListCtrl::OnChildNotify(NMHDR*, LRESULT*) { return FALSE; }
void CListCtrl::OnDrawHeaderItem(QPainter*, const QRect&, int) {}
LRESULT CListCtrl::SendNotify(NMHDR* pNMHDR)
{
    LRESULT lResult = 0;
    OnChildNotify(pNMHDR, &lResult);
    return lResult;
}
QPoint CListCtrl::GetMessagePos() const { return m_ptMessage; }
void CListCtrl::mousePressEvent(QMouseEvent* pEvent) { QTreeView::mousePressEvent(pEvent); }
void CListCtrl::mouseReleaseEvent(QMouseEvent* pEvent) { QTreeView::mouseReleaseEvent(pEvent); }
void CListCtrl::mouseDoubleClickEvent(QMouseEvent* pEvent) { QTreeView::mouseDoubleClickEvent(pEvent); }
void CListCtrl::keyPressEvent(QKeyEvent* pEvent) { QTreeView::keyPressEvent(pEvent); }
void CListCtrl::focusInEvent(QFocusEvent* pEvent) { QTreeView::focusInEvent(pEvent); }
void CListCtrl::focusOutEvent(QFocusEvent* pEvent) { QTreeView::focusOutEvent(pEvent); }
void CListCtrl::resizeEvent(QResizeEvent* pEvent) { QTreeView::resizeEvent(pEvent); }
void CListCtrl::ApplyStyle() {}
void CListCtrl::ReadViewStates(std::vector<UINT>&) const {}
bool CListCtrl::CommitViewStates() { return true; }
void CListCtrl::ShowStoredStates() {}
int CListCtrl::WidthForColumn(int, bool) const { return 0; }
