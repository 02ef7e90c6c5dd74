// Lines for the terminal: written whole to standard output or error, and a stream that nobody
// reads any more fails the call instead of ending the program.
#include "HostTestSupport.h"

#include "platform/base/ConsoleText.h"
#include "platform/base/WinError.h"

#include <csignal>
#include <unistd.h>

namespace {

// Runs fn in a child whose standard output and error are the write end of a pipe; what the
// pipe got, and the child's exit status. With blCloseReader the read end is closed first.
std::pair<std::string, int> RunWithPipedStreams(bool blCloseReader, int (*fn)())
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    if (blCloseReader)
        close(fds[0]);
    const pid_t pid = ForkChild([&] {
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[1]);
        return fn();
    });
    close(fds[1]);
    std::string text;
    if (!blCloseReader) {
        char buf[256];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<size_t>(n));
        close(fds[0]);
    }
    return {text, WaitChild(pid)};
}

TEST(ConsoleTextTest, WritesWholeLinesToEitherStream)
{
    const auto [text, status] = RunWithPipedStreams(false, [] {
        const bool ok = WriteConsoleLine(STD_OUTPUT_HANDLE, "to the output") && WriteConsoleLine(STD_ERROR_HANDLE, "") &&
                        WriteConsoleLine(STD_ERROR_HANDLE, "to the errors");
        const bool refused = !WriteConsoleLine(0, "nowhere") && GetLastError() == ERROR_INVALID_PARAMETER;
        return ok && refused ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, "to the output\n\nto the errors\n");
}

TEST(ConsoleTextTest, AStreamWithoutReaderFailsTheCallAndTheProgramGoesOn)
{
    const auto [text, status] = RunWithPipedStreams(true, [] {
        if (WriteConsoleLine(STD_OUTPUT_HANDLE, "lost") || GetLastError() != ERROR_BROKEN_PIPE)
            return 1;
        // Nothing of it is left waiting for the thread either.
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        return sigismember(&pending, SIGPIPE) == 1 ? 2 : 0;
    });
    EXPECT_EQ(status, 0) << "-1: ended by a signal";
}

} // namespace
