/*
 * Walks a list of retry steps with a position made of a step index and an attempt counter.
 * GetNextInterval moves the position and ShouldLog only looks at what it left, so for one failure
 * the interval is asked for first. Write leaves the position out, and Read starts it again at
 * zero.
 */
#include "core/RetrySchedule.h"

#include "core/ByteOrder.h"
#include "core/XStream.h"

void CRetrySchedule::Read(CXStream& rxs)
{
    const ULONG ulCount = rxs.ReadCount(sizeof(RETRYSTEP));
    // The old steps go only after ReadCount has accepted the count, so a corrupt one throws with
    // the schedule still whole.
    RemoveAll();
    Reset();
    const BYTE* pb = rxs.ReadBytes(ulCount * static_cast<ULONG>(sizeof(RETRYSTEP)));
    SetSize(ulCount);
    for (RETRYSTEP& step : *this) {
        step.ulInterval = LoadLE32(pb);
        step.usLogging = LoadLE16(pb + 4);
        step.usAttempts = LoadLE16(pb + 6);
        pb += sizeof(RETRYSTEP);
    }
}

void CRetrySchedule::Write(CXStream& rxs) const
{
    rxs.WriteULONG(GetSize());
    if (IsEmpty())
        return;
    BYTE* pb = rxs.Alloc(GetSize() * static_cast<ULONG>(sizeof(RETRYSTEP)));
    for (const RETRYSTEP& step : *this) {
        StoreLE32(pb, step.ulInterval);
        StoreLE16(pb + 4, step.usLogging);
        StoreLE16(pb + 6, step.usAttempts);
        pb += sizeof(RETRYSTEP);
    }
}

ULONG CRetrySchedule::GetNextInterval() noexcept
{
    if (m_ulCurrentIdx >= GetSize())
        return 0;
    const RETRYSTEP& step = begin()[m_ulCurrentIdx];
    if (step.usAttempts != 0 && m_usAttempts >= step.usAttempts)
        return 0;
    const ULONG ulInterval = step.ulInterval ? step.ulInterval : RETRY_DEFAULT_INTERVAL;
    // An unlimited step is not counted and never left, so steps behind it are not reached.
    if (step.usAttempts == 0)
        return ulInterval;
    m_usAttempts++;
    // With attempts 2 then 3, the second call moves to index 1 and counter 0. The last step keeps
    // its full counter, which makes the next call return 0.
    if (m_usAttempts == step.usAttempts && m_ulCurrentIdx + 1 < GetSize()) {
        m_ulCurrentIdx++;
        m_usAttempts = 0;
    }
    return ulInterval;
}

BOOL CRetrySchedule::ShouldLog() const noexcept
{
    if (m_ulCurrentIdx >= GetSize())
        return TRUE;
    ULONG ulIdx = m_ulCurrentIdx;
    // Between limited steps, a counter of 0 means that the failure just counted completed the step
    // before.
    if (m_usAttempts == 0 && ulIdx > 0 && begin()[ulIdx].usAttempts != 0)
        ulIdx--;
    const RETRYSTEP& step = begin()[ulIdx];
    switch (step.usLogging) {
    case RETRY_LOG_EACH:
        return TRUE;
    case RETRY_LOG_ONCE:
        return m_usAttempts == 0 || m_usAttempts == step.usAttempts;
    default:
        return FALSE;
    }
}
