/*
 * Starts child processes with posix_spawn and represents processes as kernel objects around a
 * pidfd, which becomes readable when the process ends. SpawnProcess gathers the inheritable
 * handles, moves their descriptors to fixed numbers in the child and lists them in an environment
 * variable. Waits and exit code queries both go through CProcessObject::Ended, which reaps a
 * finished child once and keeps its code. If the last reference to a child goes while it still
 * runs, the reaper thread takes over its pidfd and collects it later.
 */
#include "platform/files/Process.h"

#include "platform/base/CommandLine.h"
#include "platform/threads/ThreadObject.h"
#include "platform/base/Utf16.h"
#include "platform/base/WinError.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {
constexpr int kFirstInheritedFd = 3;

// Returns -1 with errno on failure. The kernel makes a pidfd close-on-exec, so a child gets one
// only through an explicit dup2.
int OpenPidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// A normal exit gives 0 to 255 and a death by signal 128 plus the signal's number: exit(3) gives
// 3, SIGKILL (9) gives 137. A child that itself exits with 137 looks the same.
DWORD ExitCodeFromStatus(int status)
{
    if (WIFEXITED(status))
        return static_cast<DWORD>(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return 128 + static_cast<DWORD>(WTERMSIG(status));
    return 128;
}

// Reaps the children whose handles were all closed while they still ran, so that none is left
// a zombie. Its thread runs while it has children to wait for.
class CReaper {
public:
    static CReaper& Instance()
    {
        static CReaper* s_pReaper = new CReaper; // never destroyed: its thread may outlive main
        return *s_pReaper;
    }

    // Takes the pidfd over.
    void Adopt(pid_t pid, int fdPid)
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_children.emplace_back(pid, fdPid);
        // The running thread may be asleep in poll on an older list; a non-zero eventfd counter
        // wakes it to rebuild that list. If it has not reached poll yet, the counter stays set and
        // poll returns at once.
        if (m_bRunning) {
            const std::uint64_t one = 1;
            [[maybe_unused]] ssize_t n = write(m_fdWake, &one, sizeof one);
            return;
        }
        // Set under the lock before the thread starts, so a second Adopt does not start another.
        m_bRunning = true;
        std::thread([this] { Run(); }).detach();
    }

private:
    CReaper() : m_fdWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

    void Run()
    {
        std::vector<pollfd> fds;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mtx);
                std::erase_if(m_children, [](const std::pair<pid_t, int>& child) {
                    int status;
                    // 0 means still running. Both the reaped pid and an error, such as for a child
                    // already reaped elsewhere, end the entry and close its pidfd.
                    const pid_t r = waitpid(child.first, &status, WNOHANG);
                    if (r == 0)
                        return false;
                    close(child.second);
                    return true;
                });
                if (m_children.empty()) {
                    // Cleared under the same lock as the empty check: an Adopt either adds its
                    // child before the check, or sees false and starts a new thread, so no child
                    // is left without one.
                    m_bRunning = false;
                    return;
                }
                fds.clear();
                fds.push_back(pollfd{m_fdWake, POLLIN, 0});
                for (const auto& child : m_children)
                    fds.push_back(pollfd{child.second, POLLIN, 0});
            }
            // poll skips a negative descriptor, so without an eventfd nothing could announce new
            // children; the list is then looked at again at least every 1000 ms.
            poll(fds.data(), fds.size(), m_fdWake >= 0 ? -1 : 1000);
            std::uint64_t value;
            // Resets the counter to 0; otherwise each later poll would return at once and the loop
            // would spin.
            [[maybe_unused]] ssize_t n = read(m_fdWake, &value, sizeof value);
        }
    }

    std::mutex m_mtx;
    std::vector<std::pair<pid_t, int>> m_children;
    bool m_bRunning = false;
    const int m_fdWake;
};

class CProcessObject : public CKernelObject {
public:
    CProcessObject(pid_t pid, int fdPid, bool bChild) : m_pid(pid), m_fdPid(fdPid), m_bChild(bChild) {}
    ~CProcessObject() override
    {
        // Ended reaps a child that has finished, so only a running one goes to the reaper, and
        // ownership of the pidfd goes with it. A process that is not a child needs no reaping
        // here, just the close.
        if (m_bChild && !Ended())
            CReaper::Instance().Adopt(m_pid, m_fdPid);
        else
            close(m_fdPid);
    }

    int WaitFd() const override { return m_fdPid; }
    bool TryAcquire() override { return Ended(); }
    bool IsConsumedByWait() const override { return false; }

    BOOL GetExitCode(DWORD* pdwExitCode)
    {
        if (!Ended()) {
            *pdwExitCode = STILL_ACTIVE;
            return TRUE;
        }
        // Taken only after Ended has released it, since the mutex is not recursive. The fields
        // cannot change in between: once m_bEnded is true, Ended returns before touching them.
        std::lock_guard<std::mutex> lock(m_mtx);
        // The code is unknown for a process from OpenProcess, and for a child whose status was
        // collected elsewhere.
        if (!m_bCodeKnown) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        *pdwExitCode = m_dwExitCode;
        return TRUE;
    }

private:
    // TRUE once the process has ended; a child is reaped then and its exit code kept.
    bool Ended()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        // The result is final: a second waitpid on a reaped child would fail and lose the stored
        // code.
        if (m_bEnded)
            return true;
        pollfd pfd{m_fdPid, POLLIN, 0};
        if (poll(&pfd, 1, 0) <= 0 || (pfd.revents & POLLIN) == 0)
            return false;
        if (m_bChild) {
            int status = 0;
            const pid_t r = waitpid(m_pid, &status, WNOHANG);
            if (r == 0)
                return false;
            // A child that some other code of the process reaped has no exit code left.
            m_bCodeKnown = r == m_pid;
            if (m_bCodeKnown)
                m_dwExitCode = ExitCodeFromStatus(status);
        }
        m_bEnded = true;
        return true;
    }

    const pid_t m_pid;
    const int m_fdPid;
    const bool m_bChild;
    std::mutex m_mtx;
    bool m_bEnded = false;
    bool m_bCodeKnown = false;
    DWORD m_dwExitCode = STILL_ACTIVE;
};

// The inheritable handles of the process, by value; a closed handle drops out at the next use.
class CInheritableHandles {
public:
    static CInheritableHandles& Instance()
    {
        static CInheritableHandles* s_pHandles = new CInheritableHandles;
        return *s_pHandles;
    }

    void Add(HANDLE h, const std::shared_ptr<CProcessObject>& pObject)
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_handles.emplace_back(h, pObject);
    }

    // The handles still open, each with its object.
    std::vector<std::pair<HANDLE, std::shared_ptr<CProcessObject>>> Open()
    {
        std::vector<std::pair<HANDLE, std::shared_ptr<CProcessObject>>> open;
        std::lock_guard<std::mutex> lock(m_mtx);
        // Looking up closed handles may change the last error; the caller's value is put back
        // afterwards.
        const DWORD dwLastError = GetLastError();
        std::erase_if(m_handles, [&](const auto& entry) {
            std::shared_ptr<CProcessObject> p = entry.second.lock();
            // A closed handle's value may come back for another object, so the objects are
            // compared too. The shared pointers returned keep the pidfds open until the spawn is
            // done.
            if (!p || ReferenceKernelObject(entry.first) != p)
                return true;
            open.emplace_back(entry.first, std::move(p));
            return false;
        });
        SetLastError(dwLastError);
        return open;
    }

private:
    std::mutex m_mtx;
    // Weak references, so that this list does not keep the pidfd of a closed handle open.
    std::vector<std::pair<HANDLE, std::weak_ptr<CProcessObject>>> m_handles;
};

// The spawn's file actions and attributes, released at the end of the scope.
class CSpawnSetup {
public:
    CSpawnSetup()
    {
        posix_spawn_file_actions_init(&m_actions);
        posix_spawnattr_init(&m_attr);
    }
    ~CSpawnSetup()
    {
        for (int fd : m_temporaryFds)
            close(fd);
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attr);
    }
    CSpawnSetup(const CSpawnSetup&) = delete;
    CSpawnSetup& operator=(const CSpawnSetup&) = delete;

    // 0 or an errno.
    int Prepare(const std::vector<int>& inheritedFds, const char* pszDirectory)
    {
        // The inherited descriptors go to 3, 4, ... in the child. Copies above that range are
        // the sources, so that no move overwrites a source still to be moved; the copies
        // themselves close at the exec.
        const int firstFree = kFirstInheritedFd + static_cast<int>(inheritedFds.size());
        for (size_t i = 0; i < inheritedFds.size(); ++i) {
            // With descriptors 4 and 3 to pass on, firstFree is 5 and the copies are 5 and 6 if
            // those are free; the child then gets 5 as 3 and 6 as 4. Moved directly, 4 onto 3
            // would destroy the second source.
            const int fdCopy = fcntl(inheritedFds[i], F_DUPFD_CLOEXEC, firstFree);
            if (fdCopy < 0)
                return errno;
            m_temporaryFds.push_back(fdCopy);
            if (int err = posix_spawn_file_actions_adddup2(&m_actions, fdCopy, kFirstInheritedFd + static_cast<int>(i)))
                return err;
        }
        // Actions run in the order they were added, so this follows the moves. It closes
        // descriptors that lack the close-on-exec flag as well; 0 to 2 and the moved ones stay.
        if (int err = posix_spawn_file_actions_addclosefrom_np(&m_actions, firstFree))
            return err;
        if (pszDirectory != nullptr) {
            // Takes effect before the program is started, so a relative program path with a slash
            // is resolved from pszDirectory.
            if (int err = posix_spawn_file_actions_addchdir_np(&m_actions, pszDirectory))
                return err;
        }
        // The child starts with no signal blocked and every signal at its default action.
        sigset_t mask;
        sigemptyset(&mask);
        posix_spawnattr_setsigmask(&m_attr, &mask);
        sigset_t defaults;
        sigfillset(&defaults);
        sigdelset(&defaults, SIGKILL);
        sigdelset(&defaults, SIGSTOP);
        posix_spawnattr_setsigdefault(&m_attr, &defaults);
        // Without these flags the mask and the set of default actions would be ignored.
        return posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    const posix_spawn_file_actions_t* Actions() const { return &m_actions; }
    const posix_spawnattr_t* Attributes() const { return &m_attr; }

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attr;
    std::vector<int> m_temporaryFds;
};

// The child's environment: this process's, with the list of inherited handles in place of any
// list this process got itself.
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<HANDLE, std::shared_ptr<CProcessObject>>>& inherited)
{
    std::vector<std::string> env;
    const std::string prefix = std::string(INHERITED_HANDLES_VARIABLE) + "=";
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0)
            env.emplace_back(*e);
    }
    if (!inherited.empty()) {
        std::string list = prefix;
        for (size_t i = 0; i < inherited.size(); ++i) {
            if (i > 0)
                list += ',';
            // The position gives the number that Prepare assigned: handles 20 and 24 become
            // "20=3,24=4". Both must therefore go through the handles in the same order.
            list += std::to_string(reinterpret_cast<std::uintptr_t>(inherited[i].first)) + "=" +
                    std::to_string(kFirstInheritedFd + static_cast<int>(i));
        }
        env.push_back(std::move(list));
    }
    return env;
}

BOOL SpawnProcess(const char* pszApplication, const char* pszCommandLine, BOOL bInheritHandles, DWORD dwCreationFlags,
                  LPVOID lpEnvironment, const char* pszDirectory, const void* pStartupInfo,
                  LPPROCESS_INFORMATION pInfo)
{
    if (pStartupInfo == nullptr || pInfo == nullptr ||
        (pszApplication == nullptr && (pszCommandLine == nullptr || *pszCommandLine == '\0'))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (lpEnvironment != nullptr || (dwCreationFlags & ~NORMAL_PRIORITY_CLASS) != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    std::vector<std::string> args =
        SplitCommandLine(pszCommandLine != nullptr && *pszCommandLine != '\0' ? pszCommandLine : pszApplication);
    if (args.empty())
        args.emplace_back(pszApplication);
    const std::string program = pszApplication != nullptr ? pszApplication : args.front();
    if (program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // PATH is searched only for a bare name taken from the command line; a given application name
    // is used as a path, even without a slash.
    const bool bSearchPath = pszApplication == nullptr && program.find('/') == std::string::npos;

    const auto inherited = bInheritHandles ? CInheritableHandles::Instance().Open()
                                           : std::vector<std::pair<HANDLE, std::shared_ptr<CProcessObject>>>();
    std::vector<int> inheritedFds;
    for (const auto& entry : inherited)
        inheritedFds.push_back(entry.second->WaitFd());

    CSpawnSetup setup;
    if (int err = setup.Prepare(inheritedFds, pszDirectory)) {
        SetLastErrorFromErrno(err);
        return FALSE;
    }
    std::vector<char*> argv;
    // argv and envp point into the strings of args and env, which must stay unchanged until the
    // spawn returns.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = ChildEnvironment(inherited);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int err = bSearchPath
                        ? posix_spawnp(&pid, program.c_str(), setup.Actions(), setup.Attributes(), argv.data(), envp.data())
                        : posix_spawn(&pid, program.c_str(), setup.Actions(), setup.Attributes(), argv.data(), envp.data());
    if (err != 0) {
        SetLastErrorFromErrno(err);
        return FALSE;
    }
    const int fdPid = OpenPidFd(pid);
    if (fdPid < 0) {
        // Without a handle nobody could wait for the child: it does not run at all.
        const int errPid = errno;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        SetLastErrorFromErrno(errPid);
        return FALSE;
    }
    auto pProcess = std::make_shared<CProcessObject>(pid, fdPid, true);
    // Two handles for one object: a wait on either ends with the process, and the caller has to
    // close both.
    pInfo->hProcess = CreateKernelHandle(pProcess);
    pInfo->hThread = CreateKernelHandle(pProcess);
    pInfo->dwProcessId = static_cast<DWORD>(pid);
    pInfo->dwThreadId = static_cast<DWORD>(pid);
    return TRUE;
}
} // namespace

BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                    LPSTARTUPINFOA lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation)
{
    return SpawnProcess(lpApplicationName, lpCommandLine, bInheritHandles, dwCreationFlags, lpEnvironment,
                        lpCurrentDirectory, lpStartupInfo, lpProcessInformation);
}

BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory,
                    LPSTARTUPINFOW lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation)
{
    const std::string application = ToUtf8(lpApplicationName);
    const std::string commandLine = ToUtf8(lpCommandLine);
    const std::string directory = ToUtf8(lpCurrentDirectory);
    // Null stays null here, because SpawnProcess treats a missing application name or directory
    // differently from an empty one.
    return SpawnProcess(lpApplicationName ? application.c_str() : nullptr, lpCommandLine ? commandLine.c_str() : nullptr,
                        bInheritHandles, dwCreationFlags, lpEnvironment,
                        lpCurrentDirectory ? directory.c_str() : nullptr, lpStartupInfo, lpProcessInformation);
}

HANDLE OpenProcess(DWORD /*dwDesiredAccess*/, BOOL bInheritHandle, DWORD dwProcessId)
{
    const int fdPid = dwProcessId == 0 ? -1 : OpenPidFd(static_cast<pid_t>(dwProcessId));
    if (fdPid < 0) {
        // For process id 0 no system call was made, so errno is not consulted. An id above
        // 0x7FFFFFFF turns negative as a pid_t and fails with EINVAL.
        SetLastError(dwProcessId == 0 || errno == ESRCH || errno == EINVAL ? ERROR_INVALID_PARAMETER
                                                                            : ErrnoToWin32(errno));
        return nullptr;
    }
    // Passed as false even if the process happens to be a child, so once it has ended this handle
    // gives no exit code.
    auto pProcess = std::make_shared<CProcessObject>(static_cast<pid_t>(dwProcessId), fdPid, false);
    HANDLE h = CreateKernelHandle(pProcess);
    if (bInheritHandle)
        CInheritableHandles::Instance().Add(h, pProcess);
    return h;
}

BOOL GetExitCodeProcess(HANDLE hProcess, DWORD* lpExitCode)
{
    std::shared_ptr<CProcessObject> p = ReferenceKernelObjectAs<CProcessObject>(hProcess);
    if (!p)
        return FALSE;
    if (lpExitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return p->GetExitCode(lpExitCode);
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
