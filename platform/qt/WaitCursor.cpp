#include "platform/qt/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

int g_nWaits = 0;
// The application object exists (the count is kept without one, the cursor is not).
bool HaveGui()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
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
    if (g_nWaits++ == 0 && HaveGui())
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void CWaitCursor::EndWaitCursor()
{
    if (g_nWaits == 0)
        return;
    if (--g_nWaits == 0 && HaveGui() && QGuiApplication::overrideCursor() != nullptr)
        QGuiApplication::restoreOverrideCursor();
}

void CWaitCursor::RestoreWaitCursor()
{
    if (g_nWaits == 0 || !HaveGui())
        return;
    const QCursor* pCursor = QGuiApplication::overrideCursor();
    if (pCursor == nullptr)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else if (pCursor->shape() != Qt::WaitCursor)
        QGuiApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
}

int CWaitCursor::WaitDepth()
{
    return g_nWaits;
}
