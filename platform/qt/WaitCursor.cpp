#include "platform/qt/WaitCursor.h"

#include "platform/qt/ModalArrowCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

int g_nWaits = 0;
// The application object exists (the count is kept without one, the cursor is not).
bool HaveGui()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// The modal windows shown during the wait, over which the arrow is shown.
CModalArrowCursor& Modals()
{
    static CModalArrowCursor modals;
    return modals;
}

} // namespace

CWaitCursor::CWaitCursor()
{
    BeginWaitCursor();
}

CWaitCursor::~CWaitCursor()
{
    EndWaitCursor();
}

void CWaitCursor::Restore()
{
    RestoreWaitCursor();
}

void CWaitCursor::BeginWaitCursor()
{
    if (g_nWaits++ != 0) {
        // The wait cursor again over a modal window that had the arrow.
        if (Modals().ArrowDue(g_nWaits - 1))
            RestoreWaitCursor();
        return;
    }
    if (HaveGui()) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        Modals().Install();
    }
}

void CWaitCursor::EndWaitCursor()
{
    if (g_nWaits == 0)
        return;
    if (--g_nWaits != 0) {
        // The arrow again over a modal window shown before the wait that ends.
        if (Modals().ArrowDue(g_nWaits))
            RestoreWaitCursor();
        return;
    }
    Modals().Remove();
    if (HaveGui() && QGuiApplication::overrideCursor() != nullptr)
        QGuiApplication::restoreOverrideCursor();
}

void CWaitCursor::RestoreWaitCursor()
{
    if (g_nWaits == 0 || !HaveGui())
        return;
    const Qt::CursorShape shape = Modals().ArrowDue(g_nWaits) ? Qt::ArrowCursor : Qt::WaitCursor;
    const QCursor* pCursor = QGuiApplication::overrideCursor();
    if (pCursor == nullptr)
        QGuiApplication::setOverrideCursor(QCursor(shape));
    else if (pCursor->shape() != shape)
        QGuiApplication::changeOverrideCursor(QCursor(shape));
}

int CWaitCursor::WaitDepth()
{
    return g_nWaits;
}
