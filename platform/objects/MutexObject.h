// Mutexes. A mutex is owned by one thread at a time, recursively: its owner may wait for it
// again and releases it as often. A mutex whose owning thread ends without releasing it is
// abandoned; the next wait that takes it returns WAIT_ABANDONED_0 + its index and owns it.
//
// A named mutex (NamedObject.h) is one object for every process that opens the name, within
// this process shared by all its handles. Its files, for a name encoded as E:
//   <folder>/E.mutex        ownership: the owner process holds an exclusive flock on it, and
//                           its byte 0 is 1 while owned, 0 once released; a process that dies
//                           owning it loses the lock but leaves the 1, which marks it abandoned
//   <folder>/E.mutex.users  the users' shared locks (the lifetime rule)
//   <folder>/E.mutex.wake   a FIFO: a release writes one byte to wake the waiters
// Its first user starts it afresh (not owned, not abandoned). Waiters also look again every
// 50 ms, since a process that dies owning the mutex wakes nobody.
#pragma once

#include "platform/objects/KernelObject.h"
#include "platform/objects/NamedObject.h"

#include <memory>
#include <mutex>
#include <string>

class CMutexObject : public CKernelObject, public std::enable_shared_from_this<CMutexObject> {
public:
    // An unnamed mutex, not owned. IsValid() is FALSE, with Error(), when it cannot be made.
    CMutexObject();
    // The object of the named mutex at strPath (GetNamedObjectPath), with this process among
    // its users; *pbFirst tells whether it was the first, which then owns the new mutex when
    // bInitialOwner. Null with the last error on failure.
    static std::shared_ptr<CMutexObject> OpenNamed(const std::string& strPath, bool bInitialOwner, bool* pbFirst);
    ~CMutexObject() override;

    bool IsValid() const { return m_fdWake.IsValid(); }
    DWORD Error() const { return m_dwError; }

    // Gives up one level of the calling thread's ownership; FALSE when it does not own it.
    bool Release();
    // The owner ended without releasing the mutex (called on the owner's thread as it ends).
    void Abandon(const void* pOwner);

    int WaitFd() const override { return m_fdWake.Get(); }
    bool TryAcquire() override;
    bool IsConsumedByWait() const override { return true; }
    bool TakeAbandoned() override;
    int RecheckMs() const override;

private:
    explicit CMutexObject(std::string strPath);
    void Wake();
    void DrainWake();

    const std::string m_strPath; // empty for an unnamed mutex
    CUniqueFd m_fdLock;          // named: the ownership file
    CUniqueFd m_fdWake;          // named: the wake FIFO; unnamed: the read end of a pipe
    CUniqueFd m_fdWakeWrite;     // unnamed: the write end of the pipe
    CNamedObjectUsers m_users;
    DWORD m_dwError = 0;

    std::mutex m_mtx;
    const void* m_pOwner = nullptr; // the owning thread's token
    DWORD m_dwRecursion = 0;
    bool m_bAbandoned = false;      // unnamed: the last owner ended owning it
    bool m_bTakenAbandoned = false; // the owner took it abandoned and was not told yet
};

// lpMutexAttributes is ignored: a named mutex is always usable by every account. For a
// named mutex that existed the last error is ERROR_ALREADY_EXISTS (and bInitialOwner has no
// effect), else 0. Null with the last error on failure (names: NamedObject.h).
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
// The name in UTF-8.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE hMutex);
