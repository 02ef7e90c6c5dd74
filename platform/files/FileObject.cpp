/*
 * Backs the Windows file calls with POSIX descriptors. Opening wraps a descriptor in a kernel
 * object and hands out a handle; the size, pointer and truncation calls turn the handle back into
 * that object and hold a shared reference while they use its descriptor. Wide paths are converted
 * to UTF-8 and passed on to the narrow variants. The file position lives in the descriptor, so
 * SetFilePointer decides where SetEndOfFile cuts.
 */
#include "platform/files/FileObject.h"

#include "platform/objects/SecurityAttributes.h"
#include "platform/base/Utf16.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::shared_ptr<CFileObject> FileOf(HANDLE hFile) { return ReferenceKernelObjectAs<CFileObject>(hFile); }

// A null pointer and text that cannot be converted give the same error, ERROR_INVALID_NAME, so the
// wide callers just return on false.
bool PathFromWide(LPCWSTR psz, std::string& strPath)
{
    if (psz == nullptr || !Utf16ToUtf8Strict(std::u16string_view(psz, WcsLen(psz)), strPath)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return true;
}
} // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD /*dwShareMode*/,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD /*dwFlagsAndAttributes*/, HANDLE /*hTemplateFile*/)
{
    if (lpFileName == nullptr || (dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != OPEN_ALWAYS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const bool bRead = (dwDesiredAccess & GENERIC_READ) != 0;
    const bool bWrite = (dwDesiredAccess & GENERIC_WRITE) != 0;
    int oflags = bWrite ? (bRead ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (dwCreationDisposition == OPEN_ALWAYS)
        oflags |= O_CREAT;
    bool bCreated = false;
    CUniqueFd fd = OpenRegularFile(lpFileName, oflags, 0666, GrantsEveryAccount(lpSecurityAttributes), &bCreated);
    if (!fd.IsValid())
        return INVALID_HANDLE_VALUE;
    HANDLE h = CreateKernelHandle(std::make_shared<CFileObject>(std::move(fd)));
    // Set last, after the handle is made, because under OPEN_ALWAYS this value alone tells a
    // caller whether the file is new.
    SetLastError(dwCreationDisposition == OPEN_ALWAYS && !bCreated ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    std::string strPath;
    if (!PathFromWide(lpFileName, strPath))
        return INVALID_HANDLE_VALUE;
    return CreateFileA(strPath.c_str(), dwDesiredAccess, dwShareMode, lpSecurityAttributes, dwCreationDisposition,
                       dwFlagsAndAttributes, hTemplateFile);
}

DWORD GetFileSize(HANDLE hFile, DWORD* lpFileSizeHigh)
{
    std::shared_ptr<CFileObject> p = FileOf(hFile);
    if (!p)
        return INVALID_FILE_SIZE;
    struct stat st{};
    if (fstat(p->Fd(), &st) != 0) {
        SetLastErrorFromErrno(errno);
        return INVALID_FILE_SIZE;
    }
    const auto cb = static_cast<DWORDLONG>(st.st_size);
    if (lpFileSizeHigh)
        *lpFileSizeHigh = static_cast<DWORD>(cb >> 32);
    const auto dwLow = static_cast<DWORD>(cb & 0xFFFFFFFFu);
    // A size of 0xFFFFFFFF bytes has the same low half as the failure value; the cleared last
    // error is how a caller tells the two apart.
    if (dwLow == INVALID_FILE_SIZE)
        SetLastError(NO_ERROR);
    return dwLow;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh, DWORD dwMoveMethod)
{
    std::shared_ptr<CFileObject> p = FileOf(hFile);
    if (!p)
        return INVALID_SET_FILE_POINTER;
    // Indexed by dwMoveMethod, so the order must follow FILE_BEGIN 0, FILE_CURRENT 1, FILE_END 2;
    // the check below keeps larger values out.
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (dwMoveMethod > FILE_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // The low half goes through DWORD so that its top bit is not sign-extended over the high half:
    // high 0 and low 0x80000000 move 2147483648 bytes forward. Without a high half the distance is
    // a signed 32-bit number.
    const LONGLONG llDistance =
        lpDistanceToMoveHigh
            ? static_cast<LONGLONG>((static_cast<DWORDLONG>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
                                    static_cast<DWORD>(lDistanceToMove))
            : lDistanceToMove;
    const off_t pos = lseek(p->Fd(), static_cast<off_t>(llDistance), kWhence[dwMoveMethod]);
    if (pos < 0) {
        SetLastErrorFromErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    const auto uPos = static_cast<DWORDLONG>(pos);
    if (lpDistanceToMoveHigh)
        *lpDistanceToMoveHigh = static_cast<LONG>(uPos >> 32);
    const auto dwLow = static_cast<DWORD>(uPos & 0xFFFFFFFFu);
    if (dwLow == INVALID_SET_FILE_POINTER)
        SetLastError(NO_ERROR);
    return dwLow;
}

BOOL SetEndOfFile(HANDLE hFile)
{
    std::shared_ptr<CFileObject> p = FileOf(hFile);
    if (!p)
        return FALSE;
    // Seeking by 0 from the current position only reads it, and ftruncate leaves the position
    // where it is.
    const off_t pos = lseek(p->Fd(), 0, SEEK_CUR);
    if (pos < 0 || ftruncate(p->Fd(), pos) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR lpFileName)
{
    if (lpFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (unlink(lpFileName) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR lpFileName)
{
    std::string strPath;
    return PathFromWide(lpFileName, strPath) && DeleteFileA(strPath.c_str());
}

BOOL NarrowFileMode(int fd, mode_t modeMax)
{
    struct stat st{};
    if (fstat(fd, &st) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    const mode_t mode = st.st_mode & 07777;
    // With modeMax 0600, a mode of 0644 has 0044 outside it and becomes 0600, while 0400 has
    // nothing outside it and stays. Masking the old mode means that no bit is ever added.
    if (st.st_uid != geteuid() || (mode & ~modeMax) == 0)
        return TRUE;
    if (fchmod(fd, mode & modeMax) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}
