#include "platform/qt/LocaleTimeText.h"

#include "platform/qt/QtString.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace {

// What a zone field is set off by in the locales' formats.
bool IsZoneFrame(QChar ch)
{
    return ch.isSpace() || ch == u',' || ch == u'(' || ch == u')' || ch == u'[' || ch == u']';
}

} // namespace

QString TimeFormatWithoutZone(const QString& strFormat)
{
    QString strOut;
    strOut.reserve(strFormat.size());
    bool bQuoted = false;
    for (qsizetype i = 0; i < strFormat.size();) {
        const QChar ch = strFormat[i];
        if (ch == u'\'') {
            bQuoted = !bQuoted; // "''" is a quote in the text: it toggles twice
            strOut += ch;
            ++i;
            continue;
        }
        if (bQuoted || ch != u't') {
            strOut += ch;
            ++i;
            continue;
        }
        // A zone field: it goes with the frame on both of its sides.
        while (i < strFormat.size() && strFormat[i] == u't')
            ++i;
        while (i < strFormat.size() && IsZoneFrame(strFormat[i]))
            ++i;
        qsizetype cKeep = strOut.size();
        while (cKeep > 0 && IsZoneFrame(strOut[cKeep - 1]))
            --cKeep;
        const bool bBetween = cKeep > 0 && i < strFormat.size();
        strOut.truncate(cKeep);
        if (bBetween)
            strOut += u' ';
    }
    return strOut;
}

std::u16string LocaleTimeText(const SYSTEMTIME& st)
{
    const QLocale locale;
    const QDate date(st.wYear, st.wMonth, st.wDay);
    const QTime time(st.wHour, st.wMinute, st.wSecond);
    return ToU16String(locale.toString(date, QLocale::ShortFormat) + u' ' +
                       locale.toString(time, TimeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat))));
}
