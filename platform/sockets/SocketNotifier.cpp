/*
 * Holds an optional notifier for each thread and falls back on the thread's message queue, which
 * Current creates when needed.
 */
#include "platform/sockets/SocketNotifier.h"

#include "platform/threads/MessageQueue.h"

namespace {
thread_local std::shared_ptr<CSocketNotifier> t_pNotifier;
}

std::shared_ptr<CSocketNotifier> GetThreadSocketNotifier()
{
    if (t_pNotifier)
        return t_pNotifier;
    return CMessageQueue::Current();
}

void SetThreadSocketNotifier(std::shared_ptr<CSocketNotifier> pNotifier) { t_pNotifier = std::move(pNotifier); }
