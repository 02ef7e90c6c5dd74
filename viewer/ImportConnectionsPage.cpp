/*
 * Shows the source's connections by name and passes the checked ones to the sheet as borrowed
 * pointers. The item data ties a row to its connection, since the list sorts its items and a row
 * number says nothing about the source order.
 */
#include "viewer/ImportConnectionsPage.h"

#include "viewer/LXConnection.h"
#include "platform/qt/ControlCodes.h"
#include "platform/qt/ListCtrlCodes.h"
#include "platform/qt/QtString.h"
#include "viewer/ImportSheet.h"
#include "viewer/ImportConnectionsList.h"

#include <string>

CImportConnectionsPage::CImportConnectionsPage(CImportSheet* pSheet)
    : CImportPage(QStringLiteral("&Connections"), pSheet,
                  new CImportConnectionsList(nullptr, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SORTASCENDING | LVS_NOCOLUMNHEADER))
{
    setObjectName(QStringLiteral("IDD_IMPORT_CONNECTIONS"));
    m_pList->setObjectName(QStringLiteral("IDC_IMPORT_CONNECTIONS_LIST"));
}

CImportConnectionsPage::~CImportConnectionsPage() = default;

void CImportConnectionsPage::FillList()
{
    m_pList->Setup(nullptr, LXLVS_SINGLE_COLUMN | LXLVS_CHECKS, QString(), BS_AUTOCHECKBOX);
    for (CLXConnection* pObject : m_pSheet->m_apSrcConnections) {
        const std::u16string strName = m_pSheet->UniqueName(CImportSheet::nameConnection, pObject->m_strName);
        // Renamed in the source object itself, because ApplyImport copies that object and not the
        // text of the item.
        pObject->m_strName = strName;
        AddObjectItem(ToQString(strName), pObject);
    }
}

void CImportConnectionsPage::CollectChecked()
{
    // Emptied first, so a second visit to the page replaces the earlier choice and adds nothing
    // twice.
    m_pSheet->m_apImportConnections.RemoveAll();
    for (int i = 0; i < m_pList->GetItemCount(); i++) {
        if (m_pList->GetCheck(i) == LXCHECK_CHECKED)
            m_pSheet->m_apImportConnections.Add(reinterpret_cast<CLXConnection*>(m_pList->GetItemData(i)));
    }
}
