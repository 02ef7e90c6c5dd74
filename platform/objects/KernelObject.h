// Kernel objects and their handles. Every waitable object of the process (events, threads,
// and the named cross-process objects) is a CKernelObject reached through a HANDLE; the
// handle table holds one reference per handle, so an object lives until its last handle is
// closed and any wait in progress on it has returned.
#pragma once

#include "platform/base/WinError.h"
#include "platform/base/WinTypes.h"

#include <memory>

inline constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;

// The wait protocol. A wait polls WaitFd() for readability and then calls TryAcquire(),
// which never blocks. The descriptor is readable whenever the object is signalled; a
// readable descriptor of an object that is no longer signalled (another waiter won it) only
// makes the wait ask again. An object that a wait consumes (an auto-reset event; a mutex)
// is consumed by the TryAcquire that reports it, so of several waiters exactly one wins.
// An object whose signal can come without its descriptor becoming readable (a named mutex
// whose owner process died) names the longest a wait may sleep before it asks again.
//
// Objects shared between processes make their descriptor readable only when a wait has said
// that it sleeps, so that signalling costs no system call while nobody sleeps. Before it
// polls, a wait announces itself to every object (AnnounceSleeper) and then calls TryAcquire
// once more: a signal that came before the announcement is found by that last look, and one
// that comes after it sees the sleeper and makes the descriptor readable. After the poll the
// wait withdraws (WithdrawSleeper) before it looks again.
//
// An object may also wait on its own (WaitAlone), without a descriptor: a wait on that one
// object then blocks in the object itself.
class CKernelObject {
public:
    CKernelObject(const CKernelObject&) = delete;
    CKernelObject& operator=(const CKernelObject&) = delete;
    virtual ~CKernelObject() = default;

    virtual int WaitFd() const = 0;
    // TRUE when the object is signalled; consumes the signal when IsConsumedByWait().
    virtual bool TryAcquire() = 0;
    virtual bool IsConsumedByWait() const = 0;
    // Asked by the thread whose TryAcquire has just succeeded: TRUE when it took the object
    // abandoned (a mutex whose owner ended without releasing it). Clears the report.
    virtual bool TakeAbandoned() { return false; }
    // The longest a wait sleeps in poll before it calls TryAcquire again; -1 for no limit.
    virtual int RecheckMs() const { return -1; }
    // TRUE when the object now counts the calling wait among its sleepers (the wait then looks
    // again before it polls, and withdraws after it); FALSE for objects whose descriptor is
    // readable whenever they are signalled.
    virtual bool AnnounceSleeper() { return false; }
    virtual void WithdrawSleeper() {}
    // How many times a wait looks again, pausing the processor briefly in between, before it
    // sleeps: worth it for objects that are held or signalled for microseconds at a time,
    // whose sleep and wake-up cost a system call on both sides.
    virtual int SpinCount() const { return 0; }
    // A wait on this object alone, for at most dwMilliseconds (INFINITE: no limit). FALSE when
    // the object has no wait of its own (the caller then polls); else TRUE with *pdwResult
    // WAIT_OBJECT_0, WAIT_ABANDONED_0, WAIT_TIMEOUT or WAIT_FAILED (the last error set).
    virtual bool WaitAlone(DWORD /*dwMilliseconds*/, DWORD* /*pdwResult*/) { return false; }

protected:
    CKernelObject() = default;
};

// A new handle of the object: never NULL, never INVALID_HANDLE_VALUE, never reused.
HANDLE CreateKernelHandle(std::shared_ptr<CKernelObject> pObject);
// A pause of the processor in a spin (a few dozen cycles): lets the other hyperthread run.
inline void PauseInSpin()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
// The object behind a handle (the current thread's pseudo handle included), or null with the
// last error ERROR_INVALID_HANDLE.
std::shared_ptr<CKernelObject> ReferenceKernelObject(HANDLE h);

template <class T>
std::shared_ptr<T> ReferenceKernelObjectAs(HANDLE h);

BOOL CloseHandle(HANDLE hObject);
// Pseudo handles: the current process (only as the process arguments of DuplicateHandle) and
// the calling thread. Closing them does nothing.
HANDLE GetCurrentProcess();
HANDLE GetCurrentThread();
// A second handle of the same object, within this process (both process handles must be
// GetCurrentProcess()). Duplicating GetCurrentThread() gives a real handle of the calling
// thread. The access and inheritance arguments have no effect; dwOptions may be 0 or
// DUPLICATE_SAME_ACCESS.
BOOL DuplicateHandle(HANDLE hSourceProcess, HANDLE hSource, HANDLE hTargetProcess, HANDLE* phTarget,
                     DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions);

template <class T>
std::shared_ptr<T> ReferenceKernelObjectAs(HANDLE h)
{
    std::shared_ptr<T> p = std::dynamic_pointer_cast<T>(ReferenceKernelObject(h));
    if (!p)
        SetLastError(ERROR_INVALID_HANDLE);
    return p;
}
