/*
 * Lets the user give a query a new name and carries the change into the query, its window and its
 * workspace. The constructor settles which workspace is searched for duplicates and wires the
 * buttons; the edit's changes switch OK on and off. OnOK checks first and writes only after both
 * checks pass, so a refused name leaves the query untouched. The titles are updated through a
 * queued call, after the name is stored.
 */
#include "viewer/RenameQueryDlg.h"

#include "platform/qt/Edit.h"
#include "platform/qt/MDIFrameWnd.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/WinApp.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/QueryNameRule.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr const char* kTitle = "Rename Query";

// The titles of the main window and of the query's window, once the loop next runs.
void UpdateTitlesLater(CLXFrame* pFrame)
{
    // The call runs later from the event loop, when either window may already be deleted; a
    // QPointer is then null, where a plain pointer would dangle.
    QPointer<CMDIFrameWnd> pMainFrame = AfxGetMainMDIFrame();
    QPointer<CLXFrame> pQueryFrame = pFrame;
    QMetaObject::invokeMethod(
        qApp,
        [pMainFrame, pQueryFrame] {
            if (pQueryFrame != nullptr && !pQueryFrame->IsDestroyed())
                pQueryFrame->OnUpdateFrameTitle(TRUE);
            if (pMainFrame != nullptr)
                pMainFrame->OnUpdateFrameTitle(TRUE);
        },
        Qt::QueuedConnection);
}

} // namespace

CRenameQueryDlg::CRenameQueryDlg(CLXQuery* pQuery, QWidget* pParent, CLXDoc* pWorkspace)
    : CLXDialog(pParent)
    , m_pQuery(pQuery)
    , m_pWorkspace(pWorkspace)
{
    RegisterQueryNameStrings();
    if (m_pWorkspace == nullptr && m_pQuery != nullptr && m_pQuery->m_pFrame != nullptr)
        m_pWorkspace = m_pQuery->m_pFrame->GetWorkspace();
    if (m_pWorkspace == nullptr)
        m_pWorkspace = GetActiveWorkspace();
    setObjectName(QStringLiteral("IDD_RENAME_QUERY"));
    setWindowTitle(QString::fromLatin1(kTitle));

    m_pName = new CEdit(this);
    m_pName->setObjectName(QStringLiteral("IDC_RENAME_QUERY_NAME"));
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_pOK = pButtons->button(QDialogButtonBox::Ok);
    m_pOK->setObjectName(QStringLiteral("IDOK"));
    m_pOK->setDefault(true);
    m_pCancel = pButtons->button(QDialogButtonBox::Cancel);
    m_pCancel->setObjectName(QStringLiteral("IDCANCEL"));
    connect(pButtons, &QDialogButtonBox::accepted, this, &CRenameQueryDlg::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &CRenameQueryDlg::reject);
    connect(m_pName, &QLineEdit::textChanged, this, &CRenameQueryDlg::OnChangeName);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pName);
    pLayout->addWidget(pButtons);
}

void CRenameQueryDlg::OnInitDialog()
{
    CLXDialog::OnInitDialog();
    if (m_pQuery != nullptr)
        m_pName->setText(QString::fromStdU16String(m_pQuery->m_strName));
    // setText sends textChanged only when the text differs from what the edit holds. With no query
    // or an empty name nothing is sent, so the state of OK is set here directly.
    OnChangeName();
    m_pName->setFocus();
    m_pName->SetSel(0, -1);
}

void CRenameQueryDlg::OnChangeName()
{
    m_pOK->setEnabled(!m_pName->text().isEmpty());
}

void CRenameQueryDlg::OnOK()
{
    const QString strName = m_pName->text();
    // OK is disabled for an empty name; this check also covers an accept that does not come from
    // the button.
    if (strName.isEmpty()) {
        AfxMessageBox(IDP_OBJECT_NAME_REQUIRED);
        m_pName->setFocus();
        return;
    }
    const QString strPresent = m_pQuery != nullptr ? QString::fromStdU16String(m_pQuery->m_strName) : QString();
    if (IsQueryNameTaken(m_pWorkspace, strName, strPresent)) {
        AfxMessageBox(IDP_OBJECT_NAME_NOT_UNIQUE);
        m_pName->setFocus();
        m_pName->SetSel(0, -1);
        return;
    }
    if (m_pQuery != nullptr) {
        m_pQuery->m_strName = strName.toStdU16String();
        if (m_pQuery->m_pFrame != nullptr)
            m_pQuery->m_pFrame->m_nQueryState = CLXFrame::QUERY_STATE_SAVED;
        if (m_pWorkspace != nullptr)
            m_pWorkspace->SetModifiedFlag();
        // A query without a window passes nullptr here, and then only the main window's title is
        // updated.
        UpdateTitlesLater(m_pQuery->m_pFrame);
    }
    EndDialog(IDOK);
}
