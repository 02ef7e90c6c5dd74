#include "platform/qt/LXDialog.h"

#include "platform/qt/DataExchange.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/TabOrder.h"
#include "platform/qt/UserException.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

CLXDialog::CLXDialog(QWidget* pParent)
    : QDialog(pParent)
{
    // Keys and enabling changes of the dialog's controls pass here before the controls see
    // them (the framework's message filter of a dialog).
    if (QCoreApplication* pApp = QCoreApplication::instance())
        pApp->installEventFilter(this);
}

CLXDialog::~CLXDialog()
{
    if (QCoreApplication* pApp = QCoreApplication::instance())
        pApp->removeEventFilter(this);
}

int CLXDialog::DoModal()
{
    return exec();
}

int CLXDialog::exec()
{
    if (!InitializeOnce())
        return result(); // ended while initialising: never shown, no input waited for
    return QDialog::exec();
}

void CLXDialog::setVisible(bool bVisible)
{
    if (bVisible && !InitializeOnce())
        return;
    QDialog::setVisible(bVisible);
    if (bVisible && !m_bWatchingFocus && windowHandle() != nullptr) {
        m_bWatchingFocus = true;
        // The window's focus object changes also while the dialog is not the active window.
        connect(windowHandle(), &QWindow::focusObjectChanged, this, [this](QObject* pObject) {
            if (pObject != nullptr && pObject != this && OwnsWidget(pObject))
                m_pLastFocus = static_cast<QWidget*>(pObject);
        });
    }
}

bool CLXDialog::InitializeOnce()
{
    if (m_bInitialized)
        return true;
    m_bInitialized = true;
    m_bInInit = true;
    m_bEndedInInit = false;
    ensurePolished();
    OnInitDialog();
    m_bInInit = false;
    return !m_bEndedInInit;
}

BOOL CLXDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE; // the failure has shown its box and focused its field
    }
    return TRUE;
}

void CLXDialog::EndDialog(int nResult)
{
    if (m_bInInit)
        m_bEndedInInit = true;
    QDialog::done(nResult);
}

void CLXDialog::accept()
{
    OnOK();
}

void CLXDialog::reject()
{
    OnCancel();
}

void CLXDialog::DoDataExchange(CDataExchange*)
{
}

void CLXDialog::OnInitDialog()
{
    UpdateData(FALSE);
}

void CLXDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CLXDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CLXDialog::PreTranslateMessage(QKeyEvent*)
{
    return FALSE;
}

bool CLXDialog::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    switch (pEvent->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        if (IsFirstKeyReceiver(pWatched) && FilterKey(pEvent))
            return true;
        break;
    case QEvent::EnabledChange:
        if (OwnsWidget(pWatched) && !static_cast<QWidget*>(pWatched)->isEnabled())
            KeepFocusAfterDisabling(static_cast<QWidget*>(pWatched));
        break;
    default:
        break;
    }
    return QDialog::eventFilter(pWatched, pEvent);
}

bool CLXDialog::OwnsWidget(const QObject* pObject) const
{
    return pObject->isWidgetType() && static_cast<const QWidget*>(pObject)->window() == this;
}

// A key goes to the focused control first, then, while they leave it, to its parents: the
// dialog looks at it once, at the first.
bool CLXDialog::IsFirstKeyReceiver(const QObject* pObject) const
{
    const QWidget* pFocus = QApplication::focusWidget();
    if (pFocus == nullptr || pFocus->window() != this)
        pFocus = this;
    return pObject == pFocus;
}

// A key press first comes as the shortcut check (QEvent::ShortcutOverride), when there is a
// focused control, then as the press itself. The dialog is asked once, at the first of the two:
// a key it takes is kept from the shortcuts (the check is accepted) and from the control (the
// press is dropped).
bool CLXDialog::FilterKey(QEvent* pEvent)
{
    auto* pKey = static_cast<QKeyEvent*>(pEvent);
    if (pEvent->type() == QEvent::ShortcutOverride) {
        QKeyEvent press(QEvent::KeyPress, pKey->key(), pKey->modifiers(), pKey->nativeScanCode(),
                        pKey->nativeVirtualKey(), pKey->nativeModifiers(), pKey->text(), pKey->isAutoRepeat(),
                        pKey->count());
        press.setTimestamp(pKey->timestamp());
        const bool bTaken = PreTranslateMessage(&press) != FALSE;
        m_pending = {true, pKey->key(), pKey->modifiers(), pKey->timestamp(), bTaken};
        if (bTaken)
            pKey->accept();
        return bTaken;
    }
    if (m_pending.bValid && m_pending.nKey == pKey->key() && m_pending.modifiers == pKey->modifiers() &&
        m_pending.timestamp == pKey->timestamp()) {
        m_pending.bValid = false;
        return m_pending.bTaken;
    }
    m_pending.bValid = false;
    return PreTranslateMessage(pKey) != FALSE;
}

// Qt moves the focus on from a disabled control itself, except where it cannot (a text edit
// that keeps Tab for itself, a control whose parent was disabled): there it leaves the focus
// nowhere, and the dialog moves it to the next control of the tab order.
void CLXDialog::KeepFocusAfterDisabling(QWidget* pDisabled)
{
    if (focusWidget() != nullptr)
        return;
    QWidget* pLast = m_pLastFocus.data();
    if (pLast == nullptr || (pLast != pDisabled && !pDisabled->isAncestorOf(pLast)))
        return;
    if (QWidget* pNext = CTabOrder::NextAfter(pDisabled))
        pNext->setFocus(Qt::TabFocusReason);
}
