#include "server/MemoryWatch.h"

#include "core/ServerConfig.h"
#include "platform/OSVersion.h"
#include "platform/ServerHelpers.h"
#include "server/Globals.h"

EMemoryVerdict JudgeMemoryUse(LONG lState, DWORDLONG dwlMeasure, DWORDLONG dwlBase, ULONG ulMaxMemSize) noexcept
{
    if (lState == SERVER_SUSPENDED) {
        if (dwlMeasure < dwlBase || static_cast<double>(dwlMeasure - dwlBase) < 0.7 * ulMaxMemSize)
            return EMemoryVerdict::kContinue;
    } else if (lState != SERVER_PAUSED) {
        if (dwlMeasure > dwlBase && dwlMeasure - dwlBase > ulMaxMemSize)
            return EMemoryVerdict::kSuspend;
    }
    return EMemoryVerdict::kNone;
}

void WatchMemoryUse()
{
    if (!gbls.m_pConfig)
        return;
    const DWORDLONG dwlMeasure = g_osv.IsNT() ? GetPrivateMemoryNT() : GetPrivateMemory9x();
    switch (JudgeMemoryUse(gbls.GetState(), dwlMeasure, gbls.m_dwlBaseMemory, gbls.m_pConfig->m_ulMaxMemSize)) {
    case EMemoryVerdict::kSuspend: gbls.PostMainMessage(MSG_MAIN_PAUSE, 0, TRUE); break;
    case EMemoryVerdict::kContinue: gbls.PostMainMessage(MSG_MAIN_CONTINUE, 0, TRUE); break;
    case EMemoryVerdict::kNone: break;
    }
}
