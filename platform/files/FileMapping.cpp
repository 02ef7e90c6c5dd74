/*
 * Offers Windows file mappings and views on top of mmap. CreateFileMappingW checks the file's
 * access mode, settles the size and gives a CFileMappingObject its own descriptor; MapViewOfFile
 * maps a range of it and records the view's address and length in a table. UnmapViewOfFile and
 * FlushViewOfFile receive an address and look up the view there, under the table's mutex.
 */
#include "platform/files/FileMapping.h"

#include "platform/base/PageMemory.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The views of the process, by start address, with their lengths.
class CViewTable {
public:
    std::mutex m_mtx;
    // munmap needs a length that UnmapViewOfFile is not given, so it is kept here.
    std::map<std::uintptr_t, size_t> m_map;
};

// Never destroyed: views may still be unmapped while the process exits.
CViewTable& Views()
{
    static CViewTable* s_pViews = new CViewTable;
    return *s_pViews;
}

} // namespace

HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, DWORD flProtect,
                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR /*lpName*/)
{
    std::shared_ptr<CFileObject> pFile = ReferenceKernelObjectAs<CFileObject>(hFile);
    if (!pFile)
        return nullptr;
    if (flProtect != PAGE_READWRITE && flProtect != PAGE_READONLY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool bWritable = flProtect == PAGE_READWRITE;
    // A shared mapping needs a readable descriptor even for writing, so O_WRONLY is refused
    // outright and PAGE_READWRITE requires O_RDWR.
    const int accmode = fcntl(pFile->Fd(), F_GETFL) & O_ACCMODE;
    if (accmode == O_WRONLY || (bWritable && accmode != O_RDWR)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat st{};
    if (fstat(pFile->Fd(), &st) != 0) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    const auto cbFile = static_cast<DWORDLONG>(st.st_size);
    // High 1 and low 0 give 4294967296 bytes; 0 in both takes the file's present size.
    DWORDLONG cb = (static_cast<DWORDLONG>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
    if (cb == 0)
        cb = cbFile;
    if (cb == 0) {
        SetLastError(ERROR_FILE_INVALID);
        return nullptr;
    }
    if (cb > cbFile) {
        if (!bWritable) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // The file is grown to the mapping's size, because touching pages wholly past its end
        // would raise SIGBUS.
        if (ftruncate(pFile->Fd(), static_cast<off_t>(cb)) != 0) {
            SetLastErrorFromErrno(errno);
            return nullptr;
        }
    }
    // The mapping gets a duplicate, so it stays usable after the file's handle is closed. The
    // minimum of 3 keeps the copy off the standard streams' numbers.
    CUniqueFd fd(fcntl(pFile->Fd(), F_DUPFD_CLOEXEC, 3));
    if (!fd.IsValid()) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    HANDLE h = CreateKernelHandle(std::make_shared<CFileMappingObject>(std::move(fd), cb, bWritable));
    SetLastError(ERROR_SUCCESS);
    return h;
}

LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                     SIZE_T dwNumberOfBytesToMap)
{
    std::shared_ptr<CFileMappingObject> p = ReferenceKernelObjectAs<CFileMappingObject>(hFileMappingObject);
    if (!p)
        return nullptr;
    const bool bWrite = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    if (bWrite && !p->IsWritable()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const DWORDLONG offset = (static_cast<DWORDLONG>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    // mmap needs an offset on a page boundary. Testing the offset against the size first keeps the
    // subtraction from wrapping. With pages of 4096 and a size of 10000, offset 8192 allows at
    // most 1808 bytes.
    if (offset % GetPageSize() != 0 || offset >= p->Size() ||
        (dwNumberOfBytesToMap != 0 && dwNumberOfBytesToMap > p->Size() - offset)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const size_t cb = dwNumberOfBytesToMap != 0 ? dwNumberOfBytesToMap : static_cast<size_t>(p->Size() - offset);
    void* pv = mmap(nullptr, cb, bWrite ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, p->Fd(),
                    static_cast<off_t>(offset));
    if (pv == MAP_FAILED) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    CViewTable& views = Views();
    std::lock_guard<std::mutex> lock(views.m_mtx);
    views.m_map[reinterpret_cast<std::uintptr_t>(pv)] = cb;
    return pv;
}

BOOL UnmapViewOfFile(LPCVOID lpBaseAddress)
{
    CViewTable& views = Views();
    size_t cb = 0;
    {
        std::lock_guard<std::mutex> lock(views.m_mtx);
        auto it = views.m_map.find(reinterpret_cast<std::uintptr_t>(lpBaseAddress));
        if (it == views.m_map.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        cb = it->second;
        // The entry goes before munmap: once the range is free, another thread's MapViewOfFile may
        // get the same address, and a later erase would remove its new entry.
        views.m_map.erase(it);
    }
    if (munmap(const_cast<void*>(lpBaseAddress), cb) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush)
{
    const auto addr = reinterpret_cast<std::uintptr_t>(lpBaseAddress);
    std::uintptr_t end = 0;
    {
        CViewTable& views = Views();
        std::lock_guard<std::mutex> lock(views.m_mtx);
        // Any address inside a view will do here, not just its start. upper_bound finds the first
        // view that starts after addr, so only the one before it can contain addr. A view at
        // 0x10000 of length 0x3000 contains 0x12000 but not 0x13000.
        auto it = views.m_map.upper_bound(addr);
        if (it == views.m_map.begin() || addr >= std::prev(it)->first + std::prev(it)->second) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        --it;
        const std::uintptr_t viewEnd = it->first + it->second;
        // Comparing with the room left avoids overflow in addr plus count; a count that is too
        // large is cut at the view's end.
        end = dwNumberOfBytesToFlush == 0 || dwNumberOfBytesToFlush > viewEnd - addr ? viewEnd
                                                                                     : addr + dwNumberOfBytesToFlush;
    }
    // msync needs a page boundary: with pages of 4096, 0x12345 becomes 0x12000. Views start on a
    // page boundary, so rounding down stays inside the view.
    const std::uintptr_t start = addr - addr % GetPageSize();
    if (msync(reinterpret_cast<void*>(start), end - start, MS_SYNC) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}
