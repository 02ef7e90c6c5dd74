// Events. A manual-reset event stays signalled until ResetEvent; a wait does not consume
// it. An auto-reset event is consumed by the one wait that wins it; setting an event that is
// already signalled changes nothing (signals do not add up), and a signal with no waiter
// stays set until a wait takes it. Unnamed events are eventfds, readable exactly while the
// event is signalled; named events are NamedEvent.h's.
#pragma once

#include "platform/objects/KernelObject.h"

#include <mutex>

// What SetEvent and ResetEvent work on.
class CEventBase : public CKernelObject {
public:
    virtual void Set() = 0;
    virtual void Reset() = 0;
};

class CEventObject : public CEventBase {
public:
    // Throws nothing: a descriptor that cannot be made leaves IsValid() FALSE with the error.
    CEventObject(bool bManualReset, bool bInitialState);
    ~CEventObject() override;

    bool IsValid() const { return m_fd >= 0; }
    DWORD Error() const { return m_dwError; }

    void Set() override;
    void Reset() override;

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

// lpEventAttributes is ignored. With lpName, a named auto-reset event shared by every process
// (NamedEvent.h): the last error is then ERROR_ALREADY_EXISTS when it existed (bInitialState
// has no effect), else 0; a named manual-reset event is ERROR_NOT_SUPPORTED.
HANDLE CreateEvent(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
