/*
 * Translates between a reset choice (a radio index and a check) and its stored text, where empty
 * text means no reset.
 */
#include "viewer/CookieReset.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::u16string_view kBegin = u"Begin";
constexpr std::u16string_view kEnd = u"End";

// Folds A to Z only, independent of the locale.
char16_t LowerAscii(char16_t ch)
{
    return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch - u'A' + u'a') : ch;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return LowerAscii(x) == LowerAscii(y); });
}

} // namespace

CLXString MakeCookieReset(int iRadio, BOOL bReset)
{
    if (!bReset)
        return CLXString();
    if (iRadio == COOKIE_RESET_BEGIN)
        return CLXString(kBegin);
    if (iRadio == COOKIE_RESET_END)
        return CLXString(kEnd);
    return CLXString();
}

// "END" gives a reset with the end radio; other non-empty text gives a reset with begin, and empty
// text gives begin without one.
void ReadCookieReset(const CLXString& lxsText, int& iRadio, BOOL& bReset)
{
    bReset = lxsText.View().empty() ? FALSE : TRUE;
    iRadio = EqualsNoCase(lxsText.View(), kEnd) ? COOKIE_RESET_END : COOKIE_RESET_BEGIN;
}
