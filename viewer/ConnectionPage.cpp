/*
 * Moves the current connection's settings between the workspace and the page's controls. A loading
 * exchange fills the filter list, edits and status from the connection that the dialog names as
 * current; a saving exchange checks the edits and writes them back to it. Two flags steer this:
 * m_bFilling hides the page's own writes from the change handler, and m_bChanged lets an untouched
 * page skip the checks. The page keeps no connection pointer but asks the dialog each time, so
 * edits must be saved before the current row changes, or they would go to the wrong connection.
 */
#include "viewer/ConnectionPage.h"

#include "core/XTypes.h"
#include "platform/qt/ControlCodes.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/Edit.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "viewer/ConnectDlg.h"
#include "viewer/ConnectDlgStrings.h"
#include "viewer/DialogHelpers.h"
#include "viewer/FilterDlg.h"
#include "viewer/LXConnection.h"
#include "viewer/LXDoc.h"
#include "viewer/FilterList.h"
#include "viewer/QueryNameRule.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr const char* kEditFilter = "&Edit filter...";
constexpr const char* kResetBegin = "Reset cookie (&begin)";
constexpr const char* kResetEnd = "Reset coo&kie (end)";
constexpr const char* kStatus = "Status";
constexpr const char* kDuration = "Connected for:";
constexpr const char* kBytes = "Bytes received:";
constexpr const char* kVersion = "Server version:";
constexpr const char* kComputer = "Server computer:";
constexpr const char* kServer = "Server name:";

QLabel* MakeStatic(QWidget* pParent, const char* pszName)
{
    auto* pLabel = new QLabel(pParent);
    pLabel->setObjectName(QString::fromLatin1(pszName));
    // Some of these values come from the server, so they are shown literally and never read as
    // rich text.
    pLabel->setTextFormat(Qt::PlainText);
    pLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return pLabel;
}

QPushButton* MakeButton(QWidget* pParent, const char* pszText, const char* pszName)
{
    auto* pButton = new QPushButton(QString::fromLatin1(pszText), pParent);
    pButton->setObjectName(QString::fromLatin1(pszName));
    // A push button in a dialog is auto-default unless told otherwise and would then take Enter as
    // a click when it has the focus; this way Enter travels on to the connections dialog.
    pButton->setAutoDefault(false);
    return pButton;
}

} // namespace

// The filter list is created on the heap and bound to a reference; the page is its Qt parent and
// deletes it, so no destructor code is needed.
CConnectionPage::CConnectionPage(CConnectDlg* pDlg)
    : CLXDialog(pDlg)
    , m_pDlg(pDlg)
    , m_listFilter(*new CFilterList(this, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER))
{
    // Must come before the first LoadQString below, which looks its label up among these texts.
    RegisterConnectDlgStrings();
    // A child of the dialog, not a window of its own.
    setWindowFlags(Qt::Widget);
    setObjectName(QStringLiteral("IDD_CONNECTION_PAGE"));

    m_pNameLabel = new QLabel(LoadQString(IDS_CONN_NAME), this);
    m_pNameLabel->setObjectName(QStringLiteral("IDC_CONN_NAME_LABEL"));
    m_pName = new CEdit(this);
    m_pName->setObjectName(QStringLiteral("IDC_CONN_NAME"));
    m_pNameLabel->setBuddy(m_pName);
    m_pAddressLabel = new QLabel(LoadQString(IDS_CONN_ADDRESS), this);
    m_pAddressLabel->setObjectName(QStringLiteral("IDC_CONN_ADDRESS_LABEL"));
    m_pAddress = new CEdit(this);
    m_pAddress->setObjectName(QStringLiteral("IDC_CONN_ADDRESS"));
    m_pAddressLabel->setBuddy(m_pAddress);
    m_pPortLabel = new QLabel(LoadQString(IDS_CONN_PORT), this);
    m_pPortLabel->setObjectName(QStringLiteral("IDC_CONN_PORT_LABEL"));
    m_pPort = new CEdit(this);
    m_pPort->setObjectName(QStringLiteral("IDC_CONN_PORT"));
    m_pPortLabel->setBuddy(m_pPort);
    m_listFilter.setObjectName(QStringLiteral("IDC_CONN_FILTER"));
    m_listFilter.SetDlgCtrlID(IDC_CONN_FILTER);
    m_pEditFilter = MakeButton(this, kEditFilter, "IDC_CONN_EDIT_FILTER");
    m_pResetBegin = MakeButton(this, kResetBegin, "IDC_CONN_RESET_BEGIN");
    m_pResetEnd = MakeButton(this, kResetEnd, "IDC_CONN_RESET_END");
    m_pDuration = MakeStatic(this, "IDC_CONN_DURATION");
    m_pBytes = MakeStatic(this, "IDC_CONN_BYTES");
    m_pVersion = MakeStatic(this, "IDC_CONN_VERSION");
    m_pComputer = MakeStatic(this, "IDC_CONN_COMPUTER");
    m_pServer = MakeStatic(this, "IDC_CONN_SERVER");

    // textChanged also fires for setText, not just for typing, so code that fills an edit has to
    // set m_bFilling around the write.
    connect(m_pName, &QLineEdit::textChanged, this, [this] { OnChangeEdit(); });
    connect(m_pAddress, &QLineEdit::textChanged, this, [this] { OnChangeEdit(); });
    connect(m_pPort, &QLineEdit::textChanged, this, [this] { OnChangeEdit(); });
    connect(m_pEditFilter, &QPushButton::clicked, this, [this] { OnEditFilter(); });
    connect(m_pResetBegin, &QPushButton::clicked, this, [this] { OnResetCookieBegin(); });
    connect(m_pResetEnd, &QPushButton::clicked, this, [this] { OnResetCookieEnd(); });

    auto* pFields = new QGridLayout;
    pFields->addWidget(m_pNameLabel, 0, 0);
    pFields->addWidget(m_pName, 0, 1, 1, 3);
    pFields->addWidget(m_pAddressLabel, 1, 0);
    pFields->addWidget(m_pAddress, 1, 1);
    pFields->addWidget(m_pPortLabel, 1, 2);
    pFields->addWidget(m_pPort, 1, 3);
    pFields->setColumnStretch(1, 3);
    pFields->setColumnStretch(3, 1);

    auto* pFilterButtons = new QVBoxLayout;
    pFilterButtons->addWidget(m_pEditFilter);
    pFilterButtons->addWidget(m_pResetBegin);
    pFilterButtons->addWidget(m_pResetEnd);
    pFilterButtons->addStretch();
    auto* pFilter = new QHBoxLayout;
    pFilter->addWidget(&m_listFilter, 1);
    pFilter->addLayout(pFilterButtons);

    auto* pStatusBox = new QGroupBox(QString::fromLatin1(kStatus), this);
    auto* pStatus = new QGridLayout(pStatusBox);
    const struct {
        const char* pszLabel;
        QLabel* pValue;
    } status[] = {{kDuration, m_pDuration}, {kBytes, m_pBytes}, {kVersion, m_pVersion},
                  {kComputer, m_pComputer}, {kServer, m_pServer}};
    int nRow = 0;
    // The value labels were created as children of the page; adding them to this layout makes the
    // group box their parent. The captions are not kept, since they never change.
    for (const auto& field : status) {
        pStatus->addWidget(new QLabel(QString::fromLatin1(field.pszLabel), pStatusBox), nRow, 0);
        pStatus->addWidget(field.pValue, nRow, 1);
        ++nRow;
    }
    pStatus->setColumnStretch(1, 1);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addLayout(pFields);
    pLayout->addLayout(pFilter, 1);
    pLayout->addWidget(pStatusBox);

    // Each call places its second widget right after its first, so the pairs have to run in this
    // order to form one chain.
    setTabOrder(m_pName, m_pAddress);
    setTabOrder(m_pAddress, m_pPort);
    setTabOrder(m_pPort, &m_listFilter);
    setTabOrder(&m_listFilter, m_pEditFilter);
    setTabOrder(m_pEditFilter, m_pResetBegin);
    setTabOrder(m_pResetBegin, m_pResetEnd);
}

CConnectionPage::~CConnectionPage() = default;

void CConnectionPage::OnInitDialog()
{
    // The filter is shown here, not edited: the program alone sets its checks.
    m_listFilter.Setup(nullptr, LXLVS_CHECKS, QString(), BS_CHECKBOX, nullptr);
    CLXDialog::OnInitDialog();
}

// The page is a child without a modal loop of its own to end, so closing is passed to the dialog
// that owns it.
void CConnectionPage::OnOK()
{
    m_pDlg->accept();
}

void CConnectionPage::keyPressEvent(QKeyEvent* pEvent)
{
    const bool bEnter = pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter;
    // Enter on the numeric keypad carries KeypadModifier, which is masked out so that both Enter
    // keys count as plain. With Shift, Ctrl or Alt held, the key goes to the base class instead.
    if (bEnter && (pEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // An ignored key event is passed on by Qt to the parent widget, here towards the
        // connections dialog.
        pEvent->ignore();
        return;
    }
    CLXDialog::keyPressEvent(pEvent);
}

void CConnectionPage::OnCancel()
{
    m_pDlg->reject();
}

// The written address comes straight from the connection; the resolved one is asked for anew at
// each call and is never stored in m_strAddress.
QString CConnectionPage::ShownAddress(const CLXConnection* pConnection)
{
    if (pConnection == nullptr)
        return QString();
    if (!pConnection->IsConnected())
        return ToQString(pConnection->m_strAddress);
    std::u16string strResolved;
    pConnection->ResolveAddress(strResolved);
    return ToQString(strResolved);
}

// Having no current connection counts as not editable, just like a connected one. Of the three
// edits only the address is rewritten here, because its text depends on whether the connection is
// connected; name and port read the same either way.
void CConnectionPage::ShowConnection()
{
    const CLXConnection* pConnection = m_pDlg->Current();
    const BOOL bEditable = pConnection != nullptr && !pConnection->IsConnected() ? TRUE : FALSE;
    m_pNameLabel->setText(LoadQString(bEditable ? IDS_CONN_NAME : IDS_CONN_NAME_RO));
    m_pAddressLabel->setText(LoadQString(bEditable ? IDS_CONN_ADDRESS : IDS_CONN_ADDRESS_RO));
    m_pPortLabel->setText(LoadQString(bEditable ? IDS_CONN_PORT : IDS_CONN_PORT_RO));
    m_pEditFilter->setEnabled(bEditable != FALSE);
    m_pResetBegin->setEnabled(bEditable != FALSE);
    m_pResetEnd->setEnabled(bEditable != FALSE);
    SetEditReadOnly(m_pName, bEditable);
    SetEditReadOnly(m_pAddress, bEditable);
    SetEditReadOnly(m_pPort, bEditable);
    // setText emits textChanged before it returns, so the flag has to be up for exactly this call;
    // otherwise showing an address would count as an edit by the user.
    m_bFilling = TRUE;
    m_pAddress->setText(ShownAddress(pConnection));
    m_bFilling = FALSE;
}

void CConnectionPage::ShowNameAndAddress()
{
    const CLXConnection* pConnection = m_pDlg->Current();
    m_bFilling = TRUE;
    m_pName->setText(pConnection != nullptr ? ToQString(pConnection->m_strName) : QString());
    m_pAddress->setText(ShownAddress(pConnection));
    m_pPort->setText(pConnection != nullptr ? QString::number(pConnection->m_uPort) : QString());
    m_bFilling = FALSE;
}

// Passing FALSE leaves the last values standing once the connection has ended, while TRUE empties
// them, as the loading exchange needs when another connection becomes current.
void CConnectionPage::ShowStatus(BOOL bClear)
{
    const CLXConnection* pConnection = m_pDlg->Current();
    if (pConnection != nullptr && pConnection->IsConnected()) {
        // Unsigned arithmetic: the tick count wraps after 49.7 days, and so does the difference.
        const DWORD dwSeconds = (m_pDlg->GetTickCount() - pConnection->m_dwConnectTick) / 1000u;
        // 3725 seconds show as 01:02:05. Hours are not folded into days, so 100 hours show as
        // 100:00:00.
        SetDlgItemTextIfChanged(m_pDuration, QString::asprintf("%02u:%02u:%02u", dwSeconds / 3600u,
                                                              (dwSeconds / 60u) % 60u, dwSeconds % 60u));
        // The version is packed one part per byte from the top, and the lowest byte is not shown:
        // 0x05020100 reads as 5.2.1.
        const DWORD dwVersion = pConnection->m_dwServerVersion;
        SetDlgItemTextIfChanged(m_pVersion, QString::asprintf("%u.%u.%u", (dwVersion >> 24) & 0xFFu,
                                                             (dwVersion >> 16) & 0xFFu, (dwVersion >> 8) & 0xFFu));
        SetDlgItemTextIfChanged(m_pComputer, ToQString(pConnection->m_strComputerName));
        SetDlgItemTextIfChanged(m_pServer, ToQString(pConnection->m_strServerName));
        SetDlgItemIntIfChanged(m_pBytes, pConnection->m_cbReceived, FALSE);
        return;
    }
    if (!bClear)
        return;
    for (QLabel* pStatic : {m_pDuration, m_pBytes, m_pVersion, m_pComputer, m_pServer})
        pStatic->clear();
}

void CConnectionPage::DoDataExchange(CDataExchange* pDX)
{
    CLXDialog::DoDataExchange(pDX);
    CLXConnection* pConnection = m_pDlg->Current();
    if (!pDX->m_bSaveAndValidate) {
        m_listFilter.ShowFilter(pConnection != nullptr ? &pConnection->m_filter : nullptr);
        ShowConnection();
        ShowNameAndAddress();
        ShowStatus(TRUE);
        return;
    }
    // An untouched page is not validated, so a connection with an empty address can still be left
    // or closed as long as nobody edits it.
    if (pConnection == nullptr || !m_bChanged)
        return;
    // A refusal throws out of this call, which skips the steps below: m_bChanged stays TRUE and
    // the next saving exchange checks the fields again.
    ValidateFields(pDX, pConnection);
    if (CLXDoc* pDoc = m_pDlg->GetDocument())
        pDoc->SetModifiedFlag(TRUE);
    m_bChanged = FALSE;
}

// Works field by field in the order name, address, port, storing each as soon as it passes.
// pDX->Fail throws, so nothing after a refusal runs: with a good name and an empty address, the
// new name is already stored while address and port keep their old values.
void CConnectionPage::ValidateFields(CDataExchange* pDX, CLXConnection* pConnection)
{
    // The name: given, and no other connection's (names differ by case too).
    pDX->PrepareEditCtrl(m_pName);
    const QString strName = m_pName->text();
    if (strName.isEmpty()) {
        AfxMessageBox(IDP_OBJECT_NAME_REQUIRED, MB_ICONERROR);
        pDX->Fail();
    }
    const std::u16string strNewName = ToU16String(strName);
    // An unchanged name skips the search, which would otherwise find this very connection and
    // refuse its own name. "Main" and "main" count as two different names.
    if (strNewName != pConnection->m_strName) {
        const CLXDoc* pDoc = m_pDlg->GetDocument();
        // Without a document there is no list to compare with, and the name is taken as it is.
        for (ULONG i = 0; pDoc != nullptr && i < pDoc->m_aConnections.GetSize(); i++) {
            if (pDoc->m_aConnections[i]->m_strName == strNewName) {
                AfxMessageBox(IDP_OBJECT_NAME_NOT_UNIQUE, MB_ICONERROR);
                pDX->Fail();
            }
        }
        pConnection->m_strName = strNewName;
        // The row's text is a copy of the name and has to follow it; a current row below 0 means
        // there is none to update.
        const int iRow = m_pDlg->m_list.m_iCurrent;
        if (iRow >= 0)
            m_pDlg->m_list.SetItemText(iRow, strName);
    }

    // The address: given; while connected the edit shows the resolved one, not read back.
    pDX->PrepareEditCtrl(m_pAddress);
    const QString strAddress = m_pAddress->text();
    if (strAddress.isEmpty()) {
        AfxMessageBox(IDP_CONN_ADDRESS_REQUIRED, MB_OK);
        pDX->Fail();
    }
    if (!pConnection->IsConnected())
        pConnection->m_strAddress = ToU16String(strAddress);

    // The port: a number (read in 64 bits, never wrapped), then its range.
    UINT uPort = pConnection->m_uPort;
    DDX_Text(pDX, m_pPort, uPort);
    DDV_MinMaxUInt(pDX, uPort, LX_PORT_MIN, LX_PORT_MAX);
    pConnection->m_uPort = uPort;
}

void CConnectionPage::OnChangeEdit()
{
    if (!m_bFilling)
        m_bChanged = TRUE;
}

void CConnectionPage::OnEditFilter()
{
    CLXConnection* pConnection = m_pDlg->Current();
    if (pConnection == nullptr)
        return;
    // QString::asprintf expects UTF-8 for %s, hence the conversions; the temporary byte arrays
    // live until the end of this statement, long enough for the call.
    const QString strTitle = QString::asprintf(LoadQString(IDS_CONN_FILTER_TITLE).toUtf8().constData(),
                                               ToQString(pConnection->m_strName).toUtf8().constData());
    // The editor gets a pointer to the connection's own filter, not a copy made here.
    CFilterDlg dlg(strTitle, &pConnection->m_filter, this, m_pDlg->GetDocument());
    if (dlg.DoModal() != IDOK)
        return;
    // The workspace is not marked modified here but by the next saving exchange, which sees this
    // flag and checks the edits as well.
    m_bChanged = TRUE;
    m_listFilter.ShowFilter(&pConnection->m_filter);
}

void CConnectionPage::OnResetCookieBegin()
{
    CLXConnection* pConnection = m_pDlg->Current();
    if (pConnection == nullptr)
        return;
    // Stored directly, without touching m_bChanged: the position has no field on the page, so a
    // reset alone does not cause the edits to be validated later.
    pConnection->m_guidPosition = GUID_NULL;
    if (CLXDoc* pDoc = m_pDlg->GetDocument())
        pDoc->SetModifiedFlag(TRUE);
}

void CConnectionPage::OnResetCookieEnd()
{
    CLXConnection* pConnection = m_pDlg->Current();
    if (pConnection == nullptr)
        return;
    // Same path as the other reset button; whichever was pressed last decides, as both write the
    // same member.
    pConnection->m_guidPosition = GUID_END;
    if (CLXDoc* pDoc = m_pDlg->GetDocument())
        pDoc->SetModifiedFlag(TRUE);
}
