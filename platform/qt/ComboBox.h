// The framework's combo box on a QComboBox. CBS_DROPDOWNLIST (the default) is a drop-down list
// alone; CBS_DROPDOWN adds an edit field the user types into (a search text, with the texts
// searched before as the list: the owner adds them). The edit keeps what is typed: no item is
// completed into it and Enter adds nothing to the list. With CBS_SORT, AddString puts each text
// in order without regard to case; InsertString puts a text where it is told.
//
// The calls answer as the framework's: CB_ERR for an index out of range or an item not found,
// CB_ERRSPACE for a lack of memory. The notices are Qt's: activated for the user's choice of an
// item, editTextChanged for the edit field. UI thread only.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/ControlCodes.h"

#include <QComboBox>

class CComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit CComboBox(QWidget* pParent = nullptr, DWORD dwStyle = CBS_DROPDOWNLIST);

    // Adds a text at the end (or, sorted, in order); its index.
    int AddString(const QString& text);
    // Inserts a text at nIndex (-1: at the end); its index, CB_ERR when nIndex is beyond the end.
    int InsertString(int nIndex, const QString& text);
    // Deletes the item; the count of items left, CB_ERR when there is no such item.
    int DeleteString(UINT nIndex);
    // Deletes every item and empties the edit field.
    void ResetContent();
    int GetCount() const;

    // The item's text into rString and its length; CB_ERR (and rString unchanged) for no item.
    int GetLBText(int nIndex, QString& rString) const;
    // The length of the item's text (UTF-16 units); CB_ERR for no item.
    int GetLBTextLen(int nIndex) const;

    // The item whose text equals text without regard to case, searching from the one after
    // nIndexStart round to nIndexStart (-1: from the first); CB_ERR when none.
    int FindStringExact(int nIndexStart, const QString& text) const;
    // The same for the first item whose text begins with text; CB_ERR when none.
    int FindString(int nStartAfter, const QString& text) const;
    // Selects the item FindString finds (an edit field shows its text); its index, or CB_ERR
    // with the selection unchanged.
    int SelectString(int nStartAfter, const QString& text);

    // The selected item, CB_ERR when none is.
    int GetCurSel() const;
    // Selects the item (an edit field shows its text); nSelect. -1 or an index out of range
    // clears the selection and the edit field and answers CB_ERR.
    int SetCurSel(int nSelect);

    // The item's number, CB_ERR for no item.
    DWORD_PTR GetItemData(int nIndex) const;
    // CB_OKAY, or CB_ERR for no item.
    int SetItemData(int nIndex, DWORD_PTR dwItemData);

    // Selects the characters nStartChar up to nEndChar of the edit field (0, -1: the whole
    // text, with the caret at its end; a start of -1: no selection); CB_ERR without an edit
    // field (TRUE when the selection is set).
    BOOL SetEditSel(int nStartChar, int nEndChar);

    DWORD GetStyle() const { return m_dwStyle; }

private:
    bool IsIndex(int nIndex) const { return nIndex >= 0 && nIndex < count(); }
    int InsertAt(int nIndex, const QString& text);

    DWORD m_dwStyle;
};
