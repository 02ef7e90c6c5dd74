// The framework's list-view control on a QTreeView over a model of its own. Two views: report
// (rows under a header of columns) and list (one column of texts without a header). Items by
// index, each with the texts of its columns, a number of data and a state word: focused and
// selected (the focus kept apart from the selection, as the framework's control does) and a
// state image index in bits 12-15, drawn from the state image list before the item's text.
//
// Styles (ListCtrlCodes.h): LVS_SINGLESEL, LVS_SHOWSELALWAYS (without it the selection is
// drawn only while the control has the focus), LVS_SORTASCENDING (each new item goes in order
// of the texts, without regard to case), LVS_NOCOLUMNHEADER, LVS_NOSORTHEADER (header items do
// not click); extended style LVS_EX_FULLROWSELECT (a click anywhere in a row hits its item).
// Indexes out of range are ignored: the call answers FALSE, -1 or an empty value.
//
// Notifications go first to the control itself (OnChildNotify, the reflection a derived
// control overrides); those it does not consume are then emitted as the signals below, which
// the parent dialog connects to. Every change of an item's state or text is reported before
// (LVN_ITEMCHANGING: a result of TRUE vetoes it; the state then stays as it was) and after
// (LVN_ITEMCHANGED); a change by the user (a click, a key) vetoed for one item is undone for
// all. Clicks (NM_CLICK, NM_RCLICK, NM_DBLCLK) are reported when the button is released, keys
// (LVN_KEYDOWN) before the control acts on them. UI thread only.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/ListCtrlCodes.h"

#include <QString>
#include <QTreeView>

#include <vector>

class CImageList;
class CListCtrlModel;
class CListCtrlDelegate;
class CListCtrlHeader;
class CListCtrlSelection;
class QPainter;

class CListCtrl : public QTreeView {
    Q_OBJECT

public:
    explicit CListCtrl(QWidget* pParent = nullptr, DWORD dwStyle = LVS_REPORT | LVS_SHOWSELALWAYS);
    ~CListCtrl() override;

    // The control id its notifications carry (NMHDR::idFrom); 0 by default.
    UINT GetDlgCtrlID() const { return m_nID; }
    void SetDlgCtrlID(UINT nID) { m_nID = nID; }

    DWORD GetStyle() const { return m_dwStyle; }
    // Removes, then adds style bits (view, selection, sorting, header); TRUE.
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd);
    DWORD GetExtendedStyle() const { return m_dwExStyle; }
    // The new extended style; the previous one.
    DWORD SetExtendedStyle(DWORD dwNewStyle);

    // Columns. InsertColumn: the new column's index, -1 on failure (nCol beyond the end is
    // the end); a width of -1 sizes it to its heading.
    int InsertColumn(int nCol, const QString& strHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    BOOL DeleteColumn(int nCol);
    int GetColumnCount() const;
    // cx in pixels, or LVSCW_AUTOSIZE / LVSCW_AUTOSIZE_USEHEADER.
    BOOL SetColumnWidth(int nCol, int cx);
    int GetColumnWidth(int nCol) const;
    QString GetColumnHeading(int nCol) const;
    BOOL SetColumnHeading(int nCol, const QString& strHeading);

    // Items. InsertItem: the new item's index (in a sorted list where its text belongs), -1 on
    // failure; nItem beyond the end appends.
    int InsertItem(int nItem, const QString& strText);
    int InsertItem(int nItem, const QString& strText, LPARAM lParam, UINT nState = 0, UINT nStateMask = 0);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    BOOL SetItemText(int nItem, int nSubItem, const QString& strText);
    QString GetItemText(int nItem, int nSubItem) const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;

    // States: the bits of nMask set to those of nState (nItem -1: every item). FALSE when
    // vetoed or out of range.
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetItemState(int nItem, UINT nMask) const;
    // The next item after nItem (-1: the first) with every state in nFlags (LVNI_FOCUSED,
    // LVNI_SELECTED); -1 when none.
    int GetNextItem(int nItem, int nFlags) const;
    UINT GetSelectedCount() const;
    // Scrolls until the item is in view (bPartialOK: partly is enough).
    BOOL EnsureVisible(int nItem, BOOL bPartialOK);
    // Repaints items nFirst to nLast.
    BOOL RedrawItems(int nFirst, int nLast);
    BOOL Update(int nItem);

    // The item under the point (control coordinates, the viewport's) and where on it
    // (LVHT_*); -1 and LVHT_NOWHERE when none.
    int HitTest(const QPoint& point, UINT* pFlags = nullptr) const;
    // The item's rectangle (LVIR_BOUNDS, LVIR_ICON, LVIR_LABEL) in control coordinates.
    BOOL GetItemRect(int nItem, QRect* pRect, UINT nCode) const;
    // The rectangle of the item's state image (empty without one).
    QRect GetStateIconRect(int nItem) const;

    // The image list of a kind (LVSIL_STATE: the state images); the previous one. The control
    // does not own it.
    CImageList* SetImageList(CImageList* pImageList, int nImageListType);
    CImageList* GetImageList(int nImageListType) const;

    // Sorts the items by pfnCompare of their data; without a routine, by the texts of column
    // 0 without regard to case. The focus and selection stay with their items.
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);

    // Type-ahead: the item whose text begins with the typed text becomes focused and selected.
    void keyboardSearch(const QString& strSearch) override;

    // Makes header item nCol drawn by the control (OnDrawHeaderItem) or by the style.
    void SetHeaderItemOwnerDraw(int nCol, BOOL bOwnerDraw);

Q_SIGNALS:
    // LVN_ITEMCHANGING: *pResult TRUE refuses the change.
    void ItemChanging(const NMLISTVIEW& nm, LRESULT* pResult);
    void ItemChanged(const NMLISTVIEW& nm);
    void ItemInserted(const NMLISTVIEW& nm);
    void ItemDeleted(const NMLISTVIEW& nm);
    void AllItemsDeleted(const NMLISTVIEW& nm);
    void Click(const NMITEMACTIVATE& nm);
    void RClick(const NMITEMACTIVATE& nm);
    void DblClick(const NMITEMACTIVATE& nm);
    void ReturnPressed(const NMHDR& nm);
    void KeyDown(const NMLVKEYDOWN& nm);
    void HeaderItemClick(const NMHEADER& nm);

protected:
    // The control's own handling of a notification before its parent's (the framework's
    // reflection); TRUE consumes it, *pResult its answer. The base consumes none.
    virtual BOOL OnChildNotify(NMHDR* pNMHDR, LRESULT* pResult);
    // Draws an owner-drawn header item; the base draws its heading plainly.
    virtual void OnDrawHeaderItem(QPainter* pPainter, const QRect& rcItem, int nCol);

    // Sends a notification: the reflection, then the signal; its result.
    LRESULT SendNotify(NMHDR* pNMHDR);
    // A click notice (NM_CLICK, NM_RCLICK, NM_DBLCLK) at pt, the item under it filled in.
    void SendItemActivate(UINT nCode, const QPoint& pt);
    // The position of the event being handled, in control coordinates (the mouse press or
    // release under way, else the cursor).
    QPoint GetMessagePos() const;

    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    friend class CListCtrlSelection;
    friend class CListCtrlHeader;
    friend class CListCtrlDelegate;

    bool IsItem(int nItem) const { return nItem >= 0 && nItem < GetItemCount(); }
    void ApplyStyle();
    // The states of every item as the selection model shows them now.
    void ReadViewStates(std::vector<UINT>& states) const;
    // Reports the differences between the items' stored states and the view's, then stores
    // them; a veto puts the view back. FALSE when vetoed.
    bool CommitViewStates();
    // Reports and stores the items' new states (one per item) and shows them; FALSE when
    // vetoed (nothing changes).
    bool ApplyStates(const std::vector<UINT>& states);
    void ShowStoredStates();
    int WidthForColumn(int nCol, bool bUseHeader) const;

    CListCtrlModel* m_pModel = nullptr;
    CListCtrlDelegate* m_pDelegate = nullptr;
    CListCtrlHeader* m_pHeader = nullptr;
    CListCtrlSelection* m_pSelection = nullptr;
    CImageList* m_pStateImages = nullptr;
    CImageList* m_pSmallImages = nullptr;
    DWORD m_dwStyle;
    DWORD m_dwExStyle = 0;
    UINT m_nID = 0;
    int m_nSyncing = 0;
    int m_nFillColumn = -1;
    bool m_bPressed = false;
    bool m_bDoubleClicked = false;
    Qt::MouseButton m_pressButton = Qt::NoButton;
    QPoint m_ptMessage;
    bool m_bHaveMessagePos = false;
};
