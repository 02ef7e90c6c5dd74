// The normal arrow over a modal window (a message box, a dialog) opened while the wait cursor
// is up: the wait cursor says that the program is busy, the window asks for an answer. While
// a wait runs (WaitCursor.h), this filter of the application's events notes each modal window
// that is shown; from then until it is hidden or deleted the override cursor is the arrow,
// unless a wait has begun since (a handler of the window that is busy itself shows the wait
// cursor). When the window closes the wait cursor comes back. WaitCursor.cpp installs it at the
// first wait and removes it with the last; use from the UI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

class CModalArrowCursor : public QObject {
public:
    CModalArrowCursor() = default;
    CModalArrowCursor(const CModalArrowCursor&) = delete;
    CModalArrowCursor& operator=(const CModalArrowCursor&) = delete;

    // Starts watching the application's events (nothing without an application object).
    void Install();
    // Stops watching and forgets the windows noted.
    void Remove();
    // Whether the arrow is due at the wait depth: a modal window shown at this depth or a
    // deeper one is still up.
    bool ArrowDue(int nWaitDepth);

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    struct MODAL {
        QPointer<QWidget> pWindow;
        int nWaitDepth; // the waits that ran when it was shown
    };
    std::vector<MODAL> m_modals;
    bool m_bInstalled = false;
};
