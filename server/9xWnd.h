// C9xWnd: the hidden window of the windowed server (Windows 9x, or started with "/Simulate").
// It receives the main-thread messages, answers the status query of other programs, and stops
// the server when the session ends. It deletes itself when its window is destroyed.
#pragma once

#include "platform/Wnd.h"

inline constexpr const char* LX_SERVER_WND_CLASS = "LXMessageServerWnd";
inline constexpr const char* LX_SERVER_WND_TITLE = "Lexvan Message Server";

class C9xWnd : public CWnd {
public:
    C9xWnd() = default;

    // Creates the window of class LX_SERVER_WND_CLASS; FALSE with the last error.
    BOOL Create();

    // MSG_MAIN_STATUS: 0 stopped, 2 paused by request, 1 otherwise (start pending, running,
    // suspended for memory use).
    LRESULT OnStatusQuery(WPARAM wParam, LPARAM lParam);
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
