// Calls a function, from the event loop, for the first dialog of a class that is shown: a test
// answers a real modal dialog from inside its own loop this way.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

template <class Dialog>
class CShowWatcher : public QObject {
public:
    explicit CShowWatcher(std::function<void(Dialog*)> fn) : m_fn(std::move(fn)) { qApp->installEventFilter(this); }
    ~CShowWatcher() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        auto* pDialog = qobject_cast<Dialog*>(pWatched);
        if (pDialog != nullptr && pEvent->type() == QEvent::Show && m_fn) {
            QMetaObject::invokeMethod(
                pDialog, [pDialog, fn = std::move(m_fn)] { fn(pDialog); }, Qt::QueuedConnection);
            m_fn = nullptr;
        }
        return false;
    }

private:
    std::function<void(Dialog*)> m_fn;
};
