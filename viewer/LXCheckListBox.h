// A check list box whose horizontal scroll range follows its widest item, as CLXListBox does
// (the extent leaves 16 pixels more for the check box). AddString measures each new text.
// Deleting the selected first item leaves no item selected. UI thread only.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/CheckListBox.h"

class CLXCheckListBox : public CCheckListBox {
    Q_OBJECT

public:
    using CCheckListBox::CCheckListBox;
    ~CLXCheckListBox() override;

    // m_nWidest = nWidth; the horizontal extent becomes nWidth + 16 (0 for 0).
    void SetExtent(int nWidth);
    // Widens the extent when the text is wider than m_nWidest, then adds it with dwData as its
    // item data; its index, -1 when adding or setting the data failed.
    int AddString(const QString& strText, DWORD dwData);
    // Deletes item nIndex as CLXListBox does; deleting the selected item 0 of several leaves
    // no item selected.
    int DeleteString(UINT nIndex);

    int m_nWidest = 0;
};
