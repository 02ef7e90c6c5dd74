#include "viewer/ConfigMHsPage.h"

CConfigMHsPage::CConfigMHsPage(CConfigDlg* pDlg)
    : CConfigPage(pDlg)
{
    setObjectName(QStringLiteral("IDD_CONFIG_HANDLERS"));
}
