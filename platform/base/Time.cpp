/*
 * Reads the system clocks and converts between FILETIME counts, calendar fields and local time.
 * The calls for the current time start from GetSystemTimeU64; local time is that count shifted by
 * GetTimeZoneBias, and calendar fields are worked out from the whole days since 1601 and the rest
 * of the day. The shared state is a set of atomics: a flag and a value for each of the three test
 * overrides, and a cache of the zone's bias. No lock guards them, so the order of the stores
 * matters.
 */
#include "platform/base/Time.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace {
// Each override stores its value first and then sets its flag with release order; a reader that
// sees the flag with acquire order therefore also sees the value.
std::atomic<bool> g_blFixedNow{false};
std::atomic<DWORDLONG> g_ullFixedNow{0};
std::atomic<bool> g_blFixedBias{false};
std::atomic<LONG> g_lFixedBias{0};
// The bias of the current minute: (minute since 1970 << 16) | the bias's 16 bits; -1 = none.
std::atomic<LONGLONG> g_llBiasCache{-1};
std::atomic<bool> g_blFixedTicks{false};
std::atomic<DWORD> g_dwFixedTicks{0};

// Days from 1601-01-01 to a civil date (proleptic Gregorian).
LONGLONG DaysFromCivil(LONGLONG y, unsigned m, unsigned d)
{
    // Years are counted from 1 March, so that a leap day is the last day of its year and the month
    // lengths follow one formula. Eras are blocks of 400 years, or 146097 days. For 2001-03-07:
    // era 5, yoe 1, doy 6, doe 371, which gives day 11388 since 1970 and 146162 since 1601.
    y -= m <= 2;
    const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const LONGLONG daysSince1970 = era * 146097 + static_cast<LONGLONG>(doe) - 719468;
    return daysSince1970 + 134774; // 1601-01-01 .. 1970-01-01 is 134774 days
}

void CivilFromDays(LONGLONG z1601, LONGLONG& y, unsigned& m, unsigned& d)
{
    // The inverse of DaysFromCivil: moves the origin to 0000-03-01 and peels off era, year and
    // month. Day 146162 becomes z = 730856, era 5, doe 371, yoe 1, doy 6, mp 0, and so 2001-03-07.
    LONGLONG z = z1601 - 134774 + 719468;
    const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<LONGLONG>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, so the calendar year is one
    // higher.
    y += m <= 2;
}
} // namespace

DWORDLONG GetSystemTimeU64()
{
    if (g_blFixedNow.load(std::memory_order_acquire))
        return g_ullFixedNow.load(std::memory_order_relaxed);
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return FILETIME_UNIX_EPOCH + static_cast<DWORDLONG>(ts.tv_sec) * FILETIME_PER_SECOND +
           static_cast<DWORDLONG>(ts.tv_nsec) / 100;
}

void GetSystemTimeAsFileTime(FILETIME* pft)
{
    *pft = U64ToFileTime(GetSystemTimeU64());
}

LONG GetTimeZoneBias()
{
    if (g_blFixedBias.load(std::memory_order_acquire))
        return g_lFixedBias.load(std::memory_order_relaxed);
    // The offset changes only at whole minutes; the conversion of "now" is cached for the
    // current minute, since filters ask for it for every message.
    time_t now = time(nullptr);
    // The key is the real clock's minute, also while a test has fixed the system time.
    LONGLONG minute = static_cast<LONGLONG>(now) / 60;
    LONGLONG cached = g_llBiasCache.load(std::memory_order_relaxed);
    // Key and bias share one atomic, so a reader can never pair the minute of one store with the
    // bias of another. The cast to SHORT brings the sign back: a bias of -60 is kept as 0xFFC4 and
    // read as -60.
    if (cached >> 16 == minute)
        return static_cast<LONG>(static_cast<SHORT>(cached & 0xFFFF));
    tm local{};
    if (!localtime_r(&now, &local))
        return 0;
    // tm_gmtoff counts seconds east of UTC, hence the change of sign: 3600 becomes -60.
    LONG lBias = static_cast<LONG>(-local.tm_gmtoff / 60);
    g_llBiasCache.store((minute << 16) | static_cast<USHORT>(static_cast<SHORT>(lBias)), std::memory_order_relaxed);
    return lBias;
}

BOOL FileTimeToLocalFileTime(const FILETIME* pftUtc, FILETIME* pftLocal)
{
    // A negative bias wraps when cast to unsigned, and the subtraction modulo 2^64 then adds its
    // size: -60 moves the time one hour forward.
    LONGLONG bias = static_cast<LONGLONG>(GetTimeZoneBias()) * static_cast<LONGLONG>(FILETIME_PER_MINUTE);
    *pftLocal = U64ToFileTime(FileTimeToU64(*pftUtc) - static_cast<DWORDLONG>(bias));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* pftLocal, FILETIME* pftUtc)
{
    LONGLONG bias = static_cast<LONGLONG>(GetTimeZoneBias()) * static_cast<LONGLONG>(FILETIME_PER_MINUTE);
    *pftUtc = U64ToFileTime(FileTimeToU64(*pftLocal) + static_cast<DWORDLONG>(bias));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* pft, SYSTEMTIME* pst)
{
    DWORDLONG v = FileTimeToU64(*pft);
    if (v >= 0x8000000000000000ull)
        return FALSE;
    LONGLONG days = static_cast<LONGLONG>(v / FILETIME_PER_DAY);
    DWORDLONG rest = v % FILETIME_PER_DAY;
    LONGLONG y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    // Counts below 2^63 reach into the year 30828, one past the last year that
    // SystemTimeToFileTime accepts. The output is still untouched at this point.
    if (y > 30827)
        return FALSE;
    pst->wYear = static_cast<WORD>(y);
    pst->wMonth = static_cast<WORD>(m);
    pst->wDay = static_cast<WORD>(d);
    pst->wDayOfWeek = static_cast<WORD>((days + 1) % 7); // 1601-01-01 was a Monday
    pst->wHour = static_cast<WORD>(rest / (3600 * FILETIME_PER_SECOND));
    pst->wMinute = static_cast<WORD>(rest / FILETIME_PER_MINUTE % 60);
    pst->wSecond = static_cast<WORD>(rest / FILETIME_PER_SECOND % 60);
    // Units of 100 ns below a whole millisecond are dropped, so a round trip through SYSTEMTIME
    // can lose up to 9999 of them.
    pst->wMilliseconds = static_cast<WORD>(rest / 10000 % 1000);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* pst, FILETIME* pft)
{
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // wDayOfWeek is not looked at; the date alone decides. A refused date leaves *pft unchanged.
    if (pst->wYear < 1601 || pst->wYear > 30827 || pst->wMonth < 1 || pst->wMonth > 12 || pst->wDay < 1 ||
        pst->wHour > 23 || pst->wMinute > 59 || pst->wSecond > 59 || pst->wMilliseconds > 999)
        return FALSE;
    bool leap = (pst->wYear % 4 == 0 && pst->wYear % 100 != 0) || pst->wYear % 400 == 0;
    unsigned dim = kDays[pst->wMonth - 1] + (pst->wMonth == 2 && leap ? 1 : 0);
    if (pst->wDay > dim)
        return FALSE;
    LONGLONG days = DaysFromCivil(pst->wYear, pst->wMonth, pst->wDay);
    DWORDLONG v = static_cast<DWORDLONG>(days) * FILETIME_PER_DAY +
                  (static_cast<DWORDLONG>(pst->wHour) * 3600 + pst->wMinute * 60ull + pst->wSecond) *
                      FILETIME_PER_SECOND +
                  static_cast<DWORDLONG>(pst->wMilliseconds) * 10000;
    *pft = U64ToFileTime(v);
    return TRUE;
}

void GetSystemTime(SYSTEMTIME* pst)
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    FileTimeToSystemTime(&ft, pst);
}

void GetLocalTime(SYSTEMTIME* pst)
{
    FILETIME ft, lft;
    GetSystemTimeAsFileTime(&ft);
    FileTimeToLocalFileTime(&ft, &lft);
    FileTimeToSystemTime(&lft, pst);
}

DWORD GetTickCount()
{
    if (g_blFixedTicks.load(std::memory_order_acquire))
        return g_dwFixedTicks.load(std::memory_order_relaxed);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    DWORDLONG ms = static_cast<DWORDLONG>(ts.tv_sec) * 1000 + static_cast<DWORDLONG>(ts.tv_nsec) / 1000000;
    // The cut to 32 bits makes the count wrap after about 49.7 days; an unsigned difference of two
    // counts stays right across one wrap.
    return static_cast<DWORD>(ms);
}

void Sleep(DWORD dwMilliseconds)
{
    timespec ts{static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000L};
    // nanosleep writes the time still left into ts, so a sleep broken by a signal goes on for the
    // remainder and does not start over.
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

void SetTestSystemTime(std::optional<DWORDLONG> now)
{
    if (now) {
        g_ullFixedNow.store(*now, std::memory_order_relaxed);
        g_blFixedNow.store(true, std::memory_order_release);
    } else {
        g_blFixedNow.store(false, std::memory_order_release);
    }
}

void SetTestTimeZoneBias(std::optional<LONG> biasMinutes)
{
    if (biasMinutes) {
        g_lFixedBias.store(*biasMinutes, std::memory_order_relaxed);
        g_blFixedBias.store(true, std::memory_order_release);
    } else {
        g_blFixedBias.store(false, std::memory_order_release);
        g_llBiasCache.store(-1, std::memory_order_relaxed); // read the zone afresh
    }
}

void SetTestTickCount(std::optional<DWORD> ticks)
{
    if (ticks) {
        g_dwFixedTicks.store(*ticks, std::memory_order_relaxed);
        g_blFixedTicks.store(true, std::memory_order_release);
    } else {
        g_blFixedTicks.store(false, std::memory_order_release);
    }
}
