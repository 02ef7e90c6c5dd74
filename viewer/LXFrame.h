// The query window: the MDI child frame of one query of the workspace. It keeps the messages
// that pass its query's filter (m_aplm), in the query's sort order, and three sets of them
// (deleted, bookmarked, marked); a splitter holds its one or two panes (CLXView), which show
// the array through the window's one table model. It fills itself from the workspace's
// messages when it is made, takes new ones as the workspace hands them on (following the end,
// or sorting them in), sorts, shows and hides field columns and keeps the column widths and
// headings in step across its panes. Deleting, restoring, the bookmark and mark commands,
// refreshing and closing are in LXFrameDeletion.cpp. Use on the UI thread.
#pragma once

#include "core/LXArray.h"
#include "core/LogMsg.h"
#include "platform/qt/MDIChildWnd.h"

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class CCmdUI;
class CLXDoc;
class CLXQuery;
class CLXView;
class CMessageListModel;
class CMessageRowMap;
class CSplitterWnd;

class CLXFrame : public CMDIChildWnd {
    Q_OBJECT

public:
    // A set of messages of the window (no references: each holds only messages of m_aplm).
    using MessageSet = std::unordered_map<const CLogMsg*, WORD>;

    // The flags of Refresh: keep the deleted set; ask about deleted messages first; keep each
    // pane's focus; and its selection too (with REFRESH_KEEP_FOCUS); do not sort.
    static constexpr DWORD REFRESH_KEEP_DELETED = 0x1;
    static constexpr DWORD REFRESH_ASK_DELETED = 0x2;
    static constexpr DWORD REFRESH_KEEP_FOCUS = 0x10;
    static constexpr DWORD REFRESH_KEEP_SELECTION = 0x100;
    static constexpr DWORD REFRESH_NO_SORT = 0x1000;
    // The command's refresh, and the filter editor's after it changed the filter.
    static constexpr DWORD REFRESH_COMMAND = REFRESH_KEEP_SELECTION | REFRESH_KEEP_FOCUS | REFRESH_ASK_DELETED;
    static constexpr DWORD REFRESH_FILTER_CHANGED = REFRESH_KEEP_SELECTION | REFRESH_KEEP_FOCUS | REFRESH_KEEP_DELETED;

    // The splitter's panes at most, and the smallest pane.
    static constexpr int MAX_PANES = 2;
    static constexpr int MIN_PANE_SIZE = 20;
    // The array's growth step once the window is filled.
    static constexpr ULONG MESSAGE_GROW_BY = 1000;
    // RemoveRows tells the model of each run of rows up to this many runs, and resets it
    // beyond.
    static constexpr size_t MAX_REMOVE_RUNS = 64;

    explicit CLXFrame(QWidget* pParent = nullptr);
    ~CLXFrame() override;

    // The query state: nothing to save (as created); changed and not saved in the workspace
    // (closing asks); saved in the workspace (its changes go with the workspace).
    enum { QUERY_STATE_NEW = 0, QUERY_STATE_CHANGED = 1, QUERY_STATE_SAVED = 2 };
    int m_nQueryState = QUERY_STATE_NEW;
    // The query shown in this window (the workspace owns it); linked before the frame is
    // loaded.
    CLXQuery* m_pQuery = nullptr;
    // The query's messages in display order, each holding a reference.
    CLXRefArray<CLogMsg> m_aplm;
    // The messages of m_aplm shown as deleted (value 1), bookmarked, marked. Every operation
    // that drops a message from m_aplm drops it from the three sets (RemoveRows does).
    MessageSet m_mapDeleted;
    MessageSet m_setBookmarks;
    MessageSet m_mapMarks;

    // The workspace the window was loaded for; valid while m_pQuery is set (a workspace that
    // goes unlinks its queries' windows first).
    CLXDoc* m_pWorkspace = nullptr;

    // --- creation
    // Before the frame is made: maximised when the viewer remembers maximised query windows
    // and the workspace shows no view yet.
    virtual BOOL PreCreateWindow();
    // The frame with its splitter and first pane, then filled from the workspace's messages
    // that pass the filter (sorted when the query is); FALSE when that fails (out of memory).
    BOOL LoadFrame(UINT nIDResource, CDocument* pDocument, const ViewFactory& createView,
                   CMDIFrameWnd* pParentFrame = nullptr) override;
    void InitialUpdateFrame(CDocument* pDocument, BOOL bMakeVisible) override;
    // The main window's title, then the window text: the query's name.
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    // Activation installs the workspace's shared menu (with its Window popup); deactivation
    // only refreshes the MDI menu.
    virtual void OnUpdateFrameMenu(BOOL bActivate);

    // The workspace document of this window, or nullptr.
    CLXDoc* GetWorkspace() const;
    // The window's one table model (shared by its panes).
    CMessageListModel* GetModel() const { return m_pModel.get(); }

    // --- messages
    // Appends the given messages that pass the filter. bNotify: messages from connections
    // (the panes follow the end, or an auto-sorted window sorts them in); bAll: the workspace
    // hands them to every window (restored messages), which sorts them in when sorted.
    void AddMessages(const CLXRefArray<CLogMsg>& raplm, BOOL bNotify, BOOL bAll);
    // Sorts the array by the query's sort fields (nothing when it has none); with
    // bKeepSelection every pane keeps its focus and selection.
    void Sort(BOOL bKeepSelection);
    // Empties the window.
    void RemoveAllMessages();
    // Drops the rows (numbers in descending order) from the array, the three sets and every
    // pane, releasing the references.
    void RemoveRows(const std::vector<ULONG>& aRowsDescending);
    // The row of the message, or LX_INVALID_ULONG.
    ULONG FindMessage(const CLogMsg* plm) const;
    // Before nCount calls of FindMessage in a row (a selection restored).
    void PrepareFindMessages(size_t nCount) const;
    // The three-way order of two messages under the query's sort fields (object addresses
    // last, so never 0 for two messages).
    static int CompareMessages(const CLXQuery& rQuery, const CLogMsg* plmA, const CLogMsg* plmB) noexcept;
    // The state image of the message's row (deleted over bookmark over mark).
    int GetStateImage(const CLogMsg* plm) const;

    // --- query settings
    // The query's settings changed: the workspace is modified, and a new query becomes changed.
    void SetQueryChanged();
    void OnUpdateQueryField(CCmdUI* pCmdUI);
    // Every pane's column headings from the query's fields.
    void SetColumnHeadings();
    // A pane's header reported a new width for a column (not the icon column).
    void OnColumnWidthChanged(CLXView* pSender, int nColumn, int nWidth);
    // The filter editor and the display settings (the Display Settings commands: their pages).
    void EditFilter(QWidget* pParent);
    void EditDisplaySettings(int nPage, QWidget* pParent);

    // --- panes
    // The splitter's panes, one or two.
    std::vector<CLXView*> GetViews() const;
    // The pane with the focus, else the last one active; nullptr when none.
    CLXView* GetActivePane() const;
    void SetRedraw(BOOL bRedraw);
    void InvalidateViews();
    void DeselectAllViews();
    void SaveViewSelections(BOOL bSelection);
    void RestoreViewSelections(BOOL bSelection);
    // Every pane shows no rows (their saved focus and selection stay).
    void ResetViews();
    // Splits into two panes and back (F11); the focus to the next or previous pane (F6,
    // Shift+F6).
    void OnWindowSplit();
    void OnNextPane(BOOL bPrevious);

    // --- deletion, restore, refresh and closing (LXFrameDeletion.cpp)
    // Removes the rows (descending) here and deletes their messages in the workspace and the
    // other windows.
    void DeleteRows(const std::vector<ULONG>& aRowsDescending);
    // Messages deleted in another window: shown as deleted here, or (bRemove, or a query that
    // deletes automatically) dropped from the window.
    void DeleteMessages(const CLXRefArray<CLogMsg>& raplm, BOOL bRemove);
    // Gives the deleted messages back to the workspace and to every window (this one too with
    // bAllWindows); nothing when none is deleted.
    void RestoreDeleted(BOOL bAllWindows);
    // Applies the query again to the workspace's messages (REFRESH_ flags).
    void Refresh(DWORD dwFlags);
    // The closing procedure (the save question, the deleted messages); the window is destroyed
    // unless the user cancels.
    void CloseQuery(BOOL bActivate);
    // Before the workspace is saved or closed: TRUE when it may go on. bAllowClose: a query
    // the user chose not to keep closes its window; bAskDeleted: deleted messages are asked
    // about (restore them, lose them, or cancel); bActivate: the window comes to the front
    // for its question.
    BOOL CanCloseQuery(BOOL bAllowClose, BOOL bAskDeleted, BOOL bActivate);
    // The save-query question for a changed query: IDYES, IDNO or IDCANCEL.
    int PromptSaveQuery(BOOL bAskRestore, BOOL bActivate);
    // The window is going: the query leaves the workspace unless it is saved there.
    void OnDestroyQuery();
    void OnRestore();
    void OnUpdateRestore(CCmdUI* pCmdUI);
    void OnToggleBookmarks();
    void OnUpdateToggleBookmarks(CCmdUI* pCmdUI);
    void OnClearBookmarks();
    void OnUpdateClearBookmarks(CCmdUI* pCmdUI);
    void OnToggleMarks();
    void OnUpdateToggleMarks(CCmdUI* pCmdUI);
    void OnClearMarks();
    void OnUpdateClearMarks(CCmdUI* pCmdUI);
    void OnRefresh();
    void OnUpdateRefresh(CCmdUI* pCmdUI);
    // Some message of this window is shown as deleted.
    BOOL HasDeletedMessages() const { return m_mapDeleted.empty() ? FALSE : TRUE; }

    // Commands go to the active pane first, then to the window's own table.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;

protected:
    // Closing a query window runs the closing procedure.
    void OnClose() override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    // The sort fields in priority order: (field, descending).
    using SortKeys = std::vector<std::pair<int, bool>>;
    static SortKeys GetSortKeys(const CLXQuery& rQuery);
    static int CompareByKeys(const SortKeys& aKeys, const CLogMsg* plmA, const CLogMsg* plmB) noexcept;
    // Sorts the array (the rows from ulSortedCount on are new and merged into the sorted ones
    // before them when those are in the current order). True for a merge, whose positions go
    // to paulOlderBefore: for each new row in order, the number of older rows before it.
    bool SortArray(ULONG ulSortedCount, std::vector<ULONG>* paulOlderBefore = nullptr);
    // The rows before ulSortedCount are in the query's current order: new rows after them merge.
    bool CanMerge(ULONG ulSortedCount) const;
    void SortWhole(const SortKeys& aKeys);
    // Fills the array from the workspace at creation; FALSE when memory runs out.
    BOOL FillFromWorkspace();
    void OnQueryField(UINT nID);
    CLXView* CreatePane();

    std::unique_ptr<CMessageListModel> m_pModel;
    std::unique_ptr<CMessageRowMap> m_pRowMap;
    CSplitterWnd* m_pSplitter = nullptr;
    CLXView* m_pLastActivePane = nullptr;
    QMetaObject::Connection m_focusConnection;
    BOOL m_bCreateMaximized = FALSE;
    // The keys the array was last sorted by (the rows before m_ulSortedCount are in that order).
    SortKeys m_aSortedBy;
    ULONG m_ulSortedCount = 0;
};
