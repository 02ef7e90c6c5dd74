/*
 * Turns service controls into messages for the main thread, so that state changes happen there and
 * not on the system's calling thread. As a service, ServiceThreadProc hands ServiceMain to the
 * dispatcher, and ServiceMain then posts the start. WindowedCtrlHandler is the counterpart for the
 * windowed server and answers a status query with a console line.
 */
#include "server/Service.h"

#include "platform/base/ConsoleText.h"
#include "platform/base/MemoryException.h"
#include "platform/base/OSVersion.h"
#include "platform/service/ServiceControl.h"
#include "platform/base/WinError.h"
#include "platform/threads/WinThread.h"
#include "server/9xWnd.h"
#include "server/EventReport.h"
#include "server/Globals.h"
#include "server/MessageTable.h"

#include <cstdio>

namespace {
// The service's name in the service table: the process runs one service.
WCHAR g_szServiceName[] = u"";

// Controls and the service's main function post to the main thread's own queue.
void PostToMainThread(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A control that arrives while no main thread is set is dropped.
    if (gbls.m_pMainThread)
        gbls.m_pMainThread->PostThreadMessage(message, wParam, lParam);
}
} // namespace

UINT ServiceThreadProc(LPVOID)
{
    InstallMemoryExceptionHandler();
    const SERVICE_TABLE_ENTRYW aEntries[] = {{g_szServiceName, &ServiceMain}, {nullptr, nullptr}};
    // On success the call returns only after the service has stopped, so this thread spends the
    // service's life here. On failure ServiceMain never runs, hence the stop message that carries
    // the event number.
    if (!StartServiceCtrlDispatcherW(aEntries)) {
        const DWORD dwError = GetLastError();
        ReportServiceEvent(EVT_DISPATCHER_FAILED, static_cast<LONG>(dwError), 0, nullptr);
        gbls.PostMainMessage(MSG_MAIN_STOP, 0, static_cast<LPARAM>(EVT_DISPATCHER_FAILED));
    }
    return 0;
}

void ServiceMain(DWORD, LPWSTR*)
{
    PostToMainThread(MSG_MAIN_START, 0, 0);
}

void ServiceCtrlHandler(DWORD dwControl)
{
    switch (dwControl) {
    case SERVICE_CONTROL_PAUSE: PostToMainThread(MSG_MAIN_PAUSE, 0, FALSE); break;
    case SERVICE_CONTROL_CONTINUE: PostToMainThread(MSG_MAIN_CONTINUE, 0, FALSE); break;
    case SERVICE_CONTROL_INTERROGATE:
        if (!gbls.m_blWindowed)
            SetServiceStatus(gbls.m_hServiceStatus, &gbls.m_ServiceStatus);
        break;
    // Stop and shutdown both land here, as does any control without a case above.
    default: PostToMainThread(MSG_MAIN_STOP, 0, 0); break;
    }
}

void WindowedCtrlHandler(DWORD dwControl)
{
    switch (dwControl) {
    case SERVICE_CONTROL_PAUSE: gbls.PostMainMessage(MSG_MAIN_PAUSE, 0, FALSE); break;
    case SERVICE_CONTROL_CONTINUE: gbls.PostMainMessage(MSG_MAIN_CONTINUE, 0, FALSE); break;
    case SERVICE_CONTROL_INTERROGATE: {
        const LRESULT lStatus = C9xWnd::StatusOfState(gbls.GetState());
        char szLine[64];
        std::snprintf(szLine, sizeof szLine, "LXServer: %d %s", static_cast<int>(lStatus), C9xWnd::StatusWord(lStatus));
        WriteConsoleLine(STD_OUTPUT_HANDLE, szLine);
        break;
    }
    default: break;
    }
}

LONG ServerExceptionFilter(EXCEPTION_POINTERS* pExceptionInfo)
{
    char szCode[16];
    // The longest result, such as 0xC0000005, takes 11 characters with its terminator. Missing
    // exception details give 0x0.
    std::snprintf(szCode, sizeof szCode, "0x%X",
                  pExceptionInfo && pExceptionInfo->ExceptionRecord ? pExceptionInfo->ExceptionRecord->ExceptionCode : 0u);
    ReportServiceEvent(EVT_UNHANDLED_EXCEPTION, 0, 0, szCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

DWORD CallRegisterServiceProcess(DWORD)
{
    return g_osv.IsNT() ? TRUE : 0;
}
