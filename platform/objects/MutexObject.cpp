#include "platform/objects/MutexObject.h"

#include "platform/base/Utf16.h"
#include "platform/objects/Wait.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kDeadOwnerRecheckMs = 50;
// The looks of a wait among other objects at a held mutex before it sleeps (Wait.cpp).
constexpr int kSpins = 200;
// A wait on the mutex alone looks at it for up to kSpinTime before it sleeps in it: its owners
// hold it for one append, under a microsecond, but with a few writers a wait comes after the
// appends of the others in turn; a sleep costs the waiter and the next release a system call
// each, and the lock may stand free until the woken waiter runs. The looks grow apart, from
// one pause to kMostPauses, so that the waiters leave the lock's line to its owner.
constexpr auto kSpinTime = std::chrono::microseconds(12);
constexpr int kMostPauses = 32;

// The mutexes the thread owns; its address is the thread's owner token. When the thread
// ends, whatever it still owns is abandoned.
class COwnedMutexes {
public:
    ~COwnedMutexes()
    {
        for (const auto& p : m_apMutexes)
            p->Abandon(this);
    }
    void Add(std::shared_ptr<CMutexObject> p) { m_apMutexes.push_back(std::move(p)); }
    void Remove(const CMutexObject* p)
    {
        auto it = std::find_if(m_apMutexes.begin(), m_apMutexes.end(),
                               [p](const std::shared_ptr<CMutexObject>& q) { return q.get() == p; });
        if (it != m_apMutexes.end())
            m_apMutexes.erase(it);
    }

private:
    std::vector<std::shared_ptr<CMutexObject>> m_apMutexes;
};

thread_local COwnedMutexes t_owned;
} // namespace

CMutexObject::CMutexObject()
{
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        m_dwError = ErrnoToWin32(errno);
        return;
    }
    m_fdWake.Reset(fds[0]);
    m_fdWakeWrite.Reset(fds[1]);
}

CMutexObject::CMutexObject(std::string strPath) : m_strPath(std::move(strPath)) {}

CMutexObject::~CMutexObject()
{
    if (m_pFile != nullptr)
        munmap(m_pFile, CNamedMutexFile::kFileSize);
    if (!m_strPath.empty())
        ForgetNamedObject(m_strPath);
}

std::shared_ptr<CMutexObject> CMutexObject::OpenNamed(const std::string& strPath, bool bInitialOwner, bool* pbFirst)
{
    std::shared_ptr<CMutexObject> p(new CMutexObject(strPath));
    p->m_fdLock = OpenNamedObjectFile(strPath);
    if (!p->m_fdLock.IsValid())
        return nullptr;
    p->m_fdWake = OpenNamedObjectFifo(strPath + ".wake");
    if (!p->m_fdWake.IsValid())
        return nullptr;
    bool bOwned = false;
    const bool bJoined = p->m_users.Join(strPath, [&](bool bFirst) {
        *pbFirst = bFirst;
        if (!p->MapFile(bFirst))
            return false;
        if (!bFirst)
            return true;
        p->DrainWake();
        if (bInitialOwner) {
            bOwned = p->TryAcquire();
            if (!bOwned) {
                SetLastError(ERROR_BUSY);
                return false;
            }
        }
        return true;
    });
    if (!bJoined) {
        const DWORD dwError = GetLastError();
        if (bOwned)
            p->Release();
        SetLastError(dwError);
        return nullptr;
    }
    return p;
}

bool CMutexObject::MapFile(bool bFirst)
{
    void* pv = MapNamedObjectState(m_fdLock.Get(), CNamedMutexFile::kFileSize, bFirst);
    if (pv == nullptr)
        return false;
    m_pFile = static_cast<CNamedMutexFile*>(pv);
    CNamedMutexFile& file = *m_pFile;
    if (!bFirst) {
        // The first user finished before it let others join (under creation.lock).
        if (std::atomic_ref<std::uint32_t>(file.ulMagic).load(std::memory_order_acquire) != CNamedMutexFile::kMagic ||
            file.ulVersion != CNamedMutexFile::kVersion || file.ulLockSize != sizeof(pthread_mutex_t)) {
            SetLastError(ERROR_BAD_FORMAT);
            return false;
        }
        return true;
    }
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    const int r = pthread_mutex_init(&file.lock, &attr);
    pthread_mutexattr_destroy(&attr);
    if (r != 0) {
        SetLastErrorFromErrno(r);
        return false;
    }
    file.ulVersion = CNamedMutexFile::kVersion;
    file.ulLockSize = sizeof(pthread_mutex_t);
    std::atomic_ref<std::uint32_t>(file.ulMagic).store(CNamedMutexFile::kMagic, std::memory_order_release);
    return true;
}

bool CMutexObject::TryAcquire()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    const void* pMe = &t_owned;
    if (m_pOwner == pMe) {
        ++m_dwRecursion;
        return true;
    }
    if (m_strPath.empty()) {
        // Drained before looking: a release after this point writes a byte that ends the poll.
        DrainWake();
        if (m_pOwner != nullptr)
            return false;
        BecomeOwner(m_bAbandoned);
        return true;
    }
    // Another thread of this process owns it, or another process: the pthread mutex is taken.
    if (m_pOwner != nullptr || !IsLockFree())
        return false;
    bool bAbandoned = false;
    if (!TookLock(pthread_mutex_trylock(&m_pFile->lock), &bAbandoned))
        return false;
    BecomeOwner(bAbandoned);
    return true;
}

bool CMutexObject::WaitAlone(DWORD dwMilliseconds, DWORD* pdwResult)
{
    if (m_strPath.empty())
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        if (m_pOwner == &t_owned) {
            ++m_dwRecursion;
            *pdwResult = WAIT_OBJECT_0;
            return true;
        }
    }
    int r = pthread_mutex_trylock(&m_pFile->lock);
    if (r == EBUSY && dwMilliseconds != 0)
        r = SpinForLock();
    if (r != EBUSY || dwMilliseconds == 0) {
        // taken, or not to be waited for
    } else if (dwMilliseconds == INFINITE) {
        r = pthread_mutex_lock(&m_pFile->lock);
    } else {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        ts.tv_sec += static_cast<time_t>(dwMilliseconds / 1000);
        ts.tv_nsec += static_cast<long>(dwMilliseconds % 1000) * 1000000L;
        if (ts.tv_nsec >= 1000000000L) {
            ++ts.tv_sec;
            ts.tv_nsec -= 1000000000L;
        }
        r = pthread_mutex_clocklock(&m_pFile->lock, CLOCK_MONOTONIC, &ts);
    }
    if (r == EBUSY || r == ETIMEDOUT) {
        *pdwResult = WAIT_TIMEOUT;
        return true;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    bool bAbandoned = false;
    if (!TookLock(r, &bAbandoned)) {
        SetLastErrorFromErrno(r);
        *pdwResult = WAIT_FAILED;
        return true;
    }
    BecomeOwner(bAbandoned);
    m_bTakenAbandoned = false;
    *pdwResult = bAbandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
    return true;
}

int CMutexObject::SpinForLock()
{
    const auto deadline = std::chrono::steady_clock::now() + kSpinTime;
    int cPauses = 1;
    for (;;) {
        for (int i = 0; i < cPauses; ++i)
            PauseInSpin();
        if (IsLockFree()) {
            const int r = pthread_mutex_trylock(&m_pFile->lock);
            if (r != EBUSY)
                return r;
            cPauses = 1; // another waiter took it: the next release comes about a hold from now
        } else if (cPauses < kMostPauses) {
            cPauses *= 2;
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return EBUSY;
    }
}

bool CMutexObject::IsLockFree() const
{
    // The first word of glibc's pthread_mutex_t is the robust futex word: the owner's thread id
    // while held, beside the flag bits (an owner that died leaves only FUTEX_OWNER_DIED).
    const int nWord = std::atomic_ref<int>(*reinterpret_cast<int*>(&m_pFile->lock)).load(std::memory_order_relaxed);
    return (static_cast<unsigned>(nWord) & FUTEX_TID_MASK) == 0;
}

int CMutexObject::SpinCount() const { return m_strPath.empty() ? 0 : kSpins; }

bool CMutexObject::TookLock(int r, bool* pbAbandoned)
{
    // The abandoned word is written only when a thread ends owning the mutex, so that taking
    // and releasing it move no line but the lock's between the processors of its users: here
    // it is read, and cleared only when found set.
    std::atomic_ref<std::uint32_t> abandoned(m_pFile->ulOwned);
    if (r == EOWNERDEAD) {
        // Its owner process died: the lock is ours, its state is for the caller to check.
        pthread_mutex_consistent(&m_pFile->lock);
        *pbAbandoned = true;
    } else if (r == 0) {
        // A thread that ended owning it set the word and let the lock go.
        *pbAbandoned = abandoned.load(std::memory_order_relaxed) != 0;
    } else {
        return false;
    }
    if (abandoned.load(std::memory_order_relaxed) != 0)
        abandoned.store(0, std::memory_order_relaxed);
    return true;
}

void CMutexObject::BecomeOwner(bool bAbandoned)
{
    t_owned.Add(shared_from_this());
    m_pOwner = &t_owned;
    m_dwRecursion = 1;
    m_bAbandoned = false;
    m_bTakenAbandoned = bAbandoned;
}

bool CMutexObject::TakeAbandoned()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    const bool b = m_bTakenAbandoned;
    m_bTakenAbandoned = false;
    return b;
}

int CMutexObject::RecheckMs() const { return m_strPath.empty() ? -1 : kDeadOwnerRecheckMs; }

bool CMutexObject::AnnounceSleeper()
{
    if (m_strPath.empty())
        return false;
    // A byte of an earlier release would end the poll at once; one written from the count's
    // increment on wakes it.
    DrainWake();
    std::atomic_ref<std::uint32_t>(m_pFile->ulSleepers).fetch_add(1, std::memory_order_seq_cst);
    return true;
}

void CMutexObject::WithdrawSleeper()
{
    if (!m_strPath.empty())
        std::atomic_ref<std::uint32_t>(m_pFile->ulSleepers).fetch_sub(1, std::memory_order_seq_cst);
}

bool CMutexObject::Release()
{
    // The owner list may hold the last reference: it goes only after the lock is left.
    std::shared_ptr<CMutexObject> pSelf = shared_from_this();
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        if (m_pOwner != &t_owned) {
            SetLastError(ERROR_NOT_OWNER);
            return false;
        }
        if (--m_dwRecursion > 0)
            return true;
        m_pOwner = nullptr;
        m_bTakenAbandoned = false;
        if (!m_strPath.empty()) {
            pthread_mutex_unlock(&m_pFile->lock);
        }
        Wake();
    }
    t_owned.Remove(this);
    return true;
}

void CMutexObject::Abandon(const void* pOwner)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    if (m_pOwner != pOwner)
        return;
    // A named mutex is marked abandoned for every process by its word, set before the lock
    // goes. This runs on the owner's thread as it ends, so the pthread mutex is its own to
    // unlock (left locked, it would wait for the kernel's mark at the thread's end, which
    // needs the file still mapped then).
    if (!m_strPath.empty()) {
        std::atomic_ref<std::uint32_t>(m_pFile->ulOwned).store(1, std::memory_order_relaxed);
        pthread_mutex_unlock(&m_pFile->lock);
    }
    else
        m_bAbandoned = true;
    m_pOwner = nullptr;
    m_dwRecursion = 0;
    m_bTakenAbandoned = false;
    Wake();
}

void CMutexObject::Wake()
{
    if (!m_strPath.empty()) {
        // Ordered after the unlock: a wait that counted itself before this load is woken by
        // the byte; one that counts itself after it finds the mutex free in its last look.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (std::atomic_ref<std::uint32_t>(m_pFile->ulSleepers).load(std::memory_order_seq_cst) == 0)
            return;
    }
    const int fd = m_fdWakeWrite.IsValid() ? m_fdWakeWrite.Get() : m_fdWake.Get();
    const BYTE b = 0;
    // A full pipe already wakes every waiter.
    [[maybe_unused]] ssize_t n = write(fd, &b, 1);
}

void CMutexObject::DrainWake()
{
    BYTE ab[64];
    while (read(m_fdWake.Get(), ab, sizeof ab) == static_cast<ssize_t>(sizeof ab)) {
    }
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES /*lpMutexAttributes*/, BOOL bInitialOwner, LPCWSTR lpName)
{
    if (lpName == nullptr) {
        auto p = std::make_shared<CMutexObject>();
        if (!p->IsValid()) {
            SetLastError(p->Error());
            return nullptr;
        }
        if (bInitialOwner)
            p->TryAcquire();
        SetLastError(ERROR_SUCCESS);
        return CreateKernelHandle(std::move(p));
    }
    std::string strPath;
    if (!GetNamedObjectPath(lpName, "mutex", strPath))
        return nullptr;
    bool bFound = false;
    bool bFirst = false;
    std::shared_ptr<CKernelObject> p = FindOrMakeNamedObject(
        strPath, [&] { return CMutexObject::OpenNamed(strPath, bInitialOwner != FALSE, &bFirst); }, &bFound);
    if (!p)
        return nullptr;
    HANDLE h = CreateKernelHandle(std::move(p));
    SetLastError(bFound || !bFirst ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName)
{
    if (lpName == nullptr)
        return CreateMutexW(lpMutexAttributes, bInitialOwner, nullptr);
    const std::u16string strName = Utf8ToUtf16(lpName);
    return CreateMutexW(lpMutexAttributes, bInitialOwner, strName.c_str());
}

BOOL ReleaseMutex(HANDLE hMutex)
{
    std::shared_ptr<CMutexObject> p = ReferenceKernelObjectAs<CMutexObject>(hMutex);
    if (!p)
        return FALSE;
    return p->Release() ? TRUE : FALSE;
}
