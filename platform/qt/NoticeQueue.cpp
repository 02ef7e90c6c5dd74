#include "platform/qt/NoticeQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace {

const QEvent::Type kNoticeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// One notice on its way: its target by id, and the message.
class CNoticeEvent : public QEvent {
public:
    CNoticeEvent(NOTICEID idTarget, UINT nMsg, WPARAM wParam, LPARAM lParam)
        : QEvent(kNoticeEvent), m_idTarget(idTarget), m_nMsg(nMsg), m_wParam(wParam), m_lParam(lParam)
    {
    }

    NOTICEID m_idTarget;
    UINT m_nMsg;
    WPARAM m_wParam;
    LPARAM m_lParam;
};

} // namespace

CNoticeQueue* CNoticeQueue::Instance()
{
    // The queue belongs to the application object (and goes with it); a later application
    // object gets a new one.
    static QPointer<CNoticeQueue> queue;
    QCoreApplication* pApp = QCoreApplication::instance();
    if (pApp == nullptr)
        return nullptr;
    if (!queue)
        queue = new CNoticeQueue(pApp);
    return queue;
}

BOOL CNoticeQueue::Post(NOTICEID idTarget, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    CNoticeQueue* pQueue = Instance();
    if (pQueue == nullptr || CNoticeTarget::FromId(idTarget) == nullptr)
        return FALSE;
    // The event loop keeps posted events of one priority in their order, in every loop.
    QCoreApplication::postEvent(pQueue, new CNoticeEvent(idTarget, nMsg, wParam, lParam));
    return TRUE;
}

bool CNoticeQueue::event(QEvent* pEvent)
{
    if (pEvent->type() != kNoticeEvent)
        return QObject::event(pEvent);
    const auto* pNotice = static_cast<const CNoticeEvent*>(pEvent);
    if (CNoticeTarget* pTarget = CNoticeTarget::FromId(pNotice->m_idTarget))
        pTarget->OnNotice(pNotice->m_nMsg, pNotice->m_wParam, pNotice->m_lParam);
    return true;
}
