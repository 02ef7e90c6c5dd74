// Threads as kernel objects: the handle of a thread is signalled when the thread has ended
// and carries its exit code; threads start held and run once resumed; priorities are
// best-effort. There is no way to end another thread: one that does not end is abandoned.
#pragma once

#include "platform/objects/EventObject.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

inline constexpr DWORD CREATE_SUSPENDED = 0x4;
inline constexpr DWORD STILL_ACTIVE = 259;

// The priorities the system uses. On Linux: idle -> nice 19, lowest -> nice 10, below
// normal -> nice 5, normal -> nice 0, time-critical -> nice -20 where the process may raise
// itself (all SCHED_OTHER). A change the system refuses is ignored.
inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

class CThreadObject : public CKernelObject {
public:
    CThreadObject();
    ~CThreadObject() override;

    // Starts a thread that runs body once resumed (the suspend count starts at 1); returns
    // when the thread exists and its id is known. Null with the last error set when no
    // thread can be made. body's result becomes the exit code.
    static std::shared_ptr<CThreadObject> Start(std::function<DWORD()> body, SIZE_T nStackSize);
    // The calling thread's object; a thread this layer did not start gets one on first use,
    // signalled when that thread ends (exit code 0).
    static std::shared_ptr<CThreadObject> Current();

    DWORD Id() const { return m_dwId; }
    // Lowers the suspend count; the thread runs when it reaches 0. Returns the count before.
    DWORD Resume();
    // STILL_ACTIVE while the thread runs.
    DWORD ExitCode() const;
    // FALSE (ERROR_INVALID_PARAMETER) for a value other than the THREAD_PRIORITY_* above.
    bool SetPriority(int nPriority);
    int Priority() const;
    // Signals the end with the exit code; the first call counts.
    void MarkEnded(DWORD dwExitCode);

    int WaitFd() const override { return m_evtEnded.WaitFd(); }
    bool TryAcquire() override { return m_evtEnded.TryAcquire(); }
    bool IsConsumedByWait() const override { return false; }

private:
    static void* Routine(void* pv);

    DWORD m_dwId = 0;
    CEventObject m_evtEnded{true, false};
    mutable std::mutex m_mtx;
    std::condition_variable m_cv;
    DWORD m_dwSuspendCount = 1;
    bool m_bIdKnown = false;
    bool m_bEnded = false;
    DWORD m_dwExitCode = STILL_ACTIVE;
    int m_nPriority = THREAD_PRIORITY_NORMAL;
};

// A plain thread running lpStartAddress(lpParameter), with its handle (close it when done).
HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, DWORD* lpThreadId);
// The suspend count before the call, or (DWORD)-1 with the last error.
DWORD ResumeThread(HANDLE hThread);
BOOL GetExitCodeThread(HANDLE hThread, DWORD* lpExitCode);
BOOL SetThreadPriority(HANDLE hThread, int nPriority);
// The priority last set, or THREAD_PRIORITY_ERROR_RETURN with the last error.
int GetThreadPriority(HANDLE hThread);
// The kernel's id of the calling thread.
DWORD GetCurrentThreadId();
