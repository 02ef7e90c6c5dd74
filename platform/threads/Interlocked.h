// Interlocked operations on 32-bit values, through std::atomic_ref: the value itself stays a
// plain LONG member. Arithmetic wraps around as on Windows.
#pragma once

#include "platform/base/WinTypes.h"

#include <atomic>

inline LONG InterlockedExchange(LONG* pTarget, LONG lValue) { return std::atomic_ref<LONG>(*pTarget).exchange(lValue); }

inline LONG InterlockedCompareExchange(LONG* pTarget, LONG lExchange, LONG lComparand)
{
    std::atomic_ref<LONG>(*pTarget).compare_exchange_strong(lComparand, lExchange);
    return lComparand;
}

// Returns the value before the addition.
inline LONG InterlockedExchangeAdd(LONG* pTarget, LONG lValue)
{
    return std::atomic_ref<LONG>(*pTarget).fetch_add(lValue);
}

// Return the value after the change.
inline LONG InterlockedIncrement(LONG* pTarget)
{
    return static_cast<LONG>(static_cast<ULONG>(InterlockedExchangeAdd(pTarget, 1)) + 1u);
}
inline LONG InterlockedDecrement(LONG* pTarget)
{
    return static_cast<LONG>(static_cast<ULONG>(InterlockedExchangeAdd(pTarget, -1)) - 1u);
}
