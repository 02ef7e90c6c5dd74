/*
 * Builds each filter around one new selector, whose mask of excluded types is read together with
 * the filter's inclusion flag.
 */
#include "support/TestFilters.h"

CFilter OneTypeSelector(ULONG ulExcludedTypes, BOOL blInclusion)
{
    CFilter filter;
    CLXRefPtr<CSelector> pSel(new CSelector);
    pSel->m_ulExcludedTypes = ulExcludedTypes;
    filter.m_asMain.Add(pSel);
    filter.m_blInclusion = blInclusion;
    return filter;
}

CFilter RejectAll()
{
    return OneTypeSelector(0xFFFFFFFF, TRUE);
}

CFilter NoServiceMessages()
{
    // The mask excludes every type but _LX_INTERNAL, so the selector takes service messages only,
    // and FALSE turns that selection into what is kept out.
    return OneTypeSelector(~_LX_INTERNAL, FALSE);
}
