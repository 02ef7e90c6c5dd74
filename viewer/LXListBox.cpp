#include "viewer/LXListBox.h"

#include "viewer/ListBoxWidths.h"

namespace {

// Room the extent leaves beside the widest text, and how close to the widest a deleted item
// must be for the items to be measured again.
constexpr int kExtentMargin = 8;

} // namespace

CLXListBox::~CLXListBox() = default;

void CLXListBox::SetExtent(int nWidth)
{
    m_nWidest = nWidth;
    SetHorizontalExtent(nWidth != 0 ? nWidth + kExtentMargin : 0);
}

int CLXListBox::DeleteString(UINT nIndex)
{
    const int nWidth = GetItemTextWidth(static_cast<int>(nIndex), this);
    const int nResult = CListBox::DeleteString(nIndex);
    if (nWidth > m_nWidest - kExtentMargin)
        SetExtent(GetMaxItemWidth(this));
    return nResult;
}
