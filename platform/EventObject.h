// Unnamed events: an eventfd that is readable exactly while the event is signalled.
// A manual-reset event stays signalled until ResetEvent; a wait does not consume it. An
// auto-reset event is consumed by the one wait that wins it; setting an event that is
// already signalled changes nothing (signals do not add up), and a signal with no waiter
// stays set until a wait takes it.
#pragma once

#include "platform/KernelObject.h"

#include <mutex>

class CEventObject : public CKernelObject {
public:
    // Throws nothing: a descriptor that cannot be made leaves IsValid() FALSE with the error.
    CEventObject(bool bManualReset, bool bInitialState);
    ~CEventObject() override;

    bool IsValid() const { return m_fd >= 0; }
    DWORD Error() const { return m_dwError; }

    void Set();
    void Reset();

    int WaitFd() const override { return m_fd; }
    bool TryAcquire() override;
    bool IsConsumedByWait() const override { return !m_bManualReset; }

private:
    void Drain();

    const bool m_bManualReset;
    int m_fd;
    DWORD m_dwError = 0;
    std::mutex m_mtx;
    bool m_bSignalled = false;
};

// lpName must be NULL: named events are the named-object layer's.
HANDLE CreateEvent(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
