/*
 * Shows the source's message keys and collects the checked ones as texts, so unlike the object
 * pages it keeps no pointers in its items.
 */
#include "viewer/ImportKeysPage.h"

#include "platform/qt/ListCtrlCodes.h"
#include "platform/qt/QtString.h"
#include "viewer/AustralianList.h"
#include "viewer/ImportSheet.h"
#include "viewer/LXDoc.h"

CImportKeysPage::CImportKeysPage(CImportSheet* pSheet)
    : CImportPage(QStringLiteral("Message &Keys"), pSheet,
                  new CAustralianList(nullptr, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SORTASCENDING | LVS_NOSORTHEADER))
{
    setObjectName(QStringLiteral("IDD_IMPORT_KEYS"));
    m_pList->setObjectName(QStringLiteral("IDC_IMPORT_KEYS_LIST"));
}

CImportKeysPage::~CImportKeysPage() = default;

void CImportKeysPage::FillList()
{
    m_pList->ShowMessageKeys(m_pSheet->m_alxsSrcKeys, m_pSheet->m_alxsSrcDescriptions);
    const CLXStringArray& alxsHeld = m_pSheet->m_pWorkspace->m_alxsKeys;
    // Looks each row's key up by its text, as row numbers need not match the source order. Greying
    // comes after ShowMessageKeys, which creates the rows.
    for (int i = 0; i < m_pList->GetItemCount(); i++) {
        if (CImportSheet::FindText(alxsHeld, CLXString(ToU16String(m_pList->GetItemText(i, 0)))) != LX_INVALID_ULONG)
            m_pList->SetCheck(i, LXCHECK_CHECKED_GREY);
    }
}

void CImportKeysPage::CollectChecked()
{
    // Keys and descriptions are fetched in one call, so that index i means the same key in both
    // lists.
    m_pList->GetCheckedItems(m_pSheet->m_alxsImportKeys, &m_pSheet->m_alxsImportDescriptions);
}
