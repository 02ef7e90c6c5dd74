// The preferences dialog (dialog 141, "User Preferences"): nine check boxes over the viewer's
// preferences in the application object (CLXViewerApp). It opens with the application's
// values; a click on "Show icons" or "Show grid lines" shows the note that these two affect
// only query windows opened later (the note stays shown). OK stores all nine values in the
// application and, when a full-path preference (file, module, process) or the hexadecimal
// user types changed, repaints every view of the workspace so that the message texts follow.
// Cancel changes nothing. The registry is not written here: the application saves the
// preferences with its settings. UI thread only; the application must be a CLXViewerApp.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/LXDialog.h"

class CLXViewerApp;
class QCheckBox;
class QLabel;
class QPushButton;

inline constexpr UINT IDD_PREFERENCES = 141;
inline constexpr UINT IDC_PREF_LOAD_LAST = 1034;
inline constexpr UINT IDC_PREF_RECONNECT = 1035;
inline constexpr UINT IDC_PREF_FULL_PATH_FILE = 1036;
inline constexpr UINT IDC_PREF_UNATTENDED = 1037;
inline constexpr UINT IDC_PREF_SHOW_ICONS = 1038;
inline constexpr UINT IDC_PREF_NOTE_TEXT = 1039;
inline constexpr UINT IDC_PREF_GRID_LINES = 1217;
inline constexpr UINT IDC_PREF_NOTE = 1287;
inline constexpr UINT IDC_PREF_FULL_PATH_PROCESS = 1288;
inline constexpr UINT IDC_PREF_FULL_PATH_MODULE = 1289;
inline constexpr UINT IDC_PREF_HEX_USER_TYPES = 1335;

class CPreferencesDlg : public CLXDialog {
    Q_OBJECT

public:
    explicit CPreferencesDlg(QWidget* pParent = nullptr);

    using CLXDialog::DoModal;

    // The check boxes and the note, by their ids' names as object names too.
    QCheckBox* CheckBox(UINT nID) const;
    QLabel* NoteLabel() const { return m_pNote; }
    QLabel* NoteTextLabel() const { return m_pNoteText; }
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* CancelButton() const { return m_pCancel; }

    // The dialog's copies of the preferences, in the order of the check boxes.
    BOOL m_bLoadLastWorkspace = FALSE;
    BOOL m_bUnattended = FALSE;
    BOOL m_bReconnect = FALSE;
    BOOL m_bShowIcons = FALSE;
    BOOL m_bGridLines = FALSE;
    BOOL m_bFullPathFile = FALSE;
    BOOL m_bFullPathModule = FALSE;
    BOOL m_bFullPathProcess = FALSE;
    BOOL m_bHexUserTypes = FALSE;

protected:
    void OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

private:
    // A click on "Show icons" or "Show grid lines": the note is shown.
    void OnShowNote();
    static CLXViewerApp* App();

    QCheckBox* m_pLoadLast = nullptr;
    QCheckBox* m_pUnattended = nullptr;
    QCheckBox* m_pReconnect = nullptr;
    QCheckBox* m_pShowIcons = nullptr;
    QCheckBox* m_pGridLines = nullptr;
    QCheckBox* m_pFullPathFile = nullptr;
    QCheckBox* m_pFullPathModule = nullptr;
    QCheckBox* m_pFullPathProcess = nullptr;
    QCheckBox* m_pHexUserTypes = nullptr;
    QLabel* m_pNote = nullptr;
    QLabel* m_pNoteText = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
