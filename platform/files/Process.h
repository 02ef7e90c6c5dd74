// Processes: CreateProcess over posix_spawn (never a shell), and process handles that are
// waitable kernel objects (a pidfd each, signalled when the process has ended).
//
// The command line is split into the argument vector by the Windows rules (CommandLine.h). The
// program is lpApplicationName when given (taken as it is, never searched for), else the first
// argument: a name with a '/' is taken as it is, a bare name is looked for in PATH (never in
// the current folder). Only NULL (the caller's environment) is accepted as the environment; the
// startup information is required but its fields have no meaning here (the child inherits
// standard input, output and error); the creation flags may be 0 or NORMAL_PRIORITY_CLASS.
//
// Inheritance: a child gets standard input, output and error, and, when bInheritHandles is
// TRUE, every inheritable handle of this process (today: process handles opened with
// bInheritHandle TRUE); no other descriptor reaches it. An inherited handle keeps its value,
// as on Windows, and is an open descriptor in the child: the child's environment variable
// LEXVAN_INHERITED_HANDLES lists them as HANDLE=FD pairs in decimal, separated by commas (for
// example "28=3"), the descriptors numbered from 3 up. A process handle's descriptor is a pidfd
// of that process: poll(2) reports it readable once the process has ended.
#pragma once

#include "platform/objects/KernelObject.h"
#include "platform/base/WinTypes.h"

inline constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;

// The variable that tells a child which handles it inherited.
inline constexpr char INHERITED_HANDLES_VARIABLE[] = "LEXVAN_INHERITED_HANDLES";

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOA = STARTUPINFOA*;
using LPSTARTUPINFOW = STARTUPINFOW*;

// hProcess and hThread are two handles of the new process (the thread handle too is signalled
// when the process has ended); dwThreadId is the process id, which is also its first thread's.
struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// FALSE with the last error: ERROR_FILE_NOT_FOUND (no such program), ERROR_ACCESS_DENIED,
// ERROR_BAD_FORMAT (not a program), ERROR_INVALID_PARAMETER (no command line and no program,
// a missing structure), ERROR_NOT_SUPPORTED (an environment block, other creation flags).
// The 8-bit forms take UTF-8.
BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                    LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation);
BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                    LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation);

// A handle of a running process (this one included), waitable; the access has no effect.
// bInheritHandle TRUE makes the handle inheritable (above). NULL with ERROR_INVALID_PARAMETER
// when no such process exists.
HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);

// STILL_ACTIVE while the process runs. After its end: the exit status it gave, or 128 + the
// number of the signal that ended it. A process that this process did not start has no exit
// code here: after its end the call fails with ERROR_NOT_SUPPORTED.
BOOL GetExitCodeProcess(HANDLE hProcess, DWORD* lpExitCode);

DWORD GetCurrentProcessId();
