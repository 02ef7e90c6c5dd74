// Between the dates and times of the dialogs' fields and tick counts (100-ns units since
// 1601-01-01, the fields' values as they stand, with no change of time zone). An invalid
// (null) QDate or QTime stands for a field left empty.
#pragma once

#include "platform/base/WinTypes.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

inline constexpr ULONGLONG kTicksPerDay = 864000000000ull;

// The time of day a tick count holds, on the zero date 1899-12-30, to the second.
QDateTime TimeOfDayFromTicks(ULONGLONG ullTicks);
// The date and time as a tick count: date plus time of day (midnight without a time); without
// a date the time of day alone; 0 with neither.
ULONGLONG TicksFromDateTime(const QDate& date, const QTime& time);
