// A list box whose horizontal scroll range follows its widest item: m_nWidest is the width in
// pixels of the widest text (0 for none), measured in the dialog's font (ListBoxWidths.h).
// Items are added with the list box's own calls; a caller that adds one measures it first
// (GetTextWidth) and calls SetExtent when it is wider than m_nWidest. Deleting an item within 8
// pixels of the widest measures the items again. UI thread only.
#pragma once

#include "platform/qt/ListBox.h"

class CLXListBox : public CListBox {
    Q_OBJECT

public:
    using CListBox::CListBox;
    ~CLXListBox() override;

    // m_nWidest = nWidth; the horizontal extent becomes nWidth + 8 (0 for 0).
    void SetExtent(int nWidth);
    // Deletes item nIndex (the list box's answer) and narrows the extent when it was the widest.
    int DeleteString(UINT nIndex);

    int m_nWidest = 0;
};
