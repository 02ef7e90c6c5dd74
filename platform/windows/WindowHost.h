// The thread that connects a process's top-level windows to the world outside it: it serves
// their endpoints (WindowEndpoint.h) and turns SIGINT, SIGTERM and SIGPWR into the end of the
// session (Wnd.h). It runs while top-level windows exist and catches the signals only then.
//
// A program whose windows stand in for a service (a server run in a terminal) can have the
// other control signals of a service (ServiceControl.h) as well: with a control handler set,
// SIGUSR1 gives SERVICE_CONTROL_PAUSE, SIGUSR2 SERVICE_CONTROL_CONTINUE and SIGHUP
// SERVICE_CONTROL_INTERROGATE, each a call of the handler on this thread, in the order the
// signals came. Without one these three signals keep their actions.
#pragma once

#include "platform/service/ServiceControl.h"
#include "platform/objects/SignalPipe.h"
#include "platform/windows/WindowEndpoint.h"
#include "platform/base/WinTypes.h"

#include <memory>
#include <mutex>
#include <vector>

class CWindowHost {
public:
    static CWindowHost& Instance();

    // Serves the window from now on; takes its endpoint over.
    void Add(HWND hWnd, std::unique_ptr<CWindowEndpoint> pEndpoint);
    // Stops serving the window; its endpoint is closed when this returns.
    void Remove(HWND hWnd);
    // Sets the control handler (null: none). It takes effect when the first top-level window
    // is created: set it before.
    void SetControlHandler(LPHANDLER_FUNCTION pfnHandler);

private:
    struct CEntry {
        HWND hWnd;
        std::unique_ptr<CWindowEndpoint> pEndpoint;
    };

    CWindowHost();
    void Run();
    void Wake();
    // WM_QUERYENDSESSION, then WM_ENDSESSION, to every window.
    void EndSession();
    // The control of a caught signal; 0 for those that end the session.
    static DWORD ControlOfSignal(int nSignal);
    static void HandleRequest(HWND hWnd, const WINDOW_REQUEST& request, const WINDOW_ANSWER& answer);

    std::mutex m_mtx;
    std::vector<CEntry> m_entries;
    bool m_bRunning = false;
    LPHANDLER_FUNCTION m_pfnControl = nullptr;
    CSignalPipe m_signals;
    const int m_fdWake;
};
