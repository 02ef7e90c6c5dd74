// Texts of times, as the viewer shows them in its time columns: a format of strftime
// conversions, read in the classic ("C") locale whatever the process's locale is (English
// month and day names, AM and PM), with the program's own tokens for fractions of a second;
// and, for an empty format, the locale's default text of a date and time.
//
// Formats come from users and files, so every format is safe: the result is at most
// TIME_TEXT_MAX units and nothing aborts or overflows.
//   - "%k." for k = 1..7 (three characters: percent, the digit, a period) stands for the first
//     k digits of the fraction of the second, zero-padded: "%3." milliseconds, "%7." all seven
//     digits of the 100-ns units. These tokens are replaced first, for k = 1 to 7 in turn, every
//     occurrence from the left.
//   - Then the conversions of the C standard (a A b B c C d D e F g G h H I j m M n p r R S t T
//     u U V w W x X y Y z Z and "%%"), with the E and O modifiers where the standard has them.
//     The Windows flag "#" ("%#d": no leading zeros) is the C library's "-" flag here.
//   - Anything else after a percent sign (an unknown conversion such as "%Q", "%Ez", a
//     trailing "%" or "%#") is copied as it stands.
//   - A longer result is cut after TIME_TEXT_MAX units.
#pragma once

#include "platform/base/Time.h"
#include "platform/base/WinTypes.h"

#include <string>
#include <string_view>

inline constexpr size_t TIME_TEXT_MAX = 127;

// The text of the time dwlTime (FILETIME units; the calendar date and time of its whole
// seconds, its fraction for the "%k." tokens) in the format svFormat; an empty format gives
// the default text (DefaultTimeText). lOffsetMinutes is the offset from UTC of the clock that
// dwlTime was read on (local = UTC + offset), which "%z" shows as +hhmm and "%Z" as "GMT" for
// 0, else as +hhmm. A time without a calendar date (2^63 and above) gives the empty text.
std::u16string FormatTimeText(DWORDLONG dwlTime, std::u16string_view svFormat, LONG lOffsetMinutes = 0);

// The locale's default text of a date and time, for an empty format. The function that gives
// it can be replaced: the viewer sets one that uses its UI toolkit's locale.
using PFN_DEFAULT_TIME_TEXT = std::u16string (*)(const SYSTEMTIME& st);
// Sets the function that gives the default text; nullptr puts back PlatformDefaultTimeText.
// The function may be called from any thread.
void SetDefaultTimeTextFunction(PFN_DEFAULT_TIME_TEXT pfn) noexcept;
// The default text through the function set.
std::u16string DefaultTimeText(const SYSTEMTIME& st);
// The platform's own default: the C library's date and time ("%x %X") in the process's
// LC_TIME locale, so a program that has called setlocale(LC_ALL, "") gets the user's locale
// ("07.03.2001 14:05:09" in a German one) and any other the classic "03/07/01 14:05:09".
std::u16string PlatformDefaultTimeText(const SYSTEMTIME& st);
