#include "viewer/ConfigFwdsPage.h"

CConfigFwdsPage::CConfigFwdsPage(CConfigDlg* pDlg)
    : CConfigPage(pDlg)
{
    setObjectName(QStringLiteral("IDD_CONFIG_FORWARDERS"));
}
