// The texts of the selector pages' date and time fields: dates read month/day/year first and
// in the locale's order only after that, times on the 24-hour clock or with AM and PM.
#include "viewer/SelectorDateText.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

// A locale set for one test and put back after it.
class CLocaleScope {
public:
    explicit CLocaleScope(const QLocale& locale) : m_previous(QLocale()) { QLocale::setDefault(locale); }
    ~CLocaleScope() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

TEST(SelectorDateText, DatesReadInTheirShownOrderFirstAndTheLocalesOrderAfter)
{
    struct CASE {
        const char* pszText;
        QDate expected; // null: refused
    };
    const CASE aCases[] = {
        {"3/14/1998", QDate(1998, 3, 14)}, {" 3/4/1998 ", QDate(1998, 3, 4)}, {"03-04-98", QDate(1998, 3, 4)},
        {"1/2/29", QDate(2029, 1, 2)},     {"1/2/30", QDate(1930, 1, 2)},     {"1998-03-14", QDate(1998, 3, 14)},
        {"2/30/1998", QDate()},            {"3/14", QDate()},                 {"3/14/1998x", QDate()},
        {"", QDate()},                     {"TODAY", QDate()},
    };
    for (const CASE& c : aCases)
        EXPECT_EQ(ParseSelectorDate(QString::fromLatin1(c.pszText)), c.expected) << c.pszText;

    // Under a day/month/year locale a date in the shown order still reads the same; one that
    // is no month/day/year date falls back to the locale's order.
    const CLocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ParseSelectorDate(QStringLiteral("3/4/1998")), QDate(1998, 3, 4));
    EXPECT_EQ(ParseSelectorDate(QStringLiteral("14.3.1998")), QDate(1998, 3, 14));
    EXPECT_EQ(ParseSelectorDate(QStringLiteral("31.12.1998")), QDate(1998, 12, 31));
    EXPECT_EQ(FormatSelectorDate(QDate(1998, 3, 4)), QStringLiteral("3/4/1998"));
}

TEST(SelectorDateText, TimesOnTheTwentyFourHourClockOrWithAmAndPm)
{
    struct CASE {
        const char* pszText;
        QTime expected;
    };
    const CASE aCases[] = {
        {"08:00:00", QTime(8, 0, 0)},  {"8:00", QTime(8, 0, 0)},      {"17:00:00", QTime(17, 0, 0)},
        {"5:30 PM", QTime(17, 30, 0)}, {"12:00 am", QTime(0, 0, 0)},  {"12 pm", QTime(12, 0, 0)},
        {" 23:59:59 ", QTime(23, 59, 59)}, {"24:00:00", QTime()},     {"8:60", QTime()},
        {"13:00 PM", QTime()},         {"8", QTime()},                {"today", QTime()},
    };
    for (const CASE& c : aCases)
        EXPECT_EQ(ParseSelectorTime(QString::fromLatin1(c.pszText)), c.expected) << c.pszText;
    EXPECT_EQ(FormatSelectorTime(QTime(8, 0, 0)), QStringLiteral("8:00:00"));
    EXPECT_EQ(FormatSelectorTime(QTime(17, 5, 9)), QStringLiteral("17:05:09"));
}

} // namespace
