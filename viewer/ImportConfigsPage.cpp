/*
 * Lists the source's server configurations in two columns and hands the checked ones to the sheet.
 * Each item carries the pointer of its configuration, which is how CollectChecked gets from a row
 * back to the object. The sheet owns the configurations; the page and the import list only borrow
 * them.
 */
#include "viewer/ImportConfigsPage.h"

#include "core/ServerConfig.h"
#include "platform/base/MemoryException.h"
#include "platform/qt/ControlCodes.h"
#include "platform/qt/ListCtrlCodes.h"
#include "platform/qt/QtString.h"
#include "viewer/ImportConfigsList.h"
#include "viewer/ImportSheet.h"
#include "viewer/ImportStrings.h"
#include "viewer/ListControlStrings.h"

#include <QScrollBar>
#include <QStyle>

#include <string>

CImportConfigsPage::CImportConfigsPage(CImportSheet* pSheet)
    : CImportPage(QStringLiteral("C&onfigurations"), pSheet,
                  new CImportConfigsList(nullptr, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SORTASCENDING | LVS_NOSORTHEADER))
{
    setObjectName(QStringLiteral("IDD_IMPORT_CONFIGS"));
    m_pList->setObjectName(QStringLiteral("IDC_IMPORT_CONFIGS_LIST"));
}

CImportConfigsPage::~CImportConfigsPage() = default;

void CImportConfigsPage::FillList()
{
    RegisterImportStrings();
    m_pList->Setup(nullptr, LXLVS_CHECKS, QString(), BS_AUTOCHECKBOX);
    // Half the width each, less room for a vertical scroll bar: a 360 pixel viewport and a 16
    // pixel bar give 172.
    const int nWidth =
        (m_pList->viewport()->width() - m_pList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pList)) / 2;
    // InsertColumn answers with the new column's index, so anything but 0 and then 1 is a failure.
    // The exception ends in the handler of CImportPage::OnInitDialog.
    if (m_pList->InsertColumn(0, LoadQString(IDS_IMPORT_CONFIGURATIONS), LVCFMT_LEFT, nWidth) != 0 ||
        m_pList->InsertColumn(1, LoadQString(IDS_ST_DESCRIPTION), LVCFMT_LEFT, nWidth) != 1)
        AfxThrowMemoryException();
    for (CServerConfig* pConfig : m_pSheet->m_apSrcConfigs) {
        const std::u16string strName =
            m_pSheet->UniqueName(CImportSheet::nameConfig, std::u16string(pConfig->m_lxsName.View()));
        // The unique name is written back to the source object, so the copy made by ApplyImport
        // carries the name shown here.
        pConfig->m_lxsName = CLXString(strName);
        const int nItem = m_pList->AddItem(ToQString(strName), reinterpret_cast<LPARAM>(pConfig));
        if (nItem < 0 || !m_pList->SetItemText(nItem, 1, ToQString(pConfig->m_lxsDescription.View())))
            AfxThrowMemoryException();
    }
    // Done after the rows are in; on the last column this mode also takes up the width left over.
    m_pList->SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
}

void CImportConfigsPage::CollectChecked()
{
    m_pSheet->m_apImportConfigs.RemoveAll();
    for (int i = 0; i < m_pList->GetItemCount(); i++) {
        if (m_pList->GetCheck(i) == LXCHECK_CHECKED)
            m_pSheet->m_apImportConfigs.Add(reinterpret_cast<CServerConfig*>(m_pList->GetItemData(i)));
    }
}
