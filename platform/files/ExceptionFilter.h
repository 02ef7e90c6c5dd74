// The process's unhandled-exception filter. A crash on Linux is a signal, and a signal handler
// may do only async-signal-safe work, so the filter cannot run at the time of the crash.
// Instead it runs ahead of time: SetUnhandledExceptionFilter calls the new filter once for each
// exception code below, with the EXCEPTION_POINTERS that such a crash gives (the code, flags
// EXCEPTION_NONCONTINUABLE, no address, no context), and keeps the event-log lines the filter
// reports (ReportEventW, caught by CEventLogCapture) instead of writing them. When the crash
// comes, the handler takes the lines for its code, puts the time of the crash into their time
// stamps and writes them with one write(2) to the event log file, opened when the filter was
// installed; then the process ends with the signal's default action (and a core dump where the
// system makes one). A filter must therefore only report through the event log; its result has
// no effect. The lines do not go to syslog.
//
//   signal             exception code
//   SIGSEGV            0xC0000005 EXCEPTION_ACCESS_VIOLATION
//   SIGBUS             0xC0000006 EXCEPTION_IN_PAGE_ERROR
//   SIGILL             0xC000001D EXCEPTION_ILLEGAL_INSTRUCTION
//   SIGFPE FPE_FLTDIV  0xC000008E EXCEPTION_FLT_DIVIDE_BY_ZERO
//   SIGFPE FPE_FLTRES  0xC000008F EXCEPTION_FLT_INEXACT_RESULT
//   SIGFPE FPE_FLTINV  0xC0000090 EXCEPTION_FLT_INVALID_OPERATION
//   SIGFPE FPE_FLTOVF  0xC0000091 EXCEPTION_FLT_OVERFLOW
//   SIGFPE FPE_FLTUND  0xC0000093 EXCEPTION_FLT_UNDERFLOW
//   SIGFPE FPE_INTOVF  0xC0000095 EXCEPTION_INT_OVERFLOW
//   SIGFPE otherwise   0xC0000094 EXCEPTION_INT_DIVIDE_BY_ZERO
//   SIGABRT            0x40000015 STATUS_FATAL_APP_EXIT (what abort() gives on Windows)
//
// The signal handlers are installed by the first call with a filter and stay; without a filter
// they only pass the signal on to its default action. Other handlers of these signals (the
// IPC buffer's guard of SIGBUS around its copies): a handler installed after ours runs first
// and passes a fault that is not its own on to the action it replaced, that is to ours (calling
// it with the same three arguments). A handler that was in place before ours gets a fault of
// the hardware (SIGSEGV or SIGBUS with si_code > 0) first: ours calls it, and reports only when
// it returns; a signal sent by a process, or raised, goes straight to the report. A stack
// overflow ends the process without the report (the handler runs on the thread's own stack).
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
inline constexpr DWORD EXCEPTION_IN_PAGE_ERROR = 0xC0000006;
inline constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D;
inline constexpr DWORD EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008E;
inline constexpr DWORD EXCEPTION_FLT_INEXACT_RESULT = 0xC000008F;
inline constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090;
inline constexpr DWORD EXCEPTION_FLT_OVERFLOW = 0xC0000091;
inline constexpr DWORD EXCEPTION_FLT_UNDERFLOW = 0xC0000093;
inline constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094;
inline constexpr DWORD EXCEPTION_INT_OVERFLOW = 0xC0000095;
inline constexpr DWORD STATUS_FATAL_APP_EXIT = 0x40000015;

inline constexpr DWORD EXCEPTION_NONCONTINUABLE = 0x1;
inline constexpr DWORD EXCEPTION_MAXIMUM_PARAMETERS = 15;

inline constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
inline constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;
inline constexpr LONG EXCEPTION_CONTINUE_EXECUTION = -1;

struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    LPVOID ExceptionAddress;
    DWORD NumberParameters;
    ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};
using PEXCEPTION_RECORD = EXCEPTION_RECORD*;

// The processor state of a crash; never given here.
struct CONTEXT;
using PCONTEXT = CONTEXT*;

struct EXCEPTION_POINTERS {
    PEXCEPTION_RECORD ExceptionRecord;
    PCONTEXT ContextRecord;
};
using PEXCEPTION_POINTERS = EXCEPTION_POINTERS*;

using LPTOP_LEVEL_EXCEPTION_FILTER = LONG (*)(EXCEPTION_POINTERS* ExceptionInfo);

// Installs the filter (NULL removes it) and returns the one it replaces.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER lpTopLevelExceptionFilter);

// The exception code of a crash signal with its si_code (the table above); 0 for another signal.
DWORD ExceptionCodeOfSignal(int nSignal, int nCode);
