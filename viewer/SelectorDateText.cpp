/*
 * Converts dates and times to text and back for the selector fields. Formatting uses one fixed
 * layout whatever the locale. Parsing trims the text, tries a fixed pattern first and turns to the
 * locale's own formats only when that pattern does not match. Failure is reported solely by an
 * invalid QDate or QTime.
 */
#include "viewer/SelectorDateText.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

// Two-digit years: 00 to 29 are 2000 to 2029, 30 to 99 are 1930 to 1999.
constexpr int kCenturyPivot = 30;

int FullYear(const QString& strYear)
{
    // The number of digits decides, not the value: "29" gives 2029 and "98" gives 1998, but "0098"
    // stays the year 98.
    const int nYear = strYear.toInt();
    if (strYear.size() > 2)
        return nYear;
    return nYear < kCenturyPivot ? 2000 + nYear : 1900 + nYear;
}

// Three numbers with '/', '-' or '.' between them (blanks allowed around the separators).
const QRegularExpression& ThreeNumbers()
{
    // Each place accepts up to four digits because the year may stand first or last; MakeDate
    // checks the lengths once the places have their roles.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,4})\\s*[/.\\-]\\s*(\\d{1,4})\\s*[/.\\-]\\s*(\\d{1,4})$"));
    return re;
}

QDate MakeDate(const QString& strYear, const QString& strMonth, const QString& strDay)
{
    // The lengths reject a year standing in a month or day place, which lets the caller try
    // another order. Values out of range, such as month 13, come back from QDate as invalid.
    if (strMonth.size() > 2 || strDay.size() > 2 || strYear.size() == 3)
        return {};
    return QDate(FullYear(strYear), strMonth.toInt(), strDay.toInt());
}

// The order of day, month and year in the locale's short date format, as the indexes of the
// three numbers that hold them; false when the format does not name all three.
bool LocaleOrder(int& iDay, int& iMonth, int& iYear)
{
    const QString strFormat = QLocale().dateFormat(QLocale::ShortFormat);
    const qsizetype nDay = strFormat.indexOf(QLatin1Char('d'));
    const qsizetype nMonth = strFormat.indexOf(QLatin1Char('M'));
    const qsizetype nYear = strFormat.indexOf(QLatin1Char('y'));
    if (nDay < 0 || nMonth < 0 || nYear < 0)
        return false;
    // Each index counts how many of the other two letters come earlier. For "dd.MM.yyyy" the
    // positions 0, 3 and 6 give day 0, month 1 and year 2.
    iDay = static_cast<int>((nDay > nMonth) + (nDay > nYear));
    iMonth = static_cast<int>((nMonth > nDay) + (nMonth > nYear));
    iYear = static_cast<int>((nYear > nDay) + (nYear > nMonth));
    return true;
}

} // namespace

QString FormatSelectorDate(const QDate& date)
{
    return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
}

QString FormatSelectorTime(const QTime& time)
{
    return time.toString(QStringLiteral("H:mm:ss"));
}

QDate ParseSelectorDate(const QString& strText)
{
    const QString strDate = strText.trimmed();
    const QRegularExpressionMatch match = ThreeNumbers().match(strDate);
    if (match.hasMatch()) {
        const QString astrPart[3] = {match.captured(1), match.captured(2), match.captured(3)};
        // Month first must come before the locale's order, or "3/4/1998", written by
        // FormatSelectorDate for March 4, would read back as April 3 under a day-first locale.
        QDate date = MakeDate(astrPart[2], astrPart[0], astrPart[1]);
        if (date.isValid())
            return date;
        // "1998-03-14" fails above because its month place has four digits, and is read here.
        if (astrPart[0].size() == 4) {
            date = MakeDate(astrPart[0], astrPart[1], astrPart[2]);
            if (date.isValid())
                return date;
        }
        int iDay = 0;
        int iMonth = 0;
        int iYear = 0;
        // With a day-first locale, "25/12/98" gets here because there is no month 25, and becomes
        // 25 December 1998. Three numbers never go on to the locale formats below.
        if (LocaleOrder(iDay, iMonth, iYear))
            return MakeDate(astrPart[iYear], astrPart[iMonth], astrPart[iDay]);
        return {};
    }
    const QLocale locale;
    for (const auto format : {QLocale::LongFormat, QLocale::ShortFormat}) {
        const QDate date = locale.toDate(strDate, format);
        if (date.isValid())
            return date;
    }
    return {};
}

QTime ParseSelectorTime(const QString& strText)
{
    const QString strTime = strText.trimmed();
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*(\\S*)$|^(\\d{1,2})\\s*(\\S+)$"));
    const QRegularExpressionMatch match = re.match(strTime);
    if (match.hasMatch()) {
        // Group 5 takes part only in the form without minutes, so its length tells which
        // alternative matched: "8 PM" fills groups 5 and 6, "8:30 PM" groups 1, 2 and 4.
        const bool bHoursOnly = match.capturedLength(5) > 0;
        int nHour = match.captured(bHoursOnly ? 5 : 1).toInt();
        const int nMinute = bHoursOnly ? 0 : match.captured(2).toInt();
        // Omitted seconds are captured as an empty string, which toInt turns into 0.
        const int nSecond = bHoursOnly ? 0 : match.captured(3).toInt();
        const QString strSuffix = match.captured(bHoursOnly ? 6 : 4);
        const QLocale locale;
        const auto isSuffix = [&strSuffix](const QString& strMarker, const char* pszEnglish) {
            const QString strEnglish = QString::fromLatin1(pszEnglish);
            return strSuffix.compare(strEnglish, Qt::CaseInsensitive) == 0
                || strSuffix.compare(strEnglish.left(1), Qt::CaseInsensitive) == 0
                || (!strMarker.isEmpty() && strSuffix.compare(strMarker, Qt::CaseInsensitive) == 0);
        };
        if (!strSuffix.isEmpty()) {
            const bool bAM = isSuffix(locale.amText(), "AM");
            const bool bPM = !bAM && isSuffix(locale.pmText(), "PM");
            if ((!bAM && !bPM) || nHour < 1 || nHour > 12)
                return {};
            // The remainder maps 12 to 0 before the afternoon is added: 12 AM becomes 0, 12 PM
            // becomes 12 and 8 PM becomes 20.
            nHour = nHour % 12 + (bPM ? 12 : 0);
        }
        // A matched text is final: "25:00" returns an invalid time without trying the locale
        // formats.
        return QTime(nHour, nMinute, nSecond);
    }
    const QLocale locale;
    for (const auto format : {QLocale::LongFormat, QLocale::ShortFormat}) {
        const QTime time = locale.toTime(strTime, format);
        if (time.isValid())
            return time;
    }
    return {};
}
