// C9xWnd: the hidden window of the windowed server (Windows 9x, or started with "/Simulate").
// It receives the main-thread messages, answers the status query of other programs, and stops
// the server when the session ends. It deletes itself when its window is destroyed.
#pragma once

#include "platform/windows/Wnd.h"

inline constexpr const char* LX_SERVER_WND_CLASS = "LXMessageServerWnd";
inline constexpr const char* LX_SERVER_WND_TITLE = "Lexvan Message Server";

// The answers of the status query (MSG_MAIN_STATUS).
inline constexpr LRESULT LX_STATUS_STOPPED = 0;
inline constexpr LRESULT LX_STATUS_RUNNING = 1;
inline constexpr LRESULT LX_STATUS_PAUSED = 2;

class C9xWnd : public CWnd {
public:
    C9xWnd() = default;

    // Creates the window of class LX_SERVER_WND_CLASS; FALSE with the last error.
    BOOL Create();

    // MSG_MAIN_STATUS: StatusOfState of the server's state.
    LRESULT OnStatusQuery(WPARAM wParam, LPARAM lParam);
    // The status query's answer for a server state: LX_STATUS_STOPPED, LX_STATUS_PAUSED (by
    // request), else LX_STATUS_RUNNING (start pending, running, suspended for memory use).
    static LRESULT StatusOfState(LONG lState);
    // The status's word: "stopped", "running", "paused".
    static const char* StatusWord(LRESULT lStatus);
    // MSG_MAIN_START to MSG_MAIN_REBOOT: the application's handler of the same name; 0.
    LRESULT OnMainStart(WPARAM wParam, LPARAM lParam);
    LRESULT OnMainPause(WPARAM wParam, LPARAM lParam);
    LRESULT OnMainContinue(WPARAM wParam, LPARAM lParam);
    LRESULT OnMainStop(WPARAM wParam, LPARAM lParam);
    LRESULT OnMainRestart(WPARAM wParam, LPARAM lParam);
    LRESULT OnMainReboot(WPARAM wParam, LPARAM lParam);
    BOOL OnQueryEndSession();
    void OnEndSession(BOOL bEnding);

protected:
    void PostNcDestroy() override;

    DECLARE_MESSAGE_MAP()
};
