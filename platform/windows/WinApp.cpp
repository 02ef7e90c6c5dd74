/*
 * Holds the program's one application object and runs it from main: the constructor registers it,
 * AfxWinMain gives it the command line and runs it, and the exit code decides the status.
 */
#include "platform/windows/WinApp.h"

#include "platform/base/CommandLine.h"
#include "platform/service/ServiceControl.h"
#include "platform/windows/Wnd.h"

#include <vector>

namespace {
CWinApp* g_pApp = nullptr;
}

CWinApp::CWinApp()
{
    m_lpCmdLine = m_strCmdLine.data();
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    if (g_pApp == this)
        g_pApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run()
{
    m_bRunReached = true;
    return CWinThread::Run();
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg)
{
    return DispatchWindowMessages(*pMsg) || CWinThread::PreTranslateMessage(pMsg);
}

CWinApp* AfxGetApp() { return g_pApp; }

int AfxWinMain(int argc, char** argv)
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr)
        return 1;
    pApp->m_strCmdLine = JoinCommandLineArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    // The assignment may move the string's buffer, so the pointer taken in the constructor is
    // taken again.
    pApp->m_lpCmdLine = pApp->m_strCmdLine.data();
    const int nExitCode = pApp->RunOnCallingThread();
    // An exit status keeps only 8 bits: 256 would arrive as 0, so it becomes 1.
    if (nExitCode != 0)
        return nExitCode > 0 && nExitCode <= 255 ? nExitCode : 1;
    if (!pApp->m_bRunReached)
        return 1;
    return ServiceExitStatus();
}
