/*
 * Edits one configuration object: its name, description and cookie reset, with its filter and
 * retry schedule on tabs. AddField and AddView collect rows and views, FinishLayout arranges them,
 * and OnInitPage then prepares the views and the tab callbacks. The object is reached through
 * Fields(), asked for afresh in each method; a null plxsName there means there is no object to
 * work on. LoadSharedFields copies the object into members, the Exchange methods move those to and
 * from the controls, and StoreSharedFields and ValidateName write them back.
 */
#include "viewer/ConfigDetailPage.h"

#include "core/Filter.h"
#include "core/RetrySchedule.h"
#include "platform/qt/ControlCodes.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/Edit.h"
#include "platform/qt/ListCtrlCodes.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/TabPageHost.h"
#include "viewer/ConfigDlg.h"
#include "viewer/ConfigItemStrings.h"
#include "viewer/ConfigListPage.h"
#include "viewer/CookieReset.h"
#include "viewer/FilterDlg.h"
#include "viewer/FilterList.h"
#include "viewer/LXListCtrl.h"
#include "viewer/QueryNameRule.h"
#include "viewer/RetryDlg.h"
#include "viewer/RetryList.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <span>

namespace {

// The Alt letters of the tabs, in tab order.
constexpr int kTabKeys[] = {Qt::Key_L, Qt::Key_H, Qt::Key_K};

// The list views: single selection, a heading that does not sort.
constexpr DWORD kViewStyle = LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER;

// The width of the text fields, in characters.
constexpr int kTextFieldChars = 28;

// The UTF-16 copy has a name so that it is still alive while the string is built from the view on
// it.
CLXString ToLXString(const QString& str)
{
    const std::u16string s = str.toStdU16String();
    return CLXString(std::u16string_view(s));
}

} // namespace

CConfigDetailPage::CConfigDetailPage(CConfigListPage* pList, const CONFIG_DETAIL_PAGE_IDS& ids)
    : CConfigPage(pList->m_pDlg)
    , m_pList(pList)
    , m_listFilter(*new CFilterList(nullptr, kViewStyle))
    , m_listRetries(*new CRetryList(nullptr, kViewStyle))
    , m_nFilterCaption(ids.nFilterCaption)
    , m_cTabs(ids.cTabs)
    , m_ids(ids)
{
    RegisterConfigItemStrings();
    RegisterQueryNameStrings();
    // A child of the list page, its controls after the page's own in the tab order.
    setParent(pList);
    setObjectName(QLatin1String(ids.pszPage));

    m_pName = new CEdit(this);
    m_pName->setObjectName(QLatin1String(ids.pszName));
    m_pDescription = new CEdit(this);
    m_pDescription->setObjectName(QLatin1String(ids.pszDescription));
    // Sets a minimum of 28 times the width of an "x" in the page's font, so the width follows the
    // font.
    const int cxText = fontMetrics().horizontalAdvance(QString(kTextFieldChars, QChar(u'x')));
    m_pName->setMinimumWidth(cxText);

    m_pFields = new QGridLayout;
    // Spare width goes to the column of the fields, not to the labels.
    m_pFields->setColumnStretch(1, 1);
    AddField(QStringLiteral("N&ame:"), m_pName);
    AddField(QString::fromLatin1(ids.pszDescriptionLabel), m_pDescription);

    m_listFilter.setObjectName(QLatin1String(ids.pszList) + QStringLiteral("_FILTER"));
    m_listRetries.setObjectName(QLatin1String(ids.pszList) + QStringLiteral("_RETRIES"));
    // The order of these calls fixes each view's index, which must agree with PAGE_FILTER and
    // PAGE_RETRIES, the constants the other methods use to find the views.
    AddView(&m_listFilter, IDS_DETAIL_TAB_FILTER);
    AddView(&m_listRetries, IDS_DETAIL_TAB_RETRIES);
}

CConfigDetailPage::~CConfigDetailPage() = default;

CLXListCtrl* CConfigDetailPage::GetView(int iTab) const
{
    // Null for an index with no view, so callers must test the result.
    return iTab >= 0 && iTab < m_cViews ? m_apViews[iTab] : nullptr;
}

void CConfigDetailPage::AddField(const QString& strLabel, QWidget* pField)
{
    const int iRow = m_pFields->rowCount();
    auto* pLabel = new QLabel(strLabel, this);
    // Makes the label's Alt letter move the focus to the field: "N&ame:" gives Alt+A.
    pLabel->setBuddy(pField);
    m_pFields->addWidget(pLabel, iRow, 0);
    m_pFields->addWidget(pField, iRow, 1);
}

void CConfigDetailPage::AddView(CLXListCtrl* pView, UINT nTitle)
{
    // When the arrays are full the view is left out. View and title share one index, so both
    // arrays have to grow together.
    if (m_cViews >= static_cast<int>(std::size(m_apViews)))
        return;
    m_apViews[m_cViews] = pView;
    m_anViewTitles[m_cViews] = nTitle;
    ++m_cViews;
}

// Must run after the AddField and AddView calls, because the tabs are made from the views
// collected so far. Until then m_pTabs is not there, which HandleTabKeys allows for.
void CConfigDetailPage::FinishLayout()
{
    m_pResetCookie = new QCheckBox(QString::fromLatin1(m_ids.pszResetCookieText), this);
    m_pResetCookie->setObjectName(QLatin1String(m_ids.pszResetCookie));
    m_pBegin = new QRadioButton(QStringLiteral("Begin"), this);
    m_pBegin->setObjectName(QLatin1String(m_ids.pszBegin));
    m_pEnd = new QRadioButton(QStringLiteral("End"), this);
    m_pEnd->setObjectName(QLatin1String(m_ids.pszEnd));
    m_pCookie = new QButtonGroup(this);
    // The button ids are the values m_iCookie takes, so the choice needs no translation between
    // control and member.
    m_pCookie->addButton(m_pBegin, COOKIE_RESET_BEGIN);
    m_pCookie->addButton(m_pEnd, COOKIE_RESET_END);

    m_pTabs = new CTabPageHost(this);
    m_pTabs->setObjectName(QLatin1String(m_ids.pszTabs));
    for (int i = 0; i < m_cViews; ++i) {
        m_apViews[i]->hide();
        m_pTabs->AddPage(m_apViews[i], LoadQString(m_anViewTitles[i]));
    }
    m_pEdit = new QPushButton(QStringLiteral("&Edit..."), this);
    m_pEdit->setObjectName(QLatin1String(m_ids.pszEdit));
    // Otherwise Enter in a text field of the dialog could press this button.
    m_pEdit->setAutoDefault(false);

    // clicked comes only from the user's action, not from a state set by the program, so
    // LoadSharedFields has to switch the radio buttons itself.
    connect(m_pResetCookie, &QCheckBox::clicked, this, [this] { OnResetCookie(); });
    connect(m_pEdit, &QPushButton::clicked, this, [this] { OnEdit(); });

    auto* pCookie = new QHBoxLayout;
    pCookie->addWidget(m_pResetCookie);
    pCookie->addSpacing(fontMetrics().horizontalAdvance(QStringLiteral("xx")));
    pCookie->addWidget(m_pBegin);
    pCookie->addWidget(m_pEnd);
    pCookie->addStretch(1);

    auto* pEdit = new QHBoxLayout;
    pEdit->addStretch(1);
    pEdit->addWidget(m_pEdit);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addLayout(m_pFields);
    pLayout->addLayout(pCookie);
    pLayout->addWidget(m_pTabs, 1);
    pLayout->addLayout(pEdit);
}

BOOL CConfigDetailPage::OnInitPage()
{
    // The choice shown until an object's own setting has been read.
    m_iCookie = COOKIE_RESET_BEGIN;
    if (!CConfigPage::OnInitPage())
        return FALSE;
    // The filter is shown with its checks, which only the program sets.
    m_listFilter.Setup(nullptr, LXLVS_CHECKS, QString(), BS_CHECKBOX);
    // The views after the filter get a plain setup without checks.
    for (int i = PAGE_RETRIES; i < m_cViews; ++i)
        m_apViews[i]->Setup(nullptr, 0);
    m_pTabs->SetSelChanging([this](int iFrom, int) { return OnSelchangingTab(iFrom); });
    m_pTabs->SetSelChange([this](int iTo) { OnSelchangeTab(iTo); });
    m_pTabs->SetCurSel(PAGE_FILTER, FALSE);
    return TRUE;
}

BOOL CConfigDetailPage::PreTranslateMessage(QKeyEvent* pMsg)
{
    // The tab keys are offered to the dialog first; the base page sees only what it leaves.
    if (m_pDlg != nullptr && m_pDlg->HandleTabKeys(pMsg))
        return TRUE;
    return CConfigPage::PreTranslateMessage(pMsg);
}

void CConfigDetailPage::FocusName()
{
    m_pName->setFocus(Qt::OtherFocusReason);
    // Selects the whole name, so that typing replaces it.
    m_pName->SetSel(0, -1);
}

BOOL CConfigDetailPage::HandleTabKeys(QKeyEvent* pMsg)
{
    // Without tabs or without an object the key is left for others to handle.
    if (pMsg == nullptr || pMsg->type() != QEvent::KeyPress || m_pTabs == nullptr || Fields().plxsName == nullptr)
        return FALSE;
    if (m_pTabs->HandleCtrlPage(pMsg))
        return TRUE;
    // Only the first m_cTabs letters count: with two tabs, Alt+L and Alt+H work and Alt+K is not
    // taken. m_cTabs must not exceed the length of kTabKeys.
    return m_pTabs->HandleAltKeys(pMsg, std::span<const int>(kTabKeys, static_cast<size_t>(m_cTabs)));
}

BOOL CConfigDetailPage::OnSelchangingTab(int iFrom)
{
    if (Fields().plxsName != nullptr)
        LeaveView(iFrom);
    return TRUE;
}

void CConfigDetailPage::OnSelchangeTab(int iTo)
{
    if (Fields().plxsName != nullptr)
        EnterView(iTo);
}

// Fills the view as RefillView does and also gives it the focus, since the user has just switched
// to it. LoadSharedFields uses RefillView, so loading an object does not pull the focus into the
// list.
void CConfigDetailPage::EnterView(int iTab)
{
    const CONFIG_OBJECT_FIELDS fields = Fields();
    if (iTab == PAGE_FILTER)
        m_listFilter.ShowFilter(fields.pFilter);
    else if (iTab == PAGE_RETRIES)
        m_listRetries.ShowRetrySchedule(fields.prs);
    if (CLXListCtrl* pView = GetView(iTab))
        pView->setFocus(Qt::OtherFocusReason);
}

// Nothing to save here: the filter and the schedule are changed through the dialogs that OnEdit
// opens, not in the views.
void CConfigDetailPage::LeaveView(int) {}

void CConfigDetailPage::RefillView(int iTab)
{
    const CONFIG_OBJECT_FIELDS fields = Fields();
    if (iTab == PAGE_FILTER)
        m_listFilter.ShowFilter(fields.pFilter);
    else if (iTab == PAGE_RETRIES)
        m_listRetries.ShowRetrySchedule(fields.prs);
}

void CConfigDetailPage::EnableCookieRadios(bool bEnable)
{
    // The focus is moved before the buttons are disabled, because Qt takes it away from a widget
    // that becomes disabled and it would land elsewhere.
    if (!bEnable && (m_pBegin->hasFocus() || m_pEnd->hasFocus()))
        m_pResetCookie->setFocus(Qt::OtherFocusReason);
    m_pBegin->setEnabled(bEnable);
    m_pEnd->setEnabled(bEnable);
}

void CConfigDetailPage::OnResetCookie()
{
    EnableCookieRadios(m_pResetCookie->isChecked());
}

// Opens the editor that belongs to the current tab. The view is filled again only after OK, as
// Cancel leaves nothing new to show.
void CConfigDetailPage::OnEdit()
{
    const CONFIG_OBJECT_FIELDS fields = Fields();
    if (fields.plxsName == nullptr)
        return;
    switch (m_pTabs->GetCurSel()) {
    case PAGE_FILTER: {
        CFilterDlg dlg(FilterCaption(m_nFilterCaption, std::u16string(fields.plxsName->View())), fields.pFilter, this,
                       m_pDlg != nullptr ? m_pDlg->GetDocument() : nullptr);
        if (dlg.DoModal() == IDOK)
            m_listFilter.ShowFilter(fields.pFilter);
        break;
    }
    case PAGE_RETRIES: {
        // The edited schedule is in the dialog's m_rs, and only OK copies it back to the object.
        CRetryDlg dlg(*fields.prs, this);
        if (dlg.DoModal() == IDOK) {
            *fields.prs = dlg.m_rs;
            m_listRetries.ShowRetrySchedule(fields.prs);
        }
        break;
    }
    default:
        // A tab with no editor here answers with a beep.
        MessageBeep(MB_OK);
        break;
    }
}

// Needs an object: the pointers from Fields() are used without a test. It fills the members and
// the current view; the text fields get their values when the Exchange methods run.
void CConfigDetailPage::LoadSharedFields()
{
    const CONFIG_OBJECT_FIELDS fields = Fields();
    const int iTab = m_pTabs->GetCurSel();
    Q_ASSERT(iTab >= 0 && iTab < m_cTabs);
    m_strName = ToQString(fields.plxsName->View());
    m_strDescription = ToQString(fields.plxsDescription->View());
    ReadCookieReset(*fields.plxsCookieReset, m_iCookie, m_bResetCookie);
    // The radio buttons can be used only while the reset is switched on, as after a click on the
    // check box.
    EnableCookieRadios(m_bResetCookie != FALSE);
    RefillView(iTab);
}

void CConfigDetailPage::ExchangeDescription(CDataExchange* pDX)
{
    DDX_Text(pDX, m_pDescription, m_strDescription);
}

void CConfigDetailPage::ExchangeCookie(CDataExchange* pDX)
{
    DDX_Radio(pDX, m_pCookie, m_iCookie);
    DDX_Check(pDX, m_pResetCookie, m_bResetCookie);
}

void CConfigDetailPage::ExchangeName(CDataExchange* pDX)
{
    DDX_Text(pDX, m_pName, m_strName);
    // The check belongs to the way from control to object; when the page is being filled there is
    // nothing to validate.
    if (pDX->m_bSaveAndValidate)
        ValidateName(pDX);
}

void CConfigDetailPage::StoreSharedFields()
{
    // The name is missing here because ValidateName has already stored it.
    const CONFIG_OBJECT_FIELDS fields = Fields();
    *fields.plxsDescription = ToLXString(m_strDescription);
    *fields.plxsCookieReset = MakeCookieReset(m_iCookie, m_bResetCookie);
}

// Stores a changed name once it is neither empty nor in use, and shows it in the list page.
void CConfigDetailPage::ValidateName(CDataExchange* pDX)
{
    const CONFIG_OBJECT_FIELDS fields = Fields();
    const std::u16string strName = m_strName.toStdU16String();
    // An unchanged name must leave here, or the search below would find the object's own row and
    // report a duplicate.
    if (fields.plxsName->View() == strName)
        return;
    // Names the control to return to if the exchange fails, so it has to come before Fail.
    pDX->PrepareEditCtrl(m_pName);
    if (strName.empty()) {
        AfxMessageBox(IDP_OBJECT_NAME_REQUIRED, MB_ICONERROR);
        // The code relies on Fail not returning, as in MFC, where it throws; otherwise the empty
        // name would go on to be stored.
        pDX->Fail();
    }
    CLXListCtrl& list = m_pList->GetList();
    for (int i = 0; i < list.GetItemCount(); ++i) {
        // Column 0 has the names as listed. The comparison is exact, so names that differ only in
        // case count as different.
        if (list.GetItemText(i, 0) == m_strName) {
            AfxMessageBox(IDP_OBJECT_NAME_NOT_UNIQUE, MB_ICONERROR);
            pDX->Fail();
        }
    }
    // The list keeps its own copy of the text, so the current row is changed too; with no current
    // row only the object gets the new name.
    const int iRow = list.GetCurrentIndex();
    if (iRow >= 0) {
        list.SetItemText(iRow, m_strName);
        list.RedrawItems(iRow, iRow);
    }
    *fields.plxsName = ToLXString(m_strName);
}
