// Events of the server: reported by message-table id (MessageTable.h) with insertion strings,
// to the event log on the NT family and to the text file "LX9x.log" on Windows 9x. The
// severity is the id's top two bits (1 information, 2 warning, 3 error), the category
// (id & 0xFFFF) / 100, named by the table's entries 1 to 8. Reporting never fails toward the
// caller: an event that cannot be written is lost.
#pragma once

#include "platform/base/WinTypes.h"

#include <string>
#include <vector>

// Reports one of the server's events. error and extra give the error text: a Windows error
// (error >= 0 or < -99) gives its system text and extra in decimal as a second text; an error
// code (-99..-1) with a socket error extra gives the socket text; without one, a text of the
// code. text is the text argument of the ids that take one. An id that has no insert rule
// is not reported.
void ReportServiceEvent(DWORD dwId, LONG lError, DWORD dwExtra, LPCTSTR pszText);
// Writes the event with these inserts and its category: ReportEventNT on the NT family,
// Log9xEvent (with the inserts in 8-bit text) on Windows 9x. May raise the memory exception.
void WriteServiceEvent(DWORD dwId, const std::vector<std::u16string>& astrInserts);
// The last event of error severity that this process wrote through WriteServiceEvent: its id
// and its text on one line (the message table's text with the inserts, line ends as blanks).
// FALSE when there was none; the text is empty when it could not be made.
BOOL GetLastErrorEvent(DWORD* pdwId, std::u16string* pstrText);
// The two writers, with the category and inserts already chosen.
void ReportEventNT(DWORD dwId, WORD wCategory, WORD wCount, LPCWSTR* ppStrings);
void Log9xEvent(DWORD dwId, WORD wCategory, WORD wCount, LPCSTR* ppStrings);

// The category of an event id.
inline constexpr WORD EventCategory(DWORD dwId) { return static_cast<WORD>((dwId & 0xFFFF) / 100); }
