// CParallelRuns: a few worker threads that run the parts of a piece of work together with
// the thread that asks for it (the distribution thread reads the records of large IPC blocks
// in parts, a forwarder's queue the records of a large batch). A round of parts is started,
// then waited for; the caller may start the next round before it waits for the one before,
// so that the workers go on with it while the caller hands on what the first one made.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CParallelRuns {
public:
    using ROUND = unsigned long;

    // nWorkers threads besides the caller (0: every part runs on the caller).
    explicit CParallelRuns(unsigned nWorkers);
    CParallelRuns(const CParallelRuns&) = delete;
    CParallelRuns& operator=(const CParallelRuns&) = delete;
    // Ends and joins the workers. Every round started must have been waited for.
    ~CParallelRuns();

    // The workers for a machine with this many processors: one less, at most three.
    static unsigned WorkersFor(unsigned nProcessors) noexcept;

    unsigned GetWorkers() const noexcept { return static_cast<unsigned>(m_aThreads.size()); }

    // Starts a round of fnPart(0) ... fnPart(nParts - 1), each to run once; fnPart must live
    // until the round has been waited for. The workers take the parts in turn, the rounds in
    // the order they were started (a round of one part is left to the caller's wait). May
    // throw std::bad_alloc (nothing is started then).
    ROUND Start(unsigned nParts, const std::function<void(unsigned)>& fnPart);
    // Returns once every part of the round has returned. Meanwhile the caller takes parts
    // too, of this round first, then of the rounds started after it, so that a worker slow
    // to wake leaves its share to the others (the caller alone runs every part if need be).
    // When parts threw, the exception of the first of them is thrown again. Each round is
    // waited for once; one caller at a time.
    void Wait(ROUND round);
    // Start and Wait in one.
    void Run(unsigned nParts, const std::function<void(unsigned)>& fnPart) { Wait(Start(nParts, fnPart)); }

private:
    struct CRound {
        ROUND round = 0;
        const std::function<void(unsigned)>* pfnPart = nullptr;
        unsigned nParts = 0;
        unsigned iNext = 0; // the next part to take
        unsigned nDone = 0; // parts that have returned
        bool blWaited = false;
        std::vector<std::exception_ptr> aExceptions;
    };

    void WorkerMain();
    // The first round from the one of this number on with a part left, or null (m_mtx held).
    CRound* NextWithParts(ROUND roundFrom) noexcept;
    // Takes and runs one part of the round (m_mtx held on entry and exit).
    void RunPart(std::unique_lock<std::mutex>& lock, CRound& r);

    std::mutex m_mtx;
    std::condition_variable m_cvWork;
    std::condition_variable m_cvDone;
    std::deque<CRound> m_aRounds; // those not yet waited for, and any waited behind them
    ROUND m_roundNext = 1;
    bool m_blEnd = false;
    std::vector<std::thread> m_aThreads;
};
