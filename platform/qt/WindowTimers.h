// Window timers, as the framework's windows have them: a window class that derives from
// CWindowTimers sets timers by id and gets OnTimer(id) from the UI thread's event loop, in
// whichever loop runs (the main one, or a modal dialog's or message box's). A timer repeats
// until killed; setting an id that runs replaces that timer with the new period. Every timer of
// a window dies with it: nothing is delivered once its destructor has begun, and a window may
// destroy itself from its own OnTimer. A timer whose handler is still running (for example
// while it shows a box) is not delivered again until the handler returns.
//
// SetTimer fails (returns 0) when the event loop cannot run a timer: with no application object,
// on a thread other than the application's (the UI thread), or when the limit on live timers
// that tests may set is reached. Make, use and destroy windows on the UI thread.
#pragma once

#include "platform/base/WinTypes.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>

class QObject;

class CWindowTimers {
public:
    CWindowTimers();
    CWindowTimers(const CWindowTimers&) = delete;
    CWindowTimers& operator=(const CWindowTimers&) = delete;
    // Kills every timer of the window.
    virtual ~CWindowTimers();

    // Starts (or restarts with the new period) the timer nIDEvent; the elapse is clamped to
    // USER_TIMER_MINIMUM..USER_TIMER_MAXIMUM milliseconds. Returns nIDEvent, or 0 when no timer
    // could be made (an id 0 is refused, since 0 means "no timer" to the caller).
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse);
    // TRUE when a timer of that id ran and is now killed.
    BOOL KillTimer(UINT_PTR nIDEvent);
    // Kills every timer of the window (for a window that ends before it is destroyed).
    void KillAllTimers();

    // A timer of this window is due.
    virtual void OnTimer(UINT_PTR nIDEvent) = 0;

    // Timers running in all windows of the process.
    static std::size_t LiveTimerCount();
    // Test seam: with a limit, SetTimer fails for a new id once that many timers run in the
    // process (replacing a running id still succeeds); std::nullopt removes the limit.
    static void SetTestTimerLimit(std::optional<std::size_t> nLimit);

private:
    void Deliver(int nQtTimerId);

    // The object that receives the event loop's timer events for this window, made with the
    // first timer.
    std::unique_ptr<QObject> m_pSink;
    // The window's ids and the event loop's ids of their timers.
    std::map<UINT_PTR, int> m_timers;
};
