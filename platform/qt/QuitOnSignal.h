// Ends the event loop when the process is asked to end by a signal (SIGTERM, SIGINT, SIGHUP):
// the signals are caught through the platform's signal pipe (CSignalPipe) and read on the UI
// thread when a QSocketNotifier sees the pipe readable; the first one makes
// QCoreApplication::exit(0), so the program ends as after closing its main window. Make it on
// the UI thread after the application object; while it lives the signals are its own.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/objects/SignalPipe.h"

#include <initializer_list>
#include <memory>

class QSocketNotifier;

class CQuitOnSignal {
public:
    CQuitOnSignal();
    CQuitOnSignal(const CQuitOnSignal&) = delete;
    CQuitOnSignal& operator=(const CQuitOnSignal&) = delete;
    ~CQuitOnSignal();

    // Catches the signals; FALSE with the last error as CSignalPipe::Open gives it.
    BOOL Open(std::initializer_list<int> signalList);

private:
    void OnReadable();

    CSignalPipe m_pipe;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
};
