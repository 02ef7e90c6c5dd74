// The service control manager's side of a service process, over systemd.
//
// StartServiceCtrlDispatcherW connects the process to the service manager: it succeeds only in a
// process that systemd started as a service (NOTIFY_SOCKET or INVOCATION_ID set) and fails with
// ERROR_FAILED_SERVICE_CONTROLLER_CONNECT (1063) anywhere else. As on Windows, the calling thread
// becomes the dispatcher: it starts the service's main function on a new thread, runs the
// control handler for each control that arrives, and returns once the service has reported
// SERVICE_STOPPED. One service per process.
//
// Controls come as signals, caught without doing any work in the signal handler (CSignalPipe):
//   SIGTERM -> SERVICE_CONTROL_STOP         SIGUSR1 -> SERVICE_CONTROL_PAUSE
//   SIGUSR2 -> SERVICE_CONTROL_CONTINUE     SIGHUP  -> SERVICE_CONTROL_INTERROGATE
//   SIGPWR  -> SERVICE_CONTROL_SHUTDOWN
// A control reaches the handler when the last reported status accepts it (SERVICE_ACCEPT_STOP,
// SERVICE_ACCEPT_PAUSE_CONTINUE, SERVICE_ACCEPT_SHUTDOWN; INTERROGATE always); until then, and
// until a handler is registered, it waits, in the order the signals came. The signals get their
// earlier actions back when the dispatcher returns.
//
// SetServiceStatus reports to NOTIFY_SOCKET (the systemd notification protocol: one datagram on
// an AF_UNIX socket, a name starting with '@' being an abstract one). Each report holds
// STATUS=<state text>; SERVICE_RUNNING adds READY=1, SERVICE_STOP_PENDING adds STOPPING=1, a
// pending state with a wait hint adds EXTEND_TIMEOUT_USEC=<hint in microseconds>, and
// SERVICE_STOPPED adds EXIT_STATUS=<ServiceExitStatus()>. The state texts: "Starting",
// "Running", "Pausing", "Paused", "Continuing", "Stopping", "Stopped", and for a stop with an
// error "Stopped, service-specific exit code N" (Win32 exit code
// ERROR_SERVICE_SPECIFIC_ERROR) or "Stopped, exit code N" (any other Win32 exit code).
// A process started by systemd without NOTIFY_SOCKET (INVOCATION_ID only) reports nowhere.
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr DWORD SERVICE_KERNEL_DRIVER = 0x00000001;
inline constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x00000010;
inline constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x00000020;
inline constexpr DWORD SERVICE_WIN32 = SERVICE_WIN32_OWN_PROCESS | SERVICE_WIN32_SHARE_PROCESS;
inline constexpr DWORD SERVICE_INTERACTIVE_PROCESS = 0x00000100;

inline constexpr DWORD SERVICE_STOPPED = 1;
inline constexpr DWORD SERVICE_START_PENDING = 2;
inline constexpr DWORD SERVICE_STOP_PENDING = 3;
inline constexpr DWORD SERVICE_RUNNING = 4;
inline constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
inline constexpr DWORD SERVICE_PAUSE_PENDING = 6;
inline constexpr DWORD SERVICE_PAUSED = 7;

inline constexpr DWORD SERVICE_CONTROL_STOP = 1;
inline constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
inline constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
inline constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
inline constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 5;

inline constexpr DWORD SERVICE_ACCEPT_STOP = 0x00000001;
inline constexpr DWORD SERVICE_ACCEPT_PAUSE_CONTINUE = 0x00000002;
inline constexpr DWORD SERVICE_ACCEPT_SHUTDOWN = 0x00000004;

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};
using LPSERVICE_STATUS = SERVICE_STATUS*;

struct SERVICE_STATUS_HANDLE__;
using SERVICE_STATUS_HANDLE = SERVICE_STATUS_HANDLE__*;

using LPSERVICE_MAIN_FUNCTIONW = void (*)(DWORD dwNumServicesArgs, LPWSTR* lpServiceArgVectors);
using LPHANDLER_FUNCTION = void (*)(DWORD dwControl);

// The table ends with an entry whose two members are null.
struct SERVICE_TABLE_ENTRYW {
    LPWSTR lpServiceName;
    LPSERVICE_MAIN_FUNCTIONW lpServiceProc;
};

// Runs the service of the table's only entry (its main function gets one argument, the
// service's name) and returns TRUE after it reported SERVICE_STOPPED. FALSE with
// ERROR_FAILED_SERVICE_CONTROLLER_CONNECT outside systemd or when NOTIFY_SOCKET cannot be
// used, ERROR_SERVICE_ALREADY_RUNNING when the process has a dispatcher already,
// ERROR_INVALID_PARAMETER for an empty table, ERROR_NOT_SUPPORTED for a table of several
// services, ERROR_BUSY when the control signals are taken (by a windowed host's window).
BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* lpServiceStartTable);

// Registers the control handler of the process's service, from any thread, while the
// dispatcher runs (the name is not looked at: there is one service). A second call replaces
// the handler and gives the same handle. NULL with ERROR_SERVICE_NOT_ACTIVE without a
// dispatcher, ERROR_INVALID_PARAMETER without a handler.
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(LPCWSTR lpServiceName, LPHANDLER_FUNCTION lpHandlerProc);

// From any thread. FALSE with ERROR_INVALID_HANDLE for a handle that is not the registered one
// (or once the dispatcher has returned), ERROR_INVALID_DATA for an unknown state, or the error
// of the report's send (the status is kept all the same).
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE hServiceStatus, LPSERVICE_STATUS lpServiceStatus);

// The exit status a service process ends with, for its main to return: 1 when the dispatcher
// could not connect, or when the service reported SERVICE_STOPPED with a Win32 exit code other
// than 0; else 0. The exact code is in the last STATUS= report (and the server's event log).
int ServiceExitStatus();
