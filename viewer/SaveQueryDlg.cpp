/*
 * Builds and runs the question whether a query is to be saved, and under which name. The
 * constructor creates the controls and seeds the members, and the data exchange moves values
 * between the two. Both the Yes button and Enter arrive in OnYes, which fetches the fields, checks
 * the name and ends the dialog only when it passes. The result code tells the caller which button
 * was used; the name and restore choice are read from the members afterwards.
 */
#include "viewer/SaveQueryDlg.h"

#include "platform/qt/DataExchange.h"
#include "platform/qt/Edit.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "viewer/QueryNameRule.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr const char* kTitle = "Enter a name for the query:";
constexpr const char* kQuestion = "Do you wish to save this &query?";
constexpr const char* kRestore = "&Restore deleted items";
constexpr const char* kYes = "&Yes";
constexpr const char* kNo = "&No";
constexpr const char* kCancel = "Cancel";

} // namespace

// The starting name is kept twice because the exchange overwrites m_strName, while the uniqueness
// check still needs the name the query came with.
CSaveQueryDlg::CSaveQueryDlg(const QString& strName, QWidget* pParent, BOOL bAskRestore, const CLXDoc* pWorkspace)
    : CLXDialog(pParent)
    , m_pWorkspace(pWorkspace != nullptr ? pWorkspace : GetActiveWorkspace())
    , m_bAskRestore(bAskRestore)
    , m_strOriginalName(strName)
    , m_strName(strName)
    , m_bRestore(bAskRestore)
{
    RegisterQueryNameStrings();
    setObjectName(QStringLiteral("IDD_SAVE_QUERY"));
    setWindowTitle(QString::fromLatin1(kTitle));

    auto* pQuestion = new QLabel(QString::fromLatin1(kQuestion), this);
    m_pName = new CEdit(this);
    m_pName->setObjectName(QStringLiteral("IDC_SAVE_QUERY_NAME"));
    // A label cannot take the focus, so its mnemonic moves it to the name field through this link.
    pQuestion->setBuddy(m_pName);
    m_pRestore = new QCheckBox(QString::fromLatin1(kRestore), this);
    m_pRestore->setObjectName(QStringLiteral("IDC_SAVE_QUERY_RESTORE"));
    m_pYes = new QPushButton(QString::fromLatin1(kYes), this);
    m_pYes->setObjectName(QStringLiteral("IDYES"));
    m_pYes->setDefault(true);
    m_pNo = new QPushButton(QString::fromLatin1(kNo), this);
    m_pNo->setObjectName(QStringLiteral("IDNO"));
    // An auto-default button becomes the default when it gets the focus; turning that off here and
    // on Cancel leaves Yes as the button Enter presses.
    m_pNo->setAutoDefault(false);
    m_pCancel = new QPushButton(QString::fromLatin1(kCancel), this);
    m_pCancel->setObjectName(QStringLiteral("IDCANCEL"));
    m_pCancel->setAutoDefault(false);
    connect(m_pYes, &QPushButton::clicked, this, &CSaveQueryDlg::OnYes);
    connect(m_pNo, &QPushButton::clicked, this, &CSaveQueryDlg::OnNo);
    connect(m_pCancel, &QPushButton::clicked, this, &CSaveQueryDlg::reject);

    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pYes);
    pButtons->addWidget(m_pNo);
    pButtons->addWidget(m_pCancel);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pQuestion);
    pLayout->addWidget(m_pName);
    pLayout->addWidget(m_pRestore);
    pLayout->addLayout(pButtons);
    setTabOrder(m_pName, m_pRestore);
    setTabOrder(m_pRestore, m_pYes);
    setTabOrder(m_pYes, m_pNo);
    setTabOrder(m_pNo, m_pCancel);
}

void CSaveQueryDlg::DoDataExchange(CDataExchange* pDX)
{
    CLXDialog::DoDataExchange(pDX);
    DDX_Text(pDX, m_pName, m_strName);
    DDX_Check(pDX, m_pRestore, m_bRestore);
}

void CSaveQueryDlg::OnInitDialog()
{
    CLXDialog::OnInitDialog();
    // The box is offered ticked, or hidden and unticked.
    m_pRestore->setVisible(m_bAskRestore != FALSE);
    m_pName->setFocus();
}

void CSaveQueryDlg::OnOK()
{
    // Enter therefore passes the same checks as a click and ends with IDYES.
    OnYes();
}

void CSaveQueryDlg::OnYes()
{
    // The checks below read the members, so the fields must be fetched first; a failed exchange
    // leaves the dialog open.
    if (!UpdateData(TRUE))
        return;
    if (!m_bAskRestore)
        m_bRestore = FALSE;
    if (m_strName.isEmpty()) {
        AfxMessageBox(IDP_OBJECT_NAME_REQUIRED);
        m_pName->setFocus();
        return;
    }
    if (IsQueryNameTaken(m_pWorkspace, m_strName, m_strOriginalName)) {
        AfxMessageBox(IDP_OBJECT_NAME_NOT_UNIQUE);
        m_pName->setFocus();
        // Selects the whole text, so typing replaces the refused name.
        m_pName->SetSel(0, -1);
        return;
    }
    EndDialog(IDYES);
}

void CSaveQueryDlg::OnNo()
{
    // No exchange runs here, so the members keep their starting values or those of an earlier
    // refused Yes.
    EndDialog(IDNO);
}
