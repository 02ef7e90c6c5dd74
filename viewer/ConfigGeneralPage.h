// The General page of the configuration editor (dialog 110): the current configuration's name,
// its description and what the server does once an upload of it ends (nothing, restart itself,
// reboot the machine), with the workspace's connections to upload it to and "Sa&ve as...".
//
// Saving checks the name: an unchanged name passes; an empty one is refused (5028), one that
// names another configuration of the editor's list is refused (5027, compared case included);
// a new name renames the list item and the configuration. The description and the restart
// choice are stored then; only bits 0 and 1 of the restart word are the page's, the others keep
// their values. Without a current configuration only the description and the restart choice
// are exchanged, and nothing is stored.
//
// The connection list, Upload, Save as and the status timer are the upload part of the page
// (ConfigGeneralUpload.cpp): each checked connection gets one upload of the current
// configuration, shown with its status in the row. UI thread only.
#pragma once

#include "platform/base/WinTypes.h"
#include "viewer/ConfigPage.h"
#include "viewer/ConfigUpload.h"
#include "viewer/LXListCtrl.h"

#include <QString>

class CConfigDlg;
class CEdit;
class CServerConfig;
class QButtonGroup;
class QPushButton;
class QRadioButton;
class QShowEvent;
class QTimerEvent;

inline constexpr UINT IDC_CONFIG_NAME = 1359;
inline constexpr UINT IDC_CONFIG_DESCRIPTION = 1360;
inline constexpr UINT IDC_CONFIG_CONNECTIONS = 1361;
inline constexpr UINT IDC_CONFIG_UPLOAD = 1363;
inline constexpr UINT IDC_CONFIG_SAVE_AS = 1442;
inline constexpr UINT IDC_CONFIG_NO_RESTART = 1470;
inline constexpr UINT IDC_CONFIG_RESTART_SERVER = 1471;
inline constexpr UINT IDC_CONFIG_REBOOT = 1472;

// The restart choices, in the order of the radio group.
inline constexpr int CONFIG_RESTART_CHOICE_NONE = 0;
inline constexpr int CONFIG_RESTART_CHOICE_SERVER = 1;
inline constexpr int CONFIG_RESTART_CHOICE_REBOOT = 2;

// The id the status timer is asked for, and its period.
inline constexpr UINT CONFIG_STATUS_TIMER_ID = 1;
inline constexpr int CONFIG_STATUS_TIMER_MS = 1000;

class CConfigGeneralPage : public CConfigPage {
    Q_OBJECT

public:
    explicit CConfigGeneralPage(CConfigDlg* pDlg);
    ~CConfigGeneralPage() override;

    // The status column's text of an upload (empty for none).
    static QString StatusText(const CConfigUpload* pcu);
    // Asks the user to confirm the cookie resets of the current configuration's handlers and
    // forwarders (none: TRUE without a question); FALSE for Cancel.
    BOOL ConfirmCookieResets();

    // The controls, for the editor and the tests.
    CEdit* NameEdit() const { return m_pName; }
    CEdit* DescriptionEdit() const { return m_pDescription; }
    QRadioButton* RestartButton(int iChoice) const;
    QPushButton* UploadButton() const { return m_pUpload; }
    QPushButton* SaveAsButton() const { return m_pSaveAs; }

    UINT m_nTimer = 0;               // the status timer (0 = none)
    // m_pDlg (the base's): the editor.
    CLXListCtrl m_listConnections;   // one row per connection of the workspace
    CConfigUploadArray m_acc;        // the uploads made since the editor opened (owned)

    // The upload handlers.
    void OnUpload();
    void OnSaveAs();
    void OnCheckChanged(const NMLXCHECK& nm);
    void OnTimer(UINT_PTR nIDEvent);
    // Kills the timer, closes the uploads' sockets and deletes the uploads (the page's end).
    void OnDestroy();

    // The editor's questions about the uploads: one still in progress; the editor closing
    // (blocking connects cancelled); a configuration about to be deleted (its uploads let go
    // of it).
    BOOL HasUnfinishedWork() const override;
    void CancelBlockingCalls() override;
    void OnDeletingConfig(const CServerConfig* pConfig) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // The editor's tab keys first, then the dialog's own handling.
    BOOL PreTranslateMessage(QKeyEvent* pMsg) override;
    // The base's step, then the timer and the connection list; FALSE when they failed.
    BOOL OnInitPage() override;
    void SetTabFocus() override;
    void timerEvent(QTimerEvent* pEvent) override;
    // The first time the page is shown, the connection list's columns take their widths from
    // the list's real width (before that the layout has not sized it).
    void showEvent(QShowEvent* pEvent) override;

    // The name rule, when saving.
    void ValidateName(CDataExchange* pDX);

    // The upload part's steps of the initialisation and the loading exchange.
    // Sets the timer and fills the connection list; FALSE when that failed and ended the editor.
    BOOL SetupConnectionList();
    // The rows' uploads, checks and status texts for the current configuration.
    void ShowConnectionRows();
    // Upload enabled while a row is chosen (check 1), Save as while a configuration is current.
    void EnableUploadButtons();
    // The Connection column a third of the list's width, Status the rest.
    void SizeConnectionColumns();

private:
    QPushButton* m_pSaveAs;
    CEdit* m_pName;
    QPushButton* m_pUpload;
    CEdit* m_pDescription;
    QButtonGroup* m_pRestart;
    QRadioButton* m_apRestart[3];
    bool m_bColumnsSized = false;

public:
    QString m_strDescription;
    QString m_strName;
    int m_iRestart = -1;
};
