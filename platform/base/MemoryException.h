// The exception a failed allocation raises. It derives from std::bad_alloc so that the
// new handler installed by InstallMemoryExceptionHandler may throw it from operator new.
#pragma once

#include <new>

class CMemoryException : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "out of memory"; }
};

// Throws CMemoryException.
[[noreturn]] void AfxThrowMemoryException();

// Makes every failed operator new of the process raise CMemoryException (idempotent).
void InstallMemoryExceptionHandler();
