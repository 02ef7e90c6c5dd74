#include "platform/qt/LXDialog.h"

#include "platform/qt/DataExchange.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/UserException.h"

CLXDialog::CLXDialog(QWidget* pParent)
    : QDialog(pParent)
{
}

BOOL CLXDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE; // the failure has shown its box and focused its field
    }
    return TRUE;
}

void CLXDialog::EndDialog(int nResult)
{
    QDialog::done(nResult);
}

void CLXDialog::accept()
{
    OnOK();
}

void CLXDialog::reject()
{
    OnCancel();
}

void CLXDialog::DoDataExchange(CDataExchange*)
{
}

void CLXDialog::OnInitDialog()
{
    UpdateData(FALSE);
}

void CLXDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CLXDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CLXDialog::showEvent(QShowEvent* pEvent)
{
    if (!m_bInitialized) {
        m_bInitialized = true;
        OnInitDialog();
    }
    QDialog::showEvent(pEvent);
}
