// Critical sections: recursive mutexes, entered and left by the owning thread as often as it
// likes. CCriticalSectionLock holds one for a scope.
#pragma once

#include "platform/base/WinTypes.h"

#include <mutex>

struct CRITICAL_SECTION {
    std::recursive_mutex mtx;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

// The section is ready from its construction; these two are kept for the calls' shape.
inline void InitializeCriticalSection(LPCRITICAL_SECTION) {}
inline void DeleteCriticalSection(LPCRITICAL_SECTION) {}

inline void EnterCriticalSection(LPCRITICAL_SECTION pcs) { pcs->mtx.lock(); }
inline void LeaveCriticalSection(LPCRITICAL_SECTION pcs) { pcs->mtx.unlock(); }
inline BOOL TryEnterCriticalSection(LPCRITICAL_SECTION pcs) { return pcs->mtx.try_lock() ? TRUE : FALSE; }

class CCriticalSectionLock {
public:
    explicit CCriticalSectionLock(CRITICAL_SECTION& rcs) : m_rcs(rcs) { EnterCriticalSection(&m_rcs); }
    ~CCriticalSectionLock() { LeaveCriticalSection(&m_rcs); }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

private:
    CRITICAL_SECTION& m_rcs;
};
