// The upload part of the General page until the upload itself is built: a list of the
// workspace's connections without uploads, Save as enabled while a configuration is current.
#include "viewer/ConfigGeneralPage.h"

#include "platform/qt/ControlCodes.h"
#include "viewer/ConfigDlg.h"

#include <QPushButton>

QString CConfigGeneralPage::StatusText(const CConfigUpload*)
{
    return {};
}

BOOL CConfigGeneralPage::ConfirmCookieResets()
{
    return TRUE;
}

void CConfigGeneralPage::OnUpload() {}

void CConfigGeneralPage::OnSaveAs() {}

void CConfigGeneralPage::OnCheckChanged(const NMLXCHECK&)
{
    EnableUploadButtons();
}

void CConfigGeneralPage::OnTimer(UINT_PTR) {}

void CConfigGeneralPage::OnDestroy()
{
    if (m_nTimer != 0)
        killTimer(static_cast<int>(m_nTimer));
    m_nTimer = 0;
    for (ULONG i = 0; i < m_acc.GetSize(); i++)
        delete m_acc[i];
    m_acc.RemoveAll();
}

BOOL CConfigGeneralPage::SetupConnectionList()
{
    m_listConnections.Setup(nullptr, LXLVS_CHECKS, QString(), BS_AUTOCHECKBOX);
    m_listConnections.InsertColumn(0, QStringLiteral("Connection"));
    m_listConnections.InsertColumn(1, QStringLiteral("Status"));
    return TRUE;
}

void CConfigGeneralPage::ShowConnectionRows()
{
    EnableUploadButtons();
}

void CConfigGeneralPage::EnableUploadButtons()
{
    m_pUpload->setEnabled(false);
    m_pSaveAs->setEnabled(m_pDlg != nullptr && m_pDlg->Current() != nullptr);
}

BOOL CConfigGeneralPage::HasUnfinishedWork() const
{
    return FALSE;
}

void CConfigGeneralPage::CancelBlockingCalls() {}

void CConfigGeneralPage::OnDeletingConfig(const CServerConfig*) {}
