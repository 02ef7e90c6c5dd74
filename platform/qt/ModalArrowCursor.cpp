/*
 * Keeps a list of the modal windows now up, each with the wait depth at its showing, by watching
 * the application's show and hide events, and has CWaitCursor set its cursor again after each
 * change of the list.
 */
#include "platform/qt/ModalArrowCursor.h"

#include "platform/qt/WaitCursor.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

void CModalArrowCursor::Install()
{
    if (m_bInstalled)
        return;
    if (QCoreApplication* pApplication = QCoreApplication::instance()) {
        pApplication->installEventFilter(this);
        m_bInstalled = true;
    }
}

void CModalArrowCursor::Remove()
{
    if (m_bInstalled) {
        if (QCoreApplication* pApplication = QCoreApplication::instance())
            pApplication->removeEventFilter(this);
        m_bInstalled = false;
    }
    m_modals.clear();
}

bool CModalArrowCursor::ArrowDue(int nWaitDepth)
{
    // A window deleted without a hide event leaves a null pointer here, and its entry goes before
    // depths are compared. A window noted at depth 1 makes the arrow due at depth 1, but not at 2,
    // when a further wait has begun.
    std::erase_if(m_modals, [](const MODAL& modal) { return modal.pWindow.isNull(); });
    return std::any_of(m_modals.begin(), m_modals.end(),
                       [nWaitDepth](const MODAL& modal) { return modal.nWaitDepth >= nWaitDepth; });
}

bool CModalArrowCursor::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    const QEvent::Type type = pEvent->type();
    if ((type != QEvent::Show && type != QEvent::Hide) || !pWatched->isWidgetType())
        return false;
    auto* pWidget = static_cast<QWidget*>(pWatched);
    if (!pWidget->isWindow())
        return false;
    const auto found = std::find_if(m_modals.begin(), m_modals.end(),
                                    [pWidget](const MODAL& modal) { return modal.pWindow == pWidget; });
    if (type == QEvent::Show) {
        // A window already noted keeps its first depth and gets no second entry.
        if (found != m_modals.end() || !pWidget->isModal())
            return false;
        m_modals.push_back({pWidget, CWaitCursor::WaitDepth()});
    } else {
        if (found == m_modals.end())
            return false;
        m_modals.erase(found);
    }
    CWaitCursor::RestoreWaitCursor();
    // The event is only observed and still reaches its widget.
    return false;
}
