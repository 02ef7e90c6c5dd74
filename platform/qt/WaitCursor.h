// The wait cursor: shown over the whole application from the first Begin to the matching last
// End (nesting is counted, so an inner scope's end leaves the outer wait cursor up). A
// CWaitCursor shows it for its scope; Restore puts it back after something (a box) changed
// the cursor while the wait lasts. A modal window (a message box, a dialog) shown during a wait
// has the normal arrow until it closes, unless a wait begins while it is up
// (ModalArrowCursor.h). Use from the UI thread.
#pragma once

class CWaitCursor {
public:
    CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    ~CWaitCursor();

    // Shows the wait cursor again (RestoreWaitCursor).
    void Restore();

    // The framework's BeginWaitCursor, EndWaitCursor (an End without a Begin does nothing)
    // and RestoreWaitCursor (nothing when no wait runs; the arrow while a modal window shown
    // during the wait is up).
    static void BeginWaitCursor();
    static void EndWaitCursor();
    static void RestoreWaitCursor();
    // How many waits run (0: the normal cursor).
    static int WaitDepth();
};

inline void BeginWaitCursor()
{
    CWaitCursor::BeginWaitCursor();
}

inline void EndWaitCursor()
{
    CWaitCursor::EndWaitCursor();
}

inline void RestoreWaitCursor()
{
    CWaitCursor::RestoreWaitCursor();
}
