// The framework's application object: the program's main thread as a thread object, with the
// command line and the main window. Its InitInstance, Run and ExitInstance run on the main
// thread (CWinThread::RunOnCallingThread), started by AfxWinMain from the program's main:
//
//     CLXServerApp theApp;
//     int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
//
// Run is the message loop until WM_QUIT; it dispatches thread messages through the message map
// and the messages of the thread's windows (Wnd.h) to their windows. Destroying the main
// window ends the loop. Unlike the framework on Windows, an application without a main window
// keeps running until it posts WM_QUIT itself.
#pragma once

#include "platform/threads/WinThread.h"

#include <string>

class CWnd;

class CWinApp : public CWinThread {
public:
    // The one application object of the program; AfxGetApp gives it from its construction on.
    CWinApp();
    ~CWinApp() override;

    BOOL InitInstance() override;
    int Run() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The command line after the program name, as Windows gives it to a program: the
    // arguments joined by blanks, each quoted by the Windows rules when it holds a blank, a tab
    // or a double quote or is empty (CommandLine.h); "" without arguments. Never null.
    LPTSTR m_lpCmdLine;
    CWnd* m_pMainWnd = nullptr;

private:
    friend int AfxWinMain(int argc, char** argv);

    std::string m_strCmdLine;
    bool m_bRunReached = false;
};

CWinApp* AfxGetApp();

// Sets the application's command line from main's arguments, runs it on the calling thread and
// gives the exit status for main to return: the application's exit code (ExitInstance's) when
// it is 1 to 255, 1 for any other code that is not 0; for 0: 1 when InitInstance failed, else
// the service's ServiceExitStatus() (0 for a program that is no service). 1 without an
// application object.
int AfxWinMain(int argc, char** argv);
