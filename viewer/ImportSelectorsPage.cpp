/*
 * Shows the source's selectors by name and passes the checked ones to the sheet. Unlike queries,
 * connections and configurations, the chosen selectors are not copied on import: the workspace
 * receives these same objects.
 */
#include "viewer/ImportSelectorsPage.h"

#include "core/Selector.h"
#include "platform/qt/ControlCodes.h"
#include "platform/qt/ListCtrlCodes.h"
#include "platform/qt/QtString.h"
#include "viewer/ImportSheet.h"
#include "viewer/ImportSelectorsList.h"

#include <string>

CImportSelectorsPage::CImportSelectorsPage(CImportSheet* pSheet)
    : CImportPage(QStringLiteral("&Selectors"), pSheet,
                  new CImportSelectorsList(nullptr, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SORTASCENDING | LVS_NOCOLUMNHEADER))
{
    setObjectName(QStringLiteral("IDD_IMPORT_SELECTORS"));
    m_pList->setObjectName(QStringLiteral("IDC_IMPORT_SELECTORS_LIST"));
}

CImportSelectorsPage::~CImportSelectorsPage() = default;

void CImportSelectorsPage::FillList()
{
    m_pList->Setup(nullptr, LXLVS_SINGLE_COLUMN | LXLVS_CHECKS, QString(), BS_AUTOCHECKBOX);
    for (CSelector* pObject : m_pSheet->m_aSrcSelectors) {
        const std::u16string strName = m_pSheet->UniqueName(CImportSheet::nameSelector, std::u16string(pObject->m_lxsName.View()));
        // Renames the shared object, so a source filter that points at this selector sees the new
        // name as well.
        pObject->m_lxsName = CLXString(strName);
        AddObjectItem(ToQString(strName), pObject);
    }
}

void CImportSelectorsPage::CollectChecked()
{
    // Holds just the user's own choice after this; ApplyImport later adds the selectors that
    // filters need, so it has to run after the last collection.
    m_pSheet->m_aImportSelectors.RemoveAll();
    for (int i = 0; i < m_pList->GetItemCount(); i++) {
        if (m_pList->GetCheck(i) == LXCHECK_CHECKED)
            m_pSheet->m_aImportSelectors.Add(reinterpret_cast<CSelector*>(m_pList->GetItemData(i)));
    }
}
