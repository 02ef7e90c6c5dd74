// The base of the viewer's dialogs: a QDialog whose members and controls meet in its
// DoDataExchange. OK (the dialog's accept: its OK button, Enter) saves and validates the
// fields and closes the dialog with IDOK only when that succeeds; a refused field keeps the
// dialog open with that field focused. Cancel (reject: the Cancel button, Esc, the window's
// close button) closes with IDCANCEL and stores nothing.
//
// The dialog is initialised once, before it is first shown (DoModal, exec, show or open):
// OnInitDialog loads the fields. An OnInitDialog that ends the dialog (EndDialog, a Cancel)
// keeps it from ever being shown: DoModal answers that result at once, without waiting for
// input.
//
// Every key press meant for the dialog or one of its controls is offered first to
// PreTranslateMessage, before the control and before any shortcut; a derived dialog takes keys
// there (Alt+letters, Ctrl+Tab) for itself.
//
// When the control that has the focus (or a widget holding it) is disabled and the focus would
// be left nowhere, it moves on to the next control in the tab order that can take it.
#pragma once

#include "platform/base/WinTypes.h"

#include <QDialog>
#include <QPointer>

class CDataExchange;
class QKeyEvent;

class CLXDialog : public QDialog {
    Q_OBJECT

public:
    explicit CLXDialog(QWidget* pParent = nullptr);
    ~CLXDialog() override;

    // Runs the dialog modally: IDOK, IDCANCEL or the value given to EndDialog.
    int DoModal();
    int exec() override;
    void setVisible(bool bVisible) override;

    // One exchange in the direction (TRUE: save and validate; FALSE: load); FALSE when it
    // failed (its one box has been shown and its field focused).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    // Ends the dialog with the result (IDOK, IDCANCEL, ...), which DoModal answers. Called
    // during OnInitDialog it ends the dialog before it is shown.
    void EndDialog(int nResult);

    void accept() override;
    void reject() override;

protected:
    // The dialog's exchange of its fields; the base exchanges nothing.
    virtual void DoDataExchange(CDataExchange* pDX);
    // Before the first show: loads the fields.
    virtual void OnInitDialog();
    // OK: UpdateData(TRUE), then EndDialog(IDOK) when it succeeded.
    virtual void OnOK();
    // Cancel: EndDialog(IDCANCEL).
    virtual void OnCancel();
    // A key press (QEvent::KeyPress) for the dialog or one of its controls, before the control
    // sees it; TRUE when the dialog has taken it (it goes no further). The base takes none.
    virtual BOOL PreTranslateMessage(QKeyEvent* pMsg);

    // TRUE once EndDialog has been called by the initialisation under way (OnInitDialog).
    BOOL EndedDuringInit() const { return m_bEndedInInit; }

    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    // Initialises the dialog the first time; FALSE when the initialisation ended it.
    bool InitializeOnce();
    bool OwnsWidget(const QObject* pObject) const;
    bool IsFirstKeyReceiver(const QObject* pObject) const;
    bool FilterKey(QEvent* pEvent);
    void KeepFocusAfterDisabling(QWidget* pDisabled);

    bool m_bInitialized = false;
    bool m_bInInit = false;
    bool m_bEndedInInit = false;
    bool m_bWatchingFocus = false;
    // The control that had the focus last (the window's focus object), to move on from when it
    // is disabled.
    QPointer<QWidget> m_pLastFocus;
    // The key press whose shortcut check has been seen, and whether the dialog took it, so
    // that its delivery is not offered twice.
    struct PENDINGKEY {
        bool bValid = false;
        int nKey = 0;
        Qt::KeyboardModifiers modifiers;
        quint64 timestamp = 0;
        bool bTaken = false;
    } m_pending;
};
