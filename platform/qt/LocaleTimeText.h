// The viewer's default text of a date and time (a time column with an empty format): the
// date in the locale's short format and the time in its long format without the time zone,
// as the desktop's locale gives them ("07.03.01 14:05:09" in a German one, "3/7/01 2:05:09 PM"
// in a US one). The locale is Qt's default, which is the system's (the user's LANG and
// LC_* settings) unless the program sets another. A SYSTEMTIME does not say which clock it
// was read on (GMT, local or the logging machine's), so no zone is named.
#pragma once

#include "platform/base/Time.h"

#include <QString>

#include <string>

// The default text of the date and time st, for SetDefaultTimeTextFunction. Safe on any
// thread while the program does not change Qt's default locale.
std::u16string LocaleTimeText(const SYSTEMTIME& st);

// A Qt time format without its time-zone fields ("t" outside quotes) and what only
// surrounds them (blanks, commas, brackets): "HH:mm:ss t" gives "HH:mm:ss", "HH:mm:ss (t)"
// and "t HH:mm:ss" too; a zone between two fields leaves one blank.
QString TimeFormatWithoutZone(const QString& strFormat);
