// The clocks on which a selector's time range is read, the selector's time flags, and the
// conversion of a GMT time to this computer's local time.
//
// Times are FILETIME values (100-ns units since 1601) held as DWORDLONG; one day is
// FILETIME_PER_DAY (864000000000) units, one minute FILETIME_PER_MINUTE (600000000).
#pragma once

#include "platform/base/Time.h"
#include "platform/base/WinTypes.h"

enum ETimeScale : USHORT {
    timeGMT = 0,    // the message's GMT time
    timeLocal = 1,  // GMT converted to this computer's local time (GMTToLocal)
    timeSource = 2, // the source's local time: GMT minus the message's bias in minutes
};                  // any other value is read as timeGMT

// Time flags of a selector (CSelector::m_bTimeFlags).
inline constexpr BYTE SELTIME_FROM_DATE = 0x01;  // the editor's from date was entered (no part in matching)
inline constexpr BYTE SELTIME_FROM_TIME = 0x02;  // the editor's from time was entered (no part in matching)
inline constexpr BYTE SELTIME_TO_DATE = 0x04;    // the editor's to date was entered (no part in matching)
inline constexpr BYTE SELTIME_TO_TIME = 0x08;    // the editor's to time was entered (no part in matching)
inline constexpr BYTE SELTIME_FROM_TODAY = 0x10; // the from bound is today at the stored time of day
inline constexpr BYTE SELTIME_TO_TODAY = 0x20;   // the to bound is today at the stored time of day
inline constexpr BYTE SELTIME_DAILY = 0x80;      // a daily window between the two days; else one linear span

// GMT to local time with the computer's current time-zone rules (FileTimeToLocalFileTime).
// Should the system refuse the conversion, the GMT time is returned unchanged.
DWORDLONG GMTToLocal(DWORDLONG dwlGMT) noexcept;
