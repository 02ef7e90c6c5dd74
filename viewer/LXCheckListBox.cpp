#include "viewer/LXCheckListBox.h"

#include "platform/qt/ControlCodes.h"
#include "viewer/ListBoxWidths.h"

namespace {

// Room the extent leaves beside the widest text (the check box included), and how close to
// the widest a deleted item must be for the items to be measured again.
constexpr int kExtentMargin = 16;
constexpr int kRescanMargin = 8;

} // namespace

CLXCheckListBox::~CLXCheckListBox() = default;

void CLXCheckListBox::SetExtent(int nWidth)
{
    m_nWidest = nWidth;
    SetHorizontalExtent(nWidth != 0 ? nWidth + kExtentMargin : 0);
}

int CLXCheckListBox::AddString(const QString& strText, DWORD dwData)
{
    const int nWidth = GetTextWidth(strText, this);
    if (nWidth > m_nWidest)
        SetExtent(nWidth);
    const int nIndex = CListBox::AddString(strText);
    if (nIndex == LB_ERR || nIndex == LB_ERRSPACE)
        return -1;
    if (SetItemData(nIndex, dwData) == LB_ERR)
        return -1;
    return nIndex;
}

int CLXCheckListBox::DeleteString(UINT nIndex)
{
    const int nWidth = GetItemTextWidth(static_cast<int>(nIndex), this);
    const bool bFirstSelected = nIndex == 0 && GetCurSel() == 0 && GetCount() > 1;
    if (bFirstSelected)
        SetCurSel(1);
    const int nResult = CListBox::DeleteString(nIndex);
    if (bFirstSelected) {
        SetCurSel(0);
        SetCurSel(-1);
    }
    if (nWidth > m_nWidest - kRescanMargin)
        SetExtent(GetMaxItemWidth(this));
    return nResult;
}
