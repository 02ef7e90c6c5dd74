/*
 * Keeps an unnamed event's state twice, as a flag and as an eventfd counter. Both change under one
 * mutex, so that a poll of the descriptor and TryAcquire agree. The handle functions at the end
 * work through CEventBase and hold a reference during the call, so the object outlives a
 * CloseHandle made meanwhile by another thread.
 */
#include "platform/objects/EventObject.h"

#include "platform/objects/NamedEvent.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

CEventObject::CEventObject(bool bManualReset, bool bInitialState)
    : m_bManualReset(bManualReset), m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_fd < 0)
        m_dwError = ErrnoToWin32(errno);
    else if (bInitialState)
        Set();
}

CEventObject::~CEventObject()
{
    if (m_fd >= 0)
        close(m_fd);
}

void CEventObject::Set()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    if (m_bSignalled)
        return;
    m_bSignalled = true;
    const std::uint64_t one = 1;
    // Cannot fail: the counter is 0 here, since it only ever holds 0 or 1.
    [[maybe_unused]] ssize_t n = write(m_fd, &one, sizeof one);
}

void CEventObject::Reset()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    if (m_bSignalled) {
        m_bSignalled = false;
        Drain();
    }
}

bool CEventObject::TryAcquire()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    if (!m_bSignalled)
        return false;
    // Of two waiters woken by one signal, the first finds the flag set, clears it and empties the
    // counter; the second returns FALSE above. A manual-reset event skips this and lets both
    // through.
    if (!m_bManualReset) {
        m_bSignalled = false;
        Drain();
    }
    return true;
}

// Called with m_mtx held and the counter at 1: one read takes it to 0, so the descriptor stops
// being readable.
void CEventObject::Drain()
{
    std::uint64_t value;
    [[maybe_unused]] ssize_t n = read(m_fd, &value, sizeof value);
}

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES /*lpEventAttributes*/, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName)
{
    if (lpName != nullptr) {
        if (bManualReset) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return nullptr;
        }
        return CreateNamedEvent(lpName, bInitialState != FALSE);
    }
    auto p = std::make_shared<CEventObject>(bManualReset != FALSE, bInitialState != FALSE);
    if (!p->IsValid()) {
        SetLastError(p->Error());
        return nullptr;
    }
    return CreateKernelHandle(std::move(p));
}

BOOL SetEvent(HANDLE hEvent)
{
    std::shared_ptr<CEventBase> p = ReferenceKernelObjectAs<CEventBase>(hEvent);
    if (!p)
        return FALSE;
    p->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE hEvent)
{
    std::shared_ptr<CEventBase> p = ReferenceKernelObjectAs<CEventBase>(hEvent);
    if (!p)
        return FALSE;
    p->Reset();
    return TRUE;
}
