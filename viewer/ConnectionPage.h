// The connection page (dialog 200): the child of the connections dialog (CConnectDlg) that
// shows the dialog's current connection: its name, address and port in edits, its filter in a
// list that only shows it, and, while it is connected, its status (the time connected, the
// bytes received, the server's version, computer and name), refreshed by the dialog's timer.
//
// The fields can be edited only while the connection is not connected (read-only, with labels
// without mnemonics, while it is). A change the user makes is stored into the connection by
// the next saving exchange (UpdateData(TRUE)), which checks it first: a name that is empty
// (5028) or another connection's (5027, compared case included), an empty address (5108), a
// port that is no number (61719) or outside 1 to 65535 (61714). Each refusal keeps the focus
// on its edit; what came before it is stored. Fields the user did not change are never read
// back. "&Edit filter..." opens the filter editor on the connection's filter; the two reset
// buttons set the position from which the server sends next (the oldest cached message, or
// new messages only) and mark the workspace modified at once.
//
// Enter and Esc in the page are the dialog's. UI thread only.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/LXDialog.h"

#include <QString>

class CConnectDlg;
class CEdit;
class CFilterList;
class CLXConnection;
class QLabel;
class QPushButton;

inline constexpr UINT IDD_CONNECTION_PAGE = 200;
inline constexpr UINT IDC_CONN_FILTER = 1003;
inline constexpr UINT IDC_CONN_NAME_LABEL = 1016;
inline constexpr UINT IDC_CONN_ADDRESS_LABEL = 1017;
inline constexpr UINT IDC_CONN_PORT_LABEL = 1018;
inline constexpr UINT IDC_CONN_NAME = 1021;
inline constexpr UINT IDC_CONN_ADDRESS = 1022;
inline constexpr UINT IDC_CONN_PORT = 1023;
inline constexpr UINT IDC_CONN_BYTES = 1024;
inline constexpr UINT IDC_CONN_DURATION = 1025;
inline constexpr UINT IDC_CONN_VERSION = 1027;
inline constexpr UINT IDC_CONN_EDIT_FILTER = 1235;
inline constexpr UINT IDC_CONN_RESET_BEGIN = 1351;
inline constexpr UINT IDC_CONN_COMPUTER = 1494;
inline constexpr UINT IDC_CONN_SERVER = 1495;
inline constexpr UINT IDC_CONN_RESET_END = 1597;

// The ports a connection may name.
inline constexpr UINT LX_PORT_MIN = 1;
inline constexpr UINT LX_PORT_MAX = 65535;

class CConnectionPage : public CLXDialog {
    Q_OBJECT

public:
    explicit CConnectionPage(CConnectDlg* pDlg);
    ~CConnectionPage() override;

    // Editable or read-only as the current connection is not or is connected: labels, edits,
    // the filter and reset buttons; the address edit shows the resolved address while
    // connected, the address as written otherwise, nothing without a current connection.
    void ShowConnection();
    // The current connection's name, address and port into the edits (empty without one);
    // not counted as the user's change.
    void ShowNameAndAddress();
    // The status of a connected current connection (each field written only when it differs,
    // so that the refresh does not flicker); otherwise the fields are emptied with bClear and
    // kept without.
    void ShowStatus(BOOL bClear);

    BOOL m_bFilling = FALSE;   // TRUE while the page writes the edits itself
    CConnectDlg* m_pDlg;       // the dialog that owns the page
    CFilterList& m_listFilter; // the current connection's filter, shown only (a child)
    BOOL m_bChanged = FALSE;   // the user changed a field or the filter since the last save

    // The controls, by their ids' names as object names too.
    CEdit* NameEdit() const { return m_pName; }
    CEdit* AddressEdit() const { return m_pAddress; }
    CEdit* PortEdit() const { return m_pPort; }
    QLabel* NameLabel() const { return m_pNameLabel; }
    QLabel* AddressLabel() const { return m_pAddressLabel; }
    QLabel* PortLabel() const { return m_pPortLabel; }
    QLabel* DurationStatic() const { return m_pDuration; }
    QLabel* BytesStatic() const { return m_pBytes; }
    QLabel* VersionStatic() const { return m_pVersion; }
    QLabel* ComputerStatic() const { return m_pComputer; }
    QLabel* ServerStatic() const { return m_pServer; }
    QPushButton* EditFilterButton() const { return m_pEditFilter; }
    QPushButton* ResetBeginButton() const { return m_pResetBegin; }
    QPushButton* ResetEndButton() const { return m_pResetEnd; }

protected:
    void OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // Enter and Esc reach the connections dialog: both close it, through its checks.
    void OnOK() override;
    void OnCancel() override;
    // Enter goes on to the dialog, whose default button (Close) it presses.
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    void OnChangeEdit();
    void OnEditFilter();
    void OnResetCookieBegin();
    void OnResetCookieEnd();
    // Checks and stores the changed fields into pConnection (see above); throws through
    // pDX->Fail on a refusal.
    void ValidateFields(CDataExchange* pDX, CLXConnection* pConnection);
    // The address the edit shows for the connection.
    static QString ShownAddress(const CLXConnection* pConnection);

    CEdit* m_pName = nullptr;
    CEdit* m_pAddress = nullptr;
    CEdit* m_pPort = nullptr;
    QLabel* m_pNameLabel = nullptr;
    QLabel* m_pAddressLabel = nullptr;
    QLabel* m_pPortLabel = nullptr;
    QLabel* m_pDuration = nullptr;
    QLabel* m_pBytes = nullptr;
    QLabel* m_pVersion = nullptr;
    QLabel* m_pComputer = nullptr;
    QLabel* m_pServer = nullptr;
    QPushButton* m_pEditFilter = nullptr;
    QPushButton* m_pResetBegin = nullptr;
    QPushButton* m_pResetEnd = nullptr;
};
