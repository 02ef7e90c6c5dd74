/*
 * Measures the process's private memory and turns the result into a pause or continue request,
 * which is posted to the main thread and not carried out here.
 */
#include "server/MemoryWatch.h"

#include "core/ServerConfig.h"
#include "platform/base/OSVersion.h"
#include "platform/files/ServerHelpers.h"
#include "server/Globals.h"

EMemoryWatch JudgeMemory(LONG lState, DWORDLONG dwlMeasure, DWORDLONG dwlBase, ULONG ulMaxMemSize) noexcept
{
    if (lState == SERVER_SUSPENDED) {
        // The test against the base comes first because the unsigned subtraction would wrap below
        // it. With a base of 20 MB and a maximum of 100 MB the server continues below 90 MB, while
        // suspending takes more than 120 MB.
        if (dwlMeasure < dwlBase || static_cast<double>(dwlMeasure - dwlBase) < 0.7 * ulMaxMemSize)
            return EMemoryWatch::kContinue;
    } else if (lState != SERVER_PAUSED) {
        if (dwlMeasure > dwlBase && dwlMeasure - dwlBase > ulMaxMemSize)
            return EMemoryWatch::kSuspend;
    }
    return EMemoryWatch::kNothing;
}

void WatchMemory()
{
    // Without a configuration there is no maximum to judge by.
    if (!gbls.m_pConfig)
        return;
    const DWORDLONG dwlMeasure = g_osv.IsNT() ? GetPrivateMemoryNT() : GetPrivateMemory9x();
    switch (JudgeMemory(gbls.GetState(), dwlMeasure, gbls.m_dwlBaseMemory, gbls.m_pConfig->m_ulMaxMemSize)) {
    case EMemoryWatch::kSuspend:
        gbls.PostMainMessage(MSG_MAIN_PAUSE, 0, TRUE);
        break;
    case EMemoryWatch::kContinue:
        gbls.PostMainMessage(MSG_MAIN_CONTINUE, 0, TRUE);
        break;
    case EMemoryWatch::kNothing:
        break;
    }
}
