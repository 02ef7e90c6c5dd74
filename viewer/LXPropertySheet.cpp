/*
 * Reports a page's failure to the user, then cancels the whole sheet.
 */
#include "viewer/LXPropertySheet.h"

#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"

#include <QPushButton>

CLXPropertySheet::~CLXPropertySheet() = default;

BOOL CLXPropertySheet::FailWithMessage(UINT nIDPrompt)
{
    AfxMessageBox(nIDPrompt, MB_ICONERROR, nIDPrompt);
    setResult(IDCANCEL);
    // Clicking runs the button's own handlers; with no Cancel button, EndDialog closes the sheet
    // directly.
    if (QPushButton* pCancel = GetCancelButton())
        pCancel->click();
    else
        EndDialog(IDCANCEL);
    return FALSE;
}
