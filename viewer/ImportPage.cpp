/*
 * Runs the common course of an import page: the derived class fills the list once at
 * initialization, and each saving exchange collects the checked items again. The derived
 * constructor creates the list and this base takes it over as a child widget.
 */
#include "viewer/ImportPage.h"

#include "platform/base/MemoryException.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/ListCtrlCodes.h"
#include "viewer/ImportSheet.h"
#include "viewer/LXListCtrl.h"
#include "viewer/ListControlStrings.h"

#include <QVBoxLayout>

#include <new>

CImportPage::CImportPage(const QString& strTitle, CImportSheet* pSheet, CLXListCtrl* pList)
    : CPropertyPage(strTitle)
    , m_pSheet(pSheet)
    , m_pList(pList)
{
    RegisterListControlStrings();
    m_pList->setParent(this);
    m_pList->setMinimumSize(360, 220);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pList);
}

CImportPage::~CImportPage() = default;

void CImportPage::AddObjectItem(const QString& strText, const void* pObject)
{
    if (m_pList->AddItem(strText, reinterpret_cast<LPARAM>(pObject)) < 0)
        AfxThrowMemoryException();
}

void CImportPage::OnInitDialog()
{
    try {
        // Filled before the base initialization; on failure the sheet is ended and the rest of the
        // setup is skipped.
        FillList();
    } catch (const std::bad_alloc&) { // a memory exception too
        m_pSheet->FailWithMessage(IDP_LIST_BOX_ERROR);
        return;
    }
    // An empty list has no item 0 to focus and select.
    if (m_pList->GetItemCount() > 0)
        m_pList->SetItemState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    CPropertyPage::OnInitDialog();
    m_pList->setFocus();
}

void CImportPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    if (pDX->m_bSaveAndValidate)
        CollectChecked();
}
