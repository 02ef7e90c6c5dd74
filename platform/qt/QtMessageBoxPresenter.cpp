/*
 * Turns a message box type into a Qt message box and the clicked button back into an answer code.
 * The codes from MessageBoxAnswers decide which buttons are added, and each button carries its
 * code as a property, so the result needs no table from Qt's buttons back to codes.
 */
#include "platform/qt/QtMessageBoxPresenter.h"

#include "platform/qt/MessageBoxCodes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace {

QMessageBox::Icon IconOf(UINT nType)
{
    // The mask drops the button and default bits, leaving just the icon to compare.
    switch (nType & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButton ButtonOf(int nAnswer)
{
    switch (nAnswer) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

} // namespace

int CQtMessageBoxPresenter::Present(const MESSAGEBOXREQUEST& request)
{
    const auto answers = MessageBoxAnswers(request.nType);
    // An open modal dialog is preferred as owner, so that the box lies over it; the active window
    // serves when there is none.
    QWidget* pOwner = QApplication::activeModalWidget();
    if (pOwner == nullptr)
        pOwner = QApplication::activeWindow();
    // The box may outlive neither its owner nor a quit: it is held by a guarded pointer.
    QPointer<QMessageBox> box = new QMessageBox(IconOf(request.nType), request.strTitle, request.strText,
                                                QMessageBox::NoButton, pOwner);
    QAbstractButton* pEscape = nullptr;
    for (int nAnswer : answers) {
        // 0 marks an unused place among the answers.
        if (nAnswer == 0)
            continue;
        QAbstractButton* pButton = box->addButton(ButtonOf(nAnswer));
        pButton->setProperty("lxAnswer", nAnswer);
        // Esc gives Cancel where there is one, or OK when it is the sole button. For Yes and No
        // neither condition holds, and no escape button is set here.
        if (nAnswer == IDCANCEL || (answers[1] == 0 && nAnswer == IDOK))
            pEscape = pButton;
    }
    box->setDefaultButton(ButtonOf(MessageBoxDefaultAnswer(request.nType)));
    if (pEscape != nullptr)
        box->setEscapeButton(pEscape);
    box->exec();
    // This default stands if the box was deleted during exec, for instance with its owner; its
    // buttons are then gone and must not be read.
    int nResult = MessageBoxDefaultAnswer(request.nType);
    if (box) {
        if (QAbstractButton* pClicked = box->clickedButton())
            nResult = pClicked->property("lxAnswer").toInt();
        else if (pEscape != nullptr)
            nResult = pEscape->property("lxAnswer").toInt();
        // The box has its owner as parent and would otherwise live on until the owner ends.
        delete box.data();
    }
    return nResult;
}

void CQtMessageBoxPresenter::Beep(UINT)
{
    QApplication::beep();
}
