// The connections dialog (dialog 140, "Create / Edit / Activate Connections"): the workspace's
// connections to message servers, one row each (checked while connected), which the user
// creates (New, Copy), deletes, connects and disconnects (one with the row's check box or the
// buttons, or all), and whose current one the connection page (CConnectionPage) shows and
// edits. Every change is made in place on the workspace's connections and marks it modified;
// connecting and disconnecting do so only while the re-connect preference is set (the
// workspace then keeps which connections were connected).
//
// A timer refreshes the rows and the page once a second: a connection whose conversation has
// ended (the main window disconnects it) turns unchecked, and the status of the current one
// follows. The durations are read on the dialog's tick source (GetTickCount unless a test
// gives its own). Close and Esc both validate the page's fields before the dialog ends;
// connections stay connected after it.
//
// DoModal: IDOK when the user closed it; IDCANCEL after a failure while opening (5001 for the
// timer or the page, 5002 for a row) or when a new row could not be added. UI thread only.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/LXDialog.h"
#include "platform/qt/WindowTimers.h"

#include <QString>

#include <functional>

class CConnectionPage;
class CLXConnection;
class CLXDoc;
class CLXListCtrl;
class QFrame;
class QPushButton;
struct NMLXCHECK;

inline constexpr UINT IDD_CONNECT = 140;
inline constexpr UINT IDC_CONNECT_LIST = 1011;
inline constexpr UINT IDC_CONNECT_ONE = 1026;
inline constexpr UINT IDC_CONNECT_DISCONNECT_ALL = 1028;
inline constexpr UINT IDC_CONNECT_ALL = 1031;
inline constexpr UINT IDC_CONNECT_DELETE = 1032;
inline constexpr UINT IDC_CONNECT_NEW = 1057;
inline constexpr UINT IDC_CONNECT_COPY = 1059;
inline constexpr UINT IDC_CONNECT_DISCONNECT = 1211;
inline constexpr UINT IDC_CONNECT_PAGE_AREA = 1491;

// The refresh timer: its id and period.
inline constexpr UINT_PTR LX_CONNECT_TIMER = 1;
inline constexpr UINT LX_CONNECT_TIMER_MS = 1000;

// A row's check: connected (it has a socket) or not.
inline constexpr int CONN_CHECK_OFF = 0;
inline constexpr int CONN_CHECK_ON = 1;

class CConnectDlg : public CLXDialog, public CWindowTimers {
    Q_OBJECT

public:
    // The dialog over the connections of pDoc (the open workspace).
    CConnectDlg(CLXDoc* pDoc, QWidget* pParent = nullptr);
    ~CConnectDlg() override;

    using CLXDialog::DoModal;

    // The connection of the current row; nullptr when there is none.
    CLXConnection* Current() const;
    CLXDoc* GetDocument() const { return m_pDoc; }

    // The clock the durations are read on: GetTickCount, or the test's (nullptr: GetTickCount
    // again).
    void SetTickSource(std::function<DWORD()> tickSource);
    DWORD GetTickCount() const;

    // The refresh (every second while the dialog is open; a test calls it itself).
    void OnTimer(UINT_PTR nIDEvent) override;

    // Row images in line with the connections (check 1: a socket, 0: none); TRUE when the
    // current row went from connected to not connected.
    BOOL UpdateImages();
    // "Co&nnect all" and "Di&sconnect all" as there are rows to connect or disconnect.
    void EnableButtons();
    // "&Connect", "&Disconnect", "Cop&y" and "Dele&te" as the current connection allows.
    void EnableOneButtons();

    UINT_PTR m_nTimer = 0;
    CConnectionPage* m_pPage = nullptr; // owned (a child)
    CLXListCtrl& m_list;                // one row per connection (a child)

    // The controls, by their ids' names as object names too.
    QPushButton* NewButton() const { return m_pNew; }
    QPushButton* CopyButton() const { return m_pCopy; }
    QPushButton* DeleteButton() const { return m_pDelete; }
    QPushButton* ConnectButton() const { return m_pConnect; }
    QPushButton* DisconnectButton() const { return m_pDisconnect; }
    QPushButton* ConnectAllButton() const { return m_pConnectAll; }
    QPushButton* DisconnectAllButton() const { return m_pDisconnectAll; }
    QPushButton* CloseButton() const { return m_pClose; }

protected:
    void OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // Esc and the window's close button close the dialog as Close does.
    void OnCancel() override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    void OnConnect();
    void OnConnectAll();
    void OnDisconnectAll();
    void OnDelete();
    void OnNew();
    void OnCopy();
    void OnCheckChanged(const NMLXCHECK& nm);
    // Connects or disconnects the current connection, then refreshes rows, buttons and page.
    void ToggleConnection();
    // Connects pConnection; a failed connect leaves it disconnected. TRUE when connected.
    static BOOL ConnectOne(CLXConnection* pConnection);
    // The refresh after Connect all and Disconnect all.
    void RefreshAfterAll();
    // A new connection (a copy of pSource, or the default one) as the current row.
    void NewConnection(const CLXConnection* pSource);
    // The first "Connection %d" from 1 up that no connection of the workspace has.
    QString MakeUniqueName() const;
    // The focus leaves pButton for the list when bLeave.
    void LeaveButton(QPushButton* pButton, bool bLeave);
    void MarkModified();

    CLXDoc* m_pDoc;
    std::function<DWORD()> m_tickSource;
    QFrame* m_pPageArea = nullptr;
    QPushButton* m_pNew = nullptr;
    QPushButton* m_pCopy = nullptr;
    QPushButton* m_pDelete = nullptr;
    QPushButton* m_pConnect = nullptr;
    QPushButton* m_pDisconnect = nullptr;
    QPushButton* m_pConnectAll = nullptr;
    QPushButton* m_pDisconnectAll = nullptr;
    QPushButton* m_pClose = nullptr;
};
