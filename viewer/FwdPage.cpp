/*
 * Ties the detail controls of one forwarder to the object the list page holds as current. The
 * constructor adds address and port fields to the shared ones of the base class. DoDataExchange
 * moves values through the page's members: a load goes from forwarder to member to control, a save
 * from control to member and, after the checks, to the forwarder. Current() is asked again on each
 * pass, so the page stores no forwarder pointer.
 */
#include "viewer/FwdPage.h"

#include "core/ForwarderConfig.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/Edit.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "viewer/ConfigFwdsPage.h"
#include "viewer/ConfigItemStrings.h"
#include "viewer/ConnectDlgStrings.h"
#include "viewer/ConnectionPage.h"

namespace {

constexpr CONFIG_DETAIL_PAGE_IDS kIds = {
    "IDD_FWD_PAGE",
    "IDC_FWD_NAME",
    "IDC_FWD_DESCRIPTION",
    "Desc&ription:",
    "IDC_FWD_RESET_COOKIE",
    "Reset coo&kie",
    "IDC_FWD_BEGIN",
    "IDC_FWD_END",
    "IDC_FWD_TABS",
    "IDC_FWD_VIEW",
    "IDC_FWD_EDIT",
    2,
    IDS_FORWARDER_FILTER_CAPTION,
};

// Room for the largest port.
constexpr int kPortFieldChars = 12;

CLXString ToLXString(const QString& str)
{
    const std::u16string s = str.toStdU16String();
    return CLXString(std::u16string_view(s));
}

} // namespace

CFwdPage::CFwdPage(CConfigFwdsPage* pPageFwd)
    : CConfigDetailPage(pPageFwd, kIds)
    , m_pPageFwd(pPageFwd)
{
    RegisterConnectDlgStrings();
    m_pAddress = new CEdit(this);
    m_pAddress->setObjectName(QStringLiteral("IDC_FWD_ADDRESS"));
    m_pPort = new CEdit(this);
    m_pPort->setObjectName(QStringLiteral("IDC_FWD_PORT"));
    // At most 12 zeros wide in the page's font; a valid port has no more than five digits (65535).
    m_pPort->setMaximumWidth(fontMetrics().horizontalAdvance(QString(kPortFieldChars, QChar(u'0'))));
    AddField(QStringLiteral("&IP address:"), m_pAddress);
    AddField(QStringLiteral("&Port:"), m_pPort);
    FinishLayout();
}

CFwdPage::~CFwdPage() = default;

CForwarderConfig* CFwdPage::Current() const
{
    return m_pPageFwd != nullptr ? m_pPageFwd->Current() : nullptr;
}

CONFIG_OBJECT_FIELDS CFwdPage::Fields() const
{
    return FieldsOf(Current());
}

void CFwdPage::DoDataExchange(CDataExchange* pDX)
{
    CForwarderConfig* pForwarder = Current();
    // A load fills the members first, because the exchanges below copy them into the controls. On
    // a save the controls are the source.
    if (pForwarder != nullptr && !pDX->m_bSaveAndValidate) {
        LoadSharedFields();
        m_strAddress = ToQString(pForwarder->m_lxsAddress.View());
        m_ulPort = pForwarder->m_ulPort;
    }
    // These two run without a forwarder too; name, address and port are then skipped.
    ExchangeDescription(pDX);
    ExchangeCookie(pDX);
    if (pForwarder == nullptr)
        return;

    ExchangeName(pDX);
    DDX_Text(pDX, m_pAddress, m_strAddress);
    // Tested after the exchange above, which on a save puts the typed text into m_strAddress.
    if (pDX->m_bSaveAndValidate && m_strAddress.isEmpty()) {
        AfxMessageBox(IDP_CONN_ADDRESS_REQUIRED, MB_ICONERROR);
        pDX->Fail();
    }
    DDX_Text(pDX, m_pPort, m_ulPort);
    DDV_MinMaxDWord(pDX, m_ulPort, LX_PORT_MIN, LX_PORT_MAX);

    if (pDX->m_bSaveAndValidate) {
        StoreSharedFields();
        pForwarder->m_ulPort = m_ulPort;
        pForwarder->m_lxsAddress = ToLXString(m_strAddress);
    }
}
