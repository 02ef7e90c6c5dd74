// What shows a file dialog: the real one (CQtFileDialogPresenter) or, in tests, a recorder that
// answers (CFileDialogRecorder). CFileDialog hands every showing to the presenter installed at
// the time and checks the answer itself (default extension, replace question, must-exist), so
// that the checks are the same whoever answers. Called on the UI thread only.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// One showing of a file dialog as CFileDialog has made it.
struct FILEDIALOGREQUEST {
    bool bOpen = true;              // an open dialog; else a save dialog
    QString strTitle;
    QStringList astrNameFilters;    // Qt's form: "Name (*.x *.y)"; "*" for every file
    int nFilterIndex = 0;           // the filter shown first (0-based)
    QString strFolder;              // the folder shown first; empty: the current one
    QString strFileName;            // the name proposed
    bool bShowReadOnly = false;     // the read-only check box is offered
    bool bReadOnly = false;         // and checked at first
    QWidget* pParent = nullptr;
};

// What the user chose.
struct FILEDIALOGANSWER {
    QString strPath;                // as typed or picked; a relative path is in strFolder
    int nFilterIndex = 0;
    bool bReadOnly = false;
};

class IFileDialogPresenter {
public:
    virtual ~IFileDialogPresenter() = default;
    // Shows the dialog until it is answered; true with the answer filled in for OK, false for
    // Cancel.
    virtual bool Present(const FILEDIALOGREQUEST& request, FILEDIALOGANSWER& answer) = 0;
};
