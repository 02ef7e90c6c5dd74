/*
 * Exercises events, waits, thread handles, critical sections and the interlocked calls with real
 * threads, some from CreateThread and some from std::thread. Events come from NewEvent and go into
 * a Handles list that closes them when the case ends, while a handle that a case closes itself
 * stays out of that list. A wait with a zero timeout serves as a poll of the current state.
 * WaitOnEvent is the shared thread body: a case holds such threads back with a manual-reset event
 * and lets them finish by setting it. Failing calls are judged by their return value together with
 * the last error, read right after the call.
 */
#include "platform/threads/CriticalSection.h"
#include "platform/objects/EventObject.h"
#include "platform/threads/Interlocked.h"
#include "platform/threads/ThreadObject.h"
#include "platform/objects/Wait.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr DWORD kLong = 10000; // a wait that must succeed: generous for loaded machines

// Closes its handles at the end of a test.
struct Handles {
    std::vector<HANDLE> v;
    // Returns h so that a create call can be wrapped in place. A handle added here must not be
    // closed by the case as well, or the destructor would close it a second time.
    HANDLE Add(HANDLE h)
    {
        EXPECT_NE(h, nullptr);
        v.push_back(h);
        return h;
    }
    ~Handles()
    {
        for (HANDLE h : v)
            CloseHandle(h);
    }
};

// The events are unnamed, because CreateEvent refuses a name with ERROR_NOT_SUPPORTED, as a case
// below checks.
HANDLE NewEvent(Handles& hs, bool bManual, bool bInitial = false)
{
    return hs.Add(CreateEvent(nullptr, bManual, bInitial, nullptr));
}

// The exit code tells the outcomes apart: 7 when the event came, 1 when the wait timed out or
// failed.
DWORD WaitOnEvent(LPVOID pv) { return WaitForSingleObject(static_cast<HANDLE>(pv), kLong) == WAIT_OBJECT_0 ? 7 : 1; }
} // namespace

TEST(Events, AutoResetIsConsumedByOneWaitManualResetStaysSet)
{
    Handles hs;
    HANDLE hAuto = NewEvent(hs, false);
    HANDLE hManual = NewEvent(hs, true);
    EXPECT_EQ(WaitForSingleObject(hAuto, 0), WAIT_TIMEOUT);

    // A signal with no waiter stays set; two signals do not add up.
    ASSERT_TRUE(SetEvent(hAuto));
    ASSERT_TRUE(SetEvent(hAuto));
    EXPECT_EQ(WaitForSingleObject(hAuto, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(hAuto, 0), WAIT_TIMEOUT);

    ASSERT_TRUE(SetEvent(hManual));
    EXPECT_EQ(WaitForSingleObject(hManual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(hManual, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(hManual));
    EXPECT_EQ(WaitForSingleObject(hManual, 0), WAIT_TIMEOUT);

    // An event created as set behaves as if signalled once: the manual-reset one satisfies the
    // wait, and the auto-reset one below is used up by its first wait.
    EXPECT_EQ(WaitForSingleObject(NewEvent(hs, true, true), 0), WAIT_OBJECT_0);
    HANDLE hAutoSet = NewEvent(hs, false, true);
    EXPECT_EQ(WaitForSingleObject(hAutoSet, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(hAutoSet, 0), WAIT_TIMEOUT);
}

TEST(Events, OneSignalWakesOneWaiterOfAnAutoResetEventAndAllOfAManualOne)
{
    for (bool bManual : {false, true}) {
        Handles hs;
        HANDLE hEvent = NewEvent(hs, bManual);
        // Frees the waiter that the auto-reset event leaves blocked, since join would otherwise
        // never return. It is manual-reset so that it can release more than one.
        HANDLE hRelease = NewEvent(hs, true);
        std::atomic<int> nWoken{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 2; ++i) {
            waiters.emplace_back([&] {
                const HANDLE ah[] = {hEvent, hRelease};
                // Only index 0, hEvent, counts as woken. A waiter let go by hRelease gets
                // WAIT_OBJECT_0 + 1 and leaves the count alone.
                if (WaitForMultipleObjects(2, ah, FALSE, INFINITE) == WAIT_OBJECT_0)
                    ++nWoken;
            });
        }
        // The waiters may not be waiting yet, which does no harm because a signal without a waiter
        // stays set.
        SetEvent(hEvent);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Waits for the expected number of wake-ups but gives up after 10 seconds, so a missing
        // one shows as a failed count and not as a hang.
        while (nWoken < (bManual ? 2 : 1) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // room for a wrong second wake-up
        EXPECT_EQ(nWoken, bManual ? 2 : 1) << (bManual ? "manual" : "auto");
        SetEvent(hRelease);
        for (auto& t : waiters)
            t.join();
    }
}

TEST(Waits, WaitAnyReturnsTheLowestSignalledIndexAndConsumesOnlyThat)
{
    Handles hs;
    HANDLE ah[4];
    for (HANDLE& h : ah)
        h = NewEvent(hs, false);
    // The higher index is signalled first, so the result below shows that position decides and not
    // the order of the signals.
    SetEvent(ah[3]);
    SetEvent(ah[1]);
    EXPECT_EQ(WaitForMultipleObjects(4, ah, FALSE, 0), WAIT_OBJECT_0 + 1);
    // Index 3 is still set because the first wait consumed index 1 alone. After this wait nothing
    // is left and the third one times out.
    EXPECT_EQ(WaitForMultipleObjects(4, ah, FALSE, 0), WAIT_OBJECT_0 + 3);
    EXPECT_EQ(WaitForMultipleObjects(4, ah, FALSE, 0), WAIT_TIMEOUT);

    // A manual-reset event in front keeps winning.
    HANDLE hManual = NewEvent(hs, true, true);
    const HANDLE ahMixed[] = {ah[0], hManual, ah[2]};
    SetEvent(ah[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, ahMixed, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, ahMixed, FALSE, 0), WAIT_OBJECT_0 + 1);
    // The two waits above returned the manual-reset event at index 1, so the signal of ah[2]
    // behind it must still be there.
    EXPECT_EQ(WaitForSingleObject(ah[2], 0), WAIT_OBJECT_0);
}

TEST(Waits, TimeoutsRunTheirCourse)
{
    Handles hs;
    HANDLE h = NewEvent(hs, true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(h, 60), WAIT_TIMEOUT);
    // Only the lower bound is checked, since a loaded machine may wake the thread later than
    // asked.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));

    // A signal during a timed wait ends it.
    std::thread setter([&] {
        // The delay gives the main thread time to start waiting. The result is the same if it does
        // not, because the event stays set.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetEvent(h);
    });
    EXPECT_EQ(WaitForSingleObject(h, kLong), WAIT_OBJECT_0);
    setter.join();
}

TEST(Waits, FailuresReturnWaitFailedWithTheLastError)
{
    Handles hs;
    HANDLE hAuto = NewEvent(hs, false);
    // Created as set, so a wait that still reached the closed event would succeed and not merely
    // time out. It is kept out of hs because it is closed by hand.
    HANDLE hClosed = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(hClosed));
    // In the first case the bad handle is second, behind a valid one, and must still fail the
    // whole wait. The 65 handles are one more than the 64 that a single Windows wait accepts.
    struct Case {
        const char* what;
        std::vector<HANDLE> handles;
        BOOL bWaitAll;
        DWORD dwError;
    } cases[] = {
        {"closed handle", {hAuto, hClosed}, FALSE, ERROR_INVALID_HANDLE},
        {"null handle", {nullptr}, FALSE, ERROR_INVALID_HANDLE},
        {"no handles", {}, FALSE, ERROR_INVALID_PARAMETER},
        {"65 handles", std::vector<HANDLE>(65, hAuto), FALSE, ERROR_INVALID_PARAMETER},
        {"wait-all on an auto-reset event", {hAuto}, TRUE, ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        // Clears the error of the previous case, which could otherwise satisfy the check when two
        // cases in a row expect the same code.
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(c.handles.size()), c.handles.data(), c.bWaitAll, 0),
                  WAIT_FAILED)
            << c.what;
        EXPECT_EQ(GetLastError(), c.dwError) << c.what;
    }
    EXPECT_FALSE(CloseHandle(hClosed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEvent(hClosed));
    EXPECT_EQ(CreateEvent(nullptr, TRUE, FALSE, u"Global\\named"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST(ThreadHandles, SignalledAtTheEndWithTheExitCodeAndDuplicable)
{
    Handles hs;
    HANDLE hGo = NewEvent(hs, true);
    DWORD dwId = 0;
    // The thread starts suspended, so the checks up to ResumeThread see one that has not run. Its
    // exit code must already read STILL_ACTIVE.
    HANDLE hThread = CreateThread(nullptr, 0, &WaitOnEvent, hGo, CREATE_SUSPENDED, &dwId);
    ASSERT_NE(hThread, nullptr);
    EXPECT_NE(dwId, 0u);
    DWORD dwCode = 0;
    ASSERT_TRUE(GetExitCodeThread(hThread, &dwCode));
    EXPECT_EQ(dwCode, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(hThread, 0), WAIT_TIMEOUT);

    HANDLE hDup = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), hThread, GetCurrentProcess(), &hDup, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    // Closing the first handle must affect neither the thread nor the duplicate, which is used for
    // everything that follows.
    ASSERT_TRUE(CloseHandle(hThread));
    // ResumeThread returns the suspend count from before the call: 1 for the suspended thread,
    // then 0 once it runs.
    EXPECT_EQ(ResumeThread(hDup), 1u);
    EXPECT_EQ(ResumeThread(hDup), 0u);
    EXPECT_EQ(WaitForSingleObject(hDup, 0), WAIT_TIMEOUT); // still waiting for hGo
    SetEvent(hGo);
    EXPECT_EQ(WaitForSingleObject(hDup, kLong), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(hDup, 0), WAIT_OBJECT_0); // stays signalled
    ASSERT_TRUE(GetExitCodeThread(hDup, &dwCode));
    EXPECT_EQ(dwCode, 7u);
    ASSERT_TRUE(CloseHandle(hDup));
    EXPECT_EQ(WaitForSingleObject(hDup, 0), WAIT_FAILED);
}

TEST(ThreadHandles, WaitAllEndsWhenEveryThreadHasEnded)
{
    Handles hs;
    HANDLE hGo = NewEvent(hs, true);
    HANDLE hNever = NewEvent(hs, true);
    std::vector<HANDLE> threads;
    for (int i = 0; i < 3; ++i)
        threads.push_back(hs.Add(CreateThread(nullptr, 0, &WaitOnEvent, hGo, 0, nullptr)));
    // All three threads wait for the same hGo, so none has ended and the wait runs out after 20
    // ms.
    EXPECT_EQ(WaitForMultipleObjects(3, threads.data(), TRUE, 20), WAIT_TIMEOUT);
    SetEvent(hGo);
    EXPECT_EQ(WaitForMultipleObjects(3, threads.data(), TRUE, kLong), WAIT_OBJECT_0);
    // Wait-all also needs the manual-reset event that is never set.
    threads.push_back(hNever);
    // The three threads have ended and stay signalled, so hNever alone keeps this wait from
    // finishing.
    EXPECT_EQ(WaitForMultipleObjects(4, threads.data(), TRUE, 20), WAIT_TIMEOUT);
}

TEST(ThreadHandles, TheCurrentThreadCanBeDuplicatedEvenForAThreadStartedElsewhere)
{
    HANDLE hSelf = nullptr;
    DWORD dwId = 0;
    std::thread t([&] {
        dwId = GetCurrentThreadId();
        // GetCurrentThread gives a pseudo handle that means whichever thread uses it. The
        // duplicate has to be made inside t to get a real handle that the main thread can wait on.
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &hSelf, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        EXPECT_EQ(WaitForSingleObject(hSelf, 0), WAIT_TIMEOUT);
    });
    // The join comes before hSelf and dwId are read, because t writes both without a lock.
    t.join();
    ASSERT_NE(hSelf, nullptr);
    EXPECT_NE(dwId, GetCurrentThreadId());
    EXPECT_EQ(WaitForSingleObject(hSelf, kLong), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(hSelf));
    EXPECT_TRUE(CloseHandle(GetCurrentThread())); // a pseudo handle: nothing happens
    EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), nullptr, &hSelf, 0, FALSE, 0));
}

TEST(ThreadHandles, PrioritiesAreBestEffortAndEchoed)
{
    Handles hs;
    HANDLE hGo = NewEvent(hs, true, true);
    // Suspended, so that the priorities are set on a thread that has not run. hGo is already set,
    // and the thread therefore ends soon after it is resumed.
    HANDLE hThread = hs.Add(CreateThread(nullptr, 0, &WaitOnEvent, hGo, CREATE_SUSPENDED, nullptr));
    for (int n : {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL,
                  THREAD_PRIORITY_TIME_CRITICAL, THREAD_PRIORITY_NORMAL}) {
        EXPECT_TRUE(SetThreadPriority(hThread, n)) << n;
        EXPECT_EQ(GetThreadPriority(hThread), n);
    }
    // 7 is not a thread priority. The refused call must leave the last level of the loop,
    // THREAD_PRIORITY_NORMAL, in place.
    EXPECT_FALSE(SetThreadPriority(hThread, 7));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetThreadPriority(hThread), THREAD_PRIORITY_NORMAL);
    ResumeThread(hThread);
    EXPECT_EQ(WaitForSingleObject(hThread, kLong), WAIT_OBJECT_0);
    EXPECT_TRUE(SetThreadPriority(hThread, THREAD_PRIORITY_IDLE)); // ended: only recorded
}

TEST(ThreadHandles, PrioritiesAreNiceValuesOfTheOrdinaryScheduler)
{
    // Each step only lowers the priority, which any process may do. Idle must not be
    // SCHED_IDLE, whose processors the kernel treats as free for every thread that wakes.
    std::thread([] {
        for (auto [n, nNice] : {std::pair{THREAD_PRIORITY_NORMAL, 0}, {THREAD_PRIORITY_BELOW_NORMAL, 5},
                                {THREAD_PRIORITY_LOWEST, 10}, {THREAD_PRIORITY_IDLE, 19}}) {
            EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), n)) << n;
            EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER) << n;
            // Linux keeps a nice value per thread, so the thread id asks for this thread and not
            // for the whole process.
            EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), nNice) << n;
        }
    }).join();
}

TEST(CriticalSections, RecursiveAndExclusive)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    ASSERT_TRUE(TryEnterCriticalSection(&cs)); // the owner enters again
    // The probe needs another thread, since the owner would simply enter again.
    std::thread([&] { EXPECT_FALSE(TryEnterCriticalSection(&cs)); }).join();
    LeaveCriticalSection(&cs);
    // Two entries need two leaves: after the first the owner still holds the section once, and
    // only the second lets another thread in.
    std::thread([&] { EXPECT_FALSE(TryEnterCriticalSection(&cs)); }).join();
    LeaveCriticalSection(&cs);
    std::thread([&] {
        EXPECT_TRUE(TryEnterCriticalSection(&cs));
        LeaveCriticalSection(&cs);
    }).join();

    // A plain variable, so the lock alone protects its 4 x 10000 increments. One lost update would
    // leave it below 40000.
    long long nPlain = 0;
    LONG lCount = 0;
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            for (int j = 0; j < 10000; ++j) {
                CCriticalSectionLock lock(cs);
                ++nPlain;
                InterlockedIncrement(&lCount);
            }
        });
    }
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(nPlain, 40000);
    EXPECT_EQ(lCount, 40000);
    DeleteCriticalSection(&cs);
}

TEST(Interlocked, ReturnValuesFollowTheWindowsCalls)
{
    // The value runs 5, 6, 5, 2, 2, 9, 12. Increment and decrement return the new value, while the
    // exchange, compare and add calls return the old one.
    LONG l = 5;
    EXPECT_EQ(InterlockedIncrement(&l), 6);
    EXPECT_EQ(InterlockedDecrement(&l), 5);
    EXPECT_EQ(InterlockedExchange(&l, 2), 5);
    EXPECT_EQ(InterlockedCompareExchange(&l, 9, 3), 2); // no match: unchanged
    EXPECT_EQ(InterlockedCompareExchange(&l, 9, 2), 2);
    EXPECT_EQ(InterlockedExchangeAdd(&l, 3), 9);
    EXPECT_EQ(l, 12);
    l = 0x7FFFFFFF;
    EXPECT_EQ(InterlockedIncrement(&l), static_cast<LONG>(0x80000000u)); // wraps
}
