#include "server/ParallelRuns.h"

#include <algorithm>
#include <stdexcept>

CParallelRuns::CParallelRuns(unsigned nWorkers)
{
    m_aThreads.reserve(nWorkers);
    try {
        for (unsigned i = 0; i < nWorkers; i++)
            m_aThreads.emplace_back(&CParallelRuns::WorkerMain, this, i);
    } catch (...) {
        // Fewer workers than asked for (threads could not be made): the parts are shared
        // among those that exist.
    }
}

CParallelRuns::~CParallelRuns()
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_blEnd = true;
    }
    m_cvWork.notify_all();
    for (std::thread& t : m_aThreads)
        t.join();
}

unsigned CParallelRuns::WorkersFor(unsigned nProcessors) noexcept
{
    return nProcessors <= 1 ? 0 : std::min(nProcessors - 1, 3u);
}

void CParallelRuns::Run(unsigned nParts, const std::function<void(unsigned)>& fnPart)
{
    if (nParts == 0)
        return;
    if (nParts > GetWorkers() + 1)
        throw std::invalid_argument("CParallelRuns::Run: more parts than threads");
    m_aExceptions.assign(nParts, nullptr);
    if (nParts > 1) {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_pfnPart = &fnPart;
        m_nParts = nParts;
        m_nRunning = nParts - 1;
        m_ulRound++;
    }
    if (nParts > 1)
        m_cvWork.notify_all();
    try {
        fnPart(0);
    } catch (...) {
        m_aExceptions[0] = std::current_exception();
    }
    if (nParts > 1) {
        std::unique_lock<std::mutex> lock(m_mtx);
        m_cvDone.wait(lock, [this] { return m_nRunning == 0; });
        m_pfnPart = nullptr;
    }
    for (const std::exception_ptr& p : m_aExceptions)
        if (p)
            std::rethrow_exception(p);
}

void CParallelRuns::WorkerMain(unsigned iWorker)
{
    const unsigned iPart = iWorker + 1;
    unsigned long ulSeen = 0;
    std::unique_lock<std::mutex> lock(m_mtx);
    for (;;) {
        m_cvWork.wait(lock, [&] { return m_blEnd || m_ulRound != ulSeen; });
        if (m_blEnd)
            return;
        ulSeen = m_ulRound;
        if (iPart >= m_nParts)
            continue;
        const std::function<void(unsigned)>& fnPart = *m_pfnPart;
        lock.unlock();
        try {
            fnPart(iPart);
        } catch (...) {
            m_aExceptions[iPart] = std::current_exception();
        }
        lock.lock();
        if (--m_nRunning == 0)
            m_cvDone.notify_one();
    }
}
