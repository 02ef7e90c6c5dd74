#include "server/ParallelRuns.h"

#include <algorithm>

CParallelRuns::CParallelRuns(unsigned nWorkers)
{
    m_aThreads.reserve(nWorkers);
    try {
        for (unsigned i = 0; i < nWorkers; i++)
            m_aThreads.emplace_back(&CParallelRuns::WorkerMain, this);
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
    std::unique_lock<std::mutex> lock(m_mtx);
    m_aExceptions.assign(nParts, nullptr);
    m_pfnPart = &fnPart;
    m_nParts = nParts;
    m_iNext = 0;
    m_nDone = 0;
    m_ulRound++;
    if (nParts > 1 && !m_aThreads.empty())
        m_cvWork.notify_all();
    RunParts(lock);
    m_cvDone.wait(lock, [this] { return m_nDone == m_nParts; });
    m_pfnPart = nullptr;
    for (const std::exception_ptr& p : m_aExceptions)
        if (p)
            std::rethrow_exception(p);
}

void CParallelRuns::RunParts(std::unique_lock<std::mutex>& lock)
{
    while (m_iNext < m_nParts) {
        const unsigned iPart = m_iNext++;
        const std::function<void(unsigned)>& fnPart = *m_pfnPart;
        lock.unlock();
        std::exception_ptr pException;
        try {
            fnPart(iPart);
        } catch (...) {
            pException = std::current_exception();
        }
        lock.lock();
        m_aExceptions[iPart] = pException;
        if (++m_nDone == m_nParts)
            m_cvDone.notify_one();
    }
}

void CParallelRuns::WorkerMain()
{
    unsigned long ulSeen = 0;
    std::unique_lock<std::mutex> lock(m_mtx);
    for (;;) {
        m_cvWork.wait(lock, [&] { return m_blEnd || m_ulRound != ulSeen; });
        if (m_blEnd)
            return;
        ulSeen = m_ulRound;
        RunParts(lock);
    }
}
