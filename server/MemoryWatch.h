// The server's memory watch: it suspends the server when its private memory, less the base
// measured at start (gbls.m_dwlBaseMemory), passes the configured maximum, and lets it
// continue once the use has fallen below 70 % of that maximum (or below the base). It runs
// on the low-memory IPC reader and, while the server is suspended, on the maintenance
// thread's pause timer.
#pragma once

#include "platform/base/WinTypes.h"

// What the watch asks of the main thread for one measure.
enum class EMemoryWatch { kNothing, kSuspend, kContinue };

// The rule, for a server in state lState (CGlobals::m_lState): suspend when neither paused
// nor suspended and the measure minus the base exceeds the maximum; continue when suspended
// and the measure is below the base or the measure minus the base is below 0.7 x the maximum.
EMemoryWatch JudgeMemory(LONG lState, DWORDLONG dwlMeasure, DWORDLONG dwlBase, ULONG ulMaxMemSize) noexcept;

// Measures the process's private memory now and posts MSG_MAIN_PAUSE (0, TRUE) or
// MSG_MAIN_CONTINUE (0, TRUE) to the main thread as the rule says.
void WatchMemory();
