// File and module paths, the process's private memory, system error texts and a file
// replacement. Paths separate folders with '/'.
#pragma once

#include "platform/base/WinTypes.h"

#include <cstddef>
#include <string>

// Appends '/' when the path is not empty and does not end with one, then the file name.
// The buffer holds cchPath characters; when the result would not fit, the path is left
// unchanged and the result is FALSE (ERROR_INSUFFICIENT_BUFFER).
BOOL AppendFileName(char* pszPath, size_t cchPath, const char* pszFile);
BOOL AppendFileName(WCHAR* pszPath, size_t cchPath, LPCWSTR pszFile);

// The program's full path (from /proc/self/exe), always terminated; returns its length
// without the terminator, or 0 with an empty buffer when it cannot be had or does not fit in
// cchPath characters (ERROR_INSUFFICIENT_BUFFER).
DWORD GetModulePath(WCHAR* pszPath, DWORD cchPath);
DWORD GetModulePath(char* pszPath, DWORD cchPath);
// The same for the file mapped at the address: the program or the shared library that holds
// it (ERROR_INVALID_ADDRESS when no file is mapped there).
DWORD GetModulePathOfAddress(WCHAR* pszPath, const void* pAddress, DWORD cchPath);
DWORD GetModulePathOfAddress(char* pszPath, const void* pAddress, DWORD cchPath);
// The program's folder: its path up to, not including, the last '/' ("/" for a program in
// the root folder). The string is unchanged on failure.
BOOL GetModuleDir(std::u16string& strDir);

// The process's private memory in bytes: RssAnon + VmSwap of /proc/self/status; 0 when it
// cannot be read. Linux has one measure for both.
DWORDLONG GetPrivateMemoryNT();
DWORDLONG GetPrivateMemory9x();
// The working-set limits of a process. Linux has no such limits for a process: the call
// checks its arguments (the current process only, minimum not above maximum) and does nothing.
BOOL SetProcessWorkingSetSize(HANDLE hProcess, SIZE_T dwMinimumWorkingSetSize, SIZE_T dwMaximumWorkingSetSize);
// Gives the free pages of the process's heaps back to the system, so that the private memory
// falls with what was freed (the allocator otherwise keeps freed pages for reuse).
void ReleaseFreeHeapMemory() noexcept;
// For a process that runs long with a large, changing heap: blocks of 128 KiB and more are
// mappings of their own, given back to the system when freed. (The allocator otherwise raises
// that threshold to the size of the largest block freed, and keeps the memory of every large
// buffer freed since, so that the private memory grows with what a burst once needed.)
void UseOwnMappingsForLargeBlocks() noexcept;

// The system's text of a Windows error (or of an HRESULT of the Win32 facility), always
// terminated. Error 0, ERROR_ALREADY_EXISTS, an error without a text and a text that does not
// fit give the default text instead (cut to fit), or an empty buffer without one.
void GetSystemErrorText(DWORD dwError, WCHAR* pszBuffer, DWORD cchBuffer, LPCWSTR pszDefault);
void GetSystemErrorText(DWORD dwError, char* pszBuffer, DWORD cchBuffer, const char* pszDefault);

// Moves the file to the target path: a rename, atomic within one file system (bReplace
// replaces an existing target in the same step; without it an existing target fails with
// ERROR_ALREADY_EXISTS). Across file systems the file is copied to a temporary file beside
// the target, flushed and renamed into place, and the source is then deleted (a source that
// cannot be deleted stays, and the move still succeeds). FALSE with the last error set.
BOOL ReplaceFileByMove(const char* pszSource, const char* pszTarget, BOOL bReplace);
