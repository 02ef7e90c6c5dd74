/*
 * Turns a retry step's stored numbers into display text, registering the list strings before a
 * text is looked up by id.
 */
#include "viewer/RetryStepText.h"

#include "core/RetrySchedule.h"
#include "platform/qt/QtString.h"
#include "viewer/ListControlStrings.h"

namespace {

constexpr ULONG kMillisecondsPerMinute = 60000;

} // namespace

QString FormatRetryAttempts(USHORT nAttempts)
{
    RegisterListControlStrings();
    if (nAttempts == 0)
        return LoadQString(IDS_RETRY_INFINITE);
    return QString::number(nAttempts);
}

QString FormatRetryInterval(ULONG ulInterval)
{
    // Integer division drops the remainder: 90000 ms shows 1, 59999 ms shows 0.
    return QString::number(ulInterval / kMillisecondsPerMinute);
}

QString FormatRetryLog(USHORT nLogging)
{
    RegisterListControlStrings();
    // The server logs nothing for any mode beyond "Never".
    const USHORT nShown = nLogging < RETRY_LOG_NEVER ? nLogging : RETRY_LOG_NEVER;
    // The mode is added to the first id, so the three text ids must be consecutive and in mode
    // order.
    return LoadQString(IDS_RETRY_LOG_EACH + nShown);
}
