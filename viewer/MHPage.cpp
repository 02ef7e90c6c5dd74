/*
 * Builds the detail page of one message handler and moves its data between the controls and the
 * handler. The text fields go through DoDataExchange, whose direction m_bSaveAndValidate sets. The
 * ticks of the keys list move with the tabs instead: entering the tab sets them from the handler,
 * leaving it stores them back. The handler is looked up through the list page at each use, so the
 * page keeps no pointer to it that could go stale.
 */
#include "viewer/MHPage.h"

#include "core/MessageHandlerConfig.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/Edit.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/TabPageHost.h"
#include "viewer/AustralianList.h"
#include "viewer/ConfigDlg.h"
#include "viewer/ConfigItemStrings.h"
#include "viewer/ConfigMHsPage.h"
#include "viewer/LXDoc.h"

#include <QPushButton>

namespace {

constexpr CONFIG_DETAIL_PAGE_IDS kIds = {
    "IDD_MH_PAGE",
    "IDC_MH_NAME",
    "IDC_MH_DESCRIPTION",
    "Descri&ption:",
    "IDC_MH_RESET_COOKIE",
    "&Reset cookie",
    "IDC_MH_BEGIN",
    "IDC_MH_END",
    "IDC_MH_TABS",
    "IDC_MH_VIEW",
    "IDC_MH_EDIT",
    3,
    IDS_HANDLER_FILTER_CAPTION,
};

CLXString ToLXString(const QString& str)
{
    const std::u16string s = str.toStdU16String();
    return CLXString(std::u16string_view(s));
}

} // namespace

CMHPage::CMHPage(CConfigMHsPage* pPageMH)
    : CConfigDetailPage(pPageMH, kIds)
    , m_pPageMH(pPageMH)
    , m_listAustralians(*new CAustralianList(nullptr, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER))
{
    // The edits get their object names and go into the layout before FinishLayout, which comes
    // after the last field and view.
    m_pObjectId = new CEdit(this);
    m_pObjectId->setObjectName(QStringLiteral("IDC_MH_OBJECT_ID"));
    m_pInitString = new CEdit(this);
    m_pInitString->setObjectName(QStringLiteral("IDC_MH_INIT_STRING"));
    AddField(QStringLiteral("O&bject ID:"), m_pObjectId);
    AddField(QStringLiteral("&Init string:"), m_pInitString);
    m_listAustralians.setObjectName(QStringLiteral("IDC_MH_VIEW_KEYS"));
    AddView(&m_listAustralians, IDS_DETAIL_TAB_KEYS);
    FinishLayout();
}

CMHPage::~CMHPage() = default;

CMessageHandlerConfig* CMHPage::Current() const
{
    return m_pPageMH != nullptr ? m_pPageMH->Current() : nullptr;
}

CONFIG_OBJECT_FIELDS CMHPage::Fields() const
{
    return FieldsOf(Current());
}

void CMHPage::SetKeyChecks(const CLXStringArray& keys)
{
    for (int i = 0; i < m_listAustralians.GetItemCount(); ++i) {
        const std::u16string strKey = ToU16String(m_listAustralians.GetItemText(i, 0));
        bool bTicked = false;
        // The search stops at the first match. With keys A and C, rows A, B, C become ticked,
        // clear, ticked; a key without a row has nothing to tick.
        for (ULONG k = 0; k < keys.GetSize() && !bTicked; ++k)
            bTicked = keys[k].View() == strKey;
        m_listAustralians.SetCheck(i, bTicked ? LXCHECK_CHECKED : LXCHECK_UNCHECKED);
        m_listAustralians.RedrawItems(i, i);
    }
}

void CMHPage::StoreKeys()
{
    if (CMessageHandlerConfig* pHandler = Current())
        m_listAustralians.GetCheckedItems(pHandler->m_alxsKeys, nullptr);
}

void CMHPage::EnterView(int iTab)
{
    if (iTab != PAGE_KEYS) {
        CConfigDetailPage::EnterView(iTab);
        return;
    }
    // The list takes the room of the button it hides.
    EditButton()->hide();
    const CLXDoc* pDoc = m_pDlg != nullptr ? m_pDlg->GetDocument() : nullptr;
    const CLXStringArray none;
    // The rows must be there before SetKeyChecks runs, as it only walks existing rows. Without a
    // document both lists are empty.
    m_listAustralians.ShowMessageKeys(pDoc != nullptr ? pDoc->m_alxsKeys : none,
                                      pDoc != nullptr ? pDoc->m_alxsDescriptions : none);
    if (const CMessageHandlerConfig* pHandler = Current())
        SetKeyChecks(pHandler->m_alxsKeys);
    m_listAustralians.setFocus(Qt::OtherFocusReason);
}

void CMHPage::LeaveView(int iTab)
{
    if (iTab != PAGE_KEYS) {
        CConfigDetailPage::LeaveView(iTab);
        return;
    }
    // The ticks go to the handler that is current at this moment, so the tab has to be left before
    // another handler becomes current.
    StoreKeys();
    EditButton()->show();
}

void CMHPage::RefillView(int iTab)
{
    if (iTab != PAGE_KEYS) {
        CConfigDetailPage::RefillView(iTab);
        return;
    }
    // The workspace's keys stay; only the handler's ticks change.
    if (const CMessageHandlerConfig* pHandler = Current())
        SetKeyChecks(pHandler->m_alxsKeys);
}

void CMHPage::DoDataExchange(CDataExchange* pDX)
{
    CMessageHandlerConfig* pHandler = Current();
    // On loading, the members are filled first so that the exchange below carries them into the
    // controls. On saving, the exchange fills the members and the last block stores them.
    if (pHandler != nullptr && !pDX->m_bSaveAndValidate) {
        LoadSharedFields();
        m_strInitString = ToQString(pHandler->m_lxsInitString.View());
        m_strObjectId = ToQString(pHandler->m_lxsObjectId.View());
    }
    DDX_Text(pDX, m_pInitString, m_strInitString);
    ExchangeDescription(pDX);
    ExchangeCookie(pDX);
    // Without a handler the name and the object id are not exchanged and nothing is stored.
    if (pHandler == nullptr)
        return;

    ExchangeName(pDX);
    DDX_Text(pDX, m_pObjectId, m_strObjectId);
    if (pDX->m_bSaveAndValidate && m_strObjectId.isEmpty()) {
        AfxMessageBox(IDP_HANDLER_OBJECT_ID_REQUIRED, MB_ICONERROR);
        pDX->Fail();
    }

    if (pDX->m_bSaveAndValidate) {
        StoreSharedFields();
        pHandler->m_lxsInitString = ToLXString(m_strInitString);
        pHandler->m_lxsObjectId = ToLXString(m_strObjectId);
        // While the keys tab is showing, LeaveView has not yet stored its latest ticks. On the
        // other tabs they were stored when the keys tab was left.
        if (GetTabControl()->GetCurSel() == PAGE_KEYS)
            StoreKeys();
    }
}
