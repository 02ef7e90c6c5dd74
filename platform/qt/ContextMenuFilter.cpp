/*
 * Brings mouse and keyboard requests for a context menu to one handler. The event filter sees the
 * widget's events before the widget does; a TRUE from the handler ends the event there, and FALSE
 * lets it go on to the widget. The handler may pass its point through MenuPoint to learn where the
 * menu belongs.
 */
#include "platform/qt/ContextMenuFilter.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

#include <utility>

CContextMenuFilter::CContextMenuFilter(QWidget* pWidget, Handler fn)
    : QObject(pWidget), m_pWidget(pWidget), m_fn(std::move(fn))
{
    // Without a widget or a handler the filter stays idle.
    if (m_pWidget != nullptr)
        m_pWidget->installEventFilter(this);
}

QPoint CContextMenuFilter::MenuPoint(const QWidget* pWnd, QPoint point)
{
    if (point != KeyboardPoint() || pWnd == nullptr)
        return point;
    return pWnd->mapToGlobal(QPoint(0, 0));
}

bool CContextMenuFilter::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched != m_pWidget || !m_fn)
        return QObject::eventFilter(pWatched, pEvent);
    if (pEvent->type() == QEvent::ContextMenu) {
        auto* pMenuEvent = static_cast<QContextMenuEvent*>(pEvent);
        const QPoint point =
            pMenuEvent->reason() == QContextMenuEvent::Mouse ? pMenuEvent->globalPos() : KeyboardPoint();
        if (m_fn(m_pWidget, point)) {
            pEvent->accept();
            return true;
        }
        return false;
    }
    if (pEvent->type() == QEvent::KeyPress) {
        auto* pKeyEvent = static_cast<QKeyEvent*>(pEvent);
        // Other modifier bits, such as the keypad's, are dropped so that they cannot spoil the
        // exact comparison with Shift.
        const Qt::KeyboardModifiers modifiers =
            pKeyEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const bool bShiftF10 = pKeyEvent->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
        if (bShiftF10 && m_fn(m_pWidget, KeyboardPoint())) {
            pEvent->accept();
            return true;
        }
    }
    return QObject::eventFilter(pWatched, pEvent);
}
