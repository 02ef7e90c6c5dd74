// The texts of a retry step, as the retry schedule's lists show them.
#pragma once

#include "platform/base/WinTypes.h"

#include <QString>

// The number of attempts; 0 is "Infinite".
QString FormatRetryAttempts(USHORT nAttempts);
// The interval in whole minutes (milliseconds / 60000, rounded down).
QString FormatRetryInterval(ULONG ulInterval);
// The logging mode: "Each", "Once", "Never"; any value above 2 logs nothing, so it is "Never".
QString FormatRetryLog(USHORT nLogging);
