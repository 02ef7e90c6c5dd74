/*
 * Gives a window timers with ids of its own on top of Qt's timers. SetTimer maps the window's id
 * to a Qt timer id, and Deliver maps it back when the sink receives the event, then calls OnTimer.
 * The live count and the limit are shared by all windows.
 */
#include "platform/qt/WindowTimers.h"

#include "platform/threads/MessageQueue.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

std::size_t g_nLiveTimers = 0;
std::optional<std::size_t> g_nTimerLimit;

// Hands the event loop's timer events to the window's timers.
class CTimerSink : public QObject {
public:
    explicit CTimerSink(std::function<void(int)> deliver) : m_deliver(std::move(deliver)) {}

protected:
    void timerEvent(QTimerEvent* pEvent) override
    {
        // The handler may destroy the window and this object with it: nothing is touched after.
        m_deliver(pEvent->timerId());
    }

private:
    std::function<void(int)> m_deliver;
};

} // namespace

CWindowTimers::CWindowTimers() = default;

CWindowTimers::~CWindowTimers()
{
    KillAllTimers();
}

UINT_PTR CWindowTimers::SetTimer(UINT_PTR nIDEvent, UINT nElapse)
{
    const QCoreApplication* pApp = QCoreApplication::instance();
    // Id 0 is refused because 0 is the failure result; the timers run only on the application
    // object's thread.
    if (nIDEvent == 0 || pApp == nullptr || pApp->thread() != QThread::currentThread())
        return 0;
    const auto itRunning = m_timers.find(nIDEvent);
    const bool blReplaces = itRunning != m_timers.end();
    // The limit applies to new ids only: with limit 2 and two live timers, a third id gets 0, but
    // a running one can be restarted.
    if (!blReplaces && g_nTimerLimit && g_nLiveTimers >= *g_nTimerLimit)
        return 0;
    if (!m_pSink)
        m_pSink = std::make_unique<CTimerSink>([this](int nQtTimerId) { Deliver(nQtTimerId); });

    const UINT nMs = std::clamp(nElapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    const int nQtTimerId = m_pSink->startTimer(static_cast<int>(nMs));
    // The old timer goes even when the new one failed to start, so after a 0 from here the id has
    // no timer.
    if (blReplaces) {
        m_pSink->killTimer(itRunning->second);
        m_timers.erase(itRunning);
        --g_nLiveTimers;
    }
    if (nQtTimerId == 0)
        return 0;
    m_timers.emplace(nIDEvent, nQtTimerId);
    ++g_nLiveTimers;
    return nIDEvent;
}

BOOL CWindowTimers::KillTimer(UINT_PTR nIDEvent)
{
    const auto it = m_timers.find(nIDEvent);
    if (it == m_timers.end())
        return FALSE;
    m_pSink->killTimer(it->second);
    m_timers.erase(it);
    --g_nLiveTimers;
    return TRUE;
}

void CWindowTimers::KillAllTimers()
{
    // The sink exists whenever the map has entries, since SetTimer makes it before adding one.
    for (const auto& [nIDEvent, nQtTimerId] : m_timers)
        m_pSink->killTimer(nQtTimerId);
    g_nLiveTimers -= m_timers.size();
    m_timers.clear();
}

void CWindowTimers::Deliver(int nQtTimerId)
{
    // The map is keyed by the window's id, so the Qt id needs a search; an unknown one is ignored.
    const auto it = std::find_if(m_timers.begin(), m_timers.end(),
                                 [nQtTimerId](const auto& timer) { return timer.second == nQtTimerId; });
    if (it != m_timers.end())
        OnTimer(it->first); // may destroy this window: nothing is touched after
}

std::size_t CWindowTimers::LiveTimerCount()
{
    return g_nLiveTimers;
}

void CWindowTimers::SetTestTimerLimit(std::optional<std::size_t> nLimit)
{
    g_nTimerLimit = nLimit;
}
