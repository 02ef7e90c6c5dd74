// Handlers that a fork of the process runs, for objects of the process whose locks a child
// must not inherit while another thread of the parent holds them: the parent takes them just
// before the fork and both processes let them go just after it.
#pragma once

// Registers the handlers (any may be null): pfnPrepare runs in the forking thread before the
// fork, pfnParent in the parent and pfnChild in the child after it. Handlers registered later
// prepare first and finish last. May be called from a static initialiser. False when the
// system has no room for more handlers.
bool RegisterForkHandlers(void (*pfnPrepare)(), void (*pfnParent)(), void (*pfnChild)()) noexcept;
