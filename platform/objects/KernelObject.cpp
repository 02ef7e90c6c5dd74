/*
 * Maps handle numbers to shared references of objects, in one table for the process. Creating or
 * duplicating a handle adds an entry and closing removes it; a lookup copies the reference out, so
 * the caller can use the object after the lock is released. The pseudo handles stay outside the
 * table: the thread's resolves to the calling thread's object, the process's has no object and
 * fails a lookup.
 */
#include "platform/objects/KernelObject.h"

#include "platform/threads/ThreadObject.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace {
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2));

class CHandleTable {
public:
    HANDLE Add(std::shared_ptr<CKernelObject> p)
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        // Handles run 4, 8, 12 and so on: the first is not NULL, and multiples of 4 cannot meet
        // the pseudo handles -1 and -2. Closing does not turn the count back, so a stale handle
        // finds nothing rather than a newer object.
        m_uNext += 4;
        m_map.emplace(m_uNext, std::move(p));
        return reinterpret_cast<HANDLE>(m_uNext);
    }
    std::shared_ptr<CKernelObject> Find(HANDLE h)
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        auto it = m_map.find(reinterpret_cast<std::uintptr_t>(h));
        return it == m_map.end() ? nullptr : it->second;
    }
    std::shared_ptr<CKernelObject> Remove(HANDLE h)
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        auto it = m_map.find(reinterpret_cast<std::uintptr_t>(h));
        if (it == m_map.end())
            return nullptr;
        // Moved out before the erase, so that the erase destroys an empty pointer and the caller
        // decides when the reference goes.
        std::shared_ptr<CKernelObject> p = std::move(it->second);
        m_map.erase(it);
        return p;
    }

private:
    std::mutex m_mtx;
    std::uintptr_t m_uNext = 0;
    std::unordered_map<std::uintptr_t, std::shared_ptr<CKernelObject>> m_map;
};

void SetInvalidHandleError() { SetLastError(ERROR_INVALID_HANDLE); }

// Never destroyed: threads that outlive main may still close handles during exit.
CHandleTable& Table()
{
    static CHandleTable* s_pTable = new CHandleTable;
    return *s_pTable;
}
} // namespace
HANDLE CreateKernelHandle(std::shared_ptr<CKernelObject> pObject) { return Table().Add(std::move(pObject)); }

std::shared_ptr<CKernelObject> ReferenceKernelObject(HANDLE h)
{
    if (h == kCurrentThread)
        return CThreadObject::Current();
    std::shared_ptr<CKernelObject> p = h == nullptr ? nullptr : Table().Find(h);
    if (!p)
        SetInvalidHandleError();
    return p;
}

BOOL CloseHandle(HANDLE hObject)
{
    if (hObject == kCurrentThread || hObject == kCurrentProcess)
        return TRUE;
    // The object may close descriptors as it goes: let that happen outside the table's lock.
    std::shared_ptr<CKernelObject> p = hObject == nullptr ? nullptr : Table().Remove(hObject);
    if (!p) {
        SetInvalidHandleError();
        return FALSE;
    }
    return TRUE;
}

HANDLE GetCurrentProcess() { return kCurrentProcess; }
HANDLE GetCurrentThread() { return kCurrentThread; }

BOOL DuplicateHandle(HANDLE hSourceProcess, HANDLE hSource, HANDLE hTargetProcess, HANDLE* phTarget,
                     DWORD /*dwDesiredAccess*/, BOOL /*bInheritHandle*/, DWORD dwOptions)
{
    if (hSourceProcess != kCurrentProcess || hTargetProcess != kCurrentProcess) {
        SetInvalidHandleError();
        return FALSE;
    }
    if (phTarget == nullptr || (dwOptions & ~DUPLICATE_SAME_ACCESS) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The thread's pseudo handle becomes its object here, so the new handle still means this
    // thread when another one uses it. Duplicating 4 may give 8; closing 4 then leaves the object
    // alive under 8.
    std::shared_ptr<CKernelObject> p = ReferenceKernelObject(hSource);
    if (!p)
        return FALSE;
    *phTarget = CreateKernelHandle(std::move(p));
    return TRUE;
}
