// The texts of the selector pages' date and time fields. Dates are shown month/day/year
// without leading zeros ("3/14/1998") and times as hours without a leading zero, minutes and
// seconds ("8:00:00").
//
// A date is read in the order it is shown first (month, day, year; '/', '-' or '.' between the
// numbers, a year of one or two digits counting from 1930 to 2029), then as year-month-day when
// it starts with four digits, and only then in the order of the locale's short date format
// (QLocale(), which QLocale::setDefault sets) or as the locale's long date. So a date the page
// showed reads back as that same date whatever the locale. A time is hours and minutes with
// optional seconds, on the 24-hour clock or with AM/PM (also the locale's texts for them), or
// failing that the locale's own time formats. Blanks around the text are ignored. An invalid
// (null) result means the text is no date (or time).
#pragma once

#include <QDate>
#include <QString>
#include <QTime>

QString FormatSelectorDate(const QDate& date);
QString FormatSelectorTime(const QTime& time);
QDate ParseSelectorDate(const QString& strText);
QTime ParseSelectorTime(const QString& strText);
