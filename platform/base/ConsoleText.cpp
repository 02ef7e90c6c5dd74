/*
 * Writes the text and then the line feed straight to the file descriptor, with SIGPIPE blocked in
 * the calling thread meanwhile. The first error ends both pieces, and the thread's signal mask is
 * restored before the error is reported.
 */
#include "platform/base/ConsoleText.h"

#include "platform/base/WinError.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

BOOL WriteConsoleLine(DWORD nStdHandle, std::string_view text)
{
    int fd = -1;
    if (nStdHandle == STD_OUTPUT_HANDLE)
        fd = STDOUT_FILENO;
    else if (nStdHandle == STD_ERROR_HANDLE)
        fd = STDERR_FILENO;
    if (fd < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    // A write to a pipe without a reader raises SIGPIPE on the writing thread: held back here,
    // and taken away again unless one was waiting already.
    sigset_t pipeOnly, previous, pending;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigemptyset(&pending);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    // Looked up before the first write, so that a SIGPIPE from elsewhere is not swallowed below.
    sigpending(&pending);
    const bool blWasPending = sigismember(&pending, SIGPIPE) == 1;

    int err = 0;
    for (const std::string_view piece : {text, std::string_view("\n")}) {
        for (size_t done = 0; err == 0 && done < piece.size();) {
            const ssize_t n = write(fd, piece.data() + done, piece.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // A write that takes nothing counts as an I/O error; otherwise the loop could spin for
            // ever.
            if (n <= 0)
                err = n < 0 ? errno : EIO;
            else
                done += static_cast<size_t>(n);
        }
    }
    if (err == EPIPE && !blWasPending) {
        // The zero timeout takes the signal without waiting. This must come before the mask is
        // restored, which would deliver it.
        const timespec zero{};
        while (sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (err != 0) {
        SetLastErrorFromErrno(err);
        return FALSE;
    }
    return TRUE;
}
