#include "platform/objects/Wait.h"

#include "platform/objects/KernelObject.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <poll.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, rounded up so that a wait never ends early; -1 for
// no deadline.
int RemainingMs(bool bInfinite, Clock::time_point deadline)
{
    if (bInfinite)
        return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// How long one poll may sleep: the time left, cut to the shortest recheck of the objects.
int SleepMs(const std::vector<std::shared_ptr<CKernelObject>>& objects, int msLeft)
{
    int ms = msLeft;
    for (const auto& p : objects) {
        const int recheck = p->RecheckMs();
        if (recheck >= 0 && (ms < 0 || recheck < ms))
            ms = recheck;
    }
    return ms;
}
} // namespace

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds)
{
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || lpHandles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    if (nCount == 1 && !bWaitAll) {
        // One object that can wait on its own needs none of the poll's lists.
        std::shared_ptr<CKernelObject> p = ReferenceKernelObject(lpHandles[0]);
        if (!p)
            return WAIT_FAILED;
        DWORD dwAlone = WAIT_FAILED;
        if (p->WaitAlone(dwMilliseconds, &dwAlone))
            return dwAlone;
    }
    std::vector<std::shared_ptr<CKernelObject>> objects;
    objects.reserve(nCount);
    for (DWORD i = 0; i < nCount; ++i) {
        std::shared_ptr<CKernelObject> p = ReferenceKernelObject(lpHandles[i]);
        if (!p)
            return WAIT_FAILED;
        if (bWaitAll && p->IsConsumedByWait()) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(p));
    }

    const bool bInfinite = dwMilliseconds == INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bInfinite ? 0 : dwMilliseconds);
    std::vector<pollfd> fds;
    std::vector<CKernelObject*> announced;
    const auto Withdraw = [&announced] {
        for (CKernelObject* p : announced)
            p->WithdrawSleeper();
        announced.clear();
    };
    // The lowest index signalled, or nCount.
    const auto TakeFirst = [&]() -> DWORD {
        for (DWORD i = 0; i < nCount; ++i) {
            if (objects[i]->TryAcquire())
                return i;
        }
        return nCount;
    };
    const auto Result = [&](DWORD i) { return (objects[i]->TakeAbandoned() ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i; };
    int cSpins = 0;
    if (!bWaitAll && dwMilliseconds != 0) {
        for (const auto& p : objects)
            cSpins = std::max(cSpins, p->SpinCount());
    }
    for (;;) {
        fds.clear();
        if (!bWaitAll) {
            if (const DWORD i = TakeFirst(); i < nCount)
                return Result(i);
            // Before the first sleep only: a wait that slept once is a long one.
            for (; cSpins > 0; --cSpins) {
                PauseInSpin();
                if (const DWORD i = TakeFirst(); i < nCount)
                    return Result(i);
            }
            const int msLeft = RemainingMs(bInfinite, deadline);
            if (msLeft == 0)
                return WAIT_TIMEOUT;
            for (const auto& p : objects) {
                if (p->AnnounceSleeper())
                    announced.push_back(p.get());
            }
            // The last look, now that a signal from here on makes the descriptors readable.
            if (!announced.empty()) {
                if (const DWORD i = TakeFirst(); i < nCount) {
                    Withdraw();
                    return Result(i);
                }
            }
            for (const auto& p : objects)
                fds.push_back(pollfd{p->WaitFd(), POLLIN, 0});
            const int nPolled = poll(fds.data(), fds.size(), SleepMs(objects, msLeft));
            const int nErrno = errno;
            Withdraw();
            if (nPolled < 0 && nErrno != EINTR) {
                SetLastErrorFromErrno(nErrno);
                return WAIT_FAILED;
            }
            continue;
        } else {
            // Poll only the objects not yet signalled: the others stay readable.
            for (const auto& p : objects) {
                if (!p->TryAcquire())
                    fds.push_back(pollfd{p->WaitFd(), POLLIN, 0});
            }
            if (fds.empty())
                return WAIT_OBJECT_0;
        }
        const int msLeft = RemainingMs(bInfinite, deadline);
        if (msLeft == 0)
            return WAIT_TIMEOUT;
        if (poll(fds.data(), fds.size(), SleepMs(objects, msLeft)) < 0 && errno != EINTR) {
            SetLastErrorFromErrno(errno);
            return WAIT_FAILED;
        }
    }
}
