// Waits on kernel objects: poll(2) over the objects' descriptors (KernelObject.h gives the
// protocol). WAIT_TIMEOUT is in WinError.h.
#pragma once

#include "platform/base/WinError.h"
#include "platform/base/WinTypes.h"

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED = 0x80;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x80;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Wait-any returns WAIT_OBJECT_0 + the lowest index signalled when the wait looks (and
// consumes only that object), or WAIT_ABANDONED_0 + that index when it took an abandoned
// mutex (which the caller then owns). Wait-all is for objects that a wait does not consume (threads,
// manual-reset events): it returns WAIT_OBJECT_0 once all are signalled together; with an
// object that a wait consumes it fails with ERROR_NOT_SUPPORTED. nCount must be 1 to
// MAXIMUM_WAIT_OBJECTS (else ERROR_INVALID_PARAMETER); a handle that is not open fails with
// ERROR_INVALID_HANDLE. A failure returns WAIT_FAILED with the last error set.
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);
