// The framework's list box on a QListWidget: items by index with a text and a number of data
// each, the calls' answers as the framework gives them (an index out of range answers LB_ERR
// and changes nothing; a lack of memory LB_ERRSPACE), searches without regard to case, and a
// horizontal extent: the width in pixels the items can be scrolled across, which the owner
// sets (the list does not measure its items). With no extent (0) the list does not scroll
// sideways; a text wider than the extent is cut at it.
//
// Single selection, as the framework's default: the current selection is one item or none.
// Made with LBS_SORT, AddString puts each text in order without regard to case; InsertString
// puts a text where it is told in every list. The notices are Qt's (currentRowChanged,
// itemDoubleClicked, ...). UI thread only.
#pragma once

#include "platform/base/WinTypes.h"

#include <QListWidget>

class CListBox : public QListWidget {
    Q_OBJECT

public:
    explicit CListBox(QWidget* pParent = nullptr, DWORD dwStyle = 0);

    // Adds a text at the end (or, sorted, in order); its index.
    int AddString(const QString& text);
    // Inserts a text at nIndex (-1: at the end); its index, LB_ERR when nIndex is beyond the end.
    int InsertString(int nIndex, const QString& text);
    // Deletes the item; the count of items left, LB_ERR when there is no such item.
    int DeleteString(UINT nIndex);
    // Deletes every item (the extent stays as it was).
    void ResetContent();
    int GetCount() const;

    // The item's text into rString and its length; LB_ERR (and rString unchanged) for no item.
    int GetText(int nIndex, QString& rString) const;
    // The length of the item's text (UTF-16 units); LB_ERR for no item.
    int GetTextLen(int nIndex) const;

    // The item whose text equals text without regard to case, searching from the one after
    // nStartAfter round to nStartAfter (-1: from the first); LB_ERR when none.
    int FindStringExact(int nStartAfter, const QString& text) const;
    // The same for the first item whose text begins with text; LB_ERR when none.
    int FindString(int nStartAfter, const QString& text) const;
    // Selects the item FindString finds; its index, or LB_ERR with the selection unchanged.
    int SelectString(int nStartAfter, const QString& text);

    // The selected item, LB_ERR when none is.
    int GetCurSel() const;
    // Selects the item and scrolls it into view; -1 clears the selection. nSelect, or LB_ERR
    // for -1 and for an index out of range (which leaves the selection as it was).
    int SetCurSel(int nSelect);

    // The item's number, LB_ERR for no item.
    DWORD_PTR GetItemData(int nIndex) const;
    // LB_OKAY, or LB_ERR for no item.
    int SetItemData(int nIndex, DWORD_PTR dwItemData);

    // The scroll range across the items, in pixels (0: none; a negative width counts as 0).
    void SetHorizontalExtent(int cxExtent);
    int GetHorizontalExtent() const;

    DWORD GetStyle() const { return m_dwStyle; }

protected:
    // A new item with the text, not yet in the list. A check list box gives its items a box.
    virtual QListWidgetItem* NewItem(const QString& text);
    // The horizontal scroll range follows the extent, not the items' widths.
    void updateGeometries() override;

private:
    bool IsIndex(int nIndex) const { return nIndex >= 0 && nIndex < count(); }
    int InsertAt(int nIndex, const QString& text);
    void UpdateHorizontalRange();

    DWORD m_dwStyle;
    int m_cxExtent = 0;
};
