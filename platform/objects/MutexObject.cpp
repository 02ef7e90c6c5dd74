#include "platform/objects/MutexObject.h"

#include "platform/base/Utf16.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kDeadOwnerRecheckMs = 50;
constexpr BYTE kReleased = 0;
constexpr BYTE kOwned = 1;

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
        if (!bFirst)
            return true;
        // A new mutex: whatever an earlier life of the name left is void.
        if (pwrite(p->m_fdLock.Get(), &kReleased, 1, 0) != 1) {
            SetLastErrorFromErrno(errno);
            return false;
        }
        p->DrainWake();
        if (bInitialOwner) {
            bOwned = p->TryAcquire();
            if (!bOwned) {
                // Held by a process that never joined the users: not a mutex of this protocol.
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

bool CMutexObject::TryAcquire()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    const void* pMe = &t_owned;
    if (m_pOwner == pMe) {
        ++m_dwRecursion;
        return true;
    }
    // Drained before looking: a release after this point writes a byte that ends the poll.
    DrainWake();
    if (m_pOwner != nullptr)
        return false;
    bool bAbandoned = m_bAbandoned;
    if (!m_strPath.empty()) {
        if (flock(m_fdLock.Get(), LOCK_EX | LOCK_NB) != 0)
            return false;
        BYTE bState = kReleased;
        bAbandoned = pread(m_fdLock.Get(), &bState, 1, 0) == 1 && bState != kReleased;
        [[maybe_unused]] ssize_t n = pwrite(m_fdLock.Get(), &kOwned, 1, 0);
    }
    t_owned.Add(shared_from_this());
    m_pOwner = pMe;
    m_dwRecursion = 1;
    m_bAbandoned = false;
    m_bTakenAbandoned = bAbandoned;
    return true;
}

bool CMutexObject::TakeAbandoned()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    const bool b = m_bTakenAbandoned;
    m_bTakenAbandoned = false;
    return b;
}

int CMutexObject::RecheckMs() const { return m_strPath.empty() ? -1 : kDeadOwnerRecheckMs; }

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
        if (!m_strPath.empty()) {
            [[maybe_unused]] ssize_t n = pwrite(m_fdLock.Get(), &kReleased, 1, 0);
            flock(m_fdLock.Get(), LOCK_UN);
        }
        m_pOwner = nullptr;
        m_bTakenAbandoned = false;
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
    // A named mutex keeps its "owned" byte: that marks it abandoned for every process.
    if (!m_strPath.empty())
        flock(m_fdLock.Get(), LOCK_UN);
    else
        m_bAbandoned = true;
    m_pOwner = nullptr;
    m_dwRecursion = 0;
    m_bTakenAbandoned = false;
    Wake();
}

void CMutexObject::Wake()
{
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
