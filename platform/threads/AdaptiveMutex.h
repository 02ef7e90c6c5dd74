// CAdaptiveMutex: a mutex for sections of a few instructions that several threads enter at once:
// a thread that finds it taken spins a while before it sleeps (going to sleep and waking would
// cost more than the wait). It is constant-initialised and needs no destruction, so that objects
// that work before the first and after the last static constructor (the string map, the heap of
// small blocks) can hold one. Used with std::lock_guard.
#pragma once

#include <pthread.h>

class CAdaptiveMutex {
public:
    constexpr CAdaptiveMutex() noexcept = default;
    CAdaptiveMutex(const CAdaptiveMutex&) = delete;
    CAdaptiveMutex& operator=(const CAdaptiveMutex&) = delete;

    void lock() noexcept { pthread_mutex_lock(&m_mtx); }
    void unlock() noexcept { pthread_mutex_unlock(&m_mtx); }

private:
    pthread_mutex_t m_mtx = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
};
