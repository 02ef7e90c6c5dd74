// The retry steps of the tests, written as the dialog and the records read them.
#pragma once

#include "core/RetrySchedule.h"

// A step of so many attempts, the interval in milliseconds and the logging mode.
inline RETRYSTEP Step(USHORT usAttempts, ULONG ulInterval, USHORT usLogging)
{
    RETRYSTEP step;
    step.Set(usAttempts, ulInterval, usLogging);
    return step;
}
