// CChildProcess: a program run as a child process by the tests and the benchmarks, which drive
// the system's programs from outside. It is started with posix_spawn from an argument vector
// (never through a shell; argv[0] is the program's path, taken as it is, never looked up in
// PATH) and an environment of NAME=VALUE entries (by default this process's own).
//
// Its standard input is this process's own, nothing (/dev/null), a text given at the start
// (written by a thread of the object, then closed), a pipe the caller writes while the child
// runs (WriteInput, CloseInput), or a file. Its standard output and error are each this
// process's own, discarded, appended to a file (made 0600 when missing), or captured: a thread
// of the object reads the pipe while the child runs, so that a child writing much never
// blocks, and the text so far can be waited for (WaitForOutput). Standard error can go where
// standard output goes. No other descriptor of this process reaches the child.
//
// Every wait has a bound: a child that has not ended within it is killed (SIGKILL) and reaped.
// The destructor kills and reaps a child that still runs. The end is waited for on a pidfd of
// the child, never by looking again and again. Use an object from one thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CChildProcess {
public:
    enum class Input { inherit, null, text, pipe, file };
    enum class Output { inherit, discard, capture, file, asOutput /* standard error only */ };

    struct SETUP {
        std::vector<std::string> argv;
        // NAME=VALUE entries; none: this process's environment.
        std::optional<std::vector<std::string>> env;
        Input input = Input::inherit;
        std::string strInput; // the text (Input::text) or the file's path (Input::file)
        Output out = Output::inherit;
        std::string strOutFile; // Output::file
        Output err = Output::inherit;
        std::string strErrFile; // Output::file
    };

    // What a run to the end gave.
    struct RESULT {
        int nStatus = -1; // as Wait returns it
        std::string strOut, strErr;
    };

    // The bound of a wait when none is given: long enough for any program of the tests on a
    // loaded machine under the sanitizers, short of the test driver's own time limits.
    static constexpr std::chrono::milliseconds kDefaultWait{std::chrono::minutes(5)};

    CChildProcess() = default;
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;
    ~CChildProcess();

    // This process's environment without the entries that begin with one of the prefixes
    // ("LEXVAN_ROOT=" drops that variable, "LEXVAN_NO_" every variable of that beginning).
    static std::vector<std::string> Environment(std::initializer_list<std::string_view> dropPrefixes = {});

    // Starts the program; false when it could not be started (no argument, the program or a
    // file cannot be opened, a child runs already): StartError then gives the errno value.
    bool Start(const SETUP& setup);
    int StartError() const noexcept { return m_nStartError; }
    // Starts the program and waits for its end (Wait): what it gave; status -1 when it could
    // not be started.
    static RESULT Run(const SETUP& setup, std::chrono::milliseconds limit = kDefaultWait);

    // The child's process id while it has not been waited for, else 0.
    pid_t Pid() const noexcept { return m_pid; }
    // Whether the child was started and has not ended yet (an ended child is reaped here).
    bool IsRunning();
    // Sends the signal to the child; false when none runs.
    bool Signal(int nSignal);

    // Input::pipe: writes every byte (false when the child no longer reads), and ends the input.
    bool WriteInput(std::string_view text);
    void CloseInput();

    // Waits until the child has ended, at most limit, killing it after that; ends a piped
    // input first and reads the captured output to its end. The exit status, -1 when the
    // child ended by a signal, was killed, or never ran. Later calls give the same.
    int Wait(std::chrono::milliseconds limit = kDefaultWait);
    // Sends SIGKILL and waits for the end.
    int Kill();

    // The captured output and errors so far (after Wait: all of them).
    std::string Out() const;
    std::string Err() const;
    // Waits until pred(output, errors) holds, at most limit; false when it did not hold in
    // time or every captured stream had ended without it.
    bool WaitForOutput(const std::function<bool(const std::string& strOut, const std::string& strErr)>& pred,
                       std::chrono::milliseconds limit = kDefaultWait) const;

private:
    void Reap(int nWaitStatus);
    void JoinThreads();

    pid_t m_pid = 0;
    int m_fdPid = -1;
    int m_nStatus = -1;
    int m_nStartError = 0;
    int m_fdInput = -1; // Input::pipe: the writing end
    std::thread m_inputWriter;
    std::vector<std::thread> m_readers;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::string m_strOut, m_strErr;
    int m_cOpenStreams = 0; // captured streams not yet at their end
};
