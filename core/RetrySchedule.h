// The retry schedule of a message handler or forwarder: the steps the server walks after a
// failure to create a handler or to reach another server. Each step has an interval to wait
// before the next attempt, a logging mode and a number of attempts (0 = without limit); the
// server asks GetNextInterval after each failed attempt, ShouldLog whether to report that
// failure, and calls Reset after a success.
//
// Record (step array): ULONG count, then count steps of 8 bytes each, copied as RETRYSTEP
// lies in memory: interval, logging, attempts, little-endian.
#pragma once

#include "core/LXArray.h"

class CXStream;

inline constexpr ULONG RETRY_DEFAULT_INTERVAL = 60000; // ms; an interval of 0 stands for it

// Logging modes (RETRYSTEP::usLogging); any other value logs nothing.
inline constexpr USHORT RETRY_LOG_EACH = 0;  // log every failure ("Each")
inline constexpr USHORT RETRY_LOG_ONCE = 1;  // log once ("Once")
inline constexpr USHORT RETRY_LOG_NEVER = 2; // never ("Never")

struct RETRYSTEP {
    ULONG ulInterval = RETRY_DEFAULT_INTERVAL; // ms before the next attempt; 0 is used as 60000
    USHORT usLogging = RETRY_LOG_EACH;
    USHORT usAttempts = 0;                     // attempts on this step; 0 = unlimited ("Infinite")

    void Set(USHORT usAttemptsNew, ULONG ulIntervalNew, USHORT usLoggingNew) noexcept
    {
        usAttempts = usAttemptsNew;
        ulInterval = ulIntervalNew;
        usLogging = usLoggingNew;
    }
    friend bool operator==(const RETRYSTEP&, const RETRYSTEP&) = default;
};
static_assert(sizeof(RETRYSTEP) == 8, "a retry step travels as its 8 bytes");

class CRetrySchedule : public CLXArray<RETRYSTEP> {
public:
    CRetrySchedule() noexcept = default;
    // Copying copies the steps, the current index and the counter.
    CRetrySchedule(const CRetrySchedule&) = default;
    CRetrySchedule& operator=(const CRetrySchedule&) = default;

    // Reads the step array into the schedule, which is emptied first; index and counter 0.
    // A count beyond the remaining bytes throws CXException(XERR_CORRUPT).
    void Read(CXStream& rxs);
    void Write(CXStream& rxs) const;

    // After a failed attempt: the milliseconds to wait before the next one, 0 to give up
    // (an empty schedule, or the last step's limited attempts used up). Counts the attempt on
    // a limited step and moves on to the next step when the current one is complete.
    ULONG GetNextInterval() noexcept;
    // Whether the failure just counted by GetNextInterval is to be reported. The failure that
    // completes a limited step is judged by that step when the counter has moved on.
    BOOL ShouldLog() const noexcept;
    // After a success: back to the first step.
    void Reset() noexcept
    {
        m_ulCurrentIdx = 0;
        m_usAttempts = 0;
    }

    ULONG m_ulCurrentIdx = 0; // index of the current step
    USHORT m_usAttempts = 0;  // attempts counted on the current step
};
