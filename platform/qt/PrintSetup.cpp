/*
 * Holds one printer and one replaceable dialog function in function-local statics, and runs the
 * setup by handing that printer to the dialog, so changed settings are there for the next caller
 * of GetPrinter.
 */
#include "platform/qt/PrintSetup.h"

#include <QApplication>
#include <QPageSetupDialog>
#include <QPrinter>

#include <memory>

namespace {

std::unique_ptr<QPrinter>& Printer()
{
    static std::unique_ptr<QPrinter> pPrinter;
    return pPrinter;
}

CPrintSetup::Dialog& InstalledDialog()
{
    static CPrintSetup::Dialog dialog;
    return dialog;
}

// The printer ends with the application object, not after it at the program's exit.
void ReleasePrinter()
{
    Printer().reset();
}

int ShowPageSetupDialog(QPrinter& printer, QWidget* pParent)
{
    QPageSetupDialog dialog(&printer, pParent);
    return dialog.exec();
}

} // namespace

QPrinter& CPrintSetup::GetPrinter()
{
    std::unique_ptr<QPrinter>& pPrinter = Printer();
    if (!pPrinter) {
        pPrinter = std::make_unique<QPrinter>();
        // Registered each time a printer is made; the reset empties the pointer, so a later
        // application object gets a new printer and a new registration.
        qAddPostRoutine(&ReleasePrinter);
    }
    return *pPrinter;
}

bool CPrintSetup::OnFilePrintSetup(QWidget* pParent)
{
    if (pParent == nullptr)
        pParent = QApplication::activeWindow();
    QPrinter& printer = GetPrinter();
    const Dialog& dialog = InstalledDialog();
    // An empty function counts as false and leads to Qt's own dialog.
    const int nResult = dialog ? dialog(printer, pParent) : ShowPageSetupDialog(printer, pParent);
    return nResult == QDialog::Accepted;
}

void CPrintSetup::SetDialog(Dialog dialog)
{
    InstalledDialog() = std::move(dialog);
}
