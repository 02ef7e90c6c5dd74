/*
 * Turns bytes waiting in a signal pipe into one exit of the Qt event loop, through a notifier on
 * the pipe's read end.
 */
#include "platform/qt/QuitOnSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

CQuitOnSignal::CQuitOnSignal() = default;

CQuitOnSignal::~CQuitOnSignal()
{
    // The notifier goes before the pipe closes, so it never watches a closed descriptor.
    m_pNotifier.reset();
    m_pipe.Close();
}

BOOL CQuitOnSignal::Open(std::initializer_list<int> signalList)
{
    if (!m_pipe.Open(signalList))
        return FALSE;
    m_pNotifier = std::make_unique<QSocketNotifier>(m_pipe.ReadFd(), QSocketNotifier::Read);
    QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, m_pNotifier.get(), [this] { OnReadable(); });
    return TRUE;
}

void CQuitOnSignal::OnReadable()
{
    bool bQuit = false;
    while (m_pipe.Read() != 0)
        bQuit = true;
    if (bQuit)
        QCoreApplication::exit(0);
}
