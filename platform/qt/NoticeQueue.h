// Posting a notice to an object (CNoticeTarget), as a window's posted message: the notice waits
// in the event loop's queue and is handed to the object's OnNotice after the handler that posted
// it has returned. Notices arrive first in, first out, also while a modal loop runs (a message
// box's or a dialog's exec delivers them as the main loop would). A notice whose target has been
// destroyed before its turn is dropped. Post from the UI thread, while the application object
// exists; notices still queued when it is destroyed are dropped.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/NoticeTarget.h"

#include <QObject>

class CNoticeQueue : public QObject {
    Q_OBJECT

public:
    // Queues the notice; FALSE (nothing queued) when no object has the id or no application
    // object exists.
    static BOOL Post(NOTICEID idTarget, UINT nMsg, WPARAM wParam, LPARAM lParam);

protected:
    bool event(QEvent* pEvent) override;

private:
    explicit CNoticeQueue(QObject* pParent) : QObject(pParent) {}
    static CNoticeQueue* Instance();
};

// CNoticeQueue::Post.
inline BOOL PostNotice(NOTICEID idTarget, UINT nMsg, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return CNoticeQueue::Post(idTarget, nMsg, wParam, lParam);
}
