// The Manage Queries dialog (dialog 177): every query of the workspace in one sorted check
// list (the check tells that the query has a window), with buttons that activate, rename,
// edit the display settings or the filter of, create, copy and delete queries. It keeps no
// data of its own: the workspace's query list and each query's window are the truth, and the
// list is brought back in line with them after each operation.
//
// Each row carries a stable id of its own, never the query's address: an id is resolved to
// its query only through the workspace's query list, so a row whose query went with its
// window resolves to no query and nothing touches the freed query. A list-box failure shows
// box 5002 and, where the list can no longer be trusted, ends the dialog. UI thread only.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/LXDialog.h"

#include <array>
#include <unordered_map>

class CLXCheckListBox;
class CLXDoc;
class CLXDocTemplate;
class CLXFrame;
class CLXQuery;
class QLabel;
class QPushButton;

inline constexpr UINT IDD_MANAGE_QUERIES = 177;
inline constexpr UINT IDC_MANAGE_QUERIES_LIST = 1311;
inline constexpr UINT IDC_MANAGE_QUERIES_ACTIVATE = 1008;
inline constexpr UINT IDC_MANAGE_QUERIES_RENAME = 1241;
inline constexpr UINT IDC_MANAGE_QUERIES_SETTINGS = 1314;
inline constexpr UINT IDC_MANAGE_QUERIES_FILTER = 1235;
inline constexpr UINT IDC_MANAGE_QUERIES_NEW = 1057;
inline constexpr UINT IDC_MANAGE_QUERIES_COPY = 1059;
inline constexpr UINT IDC_MANAGE_QUERIES_DELETE = 1032;

class CManageQueriesDlg : public CLXDialog {
    Q_OBJECT

public:
    // The dialog over pDoc's queries; pTemplate opens and activates their windows.
    CManageQueriesDlg(CLXDoc* pDoc, CLXDocTemplate* pTemplate, QWidget* pParent);
    ~CManageQueriesDlg() override;

    // IDCANCEL (Close, Activate, a list failure).
    using CLXDialog::DoModal;

    CLXCheckListBox* QueryList() const { return m_pList; }
    QPushButton* ActivateButton() const { return m_pActivate; }
    QPushButton* RenameButton() const { return m_pRename; }
    QPushButton* SettingsButton() const { return m_pSettings; }
    QPushButton* FilterButton() const { return m_pFilter; }
    QPushButton* NewButton() const { return m_pNew; }
    QPushButton* CopyButton() const { return m_pCopy; }
    QPushButton* DeleteButton() const { return m_pDelete; }
    QPushButton* CloseButton() const { return m_pClose; }

protected:
    void OnInitDialog() override;

private:
    // The result of reading an item's query: the list failed (box shown), or the query (nullptr
    // when the item carries none, or its query is no longer in the workspace).
    enum class Read { Failed, Done };

    void OnSelchangeList();
    void OnDblclkList(int nIndex);
    void OnCheckChange(int nIndex);
    void OnActivate();
    void OnRename();
    void OnSettings();
    void OnFilter();
    void OnNew();
    void OnCopy();
    void OnDelete();

    // The query of item nIndex, through its id and the workspace's query list.
    Read QueryOfItem(int nIndex, CLXQuery*& rpQuery);
    // The selected item's query (nullptr for none selected).
    Read SelectedQuery(CLXQuery*& rpQuery);
    // The query of an id, when it is still in the workspace.
    CLXQuery* QueryOfId(DWORD dwId) const;
    // Adds the query under a new id (or dwId when given); its index, -1 after the box.
    int AddItem(CLXQuery* pQuery, DWORD dwId = 0);
    // The item of the id, -1 when none.
    int FindItem(DWORD dwId) const;
    // Deletes item nIndex and forgets its id.
    void DeleteItem(int nIndex);
    // Drops the items whose queries left the workspace, so that no id outlives its query.
    void DropGoneQueries();
    // Step 3 after Copy and New: the new query at the end of the workspace joins the list,
    // selected and checked.
    void AddNewQuery();
    // Every item checked exactly when its query has a window; FALSE (the dialog ended) when an
    // item could not be read.
    BOOL RefreshChecks();
    // A window for the selected query when it has none; the window, nullptr when none.
    CLXFrame* FrameForSelection();
    // The box of a list failure.
    void ListError();

    CLXDoc* m_pDoc;
    CLXDocTemplate* m_pTemplate;
    QLabel* m_pLabel = nullptr;
    CLXCheckListBox* m_pList = nullptr;
    QPushButton* m_pActivate = nullptr;
    QPushButton* m_pRename = nullptr;
    QPushButton* m_pSettings = nullptr;
    QPushButton* m_pFilter = nullptr;
    QPushButton* m_pNew = nullptr;
    QPushButton* m_pCopy = nullptr;
    QPushButton* m_pDelete = nullptr;
    QPushButton* m_pClose = nullptr;
    // The six buttons that need a selected item.
    std::array<QPushButton*, 6> m_apButtons{};
    // The rows' ids and their queries (looked up in the workspace before any use).
    std::unordered_map<DWORD, CLXQuery*> m_mapQueries;
    DWORD m_dwNextId = 1;
};
