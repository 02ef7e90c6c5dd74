// The event log stand-in: every report is one line in the event log file (time, source,
// severity, category name, id, the formatted text, the inserts); an installed system also
// sends the line to syslog. The file is made 0640 (less the umask), and one with a wider mode
// is narrowed to 0640 when its owner writes to it. Texts come from the message table that the program registers for
// its source, formatted like the Windows message formatter (%1..%99, %n, %%, ...).
#pragma once

#include "platform/base/WinTypes.h"

#include <string>
#include <vector>

inline constexpr WORD EVENTLOG_SUCCESS = 0x0000;
inline constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
inline constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
inline constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;

// One entry of a program's message table; texts are stored as written, usually with "\r\n".
struct MESSAGE_TABLE_ENTRY {
    DWORD dwId;
    LPCWSTR pszText;
};

// Registers the message table of an event source (the table must outlive every report).
void RegisterMessageTable(LPCWSTR pszSource, const MESSAGE_TABLE_ENTRY* pEntries, size_t count);
// The raw text of an id in a source's table, or null.
LPCWSTR FindMessageText(LPCWSTR pszSource, DWORD dwId);

// Opens the event log file at strPath for appending, making its folder and the file when
// missing (0640 less the umask) and narrowing one with a wider mode that the caller owns.
// The descriptor (close-on-exec), or -1 with errno.
int OpenEventLogFile(const std::string& strPath);

HANDLE RegisterEventSourceW(LPCWSTR pszServer, LPCWSTR pszSource);
BOOL DeregisterEventSource(HANDLE hEventLog);
BOOL ReportEventW(HANDLE hEventLog, WORD wType, WORD wCategory, DWORD dwEventID, void* pUserSid, WORD wNumStrings,
                  DWORD dwDataSize, LPCWSTR* ppStrings, void* pRawData);

// Width argument of FormatMessageText.
inline constexpr int FORMAT_WIDTH_NATURAL = 0;  // line ends as written, %n adds one
inline constexpr int FORMAT_WIDTH_NO_BREAKS = -1; // written line ends dropped, %n kept, no new breaks
// Formats a message-table text: %1..%99 are the inserts (a missing insert fails), %0 ends
// the text, %n is a line end ("\r\n"), %r a carriage return, %t a tab, %% a percent sign,
// %. a period, %! an exclamation mark, "% " a blank. A positive width breaks lines at that
// many columns (written line ends ignored, no word split). False when the text refers to an
// insert that was not given.
bool FormatMessageText(LPCWSTR pszText, WORD count, LPCWSTR* ppInserts, int width, std::u16string& out);

// While an object of this class lives, the lines that ReportEventW makes on the calling thread
// are kept in it instead of being written (to the file and to syslog); objects nest. Each line
// is as the file would get it: the UTC time stamp "YYYY-MM-DDTHH:MM:SS.mmmZ" (24 characters),
// a tab, the other fields, the line end. The crash reports of the unhandled-exception filter
// are made ahead of the crash this way.
class CEventLogCapture {
public:
    CEventLogCapture();
    ~CEventLogCapture();
    CEventLogCapture(const CEventLogCapture&) = delete;
    CEventLogCapture& operator=(const CEventLogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return m_lines; }

    // The capture of the calling thread, or null.
    static CEventLogCapture* Current();
    void Add(std::string line) { m_lines.push_back(std::move(line)); }

private:
    CEventLogCapture* m_pPrevious;
    std::vector<std::string> m_lines;
};
