// The update at idle time: when the UI thread's event loop has handled something (input,
// posted notices and calls, socket readiness, window-system events, objects deleted later) and
// is about to wait again, every frame updates its bars' items through its routing
// (CFrameWnd::OnIdleUpdateCmdUI), once. The update runs as an event of the loop, so an
// exception in a handler reaches the application's fault report as any other handler's would.
// Painting, layout and timer events do not count as something handled, nor does what the
// update itself causes, so an idle program stays asleep (a timer whose handler changes what
// the bars show calls AfxKickIdle). While a modal dialog or box is up the frames are not
// updated at idle (their handlers may not expect it); the dialog's timer asks for the update
// with AfxKickIdle.
#pragma once

#include "platform/base/WinTypes.h"

#include <QObject>

#include <cstdint>
#include <vector>

class CFrameWnd;

class CIdleUpdate : public QObject {
    Q_OBJECT

public:
    // Frames join when they are made and leave when they are destroyed.
    static void AddFrame(CFrameWnd* pFrame);
    static void RemoveFrame(CFrameWnd* pFrame);

    // Updates every frame now, also under a modal dialog.
    static void KickIdle();
    // Asks for an update at the next idle time (a frame whose menu or bars changed).
    static void RequestUpdate();

    // How many updates ran since the program started (for tests: an idle program stops
    // counting).
    static std::uint64_t UpdateCount() noexcept;

Q_SIGNALS:
    // After each update.
    void updated();

public:
    // The service of the running application, made when the first frame joins; nullptr
    // without an application object.
    static CIdleUpdate* Instance();

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    bool event(QEvent* pEvent) override;

private:
    explicit CIdleUpdate(QObject* pParent);
    void OnAboutToBlock();
    void RunUpdate();

    std::vector<CFrameWnd*> m_frames;
    bool m_bPending = true;        // something was handled since the last update
    bool m_bPosted = false;        // the update's event is queued
    bool m_bUpdating = false;
};

// Updates every frame's bars now (the framework's kick of the idle update).
void AfxKickIdle();
