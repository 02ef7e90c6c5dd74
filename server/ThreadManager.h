// CThreadManager: the handles of the server's worker threads (gbls.m_thdmgr), waited on by
// the stop.
#pragma once

#include "core/LXArray.h"
#include "platform/threads/CriticalSection.h"
#include "platform/base/WinTypes.h"

// Duplicates, owned by the manager, of the handles of every worker thread the server started.
// Threads cannot be ended from outside: one that misses the stop's deadline is abandoned, its
// handle stays registered, and its object must not be deleted while it may still run.
class CThreadManager {
public:
    CThreadManager() = default;
    CThreadManager(const CThreadManager&) = delete;
    CThreadManager& operator=(const CThreadManager&) = delete;
    // Closes every handle still registered.
    ~CThreadManager();

    // Registers a duplicate of the thread handle (the calling thread's own when NULL). FALSE,
    // registering nothing, when the duplication fails. May raise the memory exception.
    BOOL Add(HANDLE hThread);
    // Closes and removes, last to first, every handle whose thread has ended.
    void RemoveEnded();
    // The same, unless the lock is held elsewhere (a stop waiting on the threads, which
    // removes the ended ones itself): then nothing, at once. What a starting thread calls: it
    // must never wait behind the stop that waits for it to end. TRUE when it ran.
    BOOL RemoveEndedIfFree();
    // Holds the manager's lock for the whole wait and waits, in groups of at most 64 handles,
    // until every registered thread has ended or dwMilliseconds (INFINITE: no limit) have
    // passed, or a wait fails. TRUE exactly when no thread is left.
    BOOL WaitOnThreads(DWORD dwMilliseconds);
    // Where the system would terminate the threads that are left, abandons them: removes the
    // ended threads, leaves the others registered, and returns how many were abandoned.
    ULONG TerminateAll();
    // The number of handles registered.
    ULONG GetCount();

private:
    void RemoveEndedLocked();

    CRITICAL_SECTION m_cs;
    CLXArray<HANDLE> m_ahThreads;
};
