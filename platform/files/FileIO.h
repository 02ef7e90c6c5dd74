// Reads, writes and sizes through the descriptor of an open file, for the file classes of
// the core and the server's own files. Each call carries on where a signal interrupted the
// system's call, and a failure is the Windows error number of the system error (WinError.h),
// never 0. The calls set no last error and may be made from any thread.
#pragma once

#include "platform/base/WinTypes.h"

#include <cstddef>

// Reads cb bytes from the file position into pv; fewer only where the file ends. *pcbRead
// (when given) receives the bytes read, on failure those read before it. 0, or the error of
// the read that failed.
DWORD ReadAll(int fd, void* pv, size_t cb, size_t* pcbRead) noexcept;
// The same from the offset ob, leaving the file position as it was.
DWORD ReadAllAt(int fd, void* pv, size_t cb, DWORDLONG ob, size_t* pcbRead) noexcept;
// Writes all cb bytes from pv at the file position. A write that takes nothing (no room
// left) is ERROR_DISK_FULL. 0, or the error of the write that failed.
DWORD WriteAll(int fd, const void* pv, size_t cb) noexcept;
// Copies what fdIn holds from its position on to fdOut's position, until fdIn ends. 0, or
// the error of the read or write that failed (what was copied before it stays written).
DWORD CopyFileData(int fdIn, int fdOut) noexcept;

// The size of the open file in *pcb. 0, or the error.
DWORD GetOpenFileSize(int fd, DWORDLONG* pcb) noexcept;
// The bytes from the file position to the end of a regular file (0 at or past its end);
// ~0 when the descriptor is not a regular file (a pipe, a socket: no end is known) or its
// size or position cannot be had.
DWORDLONG GetBytesLeft(int fd) noexcept;
