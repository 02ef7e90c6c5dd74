/*
 * Start builds the pipes and the list of descriptor changes, spawns the program, and hands each
 * pipe end left in this process to a thread or, for a piped input, to m_fdInput. Reader threads
 * append to m_strOut and m_strErr under m_mutex and signal m_cv, which WaitForOutput sleeps on.
 * m_pid above 0 means a child not yet reaped; Reap alone clears it, called from IsRunning or Wait.
 * Reaping does not end the threads, so Wait, the destructor and the next Start join them.
 */
#include "platform/files/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Writes every byte to the pipe; false when its reader is gone. A reader that is gone makes the
// write fail with EPIPE instead of raising SIGPIPE in this process: the signal is blocked on
// this thread meanwhile and the one raised is taken off it.
bool WriteAllToPipe(int fd, std::string_view text)
{
    sigset_t pipeSet, oldSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
    bool blOk = true;
    for (size_t done = 0; done < text.size();) {
        // A write may take only part of the text, so the loop goes on from the bytes already done.
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (errno == EPIPE) {
                // The zero timeout takes a pending SIGPIPE without waiting for one. This has to
                // come before the old mask is restored, or the signal would be delivered then.
                const timespec none{0, 0};
                sigtimedwait(&pipeSet, nullptr, &none);
            }
            blOk = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
    return blOk;
}

int ExitStatusOf(int nWaitStatus)
{
    // An exit with code 3 gives 3; an end by SIGKILL gives -1.
    return WIFEXITED(nWaitStatus) ? WEXITSTATUS(nWaitStatus) : -1;
}

} // namespace

CChildProcess::~CChildProcess()
{
    if (m_pid > 0)
        Kill();
    // Needed even without a running child: IsRunning may have reaped it and left the input open
    // and the threads unjoined, and destroying a joinable std::thread ends the process.
    CloseInput();
    JoinThreads();
}

std::vector<std::string> CChildProcess::Environment(std::initializer_list<std::string_view> dropPrefixes)
{
    std::vector<std::string> env;
    for (char** pp = environ; *pp; ++pp) {
        const std::string_view var = *pp;
        bool blDrop = false;
        // substr stops at the end of a short entry, so "A=1" against a longer prefix simply
        // compares unequal.
        for (std::string_view prefix : dropPrefixes)
            blDrop = blDrop || var.substr(0, prefix.size()) == prefix;
        if (!blDrop)
            env.emplace_back(var);
    }
    return env;
}

bool CChildProcess::Start(const SETUP& setup)
{
    m_nStartError = 0;
    if (m_pid > 0 || setup.argv.empty()) {
        m_nStartError = EINVAL;
        return false;
    }
    // Readers of an earlier child that IsRunning reaped may still be appending, so they are joined
    // before their strings are cleared.
    JoinThreads();
    m_strOut.clear();
    m_strErr.clear();
    m_nStatus = -1;

    // The arrays only borrow the characters of the setup's strings, which therefore have to stay
    // unchanged until posix_spawn returns.
    std::vector<char*> argv;
    for (const std::string& s : setup.argv)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (setup.env) {
        for (const std::string& s : *setup.env)
            envp.push_back(const_cast<char*>(s.c_str()));
        envp.push_back(nullptr);
    }

    // The ends of the pipes: [0] the child's, [1] this process's.
    int fdIn[2] = {-1, -1}, fdOut[2] = {-1, -1}, fdErr[2] = {-1, -1};
    auto closeAll = [&] {
        for (int* p : {fdIn, fdOut, fdErr})
            for (int i = 0; i < 2; i++)
                if (p[i] >= 0)
                    close(p[i]);
    };
    const bool blInPipe = setup.input == Input::text || setup.input == Input::pipe;
    // O_CLOEXEC keeps the original ends out of the child, which gets only the copies made by dup2.
    // A child that inherited the writing end of its own input would never see that input end.
    if (blInPipe && pipe2(fdIn, O_CLOEXEC) != 0) {
        m_nStartError = errno;
        return false;
    }
    // An output pipe: the child writes [1] (dup'ed), this process reads [0].
    if ((setup.out == Output::capture && pipe2(fdOut, O_CLOEXEC) != 0) ||
        (setup.err == Output::capture && pipe2(fdErr, O_CLOEXEC) != 0)) {
        m_nStartError = errno;
        closeAll();
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    switch (setup.input) {
    case Input::inherit:
        break;
    case Input::null:
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        break;
    case Input::text:
    case Input::pipe:
        posix_spawn_file_actions_adddup2(&actions, fdIn[0], 0);
        break;
    case Input::file:
        posix_spawn_file_actions_addopen(&actions, 0, setup.strInput.c_str(), O_RDONLY, 0);
        break;
    }
    auto redirect = [&](int fdTarget, Output output, const std::string& strFile, int fdPipe) {
        switch (output) {
        case Output::inherit:
            break;
        case Output::discard:
            posix_spawn_file_actions_addopen(&actions, fdTarget, "/dev/null", O_WRONLY, 0);
            break;
        case Output::capture:
            posix_spawn_file_actions_adddup2(&actions, fdPipe, fdTarget);
            break;
        case Output::file:
            posix_spawn_file_actions_addopen(&actions, fdTarget, strFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            break;
        case Output::asOutput:
            posix_spawn_file_actions_adddup2(&actions, 1, fdTarget);
            break;
        }
    };
    // The actions run in the order they are added, so descriptor 1 has to be set before 2. With
    // out as a file and err as asOutput, 2 becomes a copy of the 1 that already points at the
    // file.
    redirect(1, setup.out == Output::asOutput ? Output::inherit : setup.out, setup.strOutFile, fdOut[1]);
    redirect(2, setup.err, setup.strErrFile, fdErr[1]);

    pid_t pid = 0;
    // posix_spawn returns the error number itself, so rc is kept rather than errno.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), setup.env ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        m_nStartError = rc;
        closeAll();
        return false;
    }
    m_pid = pid;
    // The child is not reaped yet, so its id cannot have passed to another process. A failure
    // leaves -1, and Wait then looks by time instead.
    m_fdPid = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));

    // The child's ends are the child's alone now.
    for (int* pfd : {&fdIn[0], &fdOut[1], &fdErr[1]})
        if (*pfd >= 0)
            close(*pfd);
    if (setup.input == Input::text) {
        // The thread owns the descriptor and a copy of the text. Writing here directly could block
        // on a full pipe before the readers below exist, while the child blocks on its own output.
        m_inputWriter = std::thread([fd = fdIn[1], text = setup.strInput] {
            WriteAllToPipe(fd, text);
            close(fd);
        });
    } else if (setup.input == Input::pipe) {
        m_fdInput = fdIn[1];
    }
    for (auto [fd, pstr] : {std::pair{fdOut[0], &m_strOut}, std::pair{fdErr[0], &m_strErr}}) {
        if (fd < 0)
            continue;
        {
            // Counted before the reader starts, so that a WaitForOutput right after Start does not
            // take the stream for ended.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_cOpenStreams++;
        }
        m_readers.emplace_back([this, fd = fd, pstr = pstr] {
            char buf[4096];
            for (;;) {
                // The read is made without the lock, so that Out and Err never wait for a silent
                // child.
                const ssize_t n = read(fd, buf, sizeof buf);
                if (n < 0 && errno == EINTR)
                    continue;
                std::lock_guard<std::mutex> lock(m_mutex);
                if (n <= 0) {
                    m_cOpenStreams--;
                    m_cv.notify_all();
                    break;
                }
                pstr->append(buf, static_cast<size_t>(n));
                m_cv.notify_all();
            }
            close(fd);
        });
    }
    return true;
}

CChildProcess::RESULT CChildProcess::Run(const SETUP& setup, std::chrono::milliseconds limit)
{
    CChildProcess child;
    RESULT result;
    if (!child.Start(setup))
        return result;
    result.nStatus = child.Wait(limit);
    result.strOut = child.Out();
    result.strErr = child.Err();
    return result;
}

bool CChildProcess::IsRunning()
{
    if (m_pid <= 0)
        return false;
    int nWaitStatus = 0;
    if (waitpid(m_pid, &nWaitStatus, WNOHANG) != m_pid)
        return true;
    Reap(nWaitStatus);
    return false;
}

bool CChildProcess::Signal(int nSignal)
{
    // The check on m_pid matters: kill with 0 would signal this process's whole group.
    return m_pid > 0 && kill(m_pid, nSignal) == 0;
}

bool CChildProcess::WriteInput(std::string_view text)
{
    return m_fdInput >= 0 && WriteAllToPipe(m_fdInput, text);
}

void CChildProcess::CloseInput()
{
    if (m_fdInput >= 0)
        close(m_fdInput);
    m_fdInput = -1;
}

int CChildProcess::Wait(std::chrono::milliseconds limit)
{
    // A child that reads its input to the end would otherwise never finish.
    CloseInput();
    if (m_pid > 0) {
        bool blEnded = false;
        if (m_fdPid >= 0) {
            pollfd p{m_fdPid, POLLIN, 0};
            const auto deadline = std::chrono::steady_clock::now() + limit;
            for (;;) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                // A signal restarts the poll with the time left: of 1000 ms interrupted after 400,
                // about 600. Below zero it is held at 0, since poll takes a negative timeout as no
                // limit.
                const int n = poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
                if (n < 0 && errno == EINTR)
                    continue;
                blEnded = n > 0;
                break;
            }
        } else {
            // No pidfd (an old kernel): look for the end every 10 ms.
            const auto deadline = std::chrono::steady_clock::now() + limit;
            int nWaitStatus = 0;
            pid_t ended = 0;
            while ((ended = waitpid(m_pid, &nWaitStatus, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (ended == m_pid)
                Reap(nWaitStatus);
        }
        // Still set unless the loop without a pidfd has reaped the child.
        if (m_pid > 0) {
            if (!blEnded)
                kill(m_pid, SIGKILL);
            int nWaitStatus = 0;
            while (waitpid(m_pid, &nWaitStatus, 0) < 0 && errno == EINTR) {
            }
            // A child killed for being late counts as -1, even if it exited by itself just before
            // the signal.
            Reap(blEnded ? nWaitStatus : -1);
        }
    }
    // Only after the readers have met the end of their pipes is the captured text complete.
    JoinThreads();
    return m_nStatus;
}

int CChildProcess::Kill()
{
    // A child that had already exited but was not reaped keeps its own exit status, which Wait
    // then returns.
    Signal(SIGKILL);
    return Wait();
}

std::string CChildProcess::Out() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strOut;
}

std::string CChildProcess::Err() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strErr;
}

bool CChildProcess::WaitForOutput(const std::function<bool(const std::string&, const std::string&)>& pred,
                                  std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // pred runs with m_mutex held, so it must not call Out or Err, which lock it too. With nothing
    // captured the count is 0 and the wait ends at once.
    m_cv.wait_for(lock, limit, [&] { return pred(m_strOut, m_strErr) || m_cOpenStreams == 0; });
    return pred(m_strOut, m_strErr);
}

void CChildProcess::Reap(int nWaitStatus)
{
    m_nStatus = nWaitStatus == -1 ? -1 : ExitStatusOf(nWaitStatus);
    // Once reaped, the id may be given to another process, so it is forgotten here and no later
    // signal can reach it.
    m_pid = 0;
    if (m_fdPid >= 0)
        close(m_fdPid);
    m_fdPid = -1;
}

void CChildProcess::JoinThreads()
{
    if (m_inputWriter.joinable())
        m_inputWriter.join();
    for (std::thread& t : m_readers)
        t.join();
    m_readers.clear();
}
