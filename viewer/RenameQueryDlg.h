// The rename dialog (dialog 171, "Rename Query"): a new name for a query of the workspace. OK
// is enabled only while the name is not empty; it checks the name (QueryNameRule.h: an empty
// name or one that another query has keeps the dialog open with its box), then gives the query
// its new name, makes the query saved in the workspace when it has a window, marks the
// workspace modified and has the main window and the query's window update their titles at
// the next idle moment. Cancel changes nothing.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/LXDialog.h"

class CEdit;
class CLXDoc;
class CLXQuery;
class QPushButton;

inline constexpr UINT IDD_RENAME_QUERY = 171;
inline constexpr UINT IDC_RENAME_QUERY_NAME = 1242;

class CRenameQueryDlg : public CLXDialog {
    Q_OBJECT

public:
    // The dialog for pQuery, a query of pWorkspace; nullptr: the workspace of the query's
    // window, else that of the main window's active query window.
    CRenameQueryDlg(CLXQuery* pQuery, QWidget* pParent, CLXDoc* pWorkspace = nullptr);

    // IDOK (the query renamed) or IDCANCEL (CLXDialog::DoModal).
    using CLXDialog::DoModal;

    CEdit* NameEdit() const { return m_pName; }
    QPushButton* OkButton() const { return m_pOK; }
    QPushButton* CancelButton() const { return m_pCancel; }

protected:
    void OnInitDialog() override;
    void OnOK() override;

private:
    void OnChangeName();

    CLXQuery* m_pQuery;
    CLXDoc* m_pWorkspace;
    CEdit* m_pName = nullptr;
    QPushButton* m_pOK = nullptr;
    QPushButton* m_pCancel = nullptr;
};
