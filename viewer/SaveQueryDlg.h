// The save-query dialog (dialog 135, "Enter a name for the query:"): when the window of a
// changed, unsaved query closes, or the workspace is saved or closed, it asks whether to save
// the query into the workspace, under which name, and (when offered) whether to restore the
// window's deleted messages first. Yes checks the name (QueryNameRule.h): an empty name or one
// that another query of the workspace has keeps the dialog open with its box; No and Cancel
// end it at once, checking nothing. What Yes does to the query is the caller's.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/LXDialog.h"

#include <QString>

class CEdit;
class CLXDoc;
class QCheckBox;
class QPushButton;

inline constexpr UINT IDD_SAVE_QUERY = 135;
inline constexpr UINT IDC_SAVE_QUERY_NAME = 1001;
inline constexpr UINT IDC_SAVE_QUERY_RESTORE = 1158;

class CSaveQueryDlg : public CLXDialog {
    Q_OBJECT

public:
    // The dialog for the query named strName (its present name, which never counts as taken);
    // bAskRestore shows the restore box, ticked. pWorkspace holds the queries whose names are
    // taken; nullptr: the workspace of the main window's active query window.
    CSaveQueryDlg(const QString& strName, QWidget* pParent, BOOL bAskRestore, const CLXDoc* pWorkspace = nullptr);

    // IDYES, IDNO or IDCANCEL (CLXDialog::DoModal).
    using CLXDialog::DoModal;

    // After Yes: the name entered and whether to restore the deleted messages (always FALSE
    // when the box was not offered).
    const QString& GetName() const { return m_strName; }
    BOOL GetRestore() const { return m_bRestore; }

    // The controls, by their ids' names as object names too.
    CEdit* NameEdit() const { return m_pName; }
    QCheckBox* RestoreBox() const { return m_pRestore; }
    QPushButton* YesButton() const { return m_pYes; }
    QPushButton* NoButton() const { return m_pNo; }
    QPushButton* CancelButton() const { return m_pCancel; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnInitDialog() override;
    // Enter presses Yes (the default button).
    void OnOK() override;

private:
    void OnYes();
    void OnNo();

    const CLXDoc* m_pWorkspace;
    BOOL m_bAskRestore;
    QString m_strOriginalName;
    QString m_strName;
    BOOL m_bRestore = FALSE;
    CEdit* m_pName = nullptr;
    QCheckBox* m_pRestore = nullptr;
    QPushButton* m_pYes = nullptr;
    QPushButton* m_pNo = nullptr;
    QPushButton* m_pCancel = nullptr;
};
