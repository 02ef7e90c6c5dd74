// CParallelRuns: a few worker threads that run the parts of one piece of work together with
// the thread that asks for it (the distribution thread reads the records of a large IPC block
// in parts, a forwarder's queue the records of a large batch). Run returns once every part has
// returned.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CParallelRuns {
public:
    // nWorkers threads besides the caller (0: every part runs on the caller).
    explicit CParallelRuns(unsigned nWorkers);
    CParallelRuns(const CParallelRuns&) = delete;
    CParallelRuns& operator=(const CParallelRuns&) = delete;
    // Ends and joins the workers.
    ~CParallelRuns();

    // The workers for a machine with this many processors: one less, at most three.
    static unsigned WorkersFor(unsigned nProcessors) noexcept;

    unsigned GetWorkers() const noexcept { return static_cast<unsigned>(m_aThreads.size()); }

    // Runs fnPart(0) ... fnPart(nParts - 1), each once, and returns when all have returned.
    // The caller and the workers take the parts in turn, the next part left each time, so
    // that a worker slow to wake leaves its share to the others (the caller alone runs every
    // part if need be). When parts threw, the exception of the first of them is thrown again
    // (after all have returned). One caller at a time.
    void Run(unsigned nParts, const std::function<void(unsigned)>& fnPart);

private:
    void WorkerMain();
    // Takes and runs parts of the round until none is left (m_mtx held on entry and exit).
    void RunParts(std::unique_lock<std::mutex>& lock);

    std::mutex m_mtx;
    std::condition_variable m_cvWork;
    std::condition_variable m_cvDone;
    const std::function<void(unsigned)>* m_pfnPart = nullptr;
    unsigned long m_ulRound = 0; // counts the calls of Run
    unsigned m_nParts = 0;
    unsigned m_iNext = 0;        // the next part to take
    unsigned m_nDone = 0;        // parts of the round that have returned
    bool m_blEnd = false;
    std::vector<std::exception_ptr> m_aExceptions;
    std::vector<std::thread> m_aThreads;
};
