/*
 * Passes the handlers to pthread_atfork and turns its error number into false.
 */
#include "platform/threads/ForkHandlers.h"

#include <pthread.h>

bool RegisterForkHandlers(void (*pfnPrepare)(), void (*pfnParent)(), void (*pfnChild)()) noexcept
{
    return pthread_atfork(pfnPrepare, pfnParent, pfnChild) == 0;
}
