/*
 * Runs the frames' idle update from the event loop. An application-wide event filter marks an
 * update as pending, and when the dispatcher is about to block, a private event is posted whose
 * delivery calls RunUpdate. KickIdle skips the queue and runs it directly. Three flags hold this
 * together: pending, posted and updating, the last of which stops an update from requesting or
 * nesting another.
 */
#include "platform/qt/IdleUpdate.h"

#include "platform/qt/FrameWnd.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QPointer>

#include <algorithm>

namespace {

const QEvent::Type kIdleUpdateEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Becomes null when the application object deletes the service, its child, so a frame destroyed
// later finds nothing to leave.
QPointer<CIdleUpdate> g_pInstance;
std::uint64_t g_nUpdates = 0;

// Events that are the loop's own housekeeping, not something the program handled.
bool IsHousekeeping(QEvent::Type type)
{
    // An update can leave some of these queued, such as layout and paint requests, which arrive
    // after m_bUpdating is false again. Counting them would make each update cause the next, and
    // the loop would never sleep.
    switch (type) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::LayoutRequest:
    case QEvent::Timer:
    case QEvent::ZeroTimerEvent:
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
    case QEvent::ChildRemoved:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::ActionChanged:
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
    case QEvent::StatusTip:
    case QEvent::ToolTipChange:
    case QEvent::EnabledChange:
        return true;
    default:
        return false;
    }
}

}  // namespace

CIdleUpdate::CIdleUpdate(QObject* pParent) : QObject(pParent)
{
    QCoreApplication::instance()->installEventFilter(this);
    if (QAbstractEventDispatcher* pDispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(pDispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CIdleUpdate::OnAboutToBlock);
}

CIdleUpdate* CIdleUpdate::Instance()
{
    if (g_pInstance == nullptr && QCoreApplication::instance() != nullptr)
        g_pInstance = new CIdleUpdate(QCoreApplication::instance());
    return g_pInstance.data();
}

void CIdleUpdate::AddFrame(CFrameWnd* pFrame)
{
    if (CIdleUpdate* pThis = Instance()) {
        pThis->m_frames.push_back(pFrame);
        pThis->m_bPending = true;
    }
}

void CIdleUpdate::RemoveFrame(CFrameWnd* pFrame)
{
    // Uses the pointer itself, not Instance(), so that a departing frame never creates the
    // service.
    if (CIdleUpdate* pThis = g_pInstance.data())
        std::erase(pThis->m_frames, pFrame);
}

void CIdleUpdate::KickIdle()
{
    if (CIdleUpdate* pThis = Instance())
        pThis->RunUpdate();
}

void CIdleUpdate::RequestUpdate()
{
    if (CIdleUpdate* pThis = Instance())
        pThis->m_bPending = true;
}

std::uint64_t CIdleUpdate::UpdateCount() noexcept
{
    return g_nUpdates;
}

bool CIdleUpdate::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // The service's own update event passes this filter too; without the test against this it
    // would set the pending flag again.
    if (!m_bUpdating && pWatched != this && !IsHousekeeping(pEvent->type()))
        m_bPending = true;
    return false;
}

bool CIdleUpdate::event(QEvent* pEvent)
{
    if (pEvent->type() != kIdleUpdateEvent)
        return QObject::event(pEvent);
    m_bPosted = false;
    // A modal dialog may have opened after the event was posted. The pending flag then stays set,
    // so the update follows once the dialog is gone.
    if (m_bPending && QApplication::activeModalWidget() == nullptr)
        RunUpdate();
    return true;
}

void CIdleUpdate::OnAboutToBlock()
{
    // The update itself runs as an event, after which the loop comes back here and, with
    // nothing new handled, waits.
    if (m_bPending && !m_bPosted && !m_bUpdating && !m_frames.empty() &&
        QApplication::activeModalWidget() == nullptr) {
        m_bPosted = true;
        QCoreApplication::postEvent(this, new QEvent(kIdleUpdateEvent), Qt::LowEventPriority);
    }
}

void CIdleUpdate::RunUpdate()
{
    if (m_bUpdating)
        return;
    m_bUpdating = true;
    // Cleared before the handlers run, so a RequestUpdate made by one of them survives and brings
    // another update.
    m_bPending = false;
    // Resets the flag on an exception as well; left set, it would block every later update.
    struct CReset {
        bool& b;
        ~CReset() { b = false; }
    } reset{m_bUpdating};
    // A frame may be destroyed by a handler: update the ones that still exist.
    std::vector<QPointer<CFrameWnd>> frames(m_frames.begin(), m_frames.end());
    // Works on a copy because a handler may add or remove frames, which would invalidate iterators
    // into m_frames. The search also skips a frame that has left the list while its object still
    // exists.
    for (const QPointer<CFrameWnd>& pFrame : frames) {
        if (pFrame != nullptr && std::find(m_frames.begin(), m_frames.end(), pFrame.data()) != m_frames.end())
            pFrame->OnIdleUpdateCmdUI();
    }
    ++g_nUpdates;
    Q_EMIT updated();
}

void AfxKickIdle()
{
    CIdleUpdate::KickIdle();
}
