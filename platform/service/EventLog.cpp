/*
 * Turns event reports into tab-separated lines and delivers them. Programs register message tables
 * in a list shared by all threads under g_mtxTables; an event source handle holds just a name,
 * which ReportEventW looks up in that list at each report, so a table may be registered after the
 * handle is made. ReportEventW formats the category and the text, builds the line and gives it to
 * the calling thread's innermost CEventLogCapture if there is one. Otherwise it appends the line
 * to the log file and, when no Lexvan root is set, also sends it to syslog.
 */
#include "platform/service/EventLog.h"

#include "platform/files/FileObject.h"
#include "platform/base/LineFields.h"
#include "platform/files/SandboxPaths.h"
#include "platform/base/Time.h"
#include "platform/base/Utf16.h"
#include "platform/base/WinError.h"

#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <syslog.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr mode_t kEventLogMode = 0640;

struct SourceTable {
    std::u16string source;
    const MESSAGE_TABLE_ENTRY* entries;
    size_t count;
};

std::mutex g_mtxTables;
// A function-local static is built on first use, so a table can be registered even during static
// initialization. Callers hold g_mtxTables while they use the list.
std::vector<SourceTable>& Tables()
{
    static std::vector<SourceTable> tables;
    return tables;
}

// The object behind the HANDLE: RegisterEventSourceW allocates it and DeregisterEventSource
// deletes it.
struct EventSource {
    std::u16string source;
};

// Puts a text on one line: carriage returns go, line feeds become blanks and blanks at the end are
// cut, so "A\r\nB\r\n" gives "A B".
std::u16string FlattenLines(const std::u16string& text)
{
    std::u16string out;
    for (char16_t c : text) {
        if (c == u'\r')
            continue;
        out += (c == u'\n') ? u' ' : c;
    }
    while (!out.empty() && out.back() == u' ')
        out.pop_back();
    return out;
}

const char* SeverityName(WORD wType)
{
    switch (wType) {
    case EVENTLOG_ERROR_TYPE: return "Error";
    case EVENTLOG_WARNING_TYPE: return "Warning";
    case EVENTLOG_INFORMATION_TYPE: return "Information";
    default: return "Success";
    }
}

// write may take only part of the data or be interrupted by a signal, so the loop goes on from
// what is done. On false, errno is that of the failed write.
bool WriteAll(int fd, const std::string& s)
{
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}
} // namespace

namespace {
thread_local CEventLogCapture* t_pCapture = nullptr;
}

// Captures form a stack through m_pPrevious, so they must be destroyed on the thread that made
// them and in reverse order.
CEventLogCapture::CEventLogCapture() : m_pPrevious(t_pCapture) { t_pCapture = this; }
CEventLogCapture::~CEventLogCapture() { t_pCapture = m_pPrevious; }
CEventLogCapture* CEventLogCapture::Current() { return t_pCapture; }

void RegisterMessageTable(LPCWSTR pszSource, const MESSAGE_TABLE_ENTRY* pEntries, size_t count)
{
    std::lock_guard lock(g_mtxTables);
    for (auto& t : Tables()) {
        // Registering a source again, in whatever letter case, replaces its table instead of
        // adding a second one.
        if (WcsICmp(t.source.c_str(), pszSource) == 0) {
            t.entries = pEntries;
            t.count = count;
            return;
        }
    }
    Tables().push_back({pszSource, pEntries, count});
}

// The pointer returned leads into the program's own table, not into the locked list, so it stays
// usable after the lock is released.
LPCWSTR FindMessageText(LPCWSTR pszSource, DWORD dwId)
{
    std::lock_guard lock(g_mtxTables);
    for (const auto& t : Tables()) {
        if (WcsICmp(t.source.c_str(), pszSource) != 0)
            continue;
        for (size_t i = 0; i < t.count; ++i) {
            if (t.entries[i].dwId == dwId)
                return t.entries[i].pszText;
        }
    }
    return nullptr;
}

bool FormatMessageText(LPCWSTR pszText, WORD count, LPCWSTR* ppInserts, int width, std::u16string& out)
{
    // First pass: expand the escapes into a sequence of text, with hard breaks marked.
    constexpr char16_t kHardBreak = 0xFFFF;
    // U+FFFF is a Unicode noncharacter, so it can mark %n without being taken for ordinary text.
    // The mark keeps %n apart from written line ends, which the other widths drop.
    std::u16string s;
    bool blSeparate = false; // a dropped line end between two words still separates them
    for (LPCWSTR p = pszText; *p; ++p) {
        if (width != FORMAT_WIDTH_NATURAL && (*p == u'\r' || *p == u'\n')) {
            blSeparate = *p == u'\n' || blSeparate;
            continue;
        }
        if (blSeparate) {
            // "one\r\ntwo" becomes "one two", but no blank is added next to an existing one, at
            // the start or after a hard break.
            if (!s.empty() && s.back() != u' ' && s.back() != kHardBreak && *p != u' ')
                s += u' ';
            blSeparate = false;
        }
        if (*p != u'%') {
            s += *p;
            continue;
        }
        WCHAR c = p[1];
        if (c >= u'1' && c <= u'9') {
            unsigned n = static_cast<unsigned>(c - u'0');
            ++p;
            // At most two digits are taken: "%12" is insert 12, and "%123" is insert 12 followed
            // by a 3. p stops on the last digit and the loop steps past it.
            if (p[1] >= u'0' && p[1] <= u'9') {
                n = n * 10 + static_cast<unsigned>(p[1] - u'0');
                ++p;
            }
            // out has not been assigned yet, so a failure leaves it as it was.
            if (n > count || !ppInserts || !ppInserts[n - 1])
                return false;
            // The insert is copied as it is; percent signs in it are not expanded.
            s += ppInserts[n - 1];
            continue;
        }
        switch (c) {
        // A break would leave only the switch, so the jump is what ends the text here.
        case u'0': out = s; goto done;
        case u'n': s += kHardBreak; break;
        case u'r': s += u'\r'; break;
        case u't': s += u'\t'; break;
        case u'%': s += u'%'; break;
        case u'.': s += u'.'; break;
        case u'!': s += u'!'; break;
        case u' ': s += u' '; break;
        // Stepping back cancels the ++p below; without it the loop would move past the terminator.
        case 0: s += u'%'; --p; break; // a lone percent sign at the end
        default: s += u'%'; s += c; break;
        }
        ++p;
    }
    out = s;
done:
    // Second pass: hard breaks become line ends; a positive width wraps at word boundaries.
    std::u16string result;
    size_t column = 0;
    size_t i = 0;
    while (i < out.size()) {
        char16_t ch = out[i];
        if (ch == kHardBreak) {
            while (width > 0 && !result.empty() && result.back() == u' ')
                result.pop_back();
            result += u"\r\n";
            column = 0;
            ++i;
            continue;
        }
        if (width > 0) {
            size_t j = i;
            while (j < out.size() && out[j] != u' ' && out[j] != kHardBreak)
                ++j;
            size_t word = j - i;
            if (word == 0) { // a blank
                // Blanks at the start of a line are dropped. One at the full width can go too,
                // since the next word then breaks the line anyway.
                if (column > 0 && column < static_cast<size_t>(width)) {
                    result += u' ';
                    ++column;
                }
                ++i;
                continue;
            }
            // With width 10, "hello world foo" reaches column 6 after the first blank; 6 + 5 is
            // over 10, so "world" starts a new line, and "foo" fits there at 6 + 3. The test for
            // column > 0 lets a word longer than the width stand whole on its own line.
            if (column > 0 && column + word > static_cast<size_t>(width)) {
                while (!result.empty() && result.back() == u' ')
                    result.pop_back();
                result += u"\r\n";
                column = 0;
            }
            result.append(out, i, word);
            column += word;
            i = j;
            continue;
        }
        result += ch;
        ++i;
    }
    out = std::move(result);
    return true;
}

int OpenEventLogFile(const std::string& strPath)
{
    const size_t slash = strPath.find_last_of('/');
    if (slash != std::string::npos)
        MakeDirectories(strPath.substr(0, slash));
    // The log holds logged text: its owner writes it, its group may read it, nobody else.
    const int fd = open(strPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kEventLogMode);
    if (fd >= 0) {
        // NarrowFileMode may change errno, and its outcome does not decide the result: the open
        // has already succeeded.
        const int err = errno;
        NarrowFileMode(fd, kEventLogMode);
        errno = err;
    }
    return fd;
}

HANDLE RegisterEventSourceW(LPCWSTR pszServer, LPCWSTR pszSource)
{
    if (pszServer && *pszServer) { // only the local machine's log exists
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (!pszSource || !*pszSource) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The name is copied, so pszSource need not outlive the call.
    return new EventSource{pszSource};
}

BOOL DeregisterEventSource(HANDLE hEventLog)
{
    if (!hEventLog) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete static_cast<EventSource*>(hEventLog);
    return TRUE;
}

BOOL ReportEventW(HANDLE hEventLog, WORD wType, WORD wCategory, DWORD dwEventID, void*, WORD wNumStrings, DWORD,
                  LPCWSTR* ppStrings, void*)
{
    if (!hEventLog) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const auto* src = static_cast<const EventSource*>(hEventLog);

    std::u16string category;
    // Category texts get no inserts, so one that refers to %1 fails to format. Then, as when there
    // is no text, the number stands in: category 3 is logged as "3".
    if (LPCWSTR pszCategory = FindMessageText(src->source.c_str(), wCategory);
        !pszCategory || !FormatMessageText(pszCategory, 0, nullptr, FORMAT_WIDTH_NO_BREAKS, category))
        category = Utf8ToUtf16(std::to_string(wCategory));

    std::u16string text;
    LPCWSTR pszText = FindMessageText(src->source.c_str(), dwEventID);
    // Without a usable text the field stays empty, but the id and the inserts still record the
    // event.
    if (!pszText || !FormatMessageText(pszText, wNumStrings, ppStrings, FORMAT_WIDTH_NATURAL, text))
        text.clear();

    SYSTEMTIME st{};
    GetSystemTime(&st);
    std::string stamp = FormatUtcStamp(st);
    char id[16];
    std::snprintf(id, sizeof id, "0x%08X", dwEventID);

    // The time stamp is kept out of body because syslog is sent body alone.
    std::string body;
    AppendLineField(body, src->source);
    body += '\t';
    body += SeverityName(wType);
    body += '\t';
    AppendLineField(body, FlattenLines(category));
    body += '\t';
    body += id;
    body += '\t';
    AppendLineField(body, FlattenLines(text));
    for (WORD i = 0; i < wNumStrings; ++i) {
        body += '\t';
        // A missing insert still gets its field, so the ones after it keep their positions.
        AppendLineField(body, ppStrings && ppStrings[i] ? std::u16string_view(ppStrings[i]) : std::u16string_view());
    }

    // A captured report returns before the log file is opened or syslog is called.
    if (CEventLogCapture* pCapture = CEventLogCapture::Current()) {
        pCapture->Add(std::string(stamp) + '\t' + body + '\n');
        return TRUE;
    }

    bool ok = false;
    int fd = OpenEventLogFile(GetEventLogPath());
    if (fd >= 0) {
        // One write of the whole line: appends of several processes do not interleave.
        ok = WriteAll(fd, stamp + '\t' + body + '\n');
        close(fd);
    }
    // Handing the line to syslog counts as success, even when the file could not be written.
    if (GetLexvanRoot().empty()) {
        int priority = wType == EVENTLOG_ERROR_TYPE ? LOG_ERR : wType == EVENTLOG_WARNING_TYPE ? LOG_WARNING : LOG_INFO;
        syslog(LOG_DAEMON | priority, "%s", body.c_str());
        ok = true;
    }
    if (!ok)
        SetLastErrorFromErrno(errno);
    return ok ? TRUE : FALSE;
}
