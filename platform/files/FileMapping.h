// Mappings of files: mmap(MAP_SHARED), so every process that maps a file sees the same bytes.
// A mapping keeps its file open after the file handle is closed, and a view keeps working
// after the mapping handle is closed, until it is unmapped. A mapping's name is not used:
// processes share a mapping through its file. A mapping handle is not waitable.
//
// Another process may shrink the file under a view; touching a page past the file's new end
// raises a bus error. Copies out of (and into) such a view go through GuardedCopy
// (GuardedCopy.h), which then fails instead of ending the process.
#pragma once

#include "platform/files/FileObject.h"

inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD PAGE_READWRITE = 0x04;
inline constexpr DWORD FILE_MAP_WRITE = 0x0002;
inline constexpr DWORD FILE_MAP_READ = 0x0004;
inline constexpr DWORD FILE_MAP_ALL_ACCESS = 0xF001F;

class CFileMappingObject : public CKernelObject {
public:
    CFileMappingObject(CUniqueFd fd, DWORDLONG cb, bool bWritable) : m_fd(std::move(fd)), m_cb(cb), m_bWritable(bWritable) {}

    int Fd() const { return m_fd.Get(); }
    DWORDLONG Size() const { return m_cb; }
    bool IsWritable() const { return m_bWritable; }

    int WaitFd() const override { return -1; }
    bool TryAcquire() override { return false; }
    bool IsConsumedByWait() const override { return false; }

private:
    CUniqueFd m_fd;
    const DWORDLONG m_cb;
    const bool m_bWritable;
};

// A mapping of the file of hFile (a handle of CreateFileW; INVALID_HANDLE_VALUE, a mapping
// of paging space, is ERROR_INVALID_HANDLE): PAGE_READWRITE (the file must be open for
// reading and writing) or PAGE_READONLY. A maximum size of 0 is the file's size (an empty
// file is ERROR_FILE_INVALID); a larger size than the file's makes the file that long
// (PAGE_READWRITE only). lpSecurityAttributes and lpName are not used. Null with the last
// error on failure, else the last error is 0.
HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD flProtect,
                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName);
// Maps dwNumberOfBytesToMap bytes (0: up to the mapping's end) from the offset, which must be
// a multiple of the page size; FILE_MAP_WRITE (or FILE_MAP_ALL_ACCESS) maps for reading and
// writing, FILE_MAP_READ for reading. Null with the last error on failure.
LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                     SIZE_T dwNumberOfBytesToMap);
// lpBaseAddress must be a view's start (else ERROR_INVALID_ADDRESS).
BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);
// Writes the view's changed pages from lpBaseAddress on (dwNumberOfBytesToFlush bytes, 0: to
// the view's end) to the file and waits until they are written. ERROR_INVALID_ADDRESS when no
// view holds the address.
BOOL FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush);
