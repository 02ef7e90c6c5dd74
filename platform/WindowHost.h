// The thread that connects a process's top-level windows to the world outside it: it serves
// their endpoints (WindowEndpoint.h) and turns SIGINT and SIGTERM into the end of the session
// (Wnd.h). It runs while top-level windows exist and catches the two signals only then.
#pragma once

#include "platform/SignalPipe.h"
#include "platform/WindowEndpoint.h"
#include "platform/WinTypes.h"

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
    static void HandleRequest(HWND hWnd, const WINDOW_REQUEST& request, const WINDOW_ANSWER& answer);

    std::mutex m_mtx;
    std::vector<CEntry> m_entries;
    bool m_bRunning = false;
    CSignalPipe m_signals;
    const int m_fdWake;
};
