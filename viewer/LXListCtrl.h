// The list control of the viewer's editing dialogs: the framework's list-view control with
// four behaviours, chosen per list by a style word given to Setup:
// - LXLVS_SINGLE_COLUMN: one column, kept at the width of its widest text and its heading;
// - LXLVS_CHECKS: a check box before each item with four states (0 unchecked, 1 checked,
//   2 checked and greyed, 3 greyed), drawn as the item's state image; the check style says
//   what the user's click on a box or Space does;
// - LXLVS_SEL: a current item (single selection) whose fields the parent dialog shows and
//   saves: before a click or a navigation key moves it the parent's UpdateData(TRUE) is asked
//   (FALSE keeps it), after it moves the parent's UpdateData(FALSE) shows the new one;
// - LXLVS_HOTKEY: a heading drawn by the list with its mnemonic underlined; Alt+the mnemonic
//   moves the focus to the list.
// It also fills itself from a filter, a retry schedule or message keys, and collects the
// checked rows. The parent is the nearest dialog or page above the list (CLXDialog,
// CPropertyPage) unless SetUpdateDataFunction names another exchange. Item indexes out of
// range are ignored. UI thread only.
#pragma once

#include "platform/qt/ImageList.h"
#include "platform/qt/ListCtrl.h"

#include <functional>

class CFilter;
class CLXStringArray;
class CRetrySchedule;
class QShortcut;

// The style word.
inline constexpr DWORD LXLVS_SINGLE_COLUMN = 1;
inline constexpr DWORD LXLVS_CHECKS = 2;
inline constexpr DWORD LXLVS_SEL = 4;
inline constexpr DWORD LXLVS_HOTKEY = 8;

// Check styles beyond the framework's BS_CHECKBOX (only the program changes checks) and
// BS_AUTOCHECKBOX (the user toggles 0 and 1): the user cycles 0, 1, 3.
inline constexpr DWORD BS_AUTO3STATE_NOCHECK = 0xA8;

// The check states.
inline constexpr int LXCHECK_NONE = -1; // an item without a state image
inline constexpr int LXCHECK_UNCHECKED = 0;
inline constexpr int LXCHECK_CHECKED = 1;
inline constexpr int LXCHECK_CHECKED_GREY = 2;
inline constexpr int LXCHECK_GREY = 3;

// The check-change notification, sent to the parent when the user changes an item's check.
inline constexpr int LXLVN_CHECKCHANGED = -198;
struct NMLXCHECK {
    NMHDR hdr;
    int iItem = -1;
    int iOldCheck = 0;
    int iNewCheck = 0;
};

// The message the list posts to itself to size its column once a delete is complete.
inline constexpr int WM_LX_AUTOSIZE = 0x8000 + 1200;

// The bitmap of the four check images and their size.
inline constexpr UINT IDB_CHECKS = 192;
inline constexpr int kCheckImageSize = 11;

class CLXListCtrl : public CListCtrl {
    Q_OBJECT

public:
    explicit CLXListCtrl(QWidget* pParent = nullptr, DWORD dwStyle = LVS_REPORT | LVS_SHOWSELALWAYS);
    ~CLXListCtrl() override;

    // Once, from the parent's initialisation. pSubclass, when given, is a placeholder widget
    // whose place in its parent's layout and tab order the list takes (the placeholder is
    // then deleted); otherwise the list is already where it belongs. pszHeading heads the single column and the hot-key heading
    // (with a '&' mnemonic); dwCheckStyle is the check style of LXLVS_CHECKS; pWndAfter is the
    // control before the heading in the tab order.
    void Setup(QWidget* pSubclass, DWORD dwLXStyle, const QString& strHeading = {}, DWORD dwCheckStyle = 0,
               QWidget* pWndAfter = nullptr);

    // Appends an item with the text and data; its index, -1 on failure. A check list gives it
    // check 0.
    int AddItem(const QString& strText, LPARAM lParam);
    // The text of column 0; a single-column list sizes its column again.
    BOOL SetItemText(int nItem, const QString& strText);
    using CListCtrl::SetItemText;

    // The item's check, 0 to 3; -1 without a state image.
    int GetCheck(int iItem) const;
    // Sets the check without a notification.
    void SetCheck(int iItem, int iCheck);
    // The user's toggle of one item (the check style's table); LXLVN_CHECKCHANGED when the
    // check changed.
    void ToggleCheck(int iItem);
    // Toggles iItemHit and, when it is selected and its check changed, gives every other
    // selected item its new check (one notification, for iItemHit).
    void ToggleCheckSelection(int iItemHit);

    // The data of the current item (the object its row stands for); 0 for none.
    LPARAM Current() const;
    int GetCurrentIndex() const { return m_iCurrent; }
    // Makes item iIdx current, focused and selected, without asking the parent; the result of
    // setting the state.
    BOOL SetCurrent(int iIdx);
    // Deletes the current item; the item before (item 0 after the first) becomes current, or
    // the parent shows no current item. Whether the delete succeeded.
    BOOL DeleteCurrent();

    // Refill the list: a filter's selectors (main list checked, exceptions unchecked) under
    // "Inclusion Filter" or "Exclusion Filter"; the steps of a retry schedule in three columns;
    // message keys and their descriptions in a plain check list. nullptr empties the list.
    void ShowFilter(const CFilter* pFilter);
    void ShowRetrySchedule(const CRetrySchedule* prs);
    void ShowMessageKeys(const CLXStringArray& keys, const CLXStringArray& descriptions);
    // The texts of column 0 (and of column 1 into pDescriptions when given) of every item in
    // check 1, in list order; both arrays are emptied first.
    void GetCheckedItems(CLXStringArray& keys, CLXStringArray* pDescriptions) const;

    // The parent's exchange the list asks (TRUE: save and validate, FALSE: show); by default
    // that of the nearest CLXDialog or CPropertyPage above the list.
    void SetUpdateDataFunction(std::function<BOOL(BOOL)> fn) { m_updateData = std::move(fn); }

    // Type-ahead; in a list with a current item the parent is asked first, as for Down.
    void keyboardSearch(const QString& strSearch) override;

    DWORD GetLXStyle() const { return m_dwLXStyle; }
    DWORD GetCheckStyle() const { return m_dwCheckStyle; }
    const QString& GetHeading() const { return m_strHeading; }

Q_SIGNALS:
    // LXLVN_CHECKCHANGED, sent synchronously.
    void CheckChanged(const NMLXCHECK& nm);

protected:
    BOOL OnChildNotify(NMHDR* pNMHDR, LRESULT* pResult) override;
    void OnDrawHeaderItem(QPainter* pPainter, const QRect& rcItem, int nCol) override;

    bool event(QEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    BOOL ParentUpdateData(BOOL bSaveAndValidate);
    // Sizes column 0 LVSCW_AUTOSIZE_USEHEADER; the result.
    BOOL AutoSize();
    void PostAutoSize();
    void ToggleAtCursor();
    void ToggleItemOrSelection(int iItem);
    // Empties the list; with bColumns also its columns.
    void Clear(bool bColumns);
    void BuildCheckImages();
    // Puts the list in the placeholder's turn in its window's tab order.
    void TakeTabTurn(QWidget* pPlaceholder);

public:
    int m_iCurrent = -1;
    BOOL m_bInternalChange = FALSE;
    DWORD m_dwLXStyle = 0;
    DWORD m_dwCheckStyle = 0;
    QString m_strHeading;
    CImageList m_imlChecks;
    // The heading's mnemonic: Alt+its letter moves the focus to the list.
    QShortcut* m_wndHotKey = nullptr;

private:
    std::function<BOOL(BOOL)> m_updateData;
};
