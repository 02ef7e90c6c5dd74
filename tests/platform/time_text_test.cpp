// Texts of times: the fraction tokens, the conversions in the classic locale, formats that
// would break a plain strftime, and the default text behind its seam.
#include "platform/base/TimeText.h"
#include "platform/base/Utf16.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

namespace {

// 2001-03-07 14:05:09.1234567 GMT, a Wednesday.
constexpr DWORDLONG kTime = 126284475091234567ull;

std::string Text(DWORDLONG dwlTime, std::u16string_view svFormat, LONG lOffset = 0)
{
    return Utf16ToUtf8(FormatTimeText(dwlTime, svFormat, lOffset));
}

TEST(TimeText, ReplacesFractionTokensFirst)
{
    struct Case {
        DWORDLONG time;
        const char16_t* format;
        const char* text;
    } cases[] = {
        {kTime, u"%H:%M:%S.%3.", "14:05:09.123"},
        {kTime, u"%7.|%1.|%7.", "1234567|1|1234567"},
        {kTime, u"%2.%4.%5.%6.", "12123412345123456"},
        {kTime, u"%3.%3.", "123123"},
        {kTime - 1234000, u"%3.|%7.", "000|0000567"}, // zero-padded
        {kTime, u"%8.|%0.|%3", "%8.|%0.|%3"},         // not tokens, and not conversions either
        {kTime, u"%%3.", "%123"},                    // the token is replaced before "%%" is read
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.time, c.format), c.text) << Utf16ToUtf8(c.format);
}

TEST(TimeText, ConvertsInTheClassicLocale)
{
    struct Case {
        const char16_t* format;
        LONG offset;
        const char* text;
    } cases[] = {
        {u"%d-%b-%y %H:%M:%S", 0, "07-Mar-01 14:05:09"},
        {u"%m/%d/%y %I:%M:%S %p", 0, "03/07/01 02:05:09 PM"},
        {u"%A %a %B %b %Y %j %w", 0, "Wednesday Wed March Mar 2001 066 3"},
        {u"%c", 0, "Wed Mar  7 14:05:09 2001"},
        {u"%x %X %D %T %R %F", 0, "03/07/01 14:05:09 03/07/01 14:05:09 14:05 2001-03-07"},
        {u"%Ey %EY %Od %OH", 0, "01 2001 07 14"},
        {u"%#d/%#m %#I", 0, "7/3 2"}, // the Windows flag: no leading zeros
        {u"%z %Z", 0, "+0000 GMT"},
        {u"%z %Z", 60, "+0100 +0100"},
        {u"%z", -210, "-0330"},
        {u"Zeit: %H\u00e4", 0, "Zeit: 14\xc3\xa4"}, // literal text of any script
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(kTime, c.format, c.offset), c.text) << Utf16ToUtf8(c.format);
}

TEST(TimeText, HostileFormatsStayBounded)
{
    const std::string strYears = [] {
        std::string s;
        for (int i = 0; i < 40; ++i)
            s += "2001";
        return s.substr(0, TIME_TEXT_MAX);
    }();
    std::u16string strLong(300, u'x');
    std::u16string strYearFormat;
    for (int i = 0; i < 150; ++i)
        strYearFormat += u"%Y";                 // 600 characters of result
    std::u16string strPairs(TIME_TEXT_MAX - 1, u'a');
    strPairs += u"\U0001F600";                 // a pair of units across the limit
    struct Case {
        std::u16string format;
        std::string text;
    } cases[] = {
        {u"%", "%"},
        {u"abc%", "abc%"},
        {u"%#", "%#"},
        {u"%E", "%E"},
        {u"%Ez", "%Ez"},
        {u"%Oz|%EQ|%#E", "%Oz|%EQ|%#E"},
        {u"%Q|%k|%s|%_d|%10Y|%+", "%Q|%k|%s|%_d|%10Y|%+"}, // unknown here: copied as they stand
        {u"%%|%#%", "%|%"},
        {u"%n%t", "\n\t"},
        {strLong, std::string(TIME_TEXT_MAX, 'x')},
        {strYearFormat, strYears},
        {u"%c%c%c%c%c%c", std::string("Wed Mar  7 14:05:09 2001Wed Mar  7 14:05:09 2001Wed Mar  7 14:05:09 "
                                      "2001Wed Mar  7 14:05:09 2001Wed Mar  7 14:05:09 2001Wed Mar  7 14:05:09 2001")
                                  .substr(0, TIME_TEXT_MAX)},
        {strPairs, std::string(TIME_TEXT_MAX - 1, 'a')}, // never half a character
    };
    for (const auto& c : cases) {
        const std::u16string str = FormatTimeText(kTime, c.format);
        EXPECT_LE(str.size(), TIME_TEXT_MAX);
        EXPECT_EQ(Utf16ToUtf8(str), c.text) << Utf16ToUtf8(c.format).substr(0, 40);
    }
}

TEST(TimeText, TimesWithoutACalendarDateGiveNothing)
{
    EXPECT_EQ(Text(0x8000000000000000ull, u"%Y"), "");
    EXPECT_EQ(Text(0xFFFFFFFFFFFFFFFFull, u""), "");
    EXPECT_EQ(Text(0, u"%Y-%m-%d %H:%M:%S %A"), "1601-01-01 00:00:00 Monday");
}

std::u16string RecordDefault(const SYSTEMTIME& st)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, "default %04u-%02u-%02u %02u:%02u:%02u.%03u dow %u", st.wYear, st.wMonth, st.wDay,
                  st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, st.wDayOfWeek);
    return ToUtf16(sz);
}

TEST(TimeText, EmptyFormatGivesTheDefaultText)
{
    SetDefaultTimeTextFunction(RecordDefault);
    const std::string strSet = Text(kTime, u"");
    SetDefaultTimeTextFunction(nullptr);
    EXPECT_EQ(strSet, "default 2001-03-07 14:05:09.123 dow 3");
    // The platform's own, in the classic locale that a program has until it sets another.
    const std::string strLocale = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(Text(kTime, u""), "03/07/01 14:05:09");
    std::setlocale(LC_ALL, strLocale.c_str());
}

} // namespace
