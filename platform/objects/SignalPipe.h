// Signals turned into readable bytes. While a CSignalPipe lives, each of its signals is caught by
// a handler that only writes the signal's number (one byte) to a non-blocking pipe; the owner
// polls ReadFd() and reads the numbers on a thread of its own, where the real work is done. The
// signals' earlier actions come back when the object is destroyed.
//
// A signal belongs to one CSignalPipe at a time. Signals that arrive faster than the owner reads
// them are kept up to the pipe's size; beyond that they are dropped (each kind is still seen).
#pragma once

#include "platform/base/WinTypes.h"

#include <csignal>
#include <initializer_list>
#include <vector>

class CSignalPipe {
public:
    CSignalPipe() = default;
    CSignalPipe(const CSignalPipe&) = delete;
    CSignalPipe& operator=(const CSignalPipe&) = delete;
    ~CSignalPipe();

    // Catches the signals. FALSE with the last error when one of them already belongs to
    // another CSignalPipe (ERROR_BUSY), when this object already catches signals
    // (ERROR_INVALID_PARAMETER), or when the pipe or a handler cannot be made; nothing is
    // caught then.
    BOOL Open(std::initializer_list<int> signals);
    // Gives the signals their earlier actions back; waits for a handler still running.
    void Close();

    // Readable while caught signals wait to be read; -1 before Open.
    int ReadFd() const { return m_fdRead; }
    // The next caught signal without waiting, or 0 when none waits.
    int Read();

private:
    struct CSaved {
        int nSignal;
        struct sigaction action;
    };

    // Restores the saved actions and closes the pipe; the claims' lock is held.
    void ReleaseSignals();

    int m_fdRead = -1;
    int m_fdWrite = -1;
    std::vector<CSaved> m_saved;
};
