/*
 * Turns an event number, with its error code and text, into the inserts of a message and writes
 * the event to the NT event log or, on other systems, to a text file. ReportServiceEvent works
 * from a table that says which inserts each event gets; WriteServiceEvent takes inserts that are
 * already made, and both paths meet there. It first keeps an error event for GetLastErrorEvent,
 * under that record's own mutex, and then picks the log by g_osv. The message table is registered
 * on first need, before a text is looked up. The text file is shared between processes and is
 * written under a named mutex.
 */
#include "server/EventReport.h"

#include "core/XErrors.h"
#include "platform/service/EventLog.h"
#include "platform/files/FileIO.h"
#include "platform/files/FileObject.h"
#include "platform/files/FileOpen.h"
#include "platform/objects/KernelObject.h"
#include "platform/objects/MutexObject.h"
#include "platform/base/OSVersion.h"
#include "platform/registry/RegistryHelpers.h"
#include "platform/files/SandboxPaths.h"
#include "platform/files/ServerHelpers.h"
#include "platform/base/Time.h"
#include "platform/base/Utf16.h"
#include "platform/objects/Wait.h"
#include "platform/base/WinError.h"
#include "server/MessageTable.h"
#include "server/RegistryNames.h"
#include "server/ServiceMsgTexts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {
// The longest entry of the 9x log, in bytes.
constexpr size_t kMax9xEntry = 4095;
// The mode of a new 9x log (less the umask).
constexpr mode_t kLogFileMode = 0640;

// What fills one insert of an event.
enum class EInsert {
    kErrorText,  // the error text
    kText,       // the text argument
    kExtra,      // the extra value in decimal (with a Windows error)
    kModulePath, // the server program's path
    kAvgMemSize, // "Message server average mem size"
    kConfigPath, // "Config path"
};

// The inserts stand in the order in which the message text numbers them: the first entry fills %1,
// the second %2. An empty list is an event whose text takes no inserts.
struct InsertRule {
    DWORD dwId;
    std::vector<EInsert> inserts;
};

// The rule of each event that ReportServiceEvent reports.
constexpr std::vector<InsertRule> MakeInsertRules()
{
    using enum EInsert;
    // An event that is not listed here is dropped by ReportEvent without a trace, so a new event
    // needs its row as well as its text. The order within the braces must match the text of the
    // message.
    return {
        {EVT_MEMORY_RESUMED, {}},
        {EVT_WORKING_SET, {kAvgMemSize, kErrorText}},
        {EVT_REGISTRY_ENTRY, {kText}},
        {EVT_LISTENER_FALLBACK, {kErrorText}},
        {EVT_CACHE_NOT_OPENED, {kErrorText}},
        {EVT_CACHE_NOT_READ, {kErrorText}},
        {EVT_CACHE_MEMORY, {}},
        {EVT_CACHE_LKG_TRIED, {}},
        {EVT_CACHE_SAVED_LKG, {}},
        {EVT_CACHE_LOST, {}},
        {EVT_CACHE_USE_LKG, {kErrorText}},
        {EVT_CACHE_SAVE_FAILED, {kText, kErrorText}},
        {EVT_CACHE_NOT_SAVED, {}},
        {EVT_TAXING_RESOURCES, {}},
        {EVT_NO_SERVICE_PROCESS, {}},
        {EVT_MEMORY_SUSPENDED, {kExtra}},
        {EVT_REGISTER_HANDLER, {kErrorText}},
        {EVT_CREATE_EVENTS, {kErrorText}},
        {EVT_INIT_REGISTRY_VALUE, {kText, kErrorText}},
        {EVT_SOCKET_INIT, {kErrorText, kExtra}},
        {EVT_LISTENER, {kErrorText}},
        {EVT_THREAD_START, {}},
        {EVT_THREAD_START_WAIT, {kErrorText}},
        {EVT_DISPATCHER_FAILED, {kErrorText}},
        {EVT_COM_INIT, {kErrorText}},
        {EVT_CONFIG_NOT_OPENED, {kText, kErrorText}},
        {EVT_CONFIG_CORRUPT, {kConfigPath}},
        {EVT_CONFIG_VERSION, {kConfigPath}},
        {EVT_THREADS_TERMINATED, {}},
        {EVT_STOP_INCOMPLETE, {}},
        {EVT_TERMINATED_ABNORMALLY, {}},
        {EVT_CONNECTION_REQUEST, {kExtra}},
        {EVT_CLIENT_SOCKET_ERROR, {kErrorText}},
        {EVT_WAIT_FAILURE, {kErrorText}},
        {EVT_UPLOAD_NOT_SAVED, {kErrorText}},
        {EVT_UPLOAD_NOT_RESTORED, {kText}},
        {EVT_CANNOT_START, {kErrorText}},
        {EVT_UNHANDLED_EXCEPTION, {kText, kModulePath}},
        {EVT_NO_MEMORY_ABORT, {}},
        {EVT_NO_MEMORY, {}},
        {EVT_NO_MEMORY_REQUEST, {}},
    };
}
// The table is built once more at compile time for this check, which is why MakeInsertRules is
// constexpr. A row without a text then stops the build instead of giving an event without words at
// run time.
static_assert(std::ranges::all_of(MakeInsertRules(), [](const InsertRule& r) { return HasServerEventText(r.dwId); }),
              "an event that is reported has no text in the message table");

const std::vector<InsertRule>& InsertRules()
{
    // Memory that a vector takes during constant evaluation must be freed within it, so the table
    // cannot itself be a constexpr variable. The run-time copy is made on the first call, and the
    // language makes that safe between threads.
    static const std::vector<InsertRule> rules = MakeInsertRules();
    return rules;
}

std::u16string Decimal(LONGLONG ll)
{
    // The digits and the minus sign are ASCII, so widening char by char gives valid UTF-16.
    const std::string s = std::to_string(ll);
    return std::u16string(s.begin(), s.end());
}

// The text of an error code (-99..-1) without a socket error.
std::u16string ErrorCodeText(LONG lError)
{
    switch (lError) {
    case XERR_CANCELLED:
    case XERR_VERSION: return u"Incompatible version.";
    case XERR_PROTOCOL:
    case XERR_UNKNOWN: return u"Protocol error.";
    case XERR_SIGNATURE:
    case XERR_CORRUPT:
    case XERR_HEADER: return u"The data is corrupt.";
    case XERR_SEND:
    case XERR_MEMORY: return u"Resource allocation failure.";
    // A code without a text of its own is shown as its number, sign included.
    default: return Decimal(lError);
    }
}

void EnsureMessageTable()
{
    static std::once_flag s_once;
    // Threads that arrive together wait until the first has finished registering. If the
    // registration throws, the flag stays unset and the next caller tries again.
    std::call_once(s_once, RegisterServerMessageTable);
}

WORD EventType(DWORD dwId)
{
    // The severity is in the top two bits: 0xC0000005 >> 30 is 3, an error, and 0x80000005 >> 30
    // is 2, a warning. Both 0 and 1 count as information.
    switch (dwId >> 30) {
    case 2: return EVENTLOG_WARNING_TYPE;
    case 3: return EVENTLOG_ERROR_TYPE;
    default: return EVENTLOG_INFORMATION_TYPE;
    }
}

// The entry of the 9x text log: a header line with severity, number, category and local
// time, then the text with its inserts broken at 80 columns; at most 4095 characters.
std::string Build9xEntry(DWORD dwId, WORD wCategory, WORD wCount, LPCSTR* ppStrings)
{
    EnsureMessageTable();
    // Indexed by the top two bits of the event number, so the four entries cover every possible
    // value.
    static const char* const s_apszSeverity[] = {"", "Info", "Warning", "Error"};
    std::u16string strCategory;
    LPCWSTR pszCategory = FindMessageText(LX_EVENT_SOURCE, wCategory);
    // A category without a usable text appears as its number, so the header line always has
    // something in that place.
    if (!pszCategory || !FormatMessageText(pszCategory, 0, nullptr, FORMAT_WIDTH_NO_BREAKS, strCategory))
        strCategory = Decimal(wCategory);
    SYSTEMTIME st{};
    GetLocalTime(&st);
    char szHeader[512];
    // The mask takes off the severity bits, so 0xC0000005 is written as "Error #5". Minutes and
    // seconds are padded but hours are not, as in 9:05:07. An overlong category is cut at the
    // buffer's size.
    std::snprintf(szHeader, sizeof szHeader, "\r\n%s #%d, category %s:  %hd/%hd/%hd %hd:%02hd:%02hd.\r\n",
                  s_apszSeverity[dwId >> 30], static_cast<int>(dwId & 0x3FFFFFFF), Utf16ToUtf8(strCategory).c_str(),
                  static_cast<short>(st.wMonth), static_cast<short>(st.wDay), static_cast<short>(st.wYear),
                  static_cast<short>(st.wHour), static_cast<short>(st.wMinute), static_cast<short>(st.wSecond));
    std::string strEntry = szHeader;

    std::vector<std::u16string> astrInserts;
    std::vector<LPCWSTR> apszInserts;
    for (WORD i = 0; i < wCount; i++)
        astrInserts.push_back(ToUtf16(ppStrings[i]));
    // The pointers are taken only after the last insert is stored: a growing vector moves its
    // strings, and the characters of a short string move with it.
    for (const std::u16string& str : astrInserts)
        apszInserts.push_back(str.c_str());
    std::u16string strText;
    LPCWSTR pszText = FindMessageText(LX_EVENT_SOURCE, dwId);
    // Without a text, or when formatting fails, the raw inserts are listed instead, one to a line.
    // With no inserts either, the entry is the header line alone.
    if (pszText && FormatMessageText(pszText, wCount, apszInserts.data(), 80, strText)) {
        strEntry += Utf16ToUtf8(strText);
        strEntry += "\r\n";
    } else if (wCount != 0) {
        strEntry += "Parameters:\r\n        ";
        // The loop stops once the limit is reached, but the last insert added may run past it; the
        // cut below brings the entry back to the limit.
        for (WORD i = 0; i < wCount && strEntry.size() < kMax9xEntry; i++) {
            strEntry += ppStrings[i];
            strEntry += "\r\n        ";
        }
    }
    if (strEntry.size() > kMax9xEntry)
        strEntry.resize(kMax9xEntry);
    return strEntry;
}

// The folder of the 9x log: "Event log directory", else the temporary directory, else the
// current directory; then the file name.
std::string Get9xLogPath()
{
    char szDir[252] = {};
    // One byte less than the buffer is offered, so the zero at its end survives even a value that
    // fills it. The search below ends at the first zero or after cb bytes, whichever comes first.
    DWORD cb = sizeof szDir - 1;
    std::string strDir;
    if (GetRegValue(szDir, HKEY_LOCAL_MACHINE, STR_BASE_KEY_A, STR_EVENT_LOG_DIR_A, &cb) == ERROR_SUCCESS)
        strDir.assign(szDir, std::find(szDir, szDir + cb, '\0'));
    else
        strDir = GetTempDir();
    // An empty directory gets no slash, as that would name the root; the bare file name then means
    // the current directory.
    if (!strDir.empty() && strDir.back() != '/')
        strDir += '/';
    return strDir + "LX9x.log";
}

// Appends the entry to the log file, under the mutex LX9x_MTX that every process writing
// the file takes (an abandoned mutex counts as taken). FALSE with the last error when it was
// not written.
bool Append9xEntry(const std::string& strEntry)
{
    // Created without being owned (FALSE), so the wait below is what takes it, whether this
    // process made the mutex or found it.
    HANDLE hmtx = CreateMutexW(nullptr, FALSE, u"LX9x_MTX");
    if (!hmtx)
        return false;
    const DWORD dwWait = WaitForSingleObject(hmtx, INFINITE);
    if (dwWait != WAIT_OBJECT_0 && dwWait != WAIT_ABANDONED) {
        // Saved first, because closing the handle may change the last error that the caller is to
        // see.
        const DWORD dwError = GetLastError();
        CloseHandle(hmtx);
        SetLastError(dwError);
        return false;
    }
    DWORD dwError = 0;
    {
        // Like the event log, readable by the owner's group and nobody else.
        const CUniqueFd file = OpenForAppend(Get9xLogPath(), kLogFileMode);
        if (file.IsValid()) {
            // The mode given at opening counts only for a file being created; this call deals with
            // a log that was already there.
            NarrowFileMode(file.Get(), kLogFileMode);
            dwError = WriteAll(file.Get(), strEntry.data(), strEntry.size());
        } else {
            dwError = GetLastError();
        }
    }
    const bool blWritten = dwError == 0;
    ReleaseMutex(hmtx);
    CloseHandle(hmtx);
    // Set last, after the calls that could overwrite it, since Log9xEvent prints it. After a
    // successful write it is 0.
    SetLastError(dwError);
    return blWritten;
}

// The last error event written, for the host that has to say why the server stopped.
struct CLastErrorEvent {
    std::mutex mtx;
    // False until the first error event; nothing here sets it back, so from then on there is
    // always an event to return.
    bool blAny = false;
    DWORD dwId = 0;
    std::u16string strText;
};

CLastErrorEvent& LastErrorEvent()
{
    static CLastErrorEvent* s_pLast = new CLastErrorEvent; // threads may report until the end
    return *s_pLast;
}

// Keeps the event when it is an error; its text as one line.
void KeepErrorEvent(DWORD dwId, const std::vector<std::u16string>& astrInserts)
{
    // Only severity 3 is kept; a later warning or notice does not replace the error before it.
    if (EventType(dwId) != EVENTLOG_ERROR_TYPE)
        return;
    std::u16string strText;
    try {
        EnsureMessageTable();
        std::vector<LPCWSTR> apsz;
        for (const std::u16string& str : astrInserts)
            apsz.push_back(str.c_str());
        LPCWSTR pszText = FindMessageText(LX_EVENT_SOURCE, dwId);
        // When the text is missing or cannot be formatted, the event is still kept with its number
        // and an empty text.
        if (!pszText ||
            !FormatMessageText(pszText, static_cast<WORD>(apsz.size()), apsz.data(), FORMAT_WIDTH_NO_BREAKS, strText))
            strText.clear();
        for (char16_t& c : strText)
            if (c == u'\r' || c == u'\n')
                c = u' ';
        const size_t iEnd = strText.find_last_not_of(u' ');
        // "Stopped.\r\n" has become "Stopped." and two spaces; the last other character is at 7,
        // so everything from 8 on goes. A text of spaces alone becomes empty.
        strText.erase(iEnd == std::u16string::npos ? 0 : iEnd + 1);
    } catch (const std::bad_alloc&) {
        strText.clear(); // the id is kept all the same
    }
    // The lock is taken only now, with the text finished, so formatting never holds up a reader.
    // Number and text change together under it.
    CLastErrorEvent& last = LastErrorEvent();
    std::lock_guard<std::mutex> lock(last.mtx);
    last.blAny = true;
    last.dwId = dwId;
    last.strText = std::move(strText);
}

// Reads lError by range: 0 and above or below -99 is a Windows error, with dwExtra as a separate
// number; -99 to -1 is an error code of the program, where a dwExtra other than 0 is the socket
// error behind it. An HRESULT such as 0x80070005 is far below -99 as a LONG and so counts as a
// Windows error.
void ReportEvent(DWORD dwId, LONG lError, DWORD dwExtra, LPCTSTR pszText)
{
    const std::vector<InsertRule>& rules = InsertRules();
    const auto itRule = std::find_if(rules.begin(), rules.end(), [&](const InsertRule& r) { return r.dwId == dwId; });
    if (itRule == rules.end())
        return;

    std::u16string strErrorText;
    std::u16string strExtra;
    if (lError >= 0 || lError < -99) {
        WCHAR szError[512];
        GetSystemErrorText(static_cast<DWORD>(lError), szError, 512, u"Unknown Windows error.");
        strErrorText = szError;
        strExtra = Decimal(dwExtra);
    } else if (dwExtra != 0) {
        strErrorText = FormatSocketErrorText(lError, dwExtra);
    } else {
        strErrorText = ErrorCodeText(lError);
    }

    std::vector<std::u16string> astrInserts;
    // Each rule entry adds exactly one string, even an empty one, so later inserts keep their
    // numbers. kExtra is empty unless lError was a Windows error.
    for (EInsert e : itRule->inserts) {
        switch (e) {
        case EInsert::kErrorText: astrInserts.push_back(strErrorText); break;
        case EInsert::kText: astrInserts.push_back(ToUtf16(pszText)); break;
        case EInsert::kExtra: astrInserts.push_back(strExtra); break;
        case EInsert::kModulePath: {
            WCHAR szPath[4096];
            GetModulePath(szPath, 4096);
            astrInserts.push_back(szPath);
            break;
        }
        case EInsert::kAvgMemSize: astrInserts.push_back(u"Message server average mem size"); break;
        case EInsert::kConfigPath: astrInserts.push_back(u"Config path"); break;
        }
    }

    WriteServiceEvent(dwId, astrInserts);
}
} // namespace

void ReportServiceEvent(DWORD dwId, LONG lError, DWORD dwExtra, LPCTSTR pszText)
{
    // Reporting never fails toward the caller; without memory the event is lost.
    try {
        // An error event may already have been kept when memory runs out on the way to the log, so
        // GetLastErrorEvent can return one that no log holds.
        ReportEvent(dwId, lError, dwExtra, pszText);
    } catch (const std::bad_alloc&) {
    }
}

BOOL GetLastErrorEvent(DWORD* pdwId, std::u16string* pstrText)
{
    CLastErrorEvent& last = LastErrorEvent();
    std::lock_guard<std::mutex> lock(last.mtx);
    // On FALSE both outputs are left untouched. Otherwise they are copied under the lock, so
    // number and text belong to the same event.
    if (!last.blAny)
        return FALSE;
    *pdwId = last.dwId;
    *pstrText = last.strText;
    return TRUE;
}

// The strings in astrInserts must already be in the order of the message text; the rule table is
// not consulted here. Building the pointer arrays can raise std::bad_alloc, which passes to a
// direct caller.
void WriteServiceEvent(DWORD dwId, const std::vector<std::u16string>& astrInserts)
{
    // Comes before the logging, so the event is kept even when the log cannot be written.
    KeepErrorEvent(dwId, astrInserts);
    const WORD wCategory = EventCategory(dwId);
    const WORD wCount = static_cast<WORD>(astrInserts.size());
    if (g_osv.IsNT()) {
        std::vector<LPCWSTR> apsz;
        for (const std::u16string& str : astrInserts)
            apsz.push_back(str.c_str());
        ReportEventNT(dwId, wCategory, wCount, apsz.data());
        return;
    }
    std::vector<std::string> astr8;
    for (const std::u16string& str : astrInserts)
        astr8.push_back(Utf16ToUtf8(str));
    std::vector<LPCSTR> apsz;
    // astr8 is complete by now and must not grow while apsz points into its strings.
    for (const std::string& str : astr8)
        apsz.push_back(str.c_str());
    Log9xEvent(dwId, wCategory, wCount, apsz.data());
}

void ReportEventNT(DWORD dwId, WORD wCategory, WORD wCount, LPCWSTR* ppStrings)
{
    EnsureMessageTable();
    HANDLE hEventLog = RegisterEventSourceW(nullptr, LX_EVENT_SOURCE);
    if (!hEventLog)
        return;
    // The whole number goes in as the event identifier, severity bits included; the type is
    // derived from those same bits. No user and no raw data are attached.
    ReportEventW(hEventLog, EventType(dwId), wCategory, dwId, nullptr, wCount, 0, ppStrings, nullptr);
    DeregisterEventSource(hEventLog);
}

void Log9xEvent(DWORD dwId, WORD wCategory, WORD wCount, LPCSTR* ppStrings)
{
    try {
        const std::string strEntry = Build9xEntry(dwId, wCategory, wCount, ppStrings);
        // When the file cannot be written, standard error gets the event number, unmasked and
        // signed: 0xC0000005 appears as -1073741819. The last error is the one that Append9xEntry
        // set on its way out.
        if (!Append9xEntry(strEntry))
            std::fprintf(stderr, "Unable to log error %d, windows error %d.\n", static_cast<int>(dwId),
                         static_cast<int>(GetLastError()));
    } catch (const std::bad_alloc&) {
        // Without memory the event is lost.
    }
}
