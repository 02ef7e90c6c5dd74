#include "platform/qt/QtSocketNotifier.h"

#include "platform/sockets/AsyncSocket.h"

#include <QSocketNotifier>

#include <algorithm>

CQtSocketNotifier::CQtSocketNotifier() = default;

CQtSocketNotifier::~CQtSocketNotifier() = default;

void CQtSocketNotifier::Install() { SetThreadSocketNotifier(std::make_shared<CQtSocketNotifier>()); }

void CQtSocketNotifier::WatchSocket(CAsyncSocket* pSocket)
{
    UnwatchSocket(pSocket);
    auto pWatch = std::make_unique<Watch>();
    pWatch->pSocket = pSocket;
    pWatch->serial = ++m_uNextSerial;
    const std::uint64_t serial = pWatch->serial;
    // Made disabled; Enable below turns on what the socket asks for.
    pWatch->pRead = std::make_unique<QSocketNotifier>(QSocketNotifier::Read);
    pWatch->pWrite = std::make_unique<QSocketNotifier>(QSocketNotifier::Write);
    for (QSocketNotifier* pNotifier : {pWatch->pRead.get(), pWatch->pWrite.get()}) {
        pNotifier->setSocket(pSocket->m_hSocket);
        const bool bRead = pNotifier == pWatch->pRead.get();
        QObject::connect(pNotifier, &QSocketNotifier::activated, pNotifier,
                         [this, serial, bRead] { Ready(serial, bRead); });
    }
    Enable(*pWatch);
    m_watches.push_back(std::move(pWatch));
}

void CQtSocketNotifier::UnwatchSocket(CAsyncSocket* pSocket)
{
    // The notifiers go at once (also the one whose activation is being handled now: Qt allows
    // that), so a readiness of the socket still pending in this pass is never delivered.
    std::erase_if(m_watches, [&](const std::unique_ptr<Watch>& p) { return p->pSocket == pSocket; });
}

void CQtSocketNotifier::SocketInterestChanged(CAsyncSocket* pSocket)
{
    if (Watch* pWatch = Find(pSocket))
        Enable(*pWatch);
}

CQtSocketNotifier::Watch* CQtSocketNotifier::Find(CAsyncSocket* pSocket)
{
    auto it = std::find_if(m_watches.begin(), m_watches.end(),
                           [&](const std::unique_ptr<Watch>& p) { return p->pSocket == pSocket; });
    return it == m_watches.end() ? nullptr : it->get();
}

CQtSocketNotifier::Watch* CQtSocketNotifier::Find(std::uint64_t serial)
{
    auto it = std::find_if(m_watches.begin(), m_watches.end(),
                           [&](const std::unique_ptr<Watch>& p) { return p->serial == serial; });
    return it == m_watches.end() ? nullptr : it->get();
}

void CQtSocketNotifier::Enable(Watch& w)
{
    const UINT uInterest = w.pSocket->GetNotifyInterest();
    const bool bRead = (uInterest & SOCKET_NOTIFY_READ) != 0;
    const bool bWrite = (uInterest & SOCKET_NOTIFY_WRITE) != 0;
    if (w.pRead->isEnabled() != bRead)
        w.pRead->setEnabled(bRead);
    if (w.pWrite->isEnabled() != bWrite)
        w.pWrite->setEnabled(bWrite);
}

void CQtSocketNotifier::Ready(std::uint64_t serial, bool bRead)
{
    // The notification may delete the socket, and with it the last hold on this notifier.
    const std::shared_ptr<CQtSocketNotifier> pKeep = weak_from_this().lock();
    Watch* pWatch = Find(serial);
    if (pWatch == nullptr)
        return;
    pWatch->pSocket->HandleReadiness(bRead, !bRead);
    // The socket tells of every change of its interest; reading it again after a notification
    // costs nothing and leaves no notifier armed that the socket no longer wants.
    if ((pWatch = Find(serial)) != nullptr)
        Enable(*pWatch);
}
