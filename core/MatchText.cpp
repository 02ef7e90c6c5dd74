/*
 * Tests a text against a pattern as a whole, as a prefix or anywhere inside, with or without
 * regard to case. MatchText replaces null pointers by empty texts before comparing, and leaves
 * only the caseless substring search to a helper.
 */
#include "core/MatchText.h"

#include "platform/base/Utf16.h"

namespace {

// The first occurrence of the pattern (cchPattern units) in the text, ignoring A-Z case.
BOOL ContainsNoCase(LPCWSTR pszText, LPCWSTR pszPattern, size_t cchPattern) noexcept
{
    const size_t cchText = WcsLen(pszText);
    // Besides being a quick answer, this keeps the unsigned cchText - cchPattern below from
    // wrapping.
    if (cchPattern > cchText)
        return FALSE;
    // Must come before the loop, where cchPattern - 1 would wrap for an empty pattern.
    if (cchPattern == 0)
        return TRUE;
    const WCHAR chFirst = WcToLowerAscii(pszPattern[0]);
    // The bound is inclusive: 5 units of text and 3 of pattern give the starts 0, 1 and 2.
    for (size_t i = 0; i <= cchText - cchPattern; i++)
        if (WcToLowerAscii(pszText[i]) == chFirst && WcsNICmp(pszText + i + 1, pszPattern + 1, cchPattern - 1) == 0)
            return TRUE;
    return FALSE;
}

} // namespace

BOOL MatchText(LPCWSTR pszText, LPCWSTR pszPattern, ULONG ulFlags) noexcept
{
    if (ulFlags & MATCH_NEVER)
        return FALSE;
    if (!pszText)
        pszText = u"";
    if (!pszPattern)
        pszPattern = u"";
    const bool bCase = (ulFlags & MATCH_CASE_SENSITIVE) != 0;
    if (ulFlags & MATCH_WHOLE_TEXT)
        return (bCase ? WcsCmp(pszText, pszPattern) : WcsICmp(pszText, pszPattern)) == 0;
    if (ulFlags & MATCH_BEGINS_WITH) {
        const size_t cch = WcsLen(pszPattern);
        return (bCase ? WcsNCmp(pszText, pszPattern, cch) : WcsNICmp(pszText, pszPattern, cch)) == 0;
    }
    if (bCase)
        return WcsStr(pszText, pszPattern) != nullptr;
    return ContainsNoCase(pszText, pszPattern, WcsLen(pszPattern));
}
