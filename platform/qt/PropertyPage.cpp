/*
 * Moves a page's fields between controls and variables through DoDataExchange, and uses two flags
 * to load them once at initialisation and again at each later activation. EnsureInitialized has to
 * run before the first OnSetActive, which relies on the fields being loaded already.
 */
#include "platform/qt/PropertyPage.h"

#include "platform/qt/DataExchange.h"
#include "platform/qt/UserException.h"

CPropertyPage::CPropertyPage(const QString& strTitle, QWidget* pParent)
    : QWidget(pParent)
    , m_strTitle(strTitle)
{
}

BOOL CPropertyPage::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE; // the failure has shown its box and focused its field
    }
    return TRUE;
}

void CPropertyPage::EnsureInitialized()
{
    if (m_bInitialized)
        return;
    // Set before OnInitDialog, so that a show event or another call during it doesn't initialise
    // the page a second time.
    m_bInitialized = true;
    OnInitDialog();
}

BOOL CPropertyPage::OnSetActive()
{
    if (m_bFirstSetActive)
        m_bFirstSetActive = false;
    else
        UpdateData(FALSE);
    return TRUE;
}

BOOL CPropertyPage::OnKillActive()
{
    return UpdateData(TRUE);
}

void CPropertyPage::OnOK()
{
}

void CPropertyPage::OnCancel()
{
}

void CPropertyPage::showEvent(QShowEvent* pEvent)
{
    EnsureInitialized(); // a page of a dialog's tab control, first shown
    QWidget::showEvent(pEvent);
}

void CPropertyPage::DoDataExchange(CDataExchange*)
{
}

void CPropertyPage::OnInitDialog()
{
    UpdateData(FALSE);
}
