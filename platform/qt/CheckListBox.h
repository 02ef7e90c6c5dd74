// The framework's check list box: a list box with a check box before each item's text. The
// style says what the user's toggle does: BS_AUTOCHECKBOX (the default) toggles unchecked and
// checked, BS_AUTO3STATE goes unchecked -> checked -> indeterminate -> unchecked; with
// BS_CHECKBOX and BS_3STATE only the owner sets the boxes.
//
// The user toggles an item's box with a click on the box (which leaves the selection as it
// was) or with the space bar (the current item, and in a list of several selected items every
// selected one); each toggle sends CheckChanged, the check-change notice. SetCheck from code
// sends none. UI thread only.
#pragma once

#include "platform/qt/ControlCodes.h"
#include "platform/qt/ListBox.h"

class CCheckListBox : public CListBox {
    Q_OBJECT

public:
    explicit CCheckListBox(QWidget* pParent = nullptr, DWORD dwStyle = 0);

    // BS_CHECKBOX, BS_AUTOCHECKBOX, BS_3STATE or BS_AUTO3STATE; FALSE (and no change) for any
    // other style.
    BOOL SetCheckStyle(UINT nStyle);
    UINT GetCheckStyle() const { return m_nCheckStyle; }

    // BST_UNCHECKED, BST_CHECKED or (three-state styles only) BST_INDETERMINATE; anything else,
    // or no such item, changes nothing. Sends no notice.
    void SetCheck(int nIndex, int nCheck);
    // The item's check state, LB_ERR for no item.
    int GetCheck(int nIndex) const;

Q_SIGNALS:
    // The user toggled the box of item nIndex (its new state is GetCheck(nIndex)).
    void CheckChanged(int nIndex);

protected:
    QListWidgetItem* NewItem(const QString& text) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    bool IsAutoStyle() const { return m_nCheckStyle == BS_AUTOCHECKBOX || m_nCheckStyle == BS_AUTO3STATE; }
    bool IsThreeState() const { return m_nCheckStyle == BS_3STATE || m_nCheckStyle == BS_AUTO3STATE; }
    // The item whose box is at the point, -1 when the point is on no box.
    int CheckFromPoint(const QPoint& point) const;
    // The state a toggle gives after nCheck.
    int NextCheck(int nCheck) const;
    void ToggleByUser(const QList<int>& indexes, int nNewCheck);

    UINT m_nCheckStyle;
};
