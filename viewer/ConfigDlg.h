// The configuration editor (dialog 188, "Edit / Save / Upload Configurations"): the workspace's
// server configurations, one row each, created (New, Copy), edited on four tab pages (General,
// Settings, Message Handlers, Forwarders) and deleted.
//
// The editor works on the workspace's own configuration objects, not on copies: a value a page
// accepts is stored into the configuration at once, New, Copy and Delete change the
// workspace's array at once, and nothing is written back or undone when the editor closes. The
// workspace is marked modified when the editor opens.
//
// Every way out of a page or a configuration asks the pages first (UpdateData(TRUE)): a page
// that refuses its data (its one box shown, its field focused) keeps the user where he is, for
// a tab click, Ctrl+Tab, Alt+G/S/M/F, another configuration, New, Copy, Close and Escape.
//
// DoModal: IDOK when the user closed it; IDCANCEL after a failure while opening (5001 for a
// page, 5002 for a row) or when a new row could not be added. UI thread only.
#pragma once

#include "core/LXArray.h"
#include "platform/base/WinTypes.h"
#include "platform/qt/LXDialog.h"

#include <QString>

class CConfigPage;
class CLXDoc;
class CLXListCtrl;
class CServerConfig;
class CTabPageHost;
class QKeyEvent;
class QLabel;
class QPushButton;

inline constexpr UINT IDD_CONFIG = 188;
inline constexpr UINT IDD_CONFIG_GENERAL = 110; // then Settings, Message Handlers, Forwarders
inline constexpr UINT IDC_CONFIG_LIST = 1358;
inline constexpr UINT IDC_CONFIG_NEW = 1057;
inline constexpr UINT IDC_CONFIG_COPY = 1467;
inline constexpr UINT IDC_CONFIG_DELETE = 1032;
inline constexpr UINT IDC_CONFIG_TABS = 1437;
inline constexpr UINT IDC_CONFIG_NO_SELECTION = 1364;

// The tabs, in order (a page's index in m_apDlgs is its tab).
inline constexpr int CONFIG_TAB_GENERAL = 0;
inline constexpr int CONFIG_TAB_SETTINGS = 1;
inline constexpr int CONFIG_TAB_HANDLERS = 2;
inline constexpr int CONFIG_TAB_FORWARDERS = 3;
inline constexpr int CONFIG_TAB_COUNT = 4;

class CConfigDlg : public CLXDialog {
    Q_OBJECT

public:
    // The configurations of pDoc, else of the application's open workspace.
    explicit CConfigDlg(QWidget* pParent, CLXDoc* pDoc = nullptr);
    ~CConfigDlg() override;

    using CLXDialog::DoModal;

    // The configuration of the list's current row; nullptr when there is none.
    CServerConfig* Current() const;

    // The editor's keys, offered every key press for the editor or one of its pages (and the
    // detail pages of the handler and forwarder pages): Ctrl+Tab / Ctrl+Shift+Tab (the next /
    // previous tab, wrapping) and Alt+G, Alt+S, Alt+M, Alt+F, through the same check as a click
    // on a tab; TRUE when the key was one of them (taken, whether the tab changed or not).
    BOOL HandleTabKeys(QKeyEvent* pMsg);

    // Before the selected tab changes from iFrom: the page left is validated (when bValidate
    // and a configuration is current) and hidden; FALSE when it refused its data (the tab
    // stays).
    BOOL OnSelchangingTab(int iFrom, BOOL bValidate = TRUE);
    // After the tab iTo has been selected: its page shown with its first field focused, or,
    // without a current configuration, the focus on the list.
    void OnSelchangeTab(int iTo);

    // New (pCopyFrom nullptr) or Copy: validates the current configuration, appends a
    // configuration named MakeUniqueName() and shows its General page.
    void NewConfig(const CServerConfig* pCopyFrom);
    // The first "Configuration n" (n = 1, 2, ...) that no row carries (compared exactly).
    QString MakeUniqueName() const;

    // The page of a tab (nullptr out of range or before the editor is initialised).
    CConfigPage* GetPage(int iTab) const;
    CLXDoc* GetDocument() const { return m_pDoc; }
    CTabPageHost* GetTabControl() const { return m_pTabs; }
    QPushButton* NewButton() const { return m_pNew; }
    QPushButton* CopyButton() const { return m_pCopy; }
    QPushButton* DeleteButton() const { return m_pDelete; }
    QPushButton* CloseButton() const { return m_pClose; }
    QLabel* NoSelectionStatic() const { return m_pNoSelection; }

    CConfigPage* m_apDlgs[CONFIG_TAB_COUNT] = {};
    CLXPtrArray<CServerConfig>* m_paConfigs; // the workspace's (owned there)
    // TRUE only while the editor's exchange passes on to the pages.
    BOOL m_bUpdatingPages = FALSE;
    CLXListCtrl& m_listConfigs; // one row per configuration (a child of the editor)

protected:
    void OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // Close, and Escape the same way.
    void OnOK() override;
    void OnCancel() override;
    BOOL PreTranslateMessage(QKeyEvent* pMsg) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void OnNew();
    void OnCopy();
    void OnDelete();

    CLXDoc* m_pDoc;
    CTabPageHost* m_pTabs = nullptr;
    QPushButton* m_pNew = nullptr;
    QPushButton* m_pCopy = nullptr;
    QPushButton* m_pDelete = nullptr;
    QPushButton* m_pClose = nullptr;
    QLabel* m_pNoSelection = nullptr;
};
