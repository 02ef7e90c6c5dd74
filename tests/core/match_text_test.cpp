/*
 * Runs MatchText over a table of texts, patterns and flags and checks each result, pinning which
 * flag wins when several are set: never beats whole text, and whole text beats begins-with.
 */
#include "core/MatchText.h"

#include <gtest/gtest.h>

TEST(MatchText, FlagsDecideHowTextAndPatternCompare)
{
    // Short names keep each row on one line; a row with 0 searches anywhere and ignores case.
    constexpr ULONG WHOLE = MATCH_WHOLE_TEXT, CASE = MATCH_CASE_SENSITIVE, NEVER = MATCH_NEVER,
                    BEGINS = MATCH_BEGINS_WITH;
    // The last rows hold units that differ only by 0x20, as 'A' and 'a' do: '[' is 0x5B and '{'
    // 0x7B, so folding without a range check would wrongly match them.
    struct Case {
        const char16_t* pszText;
        const char16_t* pszPattern;
        ULONG ulFlags;
        BOOL blMatch;
    } cases[] = {
        // never, even for equal texts
        {u"abc", u"abc", NEVER, FALSE},
        {u"abc", u"abc", NEVER | WHOLE, FALSE},
        // whole text
        {u"abc", u"ABC", WHOLE, TRUE},
        {u"abc", u"ABC", WHOLE | CASE, FALSE},
        {u"abc", u"abc", WHOLE | CASE, TRUE},
        {u"abcd", u"abc", WHOLE, FALSE},
        {u"abc", u"abc", WHOLE | BEGINS, TRUE},
        {u"abcd", u"abc", WHOLE | BEGINS, FALSE}, // whole text comes first
        // begins with
        {u"Error 5", u"Err", BEGINS, TRUE},
        {u"An Error", u"Err", BEGINS, FALSE},
        {u"error 5", u"Err", BEGINS, TRUE},
        {u"error 5", u"Err", BEGINS | CASE, FALSE},
        {u"Er", u"Err", BEGINS, FALSE},
        // anywhere
        {u"An Error", u"err", 0, TRUE},
        {u"An Error", u"err", CASE, FALSE},
        {u"An Error", u"Err", CASE, TRUE},
        {u"xxABC", u"abc", 0, TRUE},
        {u"ab", u"abc", 0, FALSE},
        {u"ab", u"abc", CASE, FALSE},
        {u"", u"a", 0, FALSE},
        {u"abc", u"", 0, TRUE},
        {u"aab", u"ab", 0, TRUE},
        // only A-Z fold
        {u"[x]", u"{X}", 0, FALSE},
        {u"\u00C9t\u00E9", u"\u00E9T\u00C9", WHOLE, FALSE},
        {u"\u00C9t\u00E9", u"\u00C9T\u00E9", WHOLE, TRUE},
    };
    // The reference matters: &c - cases is the row's index only while c is the array element
    // itself. std::hex stays in force, so row 16 prints as 10.
    for (const Case& c : cases)
        EXPECT_EQ(MatchText(c.pszText, c.pszPattern, c.ulFlags), c.blMatch)
            << "flags " << std::hex << c.ulFlags << " case " << (&c - cases);
}
