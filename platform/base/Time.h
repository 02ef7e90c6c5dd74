// Time: FILETIME (100 ns since 1601, UTC) from clock_gettime, local time with the offset in
// force now, the 32-bit tick count, and a seam through which tests fix "now" and the offset.
#pragma once

#include "platform/base/WinTypes.h"

#include <optional>

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1..12
    WORD wDayOfWeek;  // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// 100-ns intervals between 1601-01-01 and 1970-01-01.
inline constexpr DWORDLONG FILETIME_UNIX_EPOCH = 116444736000000000ull;
inline constexpr DWORDLONG FILETIME_PER_SECOND = 10000000ull;
inline constexpr DWORDLONG FILETIME_PER_MINUTE = 60ull * FILETIME_PER_SECOND;
inline constexpr DWORDLONG FILETIME_PER_DAY = 86400ull * FILETIME_PER_SECOND;

void GetSystemTimeAsFileTime(FILETIME* pft);
DWORDLONG GetSystemTimeU64();

// The time-zone bias in minutes as Windows counts it: UTC = local + bias (so UTC+1 is -60).
LONG GetTimeZoneBias();
// Local = UTC - bias, with the bias in force now (as the Windows call does).
BOOL FileTimeToLocalFileTime(const FILETIME* pftUtc, FILETIME* pftLocal);
BOOL LocalFileTimeToFileTime(const FILETIME* pftLocal, FILETIME* pftUtc);
// Calendar conversion; fails for times of 2^63 and above, as on Windows.
BOOL FileTimeToSystemTime(const FILETIME* pft, SYSTEMTIME* pst);
BOOL SystemTimeToFileTime(const SYSTEMTIME* pst, FILETIME* pft);
void GetLocalTime(SYSTEMTIME* pst);
void GetSystemTime(SYSTEMTIME* pst);

// Milliseconds of CLOCK_MONOTONIC, wrapping at 2^32.
DWORD GetTickCount();
void Sleep(DWORD dwMilliseconds);

// Test seam. A fixed "now" (FILETIME units) and a fixed bias (minutes, Windows sign) replace
// the clock and the zone until cleared with std::nullopt. Clearing the bias also forgets the
// offset read for the current minute, so that a zone set since (TZ and tzset) is read afresh.
// Neither touches the tick count, which has a seam of its own: a fixed tick count replaces the
// monotonic clock in GetTickCount until cleared (timers and waits that do not read GetTickCount
// keep running on the real clock).
void SetTestSystemTime(std::optional<DWORDLONG> now);
void SetTestTimeZoneBias(std::optional<LONG> biasMinutes);
void SetTestTickCount(std::optional<DWORD> ticks);
