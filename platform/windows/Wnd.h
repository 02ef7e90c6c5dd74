// The framework's window object, for a program's hidden top-level window: a window that is never
// shown but receives messages through a window message map, from its own thread and from any
// other, and from other programs through its endpoint (WindowEndpoint.h).
//
//     class C9xWnd : public CWnd {
//         ...
//         LRESULT OnStatusQuery(WPARAM wParam, LPARAM lParam);
//         BOOL OnQueryEndSession();
//         void OnEndSession(BOOL bEnding);
//         DECLARE_MESSAGE_MAP()
//     };
//     BEGIN_MESSAGE_MAP(C9xWnd, CWnd)
//         ON_MESSAGE(MSG_MAIN_STATUS, OnStatusQuery)
//         ON_WM_QUERYENDSESSION()
//         ON_WM_ENDSESSION()
//     END_MESSAGE_MAP()
//
// The map macros are the thread message maps' (WinThread.h); a window's entries keep their
// handlers in the table's handler type, and each is called back with the signature its message
// fixes: ON_MESSAGE's LRESULT (WPARAM, LPARAM), or that of the ON_WM_ entry. A message without
// an entry goes to DefWindowProc: WM_CLOSE destroys the window, WM_QUERYENDSESSION answers
// TRUE, everything else 0.
//
// A window belongs to the thread that created it. Messages posted to it, and messages sent to
// it from other threads, wait in that thread's queue in the order they came, and an
// application's message loop (CWinApp) dispatches them there; a message sent on the owning
// thread calls the window procedure at once. Destroying the window (on its own thread) sends
// WM_DESTROY, ends the application's loop when it is the application's main window (WM_QUIT),
// and calls PostNcDestroy last; messages still waiting for it are dropped, and senders waiting
// for an answer get none (0).
//
// Window classes need no registration, and the styles, position, size, menu and title given to
// CreateEx have no meaning here: no window is ever shown. Every window is a top-level window
// and gets the endpoint named after its class, so there is one window of a class per
// named-object folder. While top-level windows exist, SIGINT, SIGTERM and SIGPWR end the
// session (CWindowHost, WindowHost.h, which can also pass the other control signals on):
// each window gets WM_QUERYENDSESSION(0, 0) and then WM_ENDSESSION(bEnding, 0), bEnding being
// TRUE when every window agreed; lParam 0 marks the end of the whole session (a shut-down),
// never a log-off.
#pragma once

#include "platform/threads/MessageQueue.h"
#include "platform/threads/WinThread.h"
#include "platform/base/WinTypes.h"

#include <bit>
#include <functional>

inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
inline constexpr UINT WM_ENDSESSION = 0x0016;

// The default position and size of CreateEx (they have no meaning here).
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// lParam bits of WM_QUERYENDSESSION and WM_ENDSESSION.
inline constexpr LPARAM ENDSESSION_CLOSEAPP = 0x00000001;
inline constexpr LPARAM ENDSESSION_CRITICAL = 0x40000000;
inline constexpr LPARAM ENDSESSION_LOGOFF = static_cast<LPARAM>(0x80000000u);

// Flags of SendMessageTimeout; all of them wait the same way here.
inline constexpr UINT SMTO_NORMAL = 0x0000;
inline constexpr UINT SMTO_BLOCK = 0x0001;
inline constexpr UINT SMTO_ABORTIFHUNG = 0x0002;

class CWnd {
public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    // A window still existing is taken away without any message.
    virtual ~CWnd();

    // Creates the window on the calling thread (hWndParent must be NULL). FALSE with the last
    // error when the window exists already (ERROR_INVALID_PARAMETER), for a parent
    // (ERROR_NOT_SUPPORTED), for a class name that is empty, holds '/', is "." or "..", or
    // makes the endpoint's path too long (ERROR_INVALID_NAME), when a window of that class
    // exists in the named-object folder (ERROR_ALREADY_EXISTS), or when the endpoint cannot
    // be made.
    BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                  int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = nullptr);
    // On the window's thread: WM_DESTROY, the end of the window, PostNcDestroy. FALSE with
    // ERROR_INVALID_WINDOW_HANDLE without a window, ERROR_WINDOW_OF_OTHER_THREAD on another
    // thread.
    virtual BOOL DestroyWindow();

    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    // The window object of a handle, or null; use it on the window's thread only.
    static CWnd* FromHandle(HWND hWnd);
    // The message that the innermost window procedure of the calling thread is handling.
    static const MSG* GetCurrentMessage();

    HWND m_hWnd = nullptr;

protected:
    // The map first, then DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // DefWindowProc with the current message.
    LRESULT Default();
    // Called last when the window has been destroyed; a window object that lives on the heap
    // may delete itself here.
    virtual void PostNcDestroy() {}

    // The framework's handlers: each does the default handling.
    void OnClose();
    void OnDestroy();
    BOOL OnQueryEndSession();
    void OnEndSession(BOOL bEnding);

    static const THREAD_MSGMAP* GetThisMessageMap();
    virtual const THREAD_MSGMAP* GetMessageMap() const;

private:
    friend LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Looks the message up in the maps and calls its handler; TRUE when one took it.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    LRESULT CallHandler(THREAD_MSG_HANDLER pfn, UINT message, WPARAM wParam, LPARAM lParam);
    // Takes the window away (endpoint, handle, the application's main window); no message.
    void Detach();
};

// Calls the window procedure with the message as the current one.
LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// From any thread. FALSE with ERROR_INVALID_WINDOW_HANDLE for a window that does not exist.
BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// From any thread: waits until the window's thread has handled the message and gives the
// handler's result; 0 (ERROR_INVALID_WINDOW_HANDLE) when the window does not exist or is
// destroyed before it handled the message. The waiting thread handles no messages meanwhile,
// so a window's thread must never send to a window of a thread that sends to it.
LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// The same with a limit in milliseconds (INFINITE for none): 0 with ERROR_TIMEOUT when it runs
// out (the message stays queued and is handled later), else nonzero with the result in
// *lpdwResult (when given).
LRESULT SendMessageTimeout(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                           PDWORD_PTR lpdwResult);
BOOL IsWindow(HWND hWnd);

// How a sent message ended: 0 and the handler's result, ERROR_INVALID_WINDOW_HANDLE or
// ERROR_TIMEOUT (and 0).
using SEND_ANSWER = std::function<void(DWORD dwStatus, LRESULT lResult)>;
// SendMessageTimeout that hands its outcome to answer, exactly once and as soon as it is known:
// for a handled message on the window's thread, before that thread goes on (so an answer meant
// for another process is out even when the window's process ends right after). Returns after
// the answer.
void SendMessageAndAnswer(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT uTimeout, const SEND_ANSWER& answer);

// For an application's message loop: when msg is the thread message that brings messages
// posted or sent to the thread's windows, dispatches them and returns TRUE.
BOOL DispatchWindowMessages(const MSG& msg);

// The message map entries of windows.
inline constexpr bool AfxHasFixedWindowHandler(UINT nMessage)
{
    return nMessage == WM_CLOSE || nMessage == WM_DESTROY || nMessage == WM_QUERYENDSESSION ||
           nMessage == WM_ENDSESSION;
}
template <UINT nMessage>
constexpr UINT AfxOnMessageId()
{
    static_assert(!AfxHasFixedWindowHandler(nMessage), "this message has its own ON_WM_ entry");
    return nMessage;
}
template <class PMF>
THREAD_MSG_HANDLER AfxWindowHandler(PMF pfn)
{
    return std::bit_cast<THREAD_MSG_HANDLER>(pfn);
}

#define ON_MESSAGE(message, memberFxn)                     \
    {AfxOnMessageId<static_cast<UINT>(message)>(),         \
     AfxWindowHandler(static_cast<LRESULT (CWnd::*)(WPARAM, LPARAM)>(&ThisClass::memberFxn))},
#define ON_WM_CLOSE() {WM_CLOSE, AfxWindowHandler(static_cast<void (CWnd::*)()>(&ThisClass::OnClose))},
#define ON_WM_DESTROY() {WM_DESTROY, AfxWindowHandler(static_cast<void (CWnd::*)()>(&ThisClass::OnDestroy))},
#define ON_WM_QUERYENDSESSION() \
    {WM_QUERYENDSESSION, AfxWindowHandler(static_cast<BOOL (CWnd::*)()>(&ThisClass::OnQueryEndSession))},
#define ON_WM_ENDSESSION() \
    {WM_ENDSESSION, AfxWindowHandler(static_cast<void (CWnd::*)(BOOL)>(&ThisClass::OnEndSession))},
