// A widget's context-menu requests, delivered as the framework's OnContextMenu(window, point):
// a request with the mouse comes with the cursor's global position; one from the keyboard (the
// Menu key, which the window system delivers as a keyboard request, or Shift+F10) with the
// point (-1, -1), for which the handler shows its menu at the
// window's top-left corner (MenuPoint) or lets the widget's own handling run. The filter
// belongs to the widget and ends with it.
#pragma once

#include "platform/base/WinTypes.h"

#include <QObject>
#include <QPoint>

#include <functional>

class QWidget;

class CContextMenuFilter : public QObject {
    Q_OBJECT

public:
    // Answers TRUE when it handled the request; FALSE lets the widget's own handling run.
    using Handler = std::function<BOOL(QWidget* pWnd, QPoint point)>;

    CContextMenuFilter(QWidget* pWidget, Handler fn);

    // The point of a request from the keyboard.
    static constexpr QPoint KeyboardPoint() { return QPoint(-1, -1); }
    // Where a menu for the request shows: the point itself, or for (-1, -1) the window's
    // top-left corner, in global coordinates.
    static QPoint MenuPoint(const QWidget* pWnd, QPoint point);

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    QWidget* m_pWidget;
    Handler m_fn;
};
