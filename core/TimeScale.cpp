/*
 * Wraps the system's FILETIME conversion for 64-bit times, handing back the input on failure.
 */
#include "core/TimeScale.h"

DWORDLONG GMTToLocal(DWORDLONG dwlGMT) noexcept
{
    const FILETIME ftGMT = U64ToFileTime(dwlGMT);
    FILETIME ftLocal;
    if (!FileTimeToLocalFileTime(&ftGMT, &ftLocal))
        return dwlGMT;
    return FileTimeToU64(ftLocal);
}
