/*
 * Puts itself in as the opener's handler and restores the earlier one at its end, so nested
 * recorders must end in reverse order.
 */
#include "platform/qt/DesktopOpenerRecorder.h"

CDesktopOpenerRecorder::CDesktopOpenerRecorder()
{
    m_previous = CDesktopOpener::SetHandler([this](const QUrl& url) {
        m_aOpened.push_back(url);
        return m_bTaken;
    });
}

CDesktopOpenerRecorder::~CDesktopOpenerRecorder()
{
    CDesktopOpener::SetHandler(std::move(m_previous));
}
