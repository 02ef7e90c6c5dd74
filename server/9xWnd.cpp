/*
 * Turns messages that reach a hidden window into calls on the application object, made on the
 * window's thread. The status query is answered here from the global server state; the control
 * messages are passed on. A session's end takes two steps: the query can already stop the server,
 * and the notice after it closes the window if the server is stopped by then. Destroying the
 * window deletes the object, so it must be created with new.
 */
#include "server/9xWnd.h"

#include "server/Globals.h"
#include "server/LXServerApp.h"

namespace {
CLXServerApp* App() { return static_cast<CLXServerApp*>(AfxGetApp()); }
} // namespace

BEGIN_MESSAGE_MAP(C9xWnd, CWnd)
    ON_MESSAGE(MSG_MAIN_STATUS, OnStatusQuery)
    ON_MESSAGE(MSG_MAIN_START, OnMainStart)
    ON_MESSAGE(MSG_MAIN_PAUSE, OnMainPause)
    ON_MESSAGE(MSG_MAIN_CONTINUE, OnMainContinue)
    ON_MESSAGE(MSG_MAIN_STOP, OnMainStop)
    ON_MESSAGE(MSG_MAIN_RESTART, OnMainRestart)
    ON_MESSAGE(MSG_MAIN_REBOOT, OnMainReboot)
    ON_WM_QUERYENDSESSION()
    ON_WM_ENDSESSION()
END_MESSAGE_MAP()

BOOL C9xWnd::Create()
{
    return CreateEx(0, LX_SERVER_WND_CLASS, LX_SERVER_WND_TITLE, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, nullptr, nullptr);
}

LRESULT C9xWnd::OnStatusQuery(WPARAM, LPARAM)
{
    return StatusOfState(gbls.GetState());
}

LRESULT C9xWnd::StatusOfState(LONG lState)
{
    switch (lState) {
    // This is 0, which SendMessage also returns when the window doesn't exist, so a sender must
    // rule out failure before reading it as stopped.
    case SERVER_STOPPED: return LX_STATUS_STOPPED;
    case SERVER_PAUSED: return LX_STATUS_PAUSED;
    default: return LX_STATUS_RUNNING;
    }
}

const char* C9xWnd::StatusWord(LRESULT lStatus)
{
    switch (lStatus) {
    case LX_STATUS_STOPPED: return "stopped";
    case LX_STATUS_PAUSED: return "paused";
    default: return "running";
    }
}

LRESULT C9xWnd::OnMainStart(WPARAM wParam, LPARAM lParam)
{
    App()->OnMainStart(wParam, lParam);
    return 0;
}

LRESULT C9xWnd::OnMainPause(WPARAM wParam, LPARAM lParam)
{
    App()->OnMainPause(wParam, lParam);
    return 0;
}

LRESULT C9xWnd::OnMainContinue(WPARAM wParam, LPARAM lParam)
{
    App()->OnMainContinue(wParam, lParam);
    return 0;
}

LRESULT C9xWnd::OnMainStop(WPARAM wParam, LPARAM lParam)
{
    App()->OnMainStop(wParam, lParam);
    return 0;
}

LRESULT C9xWnd::OnMainRestart(WPARAM wParam, LPARAM lParam)
{
    App()->OnMainRestart(wParam, lParam);
    return 0;
}

LRESULT C9xWnd::OnMainReboot(WPARAM wParam, LPARAM lParam)
{
    App()->OnMainReboot(wParam, lParam);
    return 0;
}

BOOL C9xWnd::OnQueryEndSession()
{
    if (!CWnd::OnQueryEndSession())
        return FALSE;
    const MSG* pMsg = GetCurrentMessage();
    const bool blLogOff = pMsg && (pMsg->lParam & ENDSESSION_LOGOFF) != 0;
    // Only a log-off can skip the stop, and only when the server is already stopped or runs as a
    // service process.
    if (!gbls.IsStopped() && !gbls.m_blServiceProcess)
        App()->OnMainStop(TRUE, 0);
    else if (!blLogOff)
        App()->OnMainStop(TRUE, 0);
    return TRUE;
}

void C9xWnd::OnEndSession(BOOL bEnding)
{
    const MSG* pMsg = GetCurrentMessage();
    const bool blLogOff = pMsg && (pMsg->lParam & ENDSESSION_LOGOFF) != 0;
    if (gbls.IsStopped()) {
        // Posted, not sent: a sent WM_CLOSE would delete this object before the lines below use
        // it.
        PostMessage(WM_CLOSE);
        // The end of the session was cancelled after the stop: a new instance takes over.
        if (!bEnding)
            App()->ScheduleNewInstance();
    } else if (bEnding && !blLogOff) {
        App()->OnMainStop(FALSE, 0);
    }
    CWnd::OnEndSession(bEnding);
}

void C9xWnd::PostNcDestroy()
{
    // Cleared before the delete, so the global doesn't keep a dangling handle.
    gbls.m_hwndMain = nullptr;
    delete this;
}
