// The message details (dialog 163, "Message Details"): every field of one message at a time,
// for the messages selected in a query's list (the list's selected-messages array, of which the
// dialog keeps its own references: the list may gather another selection while it is open),
// with Previous and Next to step through them, a counter "Message 2 of 5", the type icon, and
// View... to open the message's text in the user's text editor.
//
// The values are shown in a bold font on the system's window colours; File, Module and
// Process always with their full paths, the type as the list shows it (a user type in
// hexadecimal or decimal by the preference), PID and TID as "0x%X", the times in the query's
// formats (the default ones without formats). Next is enabled while a later message is there
// and Previous while an earlier one is; a step that disables the button with the focus gives
// the focus to Close, as does a list of one message at the start.
//
// View... writes the message's text in UTF-8 to a new ".txt" file of the viewer's private
// temporary folder (the folder 0700, the file 0600; both removed when the viewer ends) and
// hands that file to the desktop's handler (CDesktopOpener); the clipboard is left alone and
// nothing waits for the editor. When the file cannot be written or the desktop takes nothing,
// nothing else happens. Use on the UI thread.
#pragma once

#include "core/LXArray.h"
#include "core/LogMsg.h"
#include "platform/base/WinTypes.h"
#include "platform/qt/LXDialog.h"

#include <QFont>
#include <QString>

#include <array>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

inline constexpr UINT IDD_MESSAGE_DETAILS = 163;
inline constexpr UINT IDC_DETAILS_NEXT = 1159;
inline constexpr UINT IDC_DETAILS_VIEW = 1174;
inline constexpr UINT IDC_DETAILS_PREVIOUS = 1175;
inline constexpr UINT IDC_DETAILS_MESSAGE = 1177;
inline constexpr UINT IDC_DETAILS_COMPONENT = 1178;
inline constexpr UINT IDC_DETAILS_PID = 1179;
inline constexpr UINT IDC_DETAILS_TID = 1180;
inline constexpr UINT IDC_DETAILS_FILE = 1181;
inline constexpr UINT IDC_DETAILS_LINE = 1182;
inline constexpr UINT IDC_DETAILS_CONTEXT = 1183;
inline constexpr UINT IDC_DETAILS_PROCESS = 1184;
inline constexpr UINT IDC_DETAILS_MODULE = 1185;
inline constexpr UINT IDC_DETAILS_MACHINE = 1186;
inline constexpr UINT IDC_DETAILS_TYPE = 1187;
inline constexpr UINT IDC_DETAILS_GMT = 1188;
inline constexpr UINT IDC_DETAILS_LOCAL_TIME = 1189;
inline constexpr UINT IDC_DETAILS_SOURCE_TIME = 1190;
inline constexpr UINT IDC_DETAILS_ICON = 1191;
inline constexpr UINT IDC_DETAILS_MESSAGE_LABEL = 1215;
inline constexpr UINT IDC_DETAILS_COUNTER = 1598;

class CMessageDetailsDlg : public CLXDialog {
    Q_OBJECT

public:
    // The dialog over the messages of aplm (not empty), with three time formats indexed by time
    // scale, or nullptr for the default formats; both are copied.
    CMessageDetailsDlg(const CLXRefArray<CLogMsg>& aplm, QWidget* pParent, const std::u16string* pastrTimeFormats = nullptr);
    ~CMessageDetailsDlg() override;

    // Modal; the result is not used.
    using CLXDialog::DoModal;

    // The message shown, from 0.
    ULONG GetIndex() const { return m_ulIndex; }
    // The value of a field control (IDC_DETAILS_COMPONENT ... IDC_DETAILS_SOURCE_TIME,
    // IDC_DETAILS_MESSAGE) and the counter's text; empty for another id.
    QString GetFieldText(UINT nID) const;
    // The control of an id of the dialog (the fields, the buttons, the icon, the label and the
    // counter); nullptr for another id.
    QWidget* GetControl(UINT nID) const;
    QPushButton* PreviousButton() const { return m_pPrevious; }
    QPushButton* NextButton() const { return m_pNext; }
    QPushButton* ViewButton() const { return m_pView; }
    QPushButton* CloseButton() const { return m_pClose; }
    // The font of the values.
    const QFont& GetValueFont() const { return m_fontBold; }

    // The buttons' commands.
    void OnNext();
    void OnPrevious();
    void OnView();

protected:
    void OnInitDialog() override;

private:
    // Loads the controls with the message at the index.
    void LoadControls();
    // Previous and Next by the index; the focus to Close when its button is disabled.
    void UpdateButtons();

    QFont m_fontBold;
    QString m_strCounterFormat;
    CLXRefArray<CLogMsg> m_aplm;
    std::array<std::u16string, 3> m_astrTimeFormats; // empty: the default format
    ULONG m_ulIndex = 0;

    QPushButton* m_pPrevious = nullptr;
    QPushButton* m_pNext = nullptr;
    QPushButton* m_pView = nullptr;
    QPushButton* m_pClose = nullptr;
    QLineEdit* m_pComponent = nullptr;
    QLineEdit* m_pContext = nullptr;
    QLineEdit* m_pMachine = nullptr;
    QLineEdit* m_pProcess = nullptr;
    QLineEdit* m_pModule = nullptr;
    QLineEdit* m_pFile = nullptr;
    QLineEdit* m_pLocalTime = nullptr;
    QLineEdit* m_pSourceTime = nullptr;
    QLineEdit* m_pGMT = nullptr;
    QLabel* m_pIcon = nullptr;
    QLineEdit* m_pType = nullptr;
    QLineEdit* m_pPID = nullptr;
    QLineEdit* m_pTID = nullptr;
    QLineEdit* m_pLine = nullptr;
    QLabel* m_pMessageLabel = nullptr;
    QPlainTextEdit* m_pMessage = nullptr;
    QLabel* m_pCounter = nullptr;
};
