// The service host's functions: the service-dispatcher thread, the service's main function and
// its control handler, which turn the service manager's requests into main-thread messages;
// the server's unhandled-exception filter; the registration of a Windows 9x service process.
#pragma once

#include "platform/files/ExceptionFilter.h"
#include "platform/base/WinTypes.h"

// The framework thread procedure of the service-dispatcher thread: connects to the service
// manager and returns once the service has reported SERVICE_STOPPED. When it cannot connect:
// EVT_DISPATCHER_FAILED and MSG_MAIN_STOP (0, EVT_DISPATCHER_FAILED) to the main thread. Returns 0.
UINT ServiceThreadProc(LPVOID pParam);

// The service's main function: posts MSG_MAIN_START (0, 0) to the main thread.
void ServiceMain(DWORD dwArgc, LPWSTR* lpszArgv);

// The control handler, registered by the start: stop and shut-down (and any unknown control)
// post MSG_MAIN_STOP, pause MSG_MAIN_PAUSE (0, FALSE), continue MSG_MAIN_CONTINUE (0, FALSE),
// all to the main thread's queue; interrogation reports the status again (never when windowed).
void ServiceCtrlHandler(DWORD dwControl);

// The windowed host's control handler (WindowHost.h: signals sent to the windowed server):
// pause posts MSG_MAIN_PAUSE (0, FALSE) and continue MSG_MAIN_CONTINUE (0, FALSE) through
// CGlobals::PostMainMessage, as the service's controls do; interrogation writes the state as
// the status query gives it ("LXServer: 1 running", "2 paused", "0 stopped") on standard
// output. Other controls do nothing: the stop comes as the end of the session.
void WindowedCtrlHandler(DWORD dwControl);

// Reports EVT_UNHANDLED_EXCEPTION with the exception code ("0x%X") and the server program's path.
// Returns EXCEPTION_EXECUTE_HANDLER.
LONG ServerExceptionFilter(EXCEPTION_POINTERS* pExceptionInfo);

// On Windows 9x the process's registration as a service process (dwType 1 registers, 0
// unregisters): the system has no such entry here, so 0. TRUE on every other platform.
DWORD CallRegisterServiceProcess(DWORD dwType);
