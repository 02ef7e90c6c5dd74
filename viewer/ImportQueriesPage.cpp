/*
 * Shows the source's queries by name and passes the checked ones to the sheet as borrowed
 * pointers. Names are made unique while the list is filled, before anything is chosen, so the user
 * sees the names the import will use.
 */
#include "viewer/ImportQueriesPage.h"

#include "viewer/LXQuery.h"
#include "platform/qt/ControlCodes.h"
#include "platform/qt/ListCtrlCodes.h"
#include "platform/qt/QtString.h"
#include "viewer/ImportSheet.h"
#include "viewer/ImportQueriesList.h"

#include <string>

CImportQueriesPage::CImportQueriesPage(CImportSheet* pSheet)
    : CImportPage(QStringLiteral("&Queries"), pSheet,
                  new CImportQueriesList(nullptr, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SORTASCENDING | LVS_NOCOLUMNHEADER))
{
    setObjectName(QStringLiteral("IDD_IMPORT_QUERIES"));
    m_pList->setObjectName(QStringLiteral("IDC_IMPORT_QUERIES_LIST"));
}

CImportQueriesPage::~CImportQueriesPage() = default;

void CImportQueriesPage::FillList()
{
    m_pList->Setup(nullptr, LXLVS_SINGLE_COLUMN | LXLVS_CHECKS, QString(), BS_AUTOCHECKBOX);
    for (CLXQuery* pObject : m_pSheet->m_apSrcQueries) {
        const std::u16string strName = m_pSheet->UniqueName(CImportSheet::nameQuery, pObject->m_strName);
        // The source query takes the new name too; ApplyImport copies the query with whatever name
        // it holds then.
        pObject->m_strName = strName;
        AddObjectItem(ToQString(strName), pObject);
    }
}

void CImportQueriesPage::CollectChecked()
{
    // Starts from an empty list, since this runs on each saving exchange and would otherwise add
    // the same query again.
    m_pSheet->m_apImportQueries.RemoveAll();
    for (int i = 0; i < m_pList->GetItemCount(); i++) {
        if (m_pList->GetCheck(i) == LXCHECK_CHECKED)
            m_pSheet->m_apImportQueries.Add(reinterpret_cast<CLXQuery*>(m_pList->GetItemData(i)));
    }
}
