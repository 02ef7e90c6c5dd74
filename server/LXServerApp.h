// CLXServerApp: the server's application object. It chooses the host (a service, or windowed
// with the hidden window C9xWnd), and its main thread runs the six handlers that start, pause,
// continue, stop, restart and reboot the server, reached through the main-thread messages
// MSG_MAIN_START to MSG_MAIN_REBOOT: the thread-message map as a service, the hidden window's
// message map when windowed.
//
// "Exit code" (base key) tells the next start how a run ended: 0x200 while the server runs,
// 1 while a stop is under way, then the stop's bits: 0x4 worker threads had to be abandoned,
// 0x8 to 0x40 the cache save's troubles (LXServerCore.h). The next start reports one event per
// bit set. A start that fails before the server runs ends with a stop that finds nothing to
// do: "Exit code" 0.
//
// The process's exit status tells success from failure: EXIT_STATUS_FAILURE when the start
// failed or a failure stopped the server (the stop's event id), else the host's status. The
// windowed server also writes one line on standard error naming the cause (the event's text);
// the event log keeps the whole report.
//
// Restart and reboot go through the control program lxsvrctl, which is not part of the system:
// the server starts it from its own program folder as
//     "<folder>/lxsvrctl" /b                        reboot the machine
//     "<folder>/lxsvrctl" /r "Lexvan" <handle>       start the service again
// where <handle> is an inheritable handle of the server's own process that the control program
// inherits (a pidfd: readable once the server has ended; see docs/platform.md). The windowed
// server restarts by starting "Message server path" with " /Simulate".
#pragma once

#include "platform/windows/WinApp.h"
#include "server/LXServerCore.h"

#include <string>

// The longest the start waits for the distribution thread, in ms.
inline constexpr DWORD THREAD_START_TIME = 1000;
// The longest the stop waits for the worker threads, in ms.
inline constexpr DWORD THREAD_STOP_TIME = 10000;
// The service's name toward the control program.
inline constexpr const char16_t* LX_SERVICE_NAME = u"Lexvan";
// The control program's file name in the server's program folder.
inline constexpr const char* LX_CONTROL_PROGRAM = "lxsvrctl";

// "Exit code" values and bits of the start and the stop.
inline constexpr DWORD EXIT_STOP_INCOMPLETE = 0x1;
inline constexpr DWORD EXIT_THREADS_TERMINATED = 0x4;
inline constexpr DWORD EXIT_RUNNING = 0x200;

// The process's exit status after a failed start or a stop for a failure.
inline constexpr int EXIT_STATUS_FAILURE = 1;

class CLXServerApp : public CWinApp, public CLXServerCore {
public:
    CLXServerApp();

    BOOL InitInstance() override;
    int ExitInstance() override;

    // The handlers of the main-thread messages (main thread only).
    // The start runs once per process: a start request while the server starts, runs, is
    // paused or stopped does nothing.
    void OnMainStart(WPARAM wParam, LPARAM lParam);
    // lParam: TRUE for the memory watch, FALSE for a pause request.
    void OnMainPause(WPARAM wParam, LPARAM lParam);
    // lParam: TRUE for the memory watch, FALSE for a continue request.
    void OnMainContinue(WPARAM wParam, LPARAM lParam);
    // wParam: TRUE keeps the process running afterwards; lParam: 0 or the event id of the
    // failure that caused the stop, reported as the service-specific exit code.
    void OnMainStop(WPARAM wParam, LPARAM lParam);
    void OnMainRestart(WPARAM wParam, LPARAM lParam);
    void OnMainReboot(WPARAM wParam, LPARAM lParam);
    // The service half of the restart: starts the control program with "/r".
    void RestartService();

    // Windowed: reads "Message server path" for a new instance of the server (that path with
    // " /Simulate"), which ExitInstance starts once this one's window is gone (two windows of
    // the class cannot exist at once). Failures are written to the event log as EVT_CANNOT_START.
    void ScheduleNewInstance();

protected:
    DECLARE_MESSAGE_MAP()

private:
    // The start's steps after the IPC buffer is open; FALSE when the start ended early.
    BOOL StartSteps();
    // Reports the previous run's "Exit code" bits and writes 0x200; the previous value (0
    // when unreadable).
    DWORD TakeOverExitCode();
    void SetMachineName();
    // The worker threads of the start (step order: maintenance, the two IPC readers,
    // distribution); FALSE after a stop with EVT_THREAD_START when one cannot be made.
    BOOL StartWorkers();
    void StartRequestThreads();
    // The stop's half after the running state: ends the workers; the "Exit code" bits.
    DWORD StopWorkers();
    // Frees the objects of the run that no thread may still use.
    void FreeRunObjects(BOOL blThreadsLeft);
    // The folder of the server program with its final '/', or empty with the last error.
    static std::string GetProgramFolder();
    // Windowed: the line on standard error that names why the server stops (dwEventId: the
    // stop's event id, 0 when the start failed without one).
    static void TellWhyStopped(DWORD dwEventId);

    BOOL m_blCOMInitialized = FALSE;
    BOOL m_blStartBegun = FALSE;
    // The start failed, or a failure stopped the server: the exit status is a failure's.
    BOOL m_blFailed = FALSE;
    // Windowed: the command line of the new instance that ExitInstance starts.
    std::string m_strNewInstanceCmdLine;
};
