#include "platform/objects/NamedEvent.h"

#include <atomic>
#include <cerrno>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// The orderings. A setter's fetch_or and a waiter's fetch_add are read-modify-writes of the
// one state word, so one of them comes first. If the setter's does, the waiter's last look
// (after its fetch_add) finds bit 0 and takes the signal. If the waiter's does, the setter's
// fetch_or returns a count that is not 0 and it writes the byte; the waiter drained the FIFO
// before its fetch_add, so the byte is still there for its poll. A setter that finds bit 0
// set already writes nothing: the wait that will take that signal has not slept on it yet
// (its last look finds it), or a byte was written for it when it was set.

CNamedEventObject::~CNamedEventObject()
{
    if (m_pFile != nullptr)
        munmap(m_pFile, CNamedEventFile::kFileSize);
    ForgetNamedObject(m_strPath);
}

std::shared_ptr<CNamedEventObject> CNamedEventObject::Open(const std::string& strPath, bool bInitialState,
                                                           bool* pbFirst)
{
    std::shared_ptr<CNamedEventObject> p(new CNamedEventObject(strPath));
    p->m_fdFifo = OpenNamedObjectFifo(strPath);
    if (!p->m_fdFifo.IsValid())
        return nullptr;
    p->m_fdState = OpenNamedObjectFile(strPath + ".state");
    if (!p->m_fdState.IsValid())
        return nullptr;
    const bool bJoined = p->m_users.Join(strPath, [&](bool bFirst) {
        *pbFirst = bFirst;
        if (!p->MapState(bFirst))
            return false;
        if (bFirst) {
            p->Drain();
            if (bInitialState)
                p->Set();
        }
        return true;
    });
    return bJoined ? p : nullptr;
}

bool CNamedEventObject::MapState(bool bFirst)
{
    void* pv = MapNamedObjectState(m_fdState.Get(), CNamedEventFile::kFileSize, bFirst);
    if (pv == nullptr)
        return false;
    m_pFile = static_cast<CNamedEventFile*>(pv);
    std::atomic_ref<std::uint32_t> magic(m_pFile->ulMagic);
    if (!bFirst) {
        if (magic.load(std::memory_order_acquire) != CNamedEventFile::kMagic ||
            m_pFile->ulVersion != CNamedEventFile::kVersion) {
            SetLastError(ERROR_BAD_FORMAT);
            return false;
        }
        return true;
    }
    m_pFile->ulVersion = CNamedEventFile::kVersion;
    magic.store(CNamedEventFile::kMagic, std::memory_order_release);
    return true;
}

void CNamedEventObject::Set()
{
    std::atomic_ref<std::uint32_t> state(m_pFile->ulState);
    if ((state.load(std::memory_order_seq_cst) & CNamedEventFile::kSignalled) != 0)
        return;
    const std::uint32_t ulOld = state.fetch_or(CNamedEventFile::kSignalled, std::memory_order_seq_cst);
    if ((ulOld & CNamedEventFile::kSignalled) != 0 || ulOld < CNamedEventFile::kSleeper)
        return;
    const BYTE b = 1;
    // A full FIFO (EAGAIN) wakes the sleepers already.
    [[maybe_unused]] ssize_t n = write(m_fdFifo.Get(), &b, 1);
}

void CNamedEventObject::Reset()
{
    std::atomic_ref<std::uint32_t>(m_pFile->ulState).fetch_and(~CNamedEventFile::kSignalled, std::memory_order_seq_cst);
    Drain();
}

bool CNamedEventObject::TryAcquire()
{
    std::atomic_ref<std::uint32_t> state(m_pFile->ulState);
    return (state.load(std::memory_order_seq_cst) & CNamedEventFile::kSignalled) != 0 &&
           (state.fetch_and(~CNamedEventFile::kSignalled, std::memory_order_seq_cst) & CNamedEventFile::kSignalled) != 0;
}

bool CNamedEventObject::AnnounceSleeper()
{
    // A byte of an earlier signal would end the poll at once; one written from the count's
    // increment on wakes it.
    Drain();
    std::atomic_ref<std::uint32_t>(m_pFile->ulState).fetch_add(CNamedEventFile::kSleeper, std::memory_order_seq_cst);
    return true;
}

void CNamedEventObject::WithdrawSleeper()
{
    std::atomic_ref<std::uint32_t>(m_pFile->ulState).fetch_sub(CNamedEventFile::kSleeper, std::memory_order_seq_cst);
}

void CNamedEventObject::Drain()
{
    BYTE ab[256];
    while (read(m_fdFifo.Get(), ab, sizeof ab) == static_cast<ssize_t>(sizeof ab)) {
    }
}

HANDLE CreateNamedEvent(LPCWSTR pszName, bool bInitialState)
{
    std::string strPath;
    if (!GetNamedObjectPath(pszName, "event", strPath))
        return nullptr;
    bool bFound = false;
    bool bFirst = false;
    std::shared_ptr<CKernelObject> p = FindOrMakeNamedObject(
        strPath, [&] { return CNamedEventObject::Open(strPath, bInitialState, &bFirst); }, &bFound);
    if (!p)
        return nullptr;
    HANDLE h = CreateKernelHandle(std::move(p));
    SetLastError(bFound || !bFirst ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}
