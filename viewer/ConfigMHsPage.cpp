/*
 * Binds the shared list page to message handlers by supplying the control ids and names, the
 * configuration's handler array and the detail page.
 */
#include "viewer/ConfigMHsPage.h"

#include "viewer/ConfigItemStrings.h"
#include "viewer/MHPage.h"

namespace {

// Filled by position, so the entries must follow the member order of CONFIG_LIST_PAGE_IDS.
constexpr CONFIG_LIST_PAGE_IDS kIds = {
    IDC_MHS_LIST,      IDC_MHS_NEW,    IDC_MHS_COPY,    IDC_MHS_DELETE,         IDC_MHS_NO_SELECTION,
    "IDD_CONFIG_HANDLERS", "IDC_MHS_LIST", "IDC_MHS_NEW", "IDC_MHS_COPY", "IDC_MHS_DELETE", "IDC_MHS_NO_SELECTION",
    IDS_HANDLER_NEW_NAME,
};

} // namespace

CConfigMHsPage::CConfigMHsPage(CConfigDlg* pDlg)
    : CConfigListPageOf<CMessageHandlerConfig>(pDlg, kIds, &CServerConfig::m_apHandlers)
    , m_listMHs(m_list)
{
}

CConfigMHsPage::~CConfigMHsPage() = default;

CConfigDetailPage* CConfigMHsPage::MakeDetailPage()
{
    // The base keeps the same pointer and deletes the page.
    m_pDetail = new CMHPage(this);
    return m_pDetail;
}
