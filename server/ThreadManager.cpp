/*
 * Keeps duplicated thread handles in one array behind a critical section. Adding and pruning take
 * the lock briefly, while WaitOnThreads keeps it until it returns, so other threads calling Add,
 * RemoveEnded or GetCount block meanwhile.
 */
#include "server/ThreadManager.h"

#include "platform/objects/KernelObject.h"
#include "platform/base/Time.h"
#include "platform/objects/Wait.h"

#include <algorithm>

CThreadManager::~CThreadManager()
{
    for (HANDLE h : m_ahThreads)
        CloseHandle(h);
}

BOOL CThreadManager::Add(HANDLE hThread)
{
    HANDLE hDuplicate = nullptr;
    // GetCurrentThread gives a pseudo handle that means whichever thread uses it; the duplicate is
    // a real handle that other threads can wait on.
    if (!DuplicateHandle(GetCurrentProcess(), hThread ? hThread : GetCurrentThread(), GetCurrentProcess(),
                         &hDuplicate, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return FALSE;
    try {
        CCriticalSectionLock lock(m_cs);
        m_ahThreads.Add(hDuplicate);
    } catch (...) {
        // The array does not own the duplicate yet, so it is closed here before the exception goes
        // on.
        CloseHandle(hDuplicate);
        throw;
    }
    return TRUE;
}

void CThreadManager::RemoveEnded()
{
    CCriticalSectionLock lock(m_cs);
    RemoveEndedLocked();
}

BOOL CThreadManager::RemoveEndedIfFree()
{
    if (!TryEnterCriticalSection(&m_cs))
        return FALSE;
    RemoveEndedLocked();
    LeaveCriticalSection(&m_cs);
    return TRUE;
}

void CThreadManager::RemoveEndedLocked()
{
    // Going backwards, a removal shifts only entries already examined.
    for (ULONG i = m_ahThreads.GetSize(); i-- > 0;) {
        if (WaitForSingleObject(m_ahThreads[i], 0) == WAIT_OBJECT_0) {
            CloseHandle(m_ahThreads[i]);
            m_ahThreads.RemoveAt(i);
        }
    }
}

BOOL CThreadManager::WaitOnThreads(DWORD dwMilliseconds)
{
    CCriticalSectionLock lock(m_cs);
    RemoveEndedLocked();
    const DWORD dwStart = GetTickCount();
    DWORD dwResult = WAIT_OBJECT_0;
    while (!m_ahThreads.IsEmpty()) {
        // The unsigned difference survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 is
        // 32.
        const DWORD dwElapsed = GetTickCount() - dwStart;
        if (dwMilliseconds != INFINITE && dwElapsed >= dwMilliseconds)
            break;
        if (dwResult == WAIT_FAILED)
            break;
        const DWORD dwCount = std::min<DWORD>(m_ahThreads.GetSize(), MAXIMUM_WAIT_OBJECTS);
        dwResult = WaitForMultipleObjects(dwCount, m_ahThreads.begin(), TRUE,
                                          dwMilliseconds == INFINITE ? INFINITE : dwMilliseconds - dwElapsed);
        RemoveEndedLocked();
    }
    return m_ahThreads.IsEmpty();
}

ULONG CThreadManager::TerminateAll()
{
    CCriticalSectionLock lock(m_cs);
    RemoveEndedLocked();
    return m_ahThreads.GetSize();
}

ULONG CThreadManager::GetCount()
{
    CCriticalSectionLock lock(m_cs);
    return m_ahThreads.GetSize();
}
