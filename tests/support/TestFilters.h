// Filters the tests subscribe with.
#pragma once

#include "core/Filter.h"
#include "core/LogMsg.h"
#include "core/Selector.h"

// A filter of one selector that excludes the types of ulExcludedTypes; blInclusion as the
// filter's.
inline CFilter OneTypeSelector(ULONG ulExcludedTypes, BOOL blInclusion)
{
    CFilter filter;
    CLXRefPtr<CSelector> pSel(new CSelector);
    pSel->m_ulExcludedTypes = ulExcludedTypes;
    filter.m_asMain.Add(pSel);
    filter.m_blInclusion = blInclusion;
    return filter;
}

// A filter whose one selector excludes every type: it lets nothing through.
inline CFilter RejectAll()
{
    return OneTypeSelector(0xFFFFFFFF, TRUE);
}

// A filter that keeps the server's service messages out and lets every other message pass.
inline CFilter NoServiceMessages()
{
    return OneTypeSelector(~_LX_INTERNAL, FALSE);
}
