/*
 * Turns a FILETIME count into text, by a format or in the locale's default form. FormatTimeText
 * breaks the time into calendar fields, has ReplaceFractionTokens fill in the fraction digits,
 * which a tm cannot hold, and then lets Convert walk the format and hand one known conversion at a
 * time to strftime_l. An empty format goes to DefaultTimeText instead, which calls the function
 * that was set or else PlatformDefaultTimeText. That function pointer is the one piece of state
 * callers can change, and it is atomic.
 */
#include "platform/base/TimeText.h"

#include "platform/base/Utf16.h"

#include <atomic>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <locale.h>

namespace {

std::atomic<PFN_DEFAULT_TIME_TEXT> g_pfnDefaultTimeText{nullptr};

// The classic locale, made once; nullptr should the system have no memory for it.
locale_t ClassicLocale() noexcept
{
    // The static is initialized once even when threads race, and the locale is never freed. A
    // failure is kept as well: after one nullptr every later call returns nullptr.
    static const locale_t s_loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return s_loc;
}

tm CalendarTime(const SYSTEMTIME& st) noexcept
{
    static const int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int year = st.wYear;
    const bool bLeap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = st.wMonth - 1;
    t.tm_mday = st.wDay;
    t.tm_hour = st.wHour;
    t.tm_min = st.wMinute;
    t.tm_sec = st.wSecond;
    t.tm_wday = st.wDayOfWeek;
    // Another month falls back to 1 here only to keep the table index in range; tm_mon above still
    // takes the month as given.
    const int month = st.wMonth >= 1 && st.wMonth <= 12 ? st.wMonth : 1; // a date given by a caller
    // tm_yday counts from 0: 7 March 2001 gives 59 + 7 - 1 = 65, and one more in a leap year.
    t.tm_yday = kDaysBefore[month - 1] + st.wDay - 1 + (bLeap && month > 2 ? 1 : 0);
    t.tm_isdst = 0;
    return t;
}

bool ToSystemTime(DWORDLONG dwlTime, SYSTEMTIME& st) noexcept
{
    const FILETIME ft = U64ToFileTime(dwlTime);
    return FileTimeToSystemTime(&ft, &st) != FALSE;
}

// Replaces every "%k." (k = 1..7) by the first k digits of the fraction of the second.
std::u16string ReplaceFractionTokens(std::u16string_view svFormat, DWORDLONG dwlTime)
{
    std::u16string str(svFormat);
    const DWORD dwFraction = static_cast<DWORD>(dwlTime % FILETIME_PER_SECOND);
    DWORD dwDivisor = static_cast<DWORD>(FILETIME_PER_SECOND);
    for (int k = 1; k <= 7; ++k) {
        // The divisor leaves the first k digits, cut and not rounded. For a fraction of 1234567
        // and k = 3 it is 10000, which gives 123; a fraction of 50000 gives 5, written as "005".
        dwDivisor /= 10;
        const char16_t token[] = {u'%', static_cast<char16_t>(u'0' + k), u'.'};
        const std::u16string_view svToken(token, 3);
        std::u16string strDigits(static_cast<size_t>(k), u'0');
        DWORD dwDigits = dwFraction / dwDivisor;
        for (int i = k - 1; i >= 0; --i, dwDigits /= 10)
            strDigits[static_cast<size_t>(i)] = static_cast<char16_t>(u'0' + dwDigits % 10);
        // The search goes on behind the k digits just written, so they are not scanned again for
        // this token.
        for (size_t pos = str.find(svToken); pos != std::u16string::npos; pos = str.find(svToken, pos + k))
            str.replace(pos, svToken.size(), strDigits);
    }
    return str;
}

// Whether "%<modifier><c>" is a conversion of the C standard.
bool IsConversion(char16_t c, char16_t modifier) noexcept
{
    // What is not listed here never reaches strftime_l, whose behaviour for an unknown conversion
    // is undefined. The lists are plain ASCII, so Convert can narrow an accepted character to char
    // without loss.
    std::u16string_view svKnown;
    switch (modifier) {
    case 0:
        svKnown = u"aAbBcCdDeFgGhHIjmMnprRStTuUVwWxXyYzZ";
        break;
    case u'E':
        svKnown = u"cCxXyY";
        break;
    case u'O':
        svKnown = u"deHImMSuUVwWy";
        break;
    default:
        return false;
    }
    return svKnown.find(c) != std::u16string_view::npos;
}

void AppendAscii(std::u16string& str, const char* psz, size_t cb)
{
    // The classic locale gives ASCII; any other byte becomes one U+FFFD, so the result stays valid
    // UTF-16.
    for (size_t i = 0; i < cb; ++i)
        str.push_back(static_cast<unsigned char>(psz[i]) < 0x80 ? static_cast<char16_t>(psz[i]) : u'\uFFFD');
}

// The conversions of svFormat, one at a time, in the classic locale, until the text is full.
std::u16string Convert(std::u16string_view svFormat, const tm& t, locale_t loc)
{
    std::u16string strOut;
    const size_t cch = svFormat.size();
    size_t i = 0;
    while (i < cch && strOut.size() < TIME_TEXT_MAX) {
        if (svFormat[i] != u'%') {
            strOut.push_back(svFormat[i++]);
            continue;
        }
        // j runs ahead over the flag and the modifier while i stays on the percent sign, so an
        // unknown sequence can be copied whole from i.
        size_t j = i + 1;
        const bool bNoPadding = j < cch && svFormat[j] == u'#';
        if (bNoPadding)
            ++j;
        char16_t modifier = 0;
        if (j < cch && (svFormat[j] == u'E' || svFormat[j] == u'O'))
            modifier = svFormat[j++];
        if (j >= cch) { // a format that ends inside a conversion
            strOut.append(svFormat.substr(i));
            break;
        }
        const char16_t c = svFormat[j];
        if (c == u'%' && modifier == 0) {
            strOut.push_back(u'%');
        } else if (!IsConversion(c, modifier)) {
            // "%Ez" is copied with all three characters; the text after it is read as usual.
            strOut.append(svFormat.substr(i, j + 1 - i));
        } else {
            // Room for the longest case: percent, "-", modifier, conversion and NUL.
            char szConversion[5];
            size_t n = 0;
            szConversion[n++] = '%';
            if (bNoPadding)
                szConversion[n++] = '-';
            if (modifier)
                szConversion[n++] = static_cast<char>(modifier);
            szConversion[n++] = static_cast<char>(c);
            szConversion[n] = 0;
            // One conversion in the classic locale is at most a few dozen characters; a result
            // that does not fit (or an empty one) gives nothing.
            char szText[128];
            const size_t cb = strftime_l(szText, sizeof szText, szConversion, &t, loc);
            AppendAscii(strOut, szText, cb);
        }
        i = j + 1;
    }
    // The loop tests the length only before each step, so the last conversion may have run past
    // the limit. Dropping a split pair leaves 126 units.
    if (strOut.size() >= TIME_TEXT_MAX) {
        strOut.resize(TIME_TEXT_MAX);
        if (strOut.back() >= 0xD800 && strOut.back() <= 0xDBFF)
            strOut.pop_back(); // never half a character
    }
    return strOut;
}

} // namespace

std::u16string FormatTimeText(DWORDLONG dwlTime, std::u16string_view svFormat, LONG lOffsetMinutes)
{
    SYSTEMTIME st;
    // Checked before the format, so a time without a calendar date gives the empty text for an
    // empty format too.
    if (!ToSystemTime(dwlTime, st))
        return std::u16string();
    if (svFormat.empty())
        return DefaultTimeText(st);
    const locale_t loc = ClassicLocale();
    if (!loc)
        return std::u16string();
    tm t = CalendarTime(st);
    // "%z" and "%Z" name the offset of the clock the time was read on.
    const LONG lAbs = lOffsetMinutes < 0 ? -lOffsetMinutes : lOffsetMinutes;
    // The tm only points to this buffer, so it must live until Convert returns. An offset of -210
    // gives "-0330" here and a tm_gmtoff of -12600.
    char szZone[16];
    if (lOffsetMinutes == 0)
        std::snprintf(szZone, sizeof szZone, "GMT");
    else
        std::snprintf(szZone, sizeof szZone, "%c%02d%02d", lOffsetMinutes < 0 ? '-' : '+',
                      static_cast<int>(lAbs / 60 % 100), static_cast<int>(lAbs % 60));
    t.tm_gmtoff = static_cast<long>(lOffsetMinutes) * 60;
    t.tm_zone = szZone;
    return Convert(ReplaceFractionTokens(svFormat, dwlTime), t, loc);
}

void SetDefaultTimeTextFunction(PFN_DEFAULT_TIME_TEXT pfn) noexcept
{
    g_pfnDefaultTimeText.store(pfn, std::memory_order_release);
}

std::u16string DefaultTimeText(const SYSTEMTIME& st)
{
    // The pointer is loaded once, so the test and the call use the same function even if another
    // thread replaces it in between.
    const PFN_DEFAULT_TIME_TEXT pfn = g_pfnDefaultTimeText.load(std::memory_order_acquire);
    return pfn ? pfn(st) : PlatformDefaultTimeText(st);
}

std::u16string PlatformDefaultTimeText(const SYSTEMTIME& st)
{
    const tm t = CalendarTime(st);
    char szText[256];
    const size_t cb = std::strftime(szText, sizeof szText, "%x %X", &t);
    // The text is in the process's character set (LC_CTYPE), not necessarily UTF-8.
    std::u16string strOut;
    std::mbstate_t state{};
    for (size_t i = 0; i < cb;) {
        wchar_t wc = 0;
        const size_t n = std::mbrtowc(&wc, szText + i, cb - i, &state);
        // A byte that cannot be decoded gives one U+FFFD. The state is undefined after such an
        // error, so it is reset before the next byte is tried.
        if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
            strOut.push_back(u'\uFFFD');
            state = std::mbstate_t{};
            ++i;
            continue;
        }
        const char32_t cp = static_cast<char32_t>(wc);
        // wchar_t is taken as a whole code point, and one above U+FFFF needs a surrogate pair:
        // U+1F600 becomes D83D DE00.
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            strOut.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            strOut.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            strOut.push_back(cp < 0xD800 || (cp > 0xDFFF && cp < 0x10000) ? static_cast<char16_t>(cp) : u'\uFFFD');
        }
        i += n;
    }
    return strOut;
}
