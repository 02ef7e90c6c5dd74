// The memory watch: the server suspends itself when its private memory, less the base
// measured at start, passes the configured maximum, and continues when that has fallen
// below 70 % of it (or below the base). It runs on the low-memory IPC reader and, while the
// server is suspended, on the maintenance thread's pause timer. Figures are 64 bits, and the
// differences are taken only when the measure is above the base.
#pragma once

#include "platform/WinTypes.h"

enum class EMemoryVerdict {
    kNone,
    kSuspend,  // post MSG_MAIN_PAUSE (0, TRUE)
    kContinue, // post MSG_MAIN_CONTINUE (0, TRUE)
};

EMemoryVerdict JudgeMemoryUse(LONG lState, DWORDLONG dwlMeasure, DWORDLONG dwlBase, ULONG ulMaxMemSize) noexcept;
// Measures the process's private memory and posts what JudgeMemoryUse says to the main
// thread; nothing before a configuration is loaded.
void WatchMemoryUse();
