// File handles: CreateFileW opens a file by its path for the size and end-of-file calls and
// for CreateFileMappingW (FileMapping.h); CloseHandle closes it. Paths separate folders with
// '/'. A file handle is not waitable: a wait on it only times out.
#pragma once

#include "platform/objects/KernelObject.h"
#include "platform/files/UniqueFd.h"

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

class CFileObject : public CKernelObject {
public:
    explicit CFileObject(CUniqueFd fd) : m_fd(std::move(fd)) {}

    int Fd() const { return m_fd.Get(); }

    int WaitFd() const override { return -1; }
    bool TryAcquire() override { return false; }
    bool IsConsumedByWait() const override { return false; }

private:
    CUniqueFd m_fd;
};

// Opens a regular file: dwDesiredAccess GENERIC_READ and/or GENERIC_WRITE; disposition
// OPEN_EXISTING, or OPEN_ALWAYS, which makes a missing file and otherwise succeeds with the
// last error ERROR_ALREADY_EXISTS (0 when it made the file). A symbolic link or anything but
// a regular file at the path is ERROR_ACCESS_DENIED: a file in a folder that others can
// write is never reached through a link planted there. A file made with attributes that
// grant every account access (SecurityAttributes.h) gets mode 0666 whatever the umask,
// else 0666 less the umask. Share modes are not enforced; the flags and attributes
// (FILE_ATTRIBUTE_NORMAL, FILE_FLAG_RANDOM_ACCESS, ...) and the template are ignored. Other
// dispositions are ERROR_INVALID_PARAMETER. INVALID_HANDLE_VALUE with the last error on
// failure.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// The path in UTF-8.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// The size's low 32 bits, the high ones in *lpFileSizeHigh when given. INVALID_FILE_SIZE with
// the last error on failure; a size whose low half is INVALID_FILE_SIZE sets the last error 0.
DWORD GetFileSize(HANDLE hFile, DWORD* lpFileSizeHigh);
// Moves the file pointer (FILE_BEGIN, FILE_CURRENT, FILE_END) by lDistanceToMove, or by the
// 64-bit distance whose high half is *lpDistanceToMoveHigh when given (which then receives
// the new position's high half). The new position's low half, or INVALID_SET_FILE_POINTER
// with the last error.
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh, DWORD dwMoveMethod);
// Makes the file end at the file pointer (longer or shorter).
BOOL SetEndOfFile(HANDLE hFile);

BOOL DeleteFileW(LPCWSTR lpFileName);

// Takes away the permission bits outside modeMax from an open file that the calling process
// owns (its effective user): a log or a cache made wider by an earlier version, or by hand, is
// narrowed when its owner opens it. A file of another owner, or one already within modeMax, is
// left as it is. FALSE with the last error when the change failed.
BOOL NarrowFileMode(int fd, mode_t modeMax);
BOOL DeleteFileA(LPCSTR lpFileName);
