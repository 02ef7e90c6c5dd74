// The base of the detail pages of the configuration editor's Message Handlers and Forwarders
// pages: the current object of its list page (CConfigListPage), a handler or a forwarder, with
// what the two kinds share: the name, the description, the cookie reset (a check box and the
// radios "Begin" and "End", CookieReset.h) and one list in the place of the tab control's
// pages with a view per tab: the object's filter (checks shown, not changed), its retry
// schedule and, for handlers, the workspace's message keys to tick. Each view is a list control
// of its own in the tab control's stack; only the selected tab's view is shown. "&Edit..."
// below the list opens the filter editor (Filter tab) or the retry schedule dialog (Retry
// Schedule tab) on the object's own filter or a copy of its schedule.
//
// The kinds' pages add their own fields (AddField, before FinishLayout) and exchange them in
// their DoDataExchange with the shared steps below. Saving checks the name: an unchanged name
// passes; an empty one (5028) or one of another row of the list (5027, compared exactly) is
// refused; a new name renames the row and the object. The cookie-reset text is stored by the
// next save (MakeCookieReset).
//
// Keys, while an object is current: Ctrl+PgUp / Ctrl+PgDn the previous / next tab (wrapping),
// Alt with a tab's letter (L Filter, H Retry Schedule, K Message Keys) that tab. UI thread only.
#pragma once

#include "core/LXString.h"
#include "platform/base/WinTypes.h"
#include "viewer/ConfigPage.h"

#include <QString>

class CConfigListPage;
class CEdit;
class CFilter;
class CFilterList;
class CLXListCtrl;
class CRetryList;
class CRetrySchedule;
class CTabPageHost;
class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

// The tabs, in order (the Message Keys tab is the handlers' only).
inline constexpr int PAGE_FILTER = 0;
inline constexpr int PAGE_RETRIES = 1;
inline constexpr int PAGE_KEYS = 2;

// The fields the two kinds share, of the object shown (all nullptr when there is none).
struct CONFIG_OBJECT_FIELDS {
    CLXString* plxsName = nullptr;
    CLXString* plxsDescription = nullptr;
    CLXString* plxsCookieReset = nullptr;
    CFilter* pFilter = nullptr;
    CRetrySchedule* prs = nullptr;
};

template <class T>
CONFIG_OBJECT_FIELDS FieldsOf(T* pObject)
{
    if (pObject == nullptr)
        return {};
    return {&pObject->m_lxsName, &pObject->m_lxsDescription, &pObject->m_lxsCookieReset, &pObject->m_filter,
            &pObject->m_rs};
}

// What a kind's detail page is made of: object names and texts of the shared controls, its
// number of tabs and the caption of its filter editor (string id, "%s" the object's name).
struct CONFIG_DETAIL_PAGE_IDS {
    const char* pszPage;
    const char* pszName;
    const char* pszDescription;
    const char* pszDescriptionLabel;
    const char* pszResetCookie;
    const char* pszResetCookieText;
    const char* pszBegin;
    const char* pszEnd;
    const char* pszTabs;
    const char* pszList;
    const char* pszEdit;
    int cTabs;
    UINT nFilterCaption;
};

class CConfigDetailPage : public CConfigPage {
    Q_OBJECT

public:
    CConfigDetailPage(CConfigListPage* pList, const CONFIG_DETAIL_PAGE_IDS& ids);
    ~CConfigDetailPage() override;

    // The keys above; TRUE when taken.
    BOOL HandleTabKeys(QKeyEvent* pMsg);
    // The check box was clicked: the radios follow it (the focus leaves them when it is off).
    void OnResetCookie();
    // "&Edit...", by the selected tab; on the Message Keys tab (the button hidden) a beep.
    void OnEdit();
    // Leaving a tab (never refused) and entering one, with an object current.
    BOOL OnSelchangingTab(int iFrom);
    void OnSelchangeTab(int iTo);
    // The focus on the name with its whole text selected.
    void FocusName();

    // The controls, for the list page and the tests.
    CEdit* NameEdit() const { return m_pName; }
    CEdit* DescriptionEdit() const { return m_pDescription; }
    QCheckBox* ResetCookieCheck() const { return m_pResetCookie; }
    QRadioButton* BeginRadio() const { return m_pBegin; }
    QRadioButton* EndRadio() const { return m_pEnd; }
    CTabPageHost* GetTabControl() const { return m_pTabs; }
    QPushButton* EditButton() const { return m_pEdit; }
    // The view of a tab (nullptr for none).
    CLXListCtrl* GetView(int iTab) const;

    CConfigListPage* m_pList;  // the list page; the object shown is its current one
    CFilterList& m_listFilter; // the Filter tab's view
    CRetryList& m_listRetries; // the Retry Schedule tab's view
    QString m_strName;
    QString m_strDescription;
    int m_iCookie = 0;          // COOKIE_RESET_BEGIN, COOKIE_RESET_END
    BOOL m_bResetCookie = FALSE;

    // Once, from the list page: the tabs and their views.
    BOOL OnInitPage() override;

protected:
    // The editor's tab keys first, then the dialog's own handling.
    BOOL PreTranslateMessage(QKeyEvent* pMsg) override;

    // The shared fields of the object shown.
    virtual CONFIG_OBJECT_FIELDS Fields() const = 0;
    // A tab's view entered (filled, focused) and left; refilled by a loading exchange. The
    // base does the Filter and Retry Schedule tabs.
    virtual void EnterView(int iTab);
    virtual void LeaveView(int iTab);
    virtual void RefillView(int iTab);

    // Building: a labelled field of the kind, in the order of the tab order, then the rest of
    // the page (the cookie reset, the tabs, the views, Edit).
    void AddField(const QString& strLabel, QWidget* pField);
    void FinishLayout();
    // A view for the tab iTab (in order, before OnInitPage), with its tab text's string id.
    void AddView(CLXListCtrl* pView, UINT nTitle);

    // The exchange's shared steps: loading the name, the description and the cookie reset from
    // the object, with the radios' state and the selected view refilled; the description and
    // the cookie controls both ways; the name both ways, checked when saving; storing the
    // description and the cookie-reset text.
    void LoadSharedFields();
    void ExchangeDescription(CDataExchange* pDX);
    void ExchangeCookie(CDataExchange* pDX);
    void ExchangeName(CDataExchange* pDX);
    void StoreSharedFields();
    // The name rule, when saving.
    void ValidateName(CDataExchange* pDX);

private:
    void EnableCookieRadios(bool bEnable);

    UINT m_nFilterCaption;
    int m_cTabs;
    CEdit* m_pName;
    CEdit* m_pDescription;
    QCheckBox* m_pResetCookie = nullptr;
    QRadioButton* m_pBegin = nullptr;
    QRadioButton* m_pEnd = nullptr;
    QButtonGroup* m_pCookie = nullptr;
    CTabPageHost* m_pTabs = nullptr;
    QPushButton* m_pEdit = nullptr;
    QGridLayout* m_pFields;
    CLXListCtrl* m_apViews[3] = {};
    UINT m_anViewTitles[3] = {};
    int m_cViews = 0;
    const CONFIG_DETAIL_PAGE_IDS m_ids;
};
