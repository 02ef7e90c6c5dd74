// The base of the viewer's dialogs: a QDialog whose members and controls meet in its
// DoDataExchange. OK (the dialog's accept: its OK button, Enter) saves and validates the
// fields and closes the dialog with IDOK only when that succeeds; a refused field keeps the
// dialog open with that field focused. Cancel (reject: the Cancel button, Esc) closes with
// IDCANCEL and stores nothing. The fields are loaded once when the dialog is first shown.
#pragma once

#include "platform/base/WinTypes.h"

#include <QDialog>

class CDataExchange;

class CLXDialog : public QDialog {
    Q_OBJECT

public:
    explicit CLXDialog(QWidget* pParent = nullptr);

    // One exchange in the direction (TRUE: save and validate; FALSE: load); FALSE when it
    // failed (its one box has been shown and its field focused).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    // Ends the dialog with the result (IDOK, IDCANCEL, ...), which exec() answers.
    void EndDialog(int nResult);

    void accept() override;
    void reject() override;

protected:
    // The dialog's exchange of its fields; the base exchanges nothing.
    virtual void DoDataExchange(CDataExchange* pDX);
    // At the first show: loads the fields.
    virtual void OnInitDialog();
    // OK: UpdateData(TRUE), then EndDialog(IDOK) when it succeeded.
    virtual void OnOK();
    // Cancel: EndDialog(IDCANCEL).
    virtual void OnCancel();

    void showEvent(QShowEvent* pEvent) override;

private:
    bool m_bInitialized = false;
};
