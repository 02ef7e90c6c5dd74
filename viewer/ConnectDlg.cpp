/*
 * Runs the modal dialog that creates, copies, deletes, connects and disconnects a document's
 * connections. The list rows hold the same raw CLXConnection pointers as the document's array, so
 * a connection must enter and leave both together. Check boxes, buttons and the page only reflect
 * those objects: a command changes a connection and then refreshes them, and a timer repeats the
 * refresh for connections that change by themselves. New, Copy and the connect and disconnect
 * buttons first save the page's fields through UpdateData(TRUE) and do nothing when that fails.
 */
#include "viewer/ConnectDlg.h"

#include "platform/base/Time.h"
#include "platform/qt/ControlCodes.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/Edit.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/StatusBar.h"
#include "viewer/ConnectDlgStrings.h"
#include "viewer/ConnectionPage.h"
#include "viewer/LXConnection.h"
#include "viewer/LXDoc.h"
#include "viewer/LXListCtrl.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <new>

namespace {

constexpr const char* kTitle = "Create / Edit / Activate Connections";
// The letter after each & works with Alt, so the letters of the buttons must stay different: w, y,
// t, C, D, n and s here.
constexpr const char* kNew = "Ne&w";
constexpr const char* kCopy = "Cop&y";
constexpr const char* kDelete = "Dele&te";
constexpr const char* kConnect = "&Connect";
constexpr const char* kDisconnect = "&Disconnect";
constexpr const char* kConnectAll = "Co&nnect all";
constexpr const char* kDisconnectAll = "Di&sconnect all";
constexpr const char* kClose = "Close";
// Room for the names of a few connections and for the page's fields, in pixels.
constexpr int kListMinimumWidth = 180;
constexpr int kPageMinimumWidth = 380;
constexpr int kPageMinimumHeight = 300;

QPushButton* MakeButton(QWidget* pParent, const char* pszText, const char* pszName)
{
    auto* pButton = new QPushButton(QString::fromLatin1(pszText), pParent);
    pButton->setObjectName(QString::fromLatin1(pszName));
    // Buttons in a Qt dialog are auto-default unless told otherwise, and Enter would then press
    // the focused one; switched off, Enter stays with Close, the default button.
    pButton->setAutoDefault(false);
    return pButton;
}

const CLXViewerApp* App()
{
    // Gives null both when there is no application object and when it is of another type, so
    // callers test the result.
    return dynamic_cast<const CLXViewerApp*>(AfxGetApp());
}

BOOL ReconnectPreference()
{
    const CLXViewerApp* pApp = App();
    return pApp != nullptr && pApp->m_bReconnect ? TRUE : FALSE;
}

} // namespace

// Builds the widgets and their wiring only; the rows, the timer and the page come in OnInitDialog.
// The list is made with the dialog as its parent, so Qt deletes it with the dialog although m_list
// is a plain reference.
CConnectDlg::CConnectDlg(CLXDoc* pDoc, QWidget* pParent)
    : CLXDialog(pParent)
    , m_list(*new CLXListCtrl(this, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SORTASCENDING))
    , m_pDoc(pDoc)
{
    RegisterConnectDlgStrings();
    setObjectName(QStringLiteral("IDD_CONNECT"));
    setWindowTitle(QString::fromLatin1(kTitle));

    m_list.setObjectName(QStringLiteral("IDC_CONNECT_LIST"));
    m_list.SetDlgCtrlID(IDC_CONNECT_LIST);
    m_list.setMinimumWidth(kListMinimumWidth);
    m_pNew = MakeButton(this, kNew, "IDC_CONNECT_NEW");
    m_pCopy = MakeButton(this, kCopy, "IDC_CONNECT_COPY");
    m_pDelete = MakeButton(this, kDelete, "IDC_CONNECT_DELETE");
    m_pConnect = MakeButton(this, kConnect, "IDC_CONNECT_ONE");
    m_pDisconnect = MakeButton(this, kDisconnect, "IDC_CONNECT_DISCONNECT");
    m_pConnectAll = MakeButton(this, kConnectAll, "IDC_CONNECT_ALL");
    m_pDisconnectAll = MakeButton(this, kDisconnectAll, "IDC_CONNECT_DISCONNECT_ALL");
    m_pClose = MakeButton(this, kClose, "IDOK");
    m_pClose->setDefault(true);
    // The page's place.
    m_pPageArea = new QFrame(this);
    m_pPageArea->setObjectName(QStringLiteral("IDC_CONNECT_PAGE_AREA"));
    m_pPageArea->setMinimumSize(kPageMinimumWidth, kPageMinimumHeight);
    auto* pPageLayout = new QVBoxLayout(m_pPageArea);
    pPageLayout->setContentsMargins(0, 0, 0, 0);

    connect(m_pNew, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(m_pCopy, &QPushButton::clicked, this, [this] { OnCopy(); });
    connect(m_pDelete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_pConnect, &QPushButton::clicked, this, [this] { OnConnect(); });
    // Connect and Disconnect share one handler, which goes by the connection's state at the time
    // of the click and not by the button.
    connect(m_pDisconnect, &QPushButton::clicked, this, [this] { OnConnect(); });
    connect(m_pConnectAll, &QPushButton::clicked, this, [this] { OnConnectAll(); });
    connect(m_pDisconnectAll, &QPushButton::clicked, this, [this] { OnDisconnectAll(); });
    connect(m_pClose, &QPushButton::clicked, this, [this] { accept(); });
    connect(&m_list, &CLXListCtrl::CheckChanged, this, [this](const NMLXCHECK& nm) { OnCheckChanged(nm); });

    auto* pButtons = new QVBoxLayout;
    for (QPushButton* pButton : {m_pNew, m_pCopy, m_pDelete, m_pConnect, m_pDisconnect, m_pConnectAll, m_pDisconnectAll})
        pButtons->addWidget(pButton);
    pButtons->addStretch();
    pButtons->addWidget(m_pClose);
    auto* pLayout = new QHBoxLayout(this);
    pLayout->addWidget(&m_list, 1);
    pLayout->addLayout(pButtons);
    pLayout->addWidget(m_pPageArea, 2);

    // Tab order follows the creation order from the list to Close; OnInitDialog appends the page
    // once it exists.
    setTabOrder(&m_list, m_pNew);
    setTabOrder(m_pNew, m_pCopy);
    setTabOrder(m_pCopy, m_pDelete);
    setTabOrder(m_pDelete, m_pConnect);
    setTabOrder(m_pConnect, m_pDisconnect);
    setTabOrder(m_pDisconnect, m_pConnectAll);
    setTabOrder(m_pConnectAll, m_pDisconnectAll);
    setTabOrder(m_pDisconnectAll, m_pClose);
}

CConnectDlg::~CConnectDlg()
{
    KillAllTimers();
}

CLXConnection* CConnectDlg::Current() const
{
    // The row's item data is the connection's address. Callers test for null, which stands for no
    // current connection.
    return reinterpret_cast<CLXConnection*>(m_list.Current());
}

void CConnectDlg::SetTickSource(std::function<DWORD()> tickSource)
{
    m_tickSource = std::move(tickSource);
}

DWORD CConnectDlg::GetTickCount() const
{
    // The leading :: is needed: without it this method would call itself. A source given to
    // SetTickSource replaces the system's clock.
    return m_tickSource ? m_tickSource() : ::GetTickCount();
}

// Sets up timer, rows, buttons and page in that order. A step that fails shows a message, ends the
// dialog with IDCANCEL and returns, so m_pPage can still be null later and the other methods test
// it.
void CConnectDlg::OnInitDialog()
{
    CLXDialog::OnInitDialog();

    m_nTimer = SetTimer(LX_CONNECT_TIMER, LX_CONNECT_TIMER_MS);
    if (m_nTimer == 0) {
        AfxMessageBox(IDP_CONN_SYSTEM_ERROR, MB_ICONERROR);
        EndDialog(IDCANCEL);
        return;
    }

    m_list.Setup(nullptr, LXLVS_SINGLE_COLUMN | LXLVS_CHECKS | LXLVS_SEL | LXLVS_HOTKEY, LoadQString(IDS_CONN_CONNECTIONS),
                 BS_AUTOCHECKBOX, nullptr);
    if (m_pDoc != nullptr) {
        for (ULONG i = 0; i < m_pDoc->m_aConnections.GetSize(); i++) {
            CLXConnection* pConnection = m_pDoc->m_aConnections[i];
            // The list sorts its rows, so a row number says nothing about the array index; the
            // pointer kept with the row is the link between the two.
            if (m_list.AddItem(ToQString(pConnection->m_strName), reinterpret_cast<LPARAM>(pConnection)) < 0) {
                AfxMessageBox(IDP_CONN_LIST_ERROR, MB_ICONERROR);
                EndDialog(IDCANCEL);
                return;
            }
        }
    }
    // Done before the page is made, so that Current() already has an answer when the page first
    // loads its fields.
    if (m_list.GetItemCount() > 0)
        m_list.SetCurrent(0);
    UpdateImages();
    EnableButtons();

    try {
        m_pPage = new CConnectionPage(this);
    } catch (const std::bad_alloc&) {
        m_pPage = nullptr;
    }
    if (m_pPage == nullptr) {
        AfxMessageBox(IDP_CONN_SYSTEM_ERROR, MB_ICONERROR);
        EndDialog(IDCANCEL);
        return;
    }
    m_pPageArea->layout()->addWidget(m_pPage);
    setTabOrder(m_pClose, m_pPage);
    // Shown: its first show loads its fields.
    m_pPage->show();
    // Goes through DoDataExchange, which sets the buttons for the current connection and fills the
    // page.
    UpdateData(FALSE);
    m_list.setFocus();
}

void CConnectDlg::hideEvent(QHideEvent* pEvent)
{
    // The dialog has ended: no refresh any more.
    if (m_nTimer != 0) {
        KillTimer(m_nTimer);
        m_nTimer = 0;
    }
    CLXDialog::hideEvent(pEvent);
}

void CConnectDlg::DoDataExchange(CDataExchange* pDX)
{
    CLXDialog::DoDataExchange(pDX);
    if (!pDX->m_bSaveAndValidate)
        EnableOneButtons();
    // The page's fields belong to the dialog's own exchange: when the page refuses them the whole
    // exchange fails, and the button handlers see UpdateData(TRUE) return false. The null test
    // covers exchanges before the page is made.
    if (m_pPage != nullptr && !m_pPage->UpdateData(pDX->m_bSaveAndValidate))
        pDX->Fail();
}

void CConnectDlg::OnCancel()
{
    // Esc is Close: the fields are checked first.
    OnOK();
}

// Brings the check boxes in line with the connections and returns TRUE only when the current row
// went from on to off. For example, with checks on, on, off and connections ended, connected,
// connected, rows 0 and 2 change, and the result is TRUE only if row 0 is current. A row whose
// check is neither on nor off is left alone.
BOOL CConnectDlg::UpdateImages()
{
    BOOL bCurrentEnded = FALSE;
    for (int i = 0; i < m_list.GetItemCount(); i++) {
        const auto* pConnection = reinterpret_cast<const CLXConnection*>(m_list.GetItemData(i));
        if (pConnection == nullptr)
            continue;
        const int iCheck = m_list.GetCheck(i);
        if (iCheck == CONN_CHECK_ON && !pConnection->IsConnected()) {
            m_list.SetCheck(i, CONN_CHECK_OFF);
            if (i == m_list.m_iCurrent)
                bCurrentEnded = TRUE;
        } else if (iCheck == CONN_CHECK_OFF && pConnection->IsConnected()) {
            m_list.SetCheck(i, CONN_CHECK_ON);
        }
    }
    return bCurrentEnded;
}

void CConnectDlg::LeaveButton(QPushButton* pButton, bool bLeave)
{
    // Must run before the button is disabled: Qt moves the focus off a disabled widget to the next
    // one in the tab order, which could be another command button.
    if (bLeave && pButton->hasFocus())
        m_list.setFocus();
}

// Reads the check boxes and not the connections, so UpdateImages or SetCheck has to come first.
// One row that is off enables Connect all and one that is on enables Disconnect all; an empty list
// disables both.
void CConnectDlg::EnableButtons()
{
    bool bSomeOff = false;
    bool bSomeOn = false;
    for (int i = 0; i < m_list.GetItemCount(); i++) {
        const int iCheck = m_list.GetCheck(i);
        bSomeOff = bSomeOff || iCheck == CONN_CHECK_OFF;
        bSomeOn = bSomeOn || iCheck == CONN_CHECK_ON;
    }
    LeaveButton(m_pConnectAll, !bSomeOff);
    LeaveButton(m_pDisconnectAll, !bSomeOn);
    m_pConnectAll->setEnabled(bSomeOff);
    m_pDisconnectAll->setEnabled(bSomeOn);
}

void CConnectDlg::EnableOneButtons()
{
    // Asks the connection itself, so this does not depend on the check boxes being up to date.
    // With no current connection all four buttons are disabled.
    const CLXConnection* pConnection = Current();
    const bool bCanConnect = pConnection != nullptr && !pConnection->IsConnected();
    const bool bCanDisconnect = pConnection != nullptr && pConnection->IsConnected();
    LeaveButton(m_pConnect, !bCanConnect);
    LeaveButton(m_pDisconnect, !bCanDisconnect);
    LeaveButton(m_pCopy, pConnection == nullptr);
    LeaveButton(m_pDelete, pConnection == nullptr);
    m_pConnect->setEnabled(bCanConnect);
    m_pDisconnect->setEnabled(bCanDisconnect);
    m_pCopy->setEnabled(pConnection != nullptr);
    m_pDelete->setEnabled(pConnection != nullptr);
}

void CConnectDlg::MarkModified()
{
    if (m_pDoc != nullptr)
        m_pDoc->SetModifiedFlag(TRUE);
}

BOOL CConnectDlg::ConnectOne(CLXConnection* pConnection)
{
    if (pConnection->Connect())
        return TRUE;
    // The connection has shown why; its posted end notice then names no socket.
    pConnection->Disconnect(TRUE);
    return FALSE;
}

void CConnectDlg::OnConnect()
{
    if (!UpdateData(TRUE))
        return;
    ToggleConnection();
}

void CConnectDlg::OnCheckChanged(const NMLXCHECK&)
{
    // The list has asked for the fields to be saved before the row became current.
    ToggleConnection();
}

void CConnectDlg::ToggleConnection()
{
    CLXConnection* pConnection = Current();
    if (pConnection == nullptr)
        return;
    // A disconnect always counts as a change, a failed connect does not. The document is marked
    // only if the reconnect preference is on as well.
    bool bChanged = true;
    if (pConnection->IsConnected())
        pConnection->Disconnect(TRUE);
    else
        bChanged = ConnectOne(pConnection) != FALSE;
    // The workspace keeps which connections were connected.
    if (bChanged && ReconnectPreference())
        MarkModified();
    // The result is not needed, as the page is refreshed below in either case, but the call must
    // come before EnableButtons, which reads the checks.
    UpdateImages();
    EnableOneButtons();
    EnableButtons();
    if (m_pPage != nullptr) {
        m_pPage->ShowStatus(TRUE);
        m_pPage->ShowConnection();
        m_pPage->ShowNameAndAddress();
    }
}

void CConnectDlg::OnConnectAll()
{
    if (!UpdateData(TRUE))
        return;
    bool bConnected = false;
    if (m_pDoc != nullptr) {
        for (ULONG i = 0; i < m_pDoc->m_aConnections.GetSize(); i++) {
            CLXConnection* pConnection = m_pDoc->m_aConnections[i];
            // Connected ones are skipped, and a failure does not stop the loop; one success is
            // enough to mark the document.
            if (!pConnection->IsConnected() && ConnectOne(pConnection))
                bConnected = true;
        }
    }
    if (bConnected && ReconnectPreference())
        MarkModified();
    RefreshAfterAll();
}

void CConnectDlg::OnDisconnectAll()
{
    if (!UpdateData(TRUE))
        return;
    if (m_pDoc != nullptr) {
        for (ULONG i = 0; i < m_pDoc->m_aConnections.GetSize(); i++) {
            CLXConnection* pConnection = m_pDoc->m_aConnections[i];
            // Each connection is asked for its state now, since one may have ended after the last
            // refresh of the check boxes.
            if (pConnection->IsConnected())
                pConnection->Disconnect(TRUE);
        }
    }
    if (ReconnectPreference())
        MarkModified();
    RefreshAfterAll();
}

void CConnectDlg::RefreshAfterAll()
{
    // The focus goes to the list first because the button just clicked is likely to be disabled
    // further down.
    m_list.setFocus();
    UpdateImages();
    if (m_pPage != nullptr) {
        m_pPage->ShowConnection();
        m_pPage->ShowNameAndAddress();
    }
    EnableOneButtons();
    EnableButtons();
    if (m_pPage != nullptr)
        m_pPage->ShowStatus(TRUE);
}

QString CConnectDlg::MakeUniqueName() const
{
    const QString strFormat = LoadQString(IDS_CONN_NEW_NAME);
    // Tries 1, 2, 3 and so on and returns the first free name: with the names for 1 and 3 taken it
    // gives the one for 2, so a deleted connection's number is used again. The comparison is
    // exact, including case. The text must contain a place for the number, as a fixed name already
    // in the list would keep the loop running.
    for (int n = 1;; n++) {
        const QString strName = QString::asprintf(strFormat.toUtf8().constData(), n);
        const std::u16string strCandidate = ToU16String(strName);
        bool bTaken = false;
        for (int i = 0; i < m_list.GetItemCount() && !bTaken; i++) {
            const auto* pConnection = reinterpret_cast<const CLXConnection*>(m_list.GetItemData(i));
            bTaken = pConnection != nullptr && pConnection->m_strName == strCandidate;
        }
        if (!bTaken)
            return strName;
    }
}

void CConnectDlg::NewConnection(const CLXConnection* pSource)
{
    // Saves the page's fields before anything is copied, so that a copy includes what the user has
    // just typed into its source.
    if (!UpdateData(TRUE))
        return;
    // The smart pointer holds the connection until its row exists; if AddItem fails, returning
    // frees it and the document has not been touched.
    auto pConnection = pSource != nullptr ? std::make_unique<CLXConnection>(*pSource) : std::make_unique<CLXConnection>();
    const QString strName = MakeUniqueName();
    pConnection->m_strName = ToU16String(strName);
    // Set for copies too, which would otherwise carry the source's value.
    pConnection->m_guidPosition = GUID_NULL;
    const CLXViewerApp* pApp = App();
    // Replaces the port in a copy as well; without the application object it is 0.
    pConnection->m_uPort = pApp != nullptr ? static_cast<UINT>(pApp->m_dwLKGPort) : 0;

    const int iRow = m_list.AddItem(strName, reinterpret_cast<LPARAM>(pConnection.get()));
    if (iRow < 0) {
        AfxMessageBox(IDP_CONN_LIST_ERROR, MB_ICONERROR);
        EndDialog(IDCANCEL);
        return;
    }
    if (m_pPage != nullptr)
        m_pPage->m_bChanged = TRUE;
    // Ownership leaves the smart pointer here, and the row and the document's array hold the same
    // address from now on.
    CLXConnection* pAdded = pConnection.release();
    m_pDoc->m_aConnections.Add(pAdded);
    MarkModified();
    // Set before EnableButtons runs, so that the new row counts as one that Connect all can
    // connect.
    m_list.SetCheck(iRow, CONN_CHECK_OFF);
    // The new row becomes current as a user's choice would make it (the page shows it).
    m_list.SetItemState(iRow, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    m_list.EnsureVisible(iRow, FALSE);
    EnableButtons();
    if (m_pPage != nullptr) {
        m_pPage->NameEdit()->setFocus();
        // 0 to -1 selects the whole text, so typing replaces the generated name at once.
        m_pPage->NameEdit()->SetSel(0, -1);
    }
}

void CConnectDlg::OnNew()
{
    NewConnection(nullptr);
}

void CConnectDlg::OnCopy()
{
    const CLXConnection* pSource = Current();
    if (pSource != nullptr)
        NewConnection(pSource);
}

// Takes the connection out in a fixed order: disconnect, remove from the document, remove the row,
// and only then destroy the object. The page's fields are not saved first, as they belong to the
// connection being deleted.
void CConnectDlg::OnDelete()
{
    CLXConnection* pConnection = Current();
    if (pConnection == nullptr || m_pDoc == nullptr)
        return;
    if (pConnection->IsConnected())
        pConnection->Disconnect(TRUE);
    // Searches by address, because the sorted row number is no index into this array. The loop
    // stops at the match, since RemoveAt shifts the entries behind it.
    for (ULONG i = 0; i < m_pDoc->m_aConnections.GetSize(); i++) {
        if (m_pDoc->m_aConnections[i] == pConnection) {
            m_pDoc->m_aConnections.RemoveAt(i);
            break;
        }
    }
    MarkModified();
    // The list takes the focus before its last row goes, as the Delete button then has nothing
    // left to act on.
    if (m_list.GetItemCount() == 1)
        m_list.setFocus();
    // The row goes before the connection, so that nothing shows a destroyed one.
    m_list.DeleteCurrent();
    delete pConnection;
    EnableButtons();
    if (m_pPage != nullptr)
        m_pPage->m_bChanged = FALSE;
}

void CConnectDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != LX_CONNECT_TIMER)
        return;
    // Polling is how the dialog notices a connection that ended by itself. This comes first
    // because EnableButtons below reads the checks it sets.
    const BOOL bEnded = UpdateImages();
    if (m_pPage != nullptr)
        m_pPage->ShowStatus(bEnded);
    EnableOneButtons();
    EnableButtons();
    // The connection, name and address fields are refreshed only when the current connection has
    // just ended, not on every tick.
    if (bEnded && m_pPage != nullptr) {
        m_pPage->ShowConnection();
        m_pPage->ShowNameAndAddress();
    }
    // The main window's panes (the connection indicator among them) follow the connections
    // while this modal dialog runs.
    const CLXViewerApp* pApp = App();
    CMainFrame* pMain = pApp != nullptr ? pApp->GetMainWnd() : nullptr;
    if (pMain != nullptr && pMain->m_pwndStatusBar != nullptr)
        pMain->m_pwndStatusBar->OnIdleUpdateCmdUI();
}
