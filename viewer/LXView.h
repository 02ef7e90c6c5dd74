// The message list of a query window: one pane of the window's splitter. The list holds no rows
// of its own: it shows the window's array (CLXFrame::m_aplm) through the window's one table
// model (CMessageListModel), shared by every pane, and asks for the text of a cell only when the
// cell is painted. Each pane has its own selection and its own focus (the current row; a row can
// have the focus without being selected).
//
// Column 0 is the icon column: the row's state image (deleted over bookmark over mark) and, with
// the show-icons preference, its type icon; the user cannot resize it. Column k (k >= 1) shows
// the field at display position k - 1. A click on a column's header sorts by that field; a drag
// of a header's edge changes the field's width in the query and in every pane.
//
// The pane carries the row commands (Select All, Delete, next and previous bookmark, remember
// and go to a time), type-ahead on the first displayed column, and the context menus (over the
// rows and over the header). Use on the UI thread.
#pragma once

#include "core/LXArray.h"
#include "core/LogMsg.h"
#include "platform/qt/View.h"

#include <QPoint>
#include <QString>

#include <unordered_map>
#include <vector>

class CCmdUI;
class CLXFrame;
class CReportList;
class QTableView;

class CLXView : public CView {
    Q_OBJECT

public:
    // The state images of column 0 (bitmaps 148-151); STATE_IMAGE_UNUSED is loaded, never shown.
    enum EStateImage {
        STATE_IMAGE_NONE = 0,
        STATE_IMAGE_BOOKMARK = 1,
        STATE_IMAGE_MARK = 2,
        STATE_IMAGE_UNUSED = 3,
        STATE_IMAGE_DELETED = 4,
        STATE_IMAGE_COUNT = 4,
    };
    // The bitmap of each state image, in image order (1-4).
    static constexpr UINT IDB_STATE_FIRST = 148;
    static constexpr UINT IDB_STATE_LAST = 151;
    // Width of the state images, and of the icon column without type icons.
    static constexpr int STATE_IMAGE_WIDTH = 14;
    static constexpr int ICON_COLUMN_WIDTH = 18;

    // The bits of SetItemState and GetItemState.
    static constexpr UINT ITEM_FOCUSED = 0x1;
    static constexpr UINT ITEM_SELECTED = 0x2;

    // The modes of the search loop: a bookmarked row; the text search of the find commands;
    // the first displayed column equal to a text (case-sensitive); starting with it (any case).
    enum EFindMode {
        FIND_BOOKMARK = 0,
        FIND_TEXT = 1,
        FIND_EXACT = 2,
        FIND_PARTIAL = 3,
    };

    explicit CLXView(QWidget* pParent = nullptr);
    ~CLXView() override;

    // Sets the pane up on its window: the model, the preferences (grid lines, icons), the
    // columns, and with an automatically refreshed window that is not sorted in the last row
    // focused, selected and in view.
    void OnInitialUpdate() override;

    // The list widget of the pane.
    QTableView* GetList() const;

    // --- rows, focus and selection
    int GetItemCount() const;
    // The focused row, -1 when none.
    int GetFocusedItem() const;
    // The first row shown and how many rows fit in the pane.
    int GetTopIndex() const;
    int GetCountPerPage() const;
    ULONG GetSelectedCount() const;
    // Refills m_aplmSelected with the messages of the selected rows (in row order); the count.
    ULONG GetSelectedMessages();
    // The selected row numbers, descending; the count.
    ULONG GetSelectedIndexes(std::vector<ULONG>& raIndexes) const;
    // Keeps the focused message (and whether its row is in view) and with bSelection the
    // selected messages, for RestoreSelection after the rows change.
    void SaveSelection(BOOL bSelection);
    // Focuses the saved message's row again when it is still shown (in view when it was), and
    // with bSelection selects the saved messages still shown; the others are dropped.
    void RestoreSelection(BOOL bSelection);
    // The focus and the selected runs by row, for a move of the rows that only puts new rows
    // among them (a sorted window's merge of a batch).
    struct ROWSELECTION {
        int nFocus = -1;
        BOOL bFocusVisible = FALSE;
        std::vector<std::pair<ULONG, ULONG>> aRuns; // first and last row, ascending
    };
    // Of the rows before ulOldRows (the rows from there on are new, neither focused nor selected).
    void SaveSelectionRows(ROWSELECTION& rSaved, ULONG ulOldRows) const;
    // Focus and selection on the rows saved, now that new rows were put among them: for each new
    // row in order, aulOlderBefore holds the number of saved rows before it. Focus in view again
    // when it was.
    void RestoreSelectionRows(const ROWSELECTION& rSaved, const std::vector<ULONG>& aulOlderBefore);
    // The list shows no rows (the saved focus and selection stay).
    void ResetItems();
    // nCount messages were appended to the window (the model shows them already). With bFollow,
    // a pane whose focus was on the last row, in view, moves focus and selection to the new
    // last row and keeps it in view.
    void OnItemsAdded(ULONG nCount, BOOL bFollow);
    void DeselectAll();
    // Sets the bits of nMask (ITEM_FOCUSED, ITEM_SELECTED) of row nRow to those of nState;
    // nRow -1 is every row.
    void SetItemState(int nRow, UINT nState, UINT nMask);
    UINT GetItemState(int nRow, UINT nMask) const;
    // The search hit step: focus and selection on that row alone, scrolled wholly into view.
    void MoveToRow(int nRow);

    // --- columns (the model has them; the pane keeps their widths)
    // The column of the field (or FIELD_COUNT: the icon column) takes the query's width.
    void InsertFieldColumn(int nField);
    // The columns built again from the query's display order (the window's model follows it),
    // with their widths; without bKeepIconColumn the icon column's width is set too.
    void RebuildColumns(BOOL bKeepIconColumn);
    // Every displayed field's column takes the width stored in the query.
    void ApplyColumnWidths();
    // The user dragged the width of the field's column to nWidth: the query and every pane.
    void SaveColumnWidth(int nField, int nWidth);
    // The column's width in this pane, set by code (not a user's change).
    void SetColumnWidth(int nColumn, int nWidth);
    int GetColumnWidth(int nColumn) const;
    // The width of the icon column: the state images, and the type icons when shown.
    int GetIconColumnWidth() const;
    // After the model's columns changed: selected rows are selected across every column.
    void ReselectWholeRows();

    // --- search
    // The search loop: the first row from nStart (wrapping) that matches in the mode; -1 when
    // none does or the window has no messages.
    int FindFrom(int nStart, BOOL bForward, int nMode, const QString& strText = QString());
    // From the row after the focus (the first without), forward; FALSE with nothing changed
    // when no row matches, else the hit is focused and selected.
    BOOL FindNextMatch(int nMode);
    // From the row before the focus (the last without), backward.
    BOOL FindPrevious(int nMode);

    // Repaints every visible row.
    void InvalidateRows();
    // Redraw off while a bulk change runs.
    void SetRedraw(BOOL bRedraw);

    // --- commands
    void OnEditSelectAll();
    void OnUpdateEditSelectAll(CCmdUI* pCmdUI);
    void OnEditDelete();
    void OnUpdateEditDelete(CCmdUI* pCmdUI);
    void OnNextBookmark();
    void OnPrevBookmark();
    void OnUpdateBookmarkMove(CCmdUI* pCmdUI);
    void OnRememberTime();
    void OnGotoTime();
    // Find... (Ctrl+F): the find dialog, then under the wait cursor its action: Find Next
    // in the chosen direction, or every matching message into the bookmarks or the marks (a
    // repaint when any matched). No match: box 5051 with the newest search text.
    void OnEditFind();
    void OnUpdateEditFind(CCmdUI* pCmdUI);
    // F3: the next match downward, whatever the stored direction; Shift+F3: the previous one.
    // With the newest search text and the stored options; no match: box 5051.
    void OnEditFindNext();
    void OnEditFindPrevious();
    void OnUpdateEditFindAgain(CCmdUI* pCmdUI);
    // Properties (Enter, a double click on a row): the details of the selected messages.
    void OnEditProperties();
    void OnUpdateEditProperties(CCmdUI* pCmdUI);
    // Go To (Ctrl+G): the go-to dialog with the focused row's number (rows count from 1
    // there); OK focuses and selects the row asked for. Enabled while the window has messages.
    void OnEditGoto();
    void OnUpdateEditGoto(CCmdUI* pCmdUI);

    // The time that Ctrl+Shift+F3 remembered (shared by every pane of the program).
    static BOOL HasRememberedTime();
    static DWORDLONG GetRememberedTime();
    static void ForgetRememberedTime();

    // The window whose array the pane shows; set at the initial update.
    CLXFrame* m_pFrame = nullptr;
    // The focused message when the selection was saved (identity only, no reference).
    CLogMsg* m_plmFocus = nullptr;
    // Its row was in view then.
    BOOL m_bFocusVisible = FALSE;
    // The saved selection, and the result of GetSelectedMessages, with references.
    CLXRefArray<CLogMsg> m_aplmSelected;

    // A click on a column's header: sort by its field (nothing for the icon column or a
    // column without a field).
    void OnColumnClick(int nColumn);
    // The context menus: popup 1 over the header, popup 0 over the rows; from the keyboard the
    // list's own handling.
    BOOL OnContextMenu(QWidget* pWnd, QPoint point);

private:
    // Every message of the window that passes the text test joins the set (in array order;
    // nothing leaves it); the number that matched.
    ULONG AddTextMatches(std::unordered_map<const CLogMsg*, WORD>& rSet) const;
    // Box 5051 with the newest search text.
    static void ReportTextNotFound();

    CReportList* m_pList = nullptr;
    // Widths set by code are not the user's changes.
    BOOL m_bSettingWidths = FALSE;
};
