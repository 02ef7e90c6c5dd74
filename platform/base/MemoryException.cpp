/*
 * Raises CMemoryException, either directly or from the process-wide handler of operator new.
 */
#include "platform/base/MemoryException.h"

void AfxThrowMemoryException()
{
    throw CMemoryException();
}

namespace {
void MemoryNewHandler()
{
    throw CMemoryException();
}
} // namespace

void InstallMemoryExceptionHandler()
{
    std::set_new_handler(MemoryNewHandler);
}
