// The two IPC reader threads: plain worker threads that run LibThreadProc, one waiting on the
// IPC buffer's new-messages event, the other (the low-memory reader) on its low-memory event.
// Each time its event fires a reader takes the buffer's mutex, copies the header and the used
// data into a CIPCBlock, empties the buffer, queues the copy for the distribution thread and
// then releases the mutex (so the two readers queue their blocks in the order they took them;
// the IPC mutex is taken before gbls.m_csIPCBlocks). The low-memory reader also runs the
// memory watch, at time-critical priority.
#pragma once

#include "platform/base/WinTypes.h"

struct IPCHEADER;

// The thread procedure; pvEvent is g_ipcbuf.m_hevtLowMem or g_ipcbuf.m_hevtNewMsgs. It waits
// for the start event once, then serves its event until the stop event is set. Returns 0.
DWORD LibThreadProc(LPVOID pvEvent);
