// Mutexes. A mutex is owned by one thread at a time, recursively: its owner may wait for it
// again and releases it as often. A mutex whose owning thread ends without releasing it is
// abandoned; the next wait that takes it returns WAIT_ABANDONED_0 + its index and owns it.
//
// A named mutex (NamedObject.h) is one object for every process that opens the name, within
// this process shared by all its handles. Its files, for a name encoded as E:
//   <folder>/E.mutex        mapped by every user (CNamedMutexFile below): a small header and a
//                           process-shared robust pthread mutex, which costs no system call
//                           while it is free and wakes one sleeping waiter, and only when one
//                           sleeps; a process that dies owning it leaves it "owner died", and a
//                           thread that ends owning it leaves the header's owned word set:
//                           either marks it abandoned for the next owner
//   <folder>/E.mutex.users  the users' shared locks (the lifetime rule)
//   <folder>/E.mutex.wake   a FIFO for waits that include the mutex among other objects: they
//                           count themselves in the header before they sleep in poll, and a
//                           release writes one byte only while that count is not 0
// Its first user starts it afresh (not owned, not abandoned). A wait on the mutex alone sleeps
// in the pthread mutex itself, which the death of its owner wakes; the waits that poll also
// look again every 50 ms, since a process that dies owning the mutex writes no byte.
// A user that finds a file of another layout (a program of an older protocol still using the
// name) fails with ERROR_BAD_FORMAT rather than use a lock that would not exclude it.
#pragma once

#include "platform/objects/KernelObject.h"
#include "platform/objects/NamedObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>

// The layout of a named mutex's file (docs/ipc.md, section 2.2). Every field is written in
// place by the users that map the file; the words are used as atomics.
struct CNamedMutexFile {
    static constexpr std::uint32_t kMagic = 0x584D584C;  // "LXMX"
    static constexpr std::uint32_t kVersion = 2;         // the flock protocol before it was 1
    static constexpr std::uint32_t kLockOffset = 64;
    static constexpr std::size_t kFileSize = 4096;

    std::uint32_t ulMagic;     // 0x00 kMagic, written last by the first user
    std::uint32_t ulVersion;   // 0x04 kVersion
    std::uint32_t ulLockSize;  // 0x08 sizeof(pthread_mutex_t) of the first user
    std::uint32_t ulOwned;     // 0x0C abandoned: 1 set by a thread that ended owning it, 0 once a new owner saw it
    std::uint32_t ulSleepers;  // 0x10 waits sleeping on the .wake FIFO
    std::uint32_t aulReserved[11];
    pthread_mutex_t lock;      // 0x40 process-shared, robust
};
static_assert(offsetof(CNamedMutexFile, lock) == CNamedMutexFile::kLockOffset);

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
    bool AnnounceSleeper() override;
    void WithdrawSleeper() override;
    bool WaitAlone(DWORD dwMilliseconds, DWORD* pdwResult) override;
    int SpinCount() const override;

private:
    explicit CMutexObject(std::string strPath);
    // The named mutex's file mapped: started afresh by the first user, else checked.
    bool MapFile(bool bFirst);
    // After pthread_mutex_*lock returned r: TRUE when the calling thread now owns the pthread
    // mutex; it then becomes the owner (m_mtx held), and *pbAbandoned tells how it found it.
    bool TookLock(int r, bool* pbAbandoned);
    void BecomeOwner(bool bAbandoned);
    // The lock word of the pthread mutex (0: free), read without taking it.
    bool IsLockFree() const;
    // Looks at the held pthread mutex a while and takes it if it comes free: the result of the
    // pthread_mutex_trylock that took it, or EBUSY.
    int SpinForLock();
    // Wakes the waits that poll: always for an unnamed mutex, for a named one only when the
    // file counts sleepers.
    void Wake();
    void DrainWake();

    const std::string m_strPath; // empty for an unnamed mutex
    CUniqueFd m_fdLock;          // named: the mutex's file
    CNamedMutexFile* m_pFile = nullptr; // named: its mapping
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
