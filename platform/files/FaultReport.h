// The report of a fatal fault (a crash signal): a text prepared ahead of time for each kind of
// fault, written when the fault comes by a handler that does only what is safe in a signal
// handler, after which the process ends with exit code 1.
//
// Install prepares one text per exception code a crash signal stands for (ExceptionFilter.h:
// SIGSEGV, SIGBUS, SIGILL, the cases of SIGFPE, SIGABRT) by calling the text function, with a
// last line naming the signal ("Signal: SIGSEGV"). On a fault the handler counts its entries
// across the process: the first one writes the text to the report file (created or replaced,
// readable by the user alone) and then to standard error, and ends the process with _exit(1);
// any later entry, such as a second fault while the report is being written, on this thread or
// another, ends the process at once with _exit(1). The handlers stay installed for the
// process's lifetime; installing again replaces the texts and the file. A stack overflow ends
// the process without the report (the handler runs on the thread's own stack).
#pragma once

#include "platform/base/WinTypes.h"

#include <string>

// The report's text for an exception code.
using FAULT_TEXT_FUNCTION = std::string (*)(DWORD dwExceptionCode);

// Prepares the texts and installs the handlers; FALSE when a handler could not be installed.
// The report file's folder is made when it is missing.
BOOL InstallFaultReport(FAULT_TEXT_FUNCTION pfnText, const std::string& strReportPath);

// The exit code of a process ended by the report.
inline constexpr int FAULT_REPORT_EXIT_CODE = 1;
