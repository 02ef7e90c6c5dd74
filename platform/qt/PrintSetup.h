// Print setup: the application's printer, made at its first use and kept until the application
// object ends, and the page-setup dialog for it (paper, orientation, margins), whose choices
// stay with the printer for the next setup and for printing. Tests replace the dialog with a
// function of their own, which gets the printer and the parent and answers as the dialog would.
// Use from the UI thread, with the application object alive.
#pragma once

#include <QDialog>

#include <functional>

class QPrinter;
class QWidget;

class CPrintSetup {
public:
    // Shows the setup of the printer, modal over the parent; QDialog::Accepted or Rejected.
    using Dialog = std::function<int(QPrinter& printer, QWidget* pParent)>;

    CPrintSetup() = delete;

    // The application's printer.
    static QPrinter& GetPrinter();
    // The print setup command: the page-setup dialog for the application's printer over the
    // parent (none: the active window); TRUE when the user confirmed it.
    static bool OnFilePrintSetup(QWidget* pParent = nullptr);
    // Installs the dialog used from now on (nullptr: QPageSetupDialog again).
    static void SetDialog(Dialog dialog);
};
