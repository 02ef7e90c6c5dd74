/*
 * Converts between tick counts and the separate date and time values of dialog fields. Both
 * directions work in whole seconds and leave the time zone alone, and the day length splits a
 * count into its date and its time of day.
 */
#include "viewer/DateTimeTicks.h"

#include "platform/base/Time.h"

namespace {

constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;
// The date a time alone is given without one.
constexpr WORD kDefaultYear = 1998;

} // namespace

QDateTime TimeOfDayFromTicks(ULONGLONG ullTicks)
{
    // The remainder drops the whole days, so the seconds stay below 86400: 3661 of them give
    // 01:01:01.
    const int s = static_cast<int>((ullTicks % kTicksPerDay) / FILETIME_PER_SECOND);
    return QDateTime(QDate(1899, 12, 30),
                     QTime(s / kSecondsPerHour, (s % kSecondsPerHour) / kSecondsPerMinute, s % kSecondsPerMinute));
}

ULONGLONG TicksFromDateTime(const QDate& date, const QTime& time)
{
    const bool bDate = date.isValid();
    const bool bTime = time.isValid();
    if (!bDate && !bTime)
        return 0;
    SYSTEMTIME st{};
    if (bDate) {
        st.wYear = static_cast<WORD>(date.year());
        st.wMonth = static_cast<WORD>(date.month());
        st.wDay = static_cast<WORD>(date.day());
    } else {
        st.wYear = kDefaultYear;
        st.wMonth = 1;
        st.wDay = 1;
    }
    if (bTime) {
        st.wHour = static_cast<WORD>(time.hour());
        st.wMinute = static_cast<WORD>(time.minute());
        st.wSecond = static_cast<WORD>(time.second());
    }
    FILETIME ft{};
    // A date that the conversion refuses gives 0, the same result as two empty fields.
    if (!SystemTimeToFileTime(&st, &ft))
        return 0;
    const ULONGLONG ullTicks = FileTimeToU64(ft);
    return bDate ? ullTicks : ullTicks % kTicksPerDay;
}
