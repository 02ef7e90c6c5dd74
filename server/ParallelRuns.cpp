/*
 * Start queues a round under m_mtx and wakes the workers; they and the thread in Wait take parts
 * by advancing iNext and run them with the lock released. Each finished part raises nDone, and the
 * last one wakes the waiting caller. Exceptions are kept by part number until Wait rethrows one.
 * Rounds leave the queue from the front only, once waited for.
 */
#include "server/ParallelRuns.h"

#include <algorithm>
#include <cassert>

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
        // Setting the flag under the lock keeps a worker from missing it between its check and its
        // sleep.
        std::lock_guard<std::mutex> lock(m_mtx);
        m_blEnd = true;
    }
    m_cvWork.notify_all();
    for (std::thread& t : m_aThreads)
        t.join();
}

unsigned CParallelRuns::WorkersFor(unsigned nProcessors) noexcept
{
    // 2 processors give 1 worker, 4 or more give 3. Testing for 0 here also keeps the unsigned
    // subtraction from wrapping.
    return nProcessors <= 1 ? 0 : std::min(nProcessors - 1, 3u);
}

CParallelRuns::ROUND CParallelRuns::Start(unsigned nParts, const std::function<void(unsigned)>& fnPart)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    CRound& r = m_aRounds.emplace_back();
    try {
        // The slots are made now so that RunPart can store an exception without allocating. If
        // this fails, the round is taken off again before any worker could see it.
        r.aExceptions.assign(nParts, nullptr);
    } catch (...) {
        m_aRounds.pop_back();
        throw;
    }
    r.round = m_roundNext++;
    r.pfnPart = &fnPart;
    r.nParts = nParts;
    const ROUND round = r.round;
    lock.unlock();
    if (nParts > 1 && !m_aThreads.empty())
        m_cvWork.notify_all();
    return round;
}

void CParallelRuns::Wait(ROUND round)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    assert(!m_aRounds.empty() && round >= m_aRounds.front().round);
    // Rounds are only taken off the front, so a round's place follows from its number; the
    // deque keeps its elements where they are as rounds are added and taken off.
    CRound& r = m_aRounds[round - m_aRounds.front().round];
    while (r.nDone < r.nParts) {
        // May be a part of a later round: the caller helps with that while workers finish this
        // one.
        if (CRound* pr = NextWithParts(round))
            RunPart(lock, *pr);
        else
            m_cvDone.wait(lock);
    }
    r.blWaited = true;
    std::exception_ptr pException;
    for (const std::exception_ptr& p : r.aExceptions)
        if (p && !pException)
            pException = p;
    // A round waited for out of order stays queued: after waiting for 2, then 1, both go here.
    // This keeps the numbers in the queue consecutive, as the index above needs.
    while (!m_aRounds.empty() && m_aRounds.front().blWaited)
        m_aRounds.pop_front();
    lock.unlock();
    if (pException)
        std::rethrow_exception(pException);
}

CParallelRuns::CRound* CParallelRuns::NextWithParts(ROUND roundFrom) noexcept
{
    for (CRound& r : m_aRounds)
        if (r.round >= roundFrom && r.iNext < r.nParts)
            return &r;
    return nullptr;
}

void CParallelRuns::RunPart(std::unique_lock<std::mutex>& lock, CRound& r)
{
    const unsigned iPart = r.iNext++;
    const std::function<void(unsigned)>& fnPart = *r.pfnPart;
    // The round cannot be taken off while unlocked, because nDone does not yet count this part.
    lock.unlock();
    std::exception_ptr pException;
    try {
        fnPart(iPart);
    } catch (...) {
        pException = std::current_exception();
    }
    lock.lock();
    r.aExceptions[iPart] = pException;
    // Waking one thread is enough, as one caller waits at a time.
    if (++r.nDone == r.nParts)
        m_cvDone.notify_one();
}

void CParallelRuns::WorkerMain()
{
    std::unique_lock<std::mutex> lock(m_mtx);
    for (;;) {
        CRound* pr = nullptr;
        // A round of one part is the caller's.
        m_cvWork.wait(lock, [&] {
            if (m_blEnd)
                return true;
            for (CRound& r : m_aRounds)
                if (r.iNext < r.nParts && r.nParts > 1) {
                    pr = &r;
                    return true;
                }
            return false;
        });
        // Must come before RunPart: when the end woke the worker, pr is null.
        if (m_blEnd)
            return;
        RunPart(lock, *pr);
    }
}
