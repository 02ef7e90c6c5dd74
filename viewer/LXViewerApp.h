// The viewer's application object: it starts the program on an existing QApplication (string
// tables, the application's name, the numbered message boxes, the quit on SIGTERM, SIGINT and
// SIGHUP, the main window) and runs its event loop to the end. Make one at a time, on the UI
// thread.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/QuitOnSignal.h"

#include <QString>

#include <memory>

class CMainFrame;

class CLXViewerApp {
public:
    CLXViewerApp();
    CLXViewerApp(const CLXViewerApp&) = delete;
    CLXViewerApp& operator=(const CLXViewerApp&) = delete;
    ~CLXViewerApp();

    // Starts the program and shows the main window; FALSE when it cannot start.
    BOOL InitInstance();
    // Runs the event loop until the main window closes or a signal asks the program to end;
    // the program's exit status (0).
    int Run();
    // What the program does at its end; the exit status.
    int ExitInstance();

    // The main window; nullptr before InitInstance and after ExitInstance.
    CMainFrame* GetMainWnd() const;

    // Every box's text: a box whose help id is from 5000 up to 5998 is numbered (the header
    // "Notification # <id>:" and an empty line before the text); any other as it is.
    static QString DoMessageBox(const QString& strText, UINT nType, UINT nIDHelp);

private:
    CQuitOnSignal m_quitOnSignal;
    std::unique_ptr<CMainFrame> m_pMainFrame;
};
