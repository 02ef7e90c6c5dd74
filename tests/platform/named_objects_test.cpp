// Named mutexes and events across processes: names, the lifetime rule and its first user,
// ownership and abandonment, auto-reset signals, and the files that docs/ipc.md names.
#include "RegistryTestSupport.h"

#include "platform/objects/EventObject.h"
#include "platform/objects/MutexObject.h"
#include "platform/objects/NamedObject.h"
#include "platform/files/SandboxPaths.h"
#include "platform/base/Time.h"
#include "platform/objects/Wait.h"
#include "platform/windows/WindowEndpoint.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {
constexpr DWORD kLong = 10000; // a wait that must succeed: generous for loaded machines

// A pipe between a test and its children: children report single bytes, or wait for the
// parent to close the write end.
class CPipe {
public:
    CPipe() { EXPECT_EQ(pipe(m_fd), 0); }
    ~CPipe()
    {
        CloseRead();
        CloseWrite();
    }
    void Put(char c) { EXPECT_EQ(write(m_fd[1], &c, 1), 1); }
    // The next byte; 0 at the end (every writer closed) or after msTimeout.
    char Get(int msTimeout = static_cast<int>(kLong))
    {
        pollfd pfd{m_fd[0], POLLIN, 0};
        char c = 0;
        if (poll(&pfd, 1, msTimeout) == 1 && read(m_fd[0], &c, 1) == 1)
            return c;
        return 0;
    }
    // Blocks until the parent closes its write end.
    void AwaitClose()
    {
        CloseWrite();
        char c;
        while (read(m_fd[0], &c, 1) > 0) {
        }
    }
    void CloseRead() { CloseFd(m_fd[0]); }
    void CloseWrite() { CloseFd(m_fd[1]); }

private:
    static void CloseFd(int& fd)
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    int m_fd[2] = {-1, -1};
};

HANDLE NewMutex(const char16_t* pszName, BOOL bInitialOwner = FALSE) { return CreateMutexW(nullptr, bInitialOwner, pszName); }
HANDLE NewEvent(const char16_t* pszName, BOOL bInitialState = FALSE) { return CreateEvent(nullptr, FALSE, bInitialState, pszName); }

struct Creator {
    const char* kind;
    std::function<HANDLE(const char16_t*)> create;
};
const Creator kCreators[] = {
    {"mutex", [](const char16_t* n) { return NewMutex(n); }},
    {"event", [](const char16_t* n) { return NewEvent(n); }},
};

class NamedObjects : public CSandboxTest {
protected:
    std::string RunDir() const { return (Root() / "run").string(); }
};
} // namespace

TEST_F(NamedObjects, NamesBecomeOneFileNameComponent)
{
    struct {
        const char16_t* name;
        const char* encoded;
    } const cases[] = {
        {u"Global\\LX_MTX", "Global%005cLX_MTX"},
        {u"LX9x_MTX", "LX9x_MTX"},
        {u"..", "%002e%002e"},
        {u"a/../b", "a%002f%002e%002e%002fb"},
        {u"M\u00e9 x", "M%00e9%0020x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeObjectName(c.name), c.encoded);

    std::string strPath;
    SetLastError(0);
    EXPECT_FALSE(GetNamedObjectPath(u"", "mutex", strPath));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    const std::u16string strLong(241, u'a');
    EXPECT_FALSE(GetNamedObjectPath(strLong.c_str(), "mutex", strPath));
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    ASSERT_TRUE(GetNamedObjectPath(strLong.substr(1).c_str(), "mutex", strPath));
    EXPECT_EQ(strPath, RunDir() + "/" + std::string(240, 'a') + ".mutex");

    // The prefix is part of the name; letter case counts.
    for (const char16_t* pszName : {u"Global\\X", u"X", u"x"}) {
        HANDLE h = NewMutex(pszName);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        CloseHandle(h);
    }
}

TEST_F(NamedObjects, FilesAreOpenToEveryAccountWhateverTheUmask)
{
    const mode_t old = umask(077);
    HANDLE hm = NewMutex(u"Global\\LX_MTX");
    HANDLE he = NewEvent(u"Global\\LX_EVT_NEW_MSGS");
    umask(old);
    ASSERT_NE(hm, nullptr);
    ASSERT_NE(he, nullptr);
    struct stat st{};
    ASSERT_EQ(stat(RunDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 01777u);
    for (const char* pszFile : {"Global%005cLX_MTX.mutex", "Global%005cLX_MTX.mutex.users", "Global%005cLX_MTX.mutex.wake",
                                "Global%005cLX_EVT_NEW_MSGS.event", "Global%005cLX_EVT_NEW_MSGS.event.users",
                                "Global%005cLX_EVT_NEW_MSGS.event.state",
                                "creation.lock"}) {
        ASSERT_EQ(stat((RunDir() + "/" + pszFile).c_str(), &st), 0) << pszFile;
        EXPECT_EQ(st.st_mode & 0777, 0666u) << pszFile;
    }
    ASSERT_EQ(stat((RunDir() + "/Global%005cLX_EVT_NEW_MSGS.event").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    CloseHandle(hm);
    CloseHandle(he);
}

TEST_F(NamedObjects, TheFolderGetsItsModeWhicheverUserMakesIt)
{
    // A window's endpoint lives in the same folder as the named objects.
    const std::function<void()> firsts[] = {
        [] {
            CWindowEndpoint endpoint;
            ASSERT_TRUE(endpoint.Open("LXFolderTestWnd"));
        },
        [] {
            HANDLE h = NewMutex(u"Global\\LX_MTX");
            ASSERT_NE(h, nullptr);
            CloseHandle(h);
        },
        [] {
            HANDLE h = NewEvent(u"Global\\LX_EVT_NEW_MSGS");
            ASSERT_NE(h, nullptr);
            CloseHandle(h);
        },
    };
    const mode_t old = umask(022);
    for (size_t i = 0; i < std::size(firsts); i++) {
        SCOPED_TRACE(i);
        std::filesystem::remove_all(RunDir());
        firsts[i]();
        for (const auto& next : firsts)
            next();
        struct stat st{};
        ASSERT_EQ(stat(RunDir().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 01777u);
    }
    umask(old);

    // A folder that exists keeps its mode: an operator may have given it to a group.
    ASSERT_EQ(chmod(RunDir().c_str(), 02770), 0);
    for (const auto& user : firsts)
        user();
    struct stat st{};
    ASSERT_EQ(stat(RunDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02770u);
}

TEST_F(NamedObjects, SomethingElseUnderTheNameIsRefused)
{
    ASSERT_TRUE(MakeDirectories(RunDir()));
    ASSERT_EQ(symlink("/etc/passwd", (RunDir() + "/Link.mutex").c_str()), 0);
    ASSERT_EQ(mkfifo((RunDir() + "/Fifo.mutex").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((RunDir() + "/Dir.event").c_str(), 0700), 0);
    EXPECT_EQ(NewMutex(u"Link"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(NewMutex(u"Fifo"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(NewEvent(u"Dir"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // A named manual-reset event is not offered.
    EXPECT_EQ(CreateEvent(nullptr, TRUE, FALSE, u"Manual"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST_F(NamedObjects, ExactlyOneOfManyProcessesCreatingAtOnceIsTheFirstUser)
{
    constexpr int kChildren = 12;
    for (const Creator& creator : kCreators) {
        SCOPED_TRACE(creator.kind);
        CPipe go, results, finish;
        std::vector<pid_t> pids;
        for (int i = 0; i < kChildren; ++i) {
            pids.push_back(ForkChild([&] {
                go.AwaitClose();
                HANDLE h = creator.create(u"Global\\Race");
                const DWORD dw = GetLastError();
                results.Put(h == nullptr ? 'X' : dw == ERROR_ALREADY_EXISTS ? 'E' : dw == 0 ? 'F' : '?');
                finish.AwaitClose(); // keep the object open until all have made theirs
                return 0;
            }));
        }
        go.CloseWrite();
        int nFirst = 0, nExisting = 0;
        for (int i = 0; i < kChildren; ++i) {
            const char c = results.Get();
            nFirst += c == 'F';
            nExisting += c == 'E';
        }
        EXPECT_EQ(nFirst, 1);
        EXPECT_EQ(nExisting, kChildren - 1);
        finish.CloseWrite();
        for (pid_t pid : pids)
            EXPECT_EQ(WaitChild(pid), 0);

        // Every user has closed it: the next creator is the first again, and while it holds
        // the object, another process finds it existing.
        HANDLE h = creator.create(u"Global\\Race");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        HANDLE h2 = creator.create(u"Global\\Race");
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
        EXPECT_EQ(WaitChild(ForkChild([&] {
                      HANDLE hc = creator.create(u"Global\\Race");
                      return hc != nullptr && GetLastError() == ERROR_ALREADY_EXISTS ? 0 : 1;
                  })),
                  0);
        CloseHandle(h2);
        CloseHandle(h);
    }
}

TEST_F(NamedObjects, AMutexExcludesOtherProcessesAndIsRecursiveForItsOwner)
{
    HANDLE h = NewMutex(u"Global\\LX_MTX", TRUE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0); // the owner takes it again
    CPipe report;
    pid_t pid = ForkChild([&] {
        HANDLE hc = NewMutex(u"Global\\LX_MTX", TRUE);
        if (hc == nullptr || GetLastError() != ERROR_ALREADY_EXISTS)
            return 1;
        if (WaitForSingleObject(hc, 100) != WAIT_TIMEOUT)
            return 2;
        report.Put('T');
        if (WaitForSingleObject(hc, kLong) != WAIT_OBJECT_0)
            return 3;
        return ReleaseMutex(hc) ? 0 : 4;
    });
    EXPECT_EQ(report.Get(), 'T');
    EXPECT_TRUE(ReleaseMutex(h));
    EXPECT_TRUE(ReleaseMutex(h));
    EXPECT_EQ(WaitChild(pid), 0);
    EXPECT_FALSE(ReleaseMutex(h));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);

    // Another thread of the owner's process is excluded too, and may not release it.
    ASSERT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    std::thread([h] {
        EXPECT_EQ(WaitForSingleObject(h, 50), WAIT_TIMEOUT);
        EXPECT_FALSE(ReleaseMutex(h));
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    }).join();
    EXPECT_TRUE(ReleaseMutex(h));
    CloseHandle(h);
}

TEST_F(NamedObjects, AMutexWhoseOwnerProcessWasKilledIsTakenAbandoned)
{
    HANDLE h = NewMutex(u"Global\\LX_MTX");
    HANDLE hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(h, nullptr);
    CPipe report;
    pid_t pid = ForkChild([&] {
        HANDLE hc = NewMutex(u"Global\\LX_MTX");
        if (WaitForSingleObject(hc, kLong) != WAIT_OBJECT_0)
            return 1;
        report.Put('O');
        for (;;)
            pause();
    });
    ASSERT_EQ(report.Get(), 'O');
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    EXPECT_EQ(WaitChild(pid), -1);

    const HANDLE ah[] = {hEvent, h};
    EXPECT_EQ(WaitForMultipleObjects(2, ah, FALSE, kLong), WAIT_ABANDONED_0 + 1);
    EXPECT_TRUE(ReleaseMutex(h)); // the waiter owns it
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(h));
    CloseHandle(hEvent);
    CloseHandle(h);

    // A killed owner that was the mutex's last user: the name's next life starts afresh.
    pid = ForkChild([&]() -> int {
        HANDLE hc = NewMutex(u"Global\\LX_MTX", TRUE);
        report.Put(hc != nullptr && GetLastError() == ERROR_SUCCESS ? 'O' : 'X');
        for (;;)
            pause();
    });
    ASSERT_EQ(report.Get(), 'O');
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    WaitChild(pid);
    h = NewMutex(u"Global\\LX_MTX");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(h));
    CloseHandle(h);
}

TEST_F(NamedObjects, AMutexWhoseOwnerThreadEndedIsTakenAbandoned)
{
    for (const char16_t* pszName : {static_cast<const char16_t*>(nullptr), u"Global\\LX_MTX"}) {
        SCOPED_TRACE(pszName ? "named" : "unnamed");
        HANDLE h = NewMutex(pszName);
        ASSERT_NE(h, nullptr);
        std::thread([h] { EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0); }).join();
        EXPECT_EQ(WaitForSingleObject(h, kLong), WAIT_ABANDONED_0);
        EXPECT_TRUE(ReleaseMutex(h));
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(h));

        // A waiting thread is woken by the owner thread's end.
        HANDLE hOwned = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        HANDLE hEnd = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        std::thread owner([&] {
            EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
            SetEvent(hOwned);
            WaitForSingleObject(hEnd, kLong);
        });
        ASSERT_EQ(WaitForSingleObject(hOwned, kLong), WAIT_OBJECT_0);
        std::thread waiter([h] {
            EXPECT_EQ(WaitForSingleObject(h, kLong), WAIT_ABANDONED_0);
            EXPECT_TRUE(ReleaseMutex(h));
        });
        SetEvent(hEnd);
        owner.join();
        waiter.join();
        CloseHandle(hOwned);
        CloseHandle(hEnd);
        CloseHandle(h);
    }
}

TEST_F(NamedObjects, AnAutoResetEventSignalsAcrossProcessesAndSignalsDoNotAddUp)
{
    HANDLE h = NewEvent(u"Global\\LX_EVT_NEW_MSGS");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitChild(ForkChild([] {
                  HANDLE hc = NewEvent(u"Global\\LX_EVT_NEW_MSGS", TRUE); // exists: no initial signal
                  if (hc == nullptr || GetLastError() != ERROR_ALREADY_EXISTS)
                      return 1;
                  return SetEvent(hc) && SetEvent(hc) ? 0 : 2;
              })),
              0);
    // The signal outlived its setter, since this process has the event open.
    EXPECT_EQ(WaitForSingleObject(h, kLong), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    SetEvent(h);
    ResetEvent(h);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    CloseHandle(h);

    // A first user's initial state; the event is gone with its last user, signal and all.
    h = NewEvent(u"Global\\LX_EVT_NEW_MSGS", TRUE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    SetEvent(h);
    CloseHandle(h);
    h = NewEvent(u"Global\\LX_EVT_NEW_MSGS");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    CloseHandle(h);
}

TEST_F(NamedObjects, OneSignalWakesOneOfTheWaitingProcesses)
{
    constexpr int kSignals = 6;
    HANDLE h = NewEvent(u"Global\\LX_EVT_LOW_MEM");
    ASSERT_NE(h, nullptr);
    auto* pbQuit = static_cast<volatile bool*>(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pbQuit, MAP_FAILED);
    *pbQuit = false;
    CPipe woken;
    std::vector<pid_t> pids;
    for (int i = 0; i < 2; ++i) {
        pids.push_back(ForkChild([&] {
            HANDLE hc = NewEvent(u"Global\\LX_EVT_LOW_MEM");
            for (;;) {
                if (WaitForSingleObject(hc, kLong) != WAIT_OBJECT_0)
                    return 3;
                if (*pbQuit)
                    return 0;
                woken.Put('W');
            }
        }));
    }
    woken.CloseWrite();
    for (int i = 0; i < kSignals; ++i) {
        ASSERT_TRUE(SetEvent(h));
        EXPECT_EQ(woken.Get(), 'W') << i;
    }
    EXPECT_EQ(woken.Get(200), 0); // no signal woke two
    *pbQuit = true;
    for (size_t i = 0; i < pids.size(); ++i) {
        SetEvent(h);
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0); // one signal ends one child
        EXPECT_TRUE(pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    munmap(const_cast<bool*>(pbQuit), 4096);
    CloseHandle(h);
}

// A client in another language follows docs/ipc.md with plain file calls, the C library's
// pthread mutex and atomic words of the mapped files: these are them.
TEST_F(NamedObjects, TheDocumentedFilesAndLocksMeetThePlatformObjects)
{
    HANDLE hm = NewMutex(u"Global\\LX_MTX");
    HANDLE he = NewEvent(u"Global\\LX_EVT_NEW_MSGS");
    ASSERT_NE(hm, nullptr);
    ASSERT_NE(he, nullptr);
    const std::string base = RunDir() + "/Global%005cLX_MTX.mutex";
    const int fdUsers = open((base + ".users").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(flock(fdUsers, LOCK_SH), 0);
    const int fdLock = open(base.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fdLock, 0);
    struct stat st{};
    ASSERT_EQ(fstat(fdLock, &st), 0);
    ASSERT_EQ(st.st_size, 4096);
    auto* pb = static_cast<BYTE*>(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fdLock, 0));
    ASSERT_NE(pb, MAP_FAILED);
    const auto Word = [](BYTE* pbAt) { return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(pbAt)); };
    EXPECT_EQ(Word(pb).load(), 0x584D584Cu); // "LXMX"
    EXPECT_EQ(Word(pb + 4).load(), 2u);
    EXPECT_EQ(Word(pb + 8).load(), sizeof(pthread_mutex_t));
    auto* pLock = reinterpret_cast<pthread_mutex_t*>(pb + 64);

    // Taken and released by hand (a robust mutex is unlocked by the thread that locked it);
    // the abandoned word stays 0 through a clean hold, ours and the hand-made one.
    std::atomic<int> nStep{0};
    std::thread holder([&] {
        EXPECT_EQ(pthread_mutex_lock(pLock), 0);
        nStep = 1;
        while (nStep != 2)
            std::this_thread::yield();
        EXPECT_EQ(pthread_mutex_unlock(pLock), 0);
    });
    while (nStep != 1)
        std::this_thread::yield();
    EXPECT_EQ(WaitForSingleObject(hm, 100), WAIT_TIMEOUT);
    nStep = 2;
    EXPECT_EQ(WaitForSingleObject(hm, kLong), WAIT_OBJECT_0);
    holder.join();
    EXPECT_EQ(Word(pb + 12).load(), 0u);
    EXPECT_TRUE(ReleaseMutex(hm));
    EXPECT_EQ(Word(pb + 12).load(), 0u);

    // A hand-made thread that ends owning it: the word set before the lock goes. The next
    // owner takes it abandoned and clears the word.
    std::thread([&] {
        EXPECT_EQ(pthread_mutex_lock(pLock), 0);
        Word(pb + 12).store(1);
        EXPECT_EQ(pthread_mutex_unlock(pLock), 0);
    }).join();
    EXPECT_EQ(WaitForSingleObject(hm, kLong), WAIT_ABANDONED_0);
    EXPECT_EQ(Word(pb + 12).load(), 0u);
    EXPECT_TRUE(ReleaseMutex(hm));
    // Ours, likewise: a thread of ours that ends owning it sets the word for the hand-made taker.
    std::thread([hm] { EXPECT_EQ(WaitForSingleObject(hm, 0), WAIT_OBJECT_0); }).join();
    EXPECT_EQ(Word(pb + 12).load(), 1u);
    EXPECT_EQ(pthread_mutex_lock(pLock), 0);
    Word(pb + 12).store(0);
    EXPECT_EQ(pthread_mutex_unlock(pLock), 0);

    // Taken by hand by a writer process that then dies.
    EXPECT_EQ(WaitChild(ForkChild([&] {
                  pthread_mutex_lock(pLock);
                  return 0;
              })),
              0);
    EXPECT_EQ(WaitForSingleObject(hm, kLong), WAIT_ABANDONED_0);
    EXPECT_TRUE(ReleaseMutex(hm));
    EXPECT_EQ(WaitForSingleObject(hm, 0), WAIT_OBJECT_0); // released cleanly: no longer abandoned
    EXPECT_TRUE(ReleaseMutex(hm));

    // Signalled by hand: the state word's bit 0, and a FIFO byte only for a sleeper.
    const std::string strEvent = RunDir() + "/Global%005cLX_EVT_NEW_MSGS.event";
    const int fdState = open((strEvent + ".state").c_str(), O_RDWR | O_CLOEXEC);
    const int fdEvent = open(strEvent.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fdState, 0);
    ASSERT_GE(fdEvent, 0);
    auto* pbState = static_cast<BYTE*>(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fdState, 0));
    ASSERT_NE(pbState, MAP_FAILED);
    EXPECT_EQ(Word(pbState).load(), 0x5645584Cu); // "LXEV"
    EXPECT_EQ(Word(pbState + 4).load(), 2u);
    const auto SetByHand = [&] {
        const std::uint32_t ulOld = Word(pbState + 8).fetch_or(1);
        const char one = 1;
        if ((ulOld & 1) == 0 && ulOld >= 2) {
            EXPECT_EQ(write(fdEvent, &one, 1), 1);
        }
    };
    SetByHand();
    EXPECT_EQ(WaitForSingleObject(he, 0), WAIT_OBJECT_0);
    std::thread sleeper([&] { EXPECT_EQ(WaitForSingleObject(he, kLong), WAIT_OBJECT_0); });
    while (Word(pbState + 8).load() < 2)
        std::this_thread::yield();
    SetByHand();
    sleeper.join();
    EXPECT_EQ(Word(pbState + 8).load(), 0u);

    munmap(pbState, 4096);
    munmap(pb, 4096);
    close(fdState);
    close(fdEvent);
    close(fdLock);
    close(fdUsers);
    CloseHandle(he);
    CloseHandle(hm);
}

TEST_F(NamedObjects, AMutexWhoseOwnerProcessEndedIsTakenAbandonedByEveryKindOfWait)
{
    // The owner ends while the other process waits: on the mutex alone, with a limit and
    // without, and among other objects.
    struct {
        const char* what;
        DWORD dwTimeout;
        bool bAmongOthers;
    } const cases[] = {{"alone", kLong, false}, {"alone, no limit", INFINITE, false}, {"among others", kLong, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HANDLE h = NewMutex(u"Global\\LX_MTX");
        HANDLE hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(h, nullptr);
        CPipe owned, end;
        const pid_t pid = ForkChild([&] {
            HANDLE hc = NewMutex(u"Global\\LX_MTX");
            if (WaitForSingleObject(hc, kLong) != WAIT_OBJECT_0)
                return 1;
            owned.Put('O');
            end.AwaitClose();
            _exit(0); // owning it
        });
        ASSERT_EQ(owned.Get(), 'O');
        end.CloseWrite(); // the child ends as this process begins to wait
        const HANDLE ah[] = {hEvent, h};
        const DWORD dw = c.bAmongOthers ? WaitForMultipleObjects(2, ah, FALSE, c.dwTimeout) - 1
                                        : WaitForSingleObject(h, c.dwTimeout);
        EXPECT_EQ(dw, WAIT_ABANDONED_0);
        EXPECT_EQ(WaitChild(pid), 0);
        EXPECT_TRUE(ReleaseMutex(h));
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0); // released cleanly: no longer abandoned
        EXPECT_TRUE(ReleaseMutex(h));
        CloseHandle(hEvent);
        CloseHandle(h);
    }
}

TEST_F(NamedObjects, ProcessesTakingTheMutexInTurnsAreExcludedAndNoneWaitsForever)
{
    // Several processes add to a shared count under the mutex, each wait racing the others'
    // releases; some wait on the mutex alone, some among other objects. A lost wake-up
    // would leave a child waiting out its limit; a lock that does not exclude would lose
    // increments.
    constexpr int kChildren = 4;
    constexpr int kRounds = 20000;
    HANDLE h = NewMutex(u"Global\\LX_MTX");
    ASSERT_NE(h, nullptr);
    auto* pulCount = static_cast<volatile std::uint32_t*>(
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pulCount, MAP_FAILED);
    *pulCount = 0;
    CPipe go;
    std::vector<pid_t> pids;
    for (int i = 0; i < kChildren; ++i) {
        pids.push_back(ForkChild([&, i] {
            HANDLE hc = NewMutex(u"Global\\LX_MTX");
            HANDLE hOther = CreateEvent(nullptr, TRUE, FALSE, nullptr);
            const HANDLE ah[] = {hOther, hc};
            go.AwaitClose();
            for (int r = 0; r < kRounds; ++r) {
                const DWORD dw = i % 2 == 0 ? WaitForSingleObject(hc, kLong) : WaitForMultipleObjects(2, ah, FALSE, kLong) - 1;
                if (dw != WAIT_OBJECT_0)
                    return 1;
                *pulCount = *pulCount + 1;
                if (!ReleaseMutex(hc))
                    return 2;
            }
            return 0;
        }));
    }
    go.CloseWrite();
    for (pid_t pid : pids)
        EXPECT_EQ(WaitChild(pid), 0);
    EXPECT_EQ(*pulCount, static_cast<std::uint32_t>(kChildren * kRounds));
    munmap(const_cast<std::uint32_t*>(pulCount), 4096);
    CloseHandle(h);
}

TEST_F(NamedObjects, ASignalRacingASleeperIsNeverLost)
{
    // Two processes hand a turn back and forth through two events: each signal races the
    // other side's way into its sleep. A lost signal would leave both waiting out the limit.
    constexpr int kRounds = 20000;
    HANDLE hPing = NewEvent(u"Global\\Ping");
    HANDLE hPong = NewEvent(u"Global\\Pong");
    ASSERT_NE(hPing, nullptr);
    ASSERT_NE(hPong, nullptr);
    const pid_t pid = ForkChild([] {
        HANDLE hc = NewEvent(u"Global\\Ping");
        HANDLE hcPong = NewEvent(u"Global\\Pong");
        HANDLE hOther = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        const HANDLE ah[] = {hOther, hc};
        for (int r = 0; r < kRounds; ++r) {
            if (WaitForMultipleObjects(2, ah, FALSE, kLong) != WAIT_OBJECT_0 + 1)
                return 1;
            SetEvent(hcPong);
        }
        return 0;
    });
    int nDone = 0;
    for (; nDone < kRounds; ++nDone) {
        SetEvent(hPing);
        if (WaitForSingleObject(hPong, kLong) != WAIT_OBJECT_0)
            break;
    }
    EXPECT_EQ(nDone, kRounds);
    EXPECT_EQ(WaitChild(pid), 0);
    CloseHandle(hPong);
    CloseHandle(hPing);
}

TEST_F(NamedObjects, ASignalWithNoSleeperIsKeptWithoutWakingAnyone)
{
    HANDLE h = NewEvent(u"Global\\LX_EVT_NEW_MSGS");
    ASSERT_NE(h, nullptr);
    const int fdFifo = open((RunDir() + "/Global%005cLX_EVT_NEW_MSGS.event").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fdFifo, 0);
    pollfd pfd{fdFifo, POLLIN, 0};
    EXPECT_TRUE(SetEvent(h));
    EXPECT_TRUE(SetEvent(h));
    EXPECT_EQ(poll(&pfd, 1, 0), 0); // nobody sleeps: no byte was written
    EXPECT_EQ(WaitChild(ForkChild([] {
                  HANDLE hc = NewEvent(u"Global\\LX_EVT_NEW_MSGS");
                  return WaitForSingleObject(hc, 0) == WAIT_OBJECT_0 && WaitForSingleObject(hc, 0) == WAIT_TIMEOUT ? 0 : 1;
              })),
              0);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT); // the child took the one signal
    close(fdFifo);
    CloseHandle(h);
}

TEST_F(NamedObjects, AFileOfAnotherProtocolIsRefusedClearly)
{
    // A program of the flock protocol holds the name: its one-byte mutex file, no state file.
    for (const char* pszFile : {"Global%005cLX_MTX.mutex", "Global%005cLX_EVT_NEW_MSGS.event"}) {
        SCOPED_TRACE(pszFile);
        const std::string base = RunDir() + "/" + pszFile;
        std::filesystem::create_directories(RunDir());
        const bool bMutex = std::string(pszFile).ends_with(".mutex");
        if (bMutex) {
            std::ofstream(base) << '\0';
        } else {
            ASSERT_EQ(mkfifo(base.c_str(), 0666), 0);
        }
        const int fdUsers = open((base + ".users").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_EQ(flock(fdUsers, LOCK_SH), 0);
        HANDLE h = bMutex ? NewMutex(u"Global\\LX_MTX") : NewEvent(u"Global\\LX_EVT_NEW_MSGS");
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT);
        close(fdUsers);

        // Once that program has gone, the next first user starts the object of this layout.
        h = bMutex ? NewMutex(u"Global\\LX_MTX") : NewEvent(u"Global\\LX_EVT_NEW_MSGS");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        EXPECT_EQ(WaitChild(ForkChild([bMutex] {
                      HANDLE hc = bMutex ? NewMutex(u"Global\\LX_MTX") : NewEvent(u"Global\\LX_EVT_NEW_MSGS");
                      return hc != nullptr && GetLastError() == ERROR_ALREADY_EXISTS ? 0 : 1;
                  })),
                  0);
        CloseHandle(h);
    }
}
