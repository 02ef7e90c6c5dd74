// The cross-process endpoint of a top-level window: another program on the machine sends the
// window one of the messages WM_APP to WM_APP+6 (a status query and the program's own
// commands) and gets the window procedure's result back, as SendMessage and PostMessage to a
// window found by its class would on Windows.
//
// The endpoint is a Unix stream socket "<class>.wnd" in the named-object folder
// (GetNamedObjectDir()), mode 0600. The window holds an exclusive flock on "<class>.wnd.lock"
// beside it for as long as it exists (the lock file stays), so one window of a class exists per
// folder and a socket left behind by a process that died is replaced safely. Only processes of
// the same user as the window's, or of root, are served (SO_PEERCRED).
//
// One request per connection, numbers little-endian:
//   request, 32 bytes:
//     0  4  "LXWM"
//     4  2  version, 1
//     6  2  kind: 1 send (answered with the result once the window has handled it), 2 post
//           (answered when the window exists, right before the message is queued)
//     8  4  message
//    12  4  send: how long the window may take, in ms (0xFFFFFFFF: no limit); the window waits
//           at most 60000 ms whatever is asked. Post: 0
//    16  8  wParam
//    24  8  lParam (signed)
//   answer, 16 bytes:
//     0  4  "LXWR"
//     4  4  status, a Windows error number: 0 done; 5 (ERROR_ACCESS_DENIED) a message outside
//           WM_APP..WM_APP+6 or a user who may not send; 13 (ERROR_INVALID_DATA) a malformed
//           request; 1400 (ERROR_INVALID_WINDOW_HANDLE) the window was destroyed before it
//           handled the message; 1460 (ERROR_TIMEOUT) the window did not handle it in time
//     8  8  send: the handler's LRESULT (signed); else 0
// The window closes the connection after the answer, and without one when the request does
// not arrive complete within 2000 ms.
#pragma once

#include "platform/threads/MessageQueue.h"
#include "platform/base/WinTypes.h"

#include <functional>
#include <string>

inline constexpr UINT WINDOW_ENDPOINT_FIRST_MESSAGE = WM_APP;
inline constexpr UINT WINDOW_ENDPOINT_LAST_MESSAGE = WM_APP + 6;

// The client's calls. FALSE with the last error: ERROR_INVALID_WINDOW_HANDLE when no window of
// the class exists, ERROR_TIMEOUT when no answer came within dwTimeoutMs (INFINITE for no
// limit), ERROR_BROKEN_PIPE when the window closed the connection without an answer,
// ERROR_INVALID_NAME for a class name that cannot name an endpoint, or the answer's status.
BOOL SendMessageToWindowClass(LPCSTR pszClassName, UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult,
                              DWORD dwTimeoutMs);
BOOL PostMessageToWindowClass(LPCSTR pszClassName, UINT Msg, WPARAM wParam, LPARAM lParam, DWORD dwTimeoutMs);

// A request as the window's side reads it.
struct WINDOW_REQUEST {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    BOOL bPost;
    DWORD dwTimeoutMs;  // already limited to 60000
};
// Writes the answer of a request: its status and, for status 0, the result.
using WINDOW_ANSWER = std::function<void(DWORD dwStatus, LRESULT lResult)>;
// The window's handling of a request: calls answer exactly once before it returns.
using WINDOW_REQUEST_HANDLER = std::function<void(const WINDOW_REQUEST& request, const WINDOW_ANSWER& answer)>;

// The window's side: the socket and its lock.
class CWindowEndpoint {
public:
    CWindowEndpoint() = default;
    CWindowEndpoint(const CWindowEndpoint&) = delete;
    CWindowEndpoint& operator=(const CWindowEndpoint&) = delete;
    ~CWindowEndpoint();

    // FALSE with the last error (see CWnd::CreateEx).
    BOOL Open(LPCSTR pszClassName);
    // Removes the socket; the lock goes last.
    void Close();

    // Readable when a connection waits.
    int ListenFd() const { return m_fdListen; }
    // A waiting connection, or -1.
    int Accept();

    // Reads one request from an accepted connection, answers it (through the handler when the
    // request is valid and its sender may send), and closes the connection.
    static void Serve(int fdClient, const WINDOW_REQUEST_HANDLER& handler);

private:
    std::string m_strPath;
    int m_fdListen = -1;
    int m_fdLock = -1;
};
