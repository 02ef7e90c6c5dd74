// The filter editor (dialog 172, "Create / Edit Global Selectors"): the workspace's global
// selectors, one row each, created (New, Copy), renamed, edited on three tab pages (General,
// Text Fields, Date/Time) and deleted; opened for a filter it also decides, with each row's
// check box, which selectors make the filter's main list (checked), its exception list
// (unchecked) or neither (greyed), and whether the filter includes or excludes.
//
// The dialog works on copies of the selectors; Cancel writes nothing. OK saves the current
// selector, collects the rows (refusing 5044 an inclusion filter without a main selector and
// 5046 an exclusion filter with only exceptions) and applies: deleted selectors leave the
// workspace and every filter that holds them (queries, connections, the configurations'
// message handlers and forwarders), changed ones take the copies' criteria, new ones are
// appended; the open query windows concerned are refreshed once each, connected connections
// concerned raise 5025 once (they keep their subscription until they reconnect), and the
// workspace is marked modified.
#pragma once

#include "core/Filter.h"
#include "core/LXArray.h"
#include "core/Selector.h"
#include "platform/base/WinTypes.h"
#include "platform/qt/LXDialog.h"

#include <QString>

#include <string>

class CFilterPage;
class CLXDoc;
class CLXListCtrl;
class CTabPageHost;
class QButtonGroup;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QRadioButton;

inline constexpr UINT IDD_FILTER = 172;
inline constexpr UINT IDC_FILTER_LIST = 1247;
inline constexpr UINT IDC_FILTER_NEW = 1057;
inline constexpr UINT IDC_FILTER_COPY = 1059;
inline constexpr UINT IDC_FILTER_DELETE = 1032;
inline constexpr UINT IDC_FILTER_TYPE_GROUP = 1346;
inline constexpr UINT IDC_FILTER_INCLUSION = 1223;
inline constexpr UINT IDC_FILTER_EXCLUSION = 1224;
inline constexpr UINT IDC_FILTER_EXPLANATION = 1226;
inline constexpr UINT IDC_FILTER_TABS = 1506;
inline constexpr UINT IDC_FILTER_NO_SELECTION = 1569;

// The row checks of a filter's selector.
inline constexpr int FILTER_CHECK_EXCEPT = 0; // in the exception list
inline constexpr int FILTER_CHECK_MAIN = 1;   // in the main list
inline constexpr int FILTER_CHECK_NONE = 3;   // not in the filter

// The tabs, in order.
inline constexpr int FILTER_TAB_GENERAL = 0;
inline constexpr int FILTER_TAB_TEXT = 1;
inline constexpr int FILTER_TAB_TIME = 2;
inline constexpr int FILTER_TAB_COUNT = 3;

// The title of an editor opened for an owner's filter: the text nID with its "%s" replaced by
// the owner's name.
QString FilterCaption(UINT nID, const std::u16string& strOwner);

class CFilterDlg : public CLXDialog {
    Q_OBJECT

public:
    // strCaption: the title (already formatted with the owner's name), empty for editing the
    // selectors only, when pFilter is nullptr too. The workspace is pDoc, else the active one.
    CFilterDlg(const QString& strCaption, CFilter* pFilter, QWidget* pParent, CLXDoc* pDoc = nullptr);
    ~CFilterDlg() override;

    // IDOK: applied; IDCANCEL: nothing changed (Cancel, or a failure while opening).
    using CLXDialog::DoModal;

    // Ctrl+Tab / Ctrl+Shift+Tab (the next / previous tab, wrapping) and Alt+G, Alt+T, Alt+D
    // (General, Text Fields, Date/Time), through the same check as a click on a tab; TRUE when
    // the key was one of them (taken, whether the tab changed or not).
    BOOL HandleTabKeys(QKeyEvent* pMsg);

    // The page of a tab (nullptr before the dialog is initialised).
    CFilterPage* GetPage(int iTab) const;
    CTabPageHost* GetTabControl() const { return m_pTabs; }
    QPushButton* NewButton() const { return m_pNew; }
    QPushButton* CopyButton() const { return m_pCopy; }
    QPushButton* DeleteButton() const { return m_pDelete; }
    QPushButton* OkButton() const { return m_pOK; }
    QPushButton* CancelButton() const { return m_pCancel; }
    QRadioButton* InclusionRadio() const { return m_pInclusion; }
    QRadioButton* ExclusionRadio() const { return m_pExclusion; }
    QGroupBox* FilterTypeGroup() const { return m_pTypeGroup; }
    QLabel* ExplanationStatic() const { return m_pExplanation; }
    QLabel* NoSelectionStatic() const { return m_pNoSelection; }

    CLXRefArray<CSelector> m_asSelectors; // a copy of every workspace selector, same order
    CLXRefArray<CSelector> m_asList;      // every row's selector in list order (on OK)
    CLXRefArray<CSelector> m_asNew;       // made here (New, Copy)
    QString m_strCaption;
    BOOL m_bCollect = FALSE; // TRUE while OK's exchange runs
    CFilter* m_pFilter;      // the filter edited; nullptr: selectors only
    CFilter m_filter;        // the working filter, of the copies and new selectors
    CFilterPage* m_apDlgs[FILTER_TAB_COUNT] = {};
    CLXListCtrl& m_list; // one row per selector (a child of the dialog)

protected:
    void OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    BOOL PreTranslateMessage(QKeyEvent* pMsg) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void OnNew();
    void OnCopy();
    void OnDelete();
    void OnFilterType();
    void AddSelector(const CSelector* pSource);
    BOOL OnSelChanging(int iFrom, int iTo);
    void OnSelChange(int iTo);
    BOOL IsNullSelector(const CSelector& sel) const;
    void CollectFilter(CDataExchange* pDX);
    void Apply();

    CLXDoc* m_pDoc;
    CTabPageHost* m_pTabs = nullptr;
    QPushButton* m_pNew = nullptr;
    QPushButton* m_pCopy = nullptr;
    QPushButton* m_pDelete = nullptr;
    QPushButton* m_pOK = nullptr;
    QPushButton* m_pCancel = nullptr;
    QGroupBox* m_pTypeGroup = nullptr;
    QRadioButton* m_pInclusion = nullptr;
    QRadioButton* m_pExclusion = nullptr;
    QButtonGroup* m_pTypeButtons = nullptr;
    QLabel* m_pExplanation = nullptr;
    QLabel* m_pNoSelection = nullptr;
};
