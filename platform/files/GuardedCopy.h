// A copy that survives a shrinking file. Touching a page of a mapped file past the file's
// end raises a bus error (SIGBUS); another process may shrink a shared file at any time.
#pragma once

#include "platform/base/WinTypes.h"

#include <cstddef>

// Copies cb bytes like memcpy. A bus error while it copies ends the copy with FALSE (the
// last error ERROR_FILE_INVALID) instead of ending the process; part of the bytes may have
// been copied. The first call installs the process's SIGBUS handler, once; a bus error
// anywhere else goes on to the handler that was in force before it (or to the default
// action, which ends the process).
BOOL GuardedCopy(void* pDest, const void* pSrc, size_t cb);
