/*
 * Fits the generic list page to a configuration's forwarders by giving it the control ids, the
 * member array to edit and the detail page to show.
 */
#include "viewer/ConfigFwdsPage.h"

#include "viewer/ConfigItemStrings.h"
#include "viewer/FwdPage.h"

namespace {

constexpr CONFIG_LIST_PAGE_IDS kIds = {
    IDC_FWDS_LIST,          IDC_FWDS_NEW,    IDC_FWDS_COPY,    IDC_FWDS_DELETE,         IDC_FWDS_NO_SELECTION,
    "IDD_CONFIG_FORWARDERS", "IDC_FWDS_LIST", "IDC_FWDS_NEW", "IDC_FWDS_COPY", "IDC_FWDS_DELETE", "IDC_FWDS_NO_SELECTION",
    IDS_FORWARDER_NEW_NAME,
};

} // namespace

// m_listFwds is only another name for the base's m_list, which exists by then.
CConfigFwdsPage::CConfigFwdsPage(CConfigDlg* pDlg)
    : CConfigListPageOf<CForwarderConfig>(pDlg, kIds, &CServerConfig::m_apForwarders)
    , m_listFwds(m_list)
{
}

CConfigFwdsPage::~CConfigFwdsPage() = default;

CConfigDetailPage* CConfigFwdsPage::MakeDetailPage()
{
    m_pDetail = new CFwdPage(this);
    return m_pDetail;
}
