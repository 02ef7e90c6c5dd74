// The texts of the server's service messages by code; %s and %d are filled by their makers.
#include "server/ServiceMsgTexts.h"

#include "core/UniqueKeys.h"
#include "core/XErrors.h"

namespace {
// One row of the table: the code that GetServiceMsgText searches for, and the text as stored, with
// its conversions still unfilled.
struct ServiceMsgText {
    ULONG ulCode;
    LPCWSTR pszText;
};

// The order of the conversions in a text is a contract with the code that fills it, because
// FormatServiceMsgText hands out values by position and does not compare them with the letter.
// Swapping the two numbers in the SM_SOCKET_ERROR text, for example, would show the socket error
// as the category code. The order of the rows has no effect on the lookup.
constexpr ServiceMsgText kServiceMsgTexts[] = {
    {SM_SEM_FAILURE, u"Semaphore failure:  %s"},
    {SM_SEM_FAILURE_BEGIN, u"Semaphore failure (begin)."},
    {SM_SEM_FAILURE_END, u"Semaphore failure (end), %d messages, components, or contexts lost:  %s"},
    {SM_MEM_OVERRUN, u"Memory over-run."},
    {SM_MEM_OVERRUN_BEGIN, u"Memory over-run (begin)."},
    {SM_MEM_OVERRUN_END, u"Memory over-run (end), %d messages lost."},
    {SM_ACCESS_VIOLATION, u"Access violation in the library."},
    {SM_ACCESS_VIOLATIONS_BEGIN, u"Access violations in the library (begin)."},
    {SM_ACCESS_VIOLATIONS_END, u"Access violations in the library (end), %d errors."},
    {SM_IPC_SHRUNK, u"The IPC buffer was made smaller while the file contained valid messages.  An unknown number of messages were lost."},
    {SM_UNKNOWN_FORMAT, u"The IPC buffer contained %d messages of an unknown format.  The messages were discarded."},
    {SM_IPC_RESET, u"The IPC buffer became corrupted and was reset.  An unknown number of messages were lost."},
    {SM_IPC_BYTES_LOST, u"The IPC buffer became corrupted and was reset.  %d bytes of data were lost."},
    {SM_NO_MEMORY, u"The message server was unable to allocate memory.  Data loss may have occurred."},
    {SM_CACHE_NOT_READ, u"The cache file could not be read at message server start."},
    {SM_UNKNOWN_ENCRYPTION, u"The IPC buffer contained %d messages with an unknown encryption type.  The messages were discarded."},
    {SM_IPC_RECREATED, u"The IPC buffer was not found and was re-created."},
    {SM_TAXING_RESOURCES, u"Warning:  current conditions are taxing available resources.  Messages may be lost if the IPC buffer size is not increased."},
    {SM_BAD_MSG_TYPE, u"The message logged at line number %d contained an invalid message type.  The message type was changed to _LX_INVALID."},
    {SM_MISSED_MESSAGES, u"The message handler missed an unknown number of messages from the message server listed in the machine field.  The messages rolled off the server cache while the message handler was not running."},
    {SM_REQUEST_NO_MEMORY, u"Unable to process a socket connection, message handler, or forwarding request:  insufficient memory."},
    {SM_WAIT_FAILED, u"Warning:  wait object failure:  %d"},
    {SM_INVALID_CONFIG_VALUE, u"Invalid value specified for configuration entry '%s'.  The default value %d will be used."},
    {SM_ENTRY_NOT_REPLACED, u"Unable to modify new configuration entry '%s':  '%s'  The old value will not be replaced."},
    {SM_PREVIOUS_IPC, u"Unable to process previous IPC buffer at startup."},
    {SM_REBOOT_FAILED, u"Unable to reboot operating system:  %s"},
    {SM_SOCKET_ERROR, u"Socket error, category code %d, socket error %d."},
    {SM_SOCKET_CREATE, u"Socket creation error %d."},
    {SM_SOCKET_CONNECT, u"Socket connect error %d."},
    {SM_SOCKET_RECEIVE, u"Socket receive error %d."},
    {SM_SOCKET_SEND, u"Socket send error %d."},
    {SM_SOCKET_CLOSE, u"Socket close error %d."},
    {SM_SOCKET_ACCEPT, u"Socket accept error %d."},
    {SM_SOCKET_LISTEN, u"Socket listen error %d."},
    {SM_SOCKET_CORRUPT, u"Socket received corrupted data."},
    {SM_PROTOCOL_ERROR, u"Protocol error."},
    {SM_INVALID_VERSION, u"The target is an invalid version to process the request."},
    {SM_INSUFFICIENT_MEMORY, u"Insufficient memory exists to process the request."},
    {SM_NO_DCOM, u"The message server could not start configured message handlers.  The operating system does not support DCOM."},
    {HANDLER_MSG_BASE + 1, u"NO RETRY:  The message handler could not be loaded.  CoInitializeEx failed:  %s"},
    {HANDLER_MSG_BASE + 2, u"NO RETRY:  The message handler could not be loaded.  Unable to open registry key:  %s"},
    {HANDLER_MSG_BASE + 3, u"NO RETRY:  The message handler could not be loaded.  Invalid CLSID specified as object ID:  %s"},
    {HANDLER_MSG_BASE + 4, u"NO RETRY:  The message handler could not be loaded.  Invalid ProgID specified as object ID:  %s"},
    {HANDLER_MSG_BASE + 5, u"NO RETRY:  The message handler could not be loaded.  The end of the retry schedule was reached."},
    {HANDLER_MSG_BASE + 6, u"INFO:  message handler load failed.  CoCreateInstanceEx failed:  %s"},
    {HANDLER_MSG_BASE + 7, u"INFO:  message handler unloaded.  OnInitialize error:  %s"},
    {HANDLER_MSG_BASE + 8, u"INFO:  message handler unloaded.  OnReceive error:  %s"},
    {HANDLER_MSG_BASE + 9, u"INFO:  message handler terminated abnormally.  Release threw an exception."},
    {HANDLER_MSG_BASE + 10, u"INFO:  message handler terminated abnormally.  CoUninitialize threw an exception."},
    {HANDLER_MSG_BASE + 11, u"Warning:  the message server found an invalid message handler cookie in the registry:  %s"},
    {HANDLER_MSG_BASE + 12, u"Warning:  the message handler terminated improperly (%d)."},
    {HANDLER_MSG_BASE + 13, u"Warning:  the message server was unable to save a message handler cookie to the registry:  %s."},
    {HANDLER_MSG_BASE + 14, u"Warning:  the message server was unable to save a message handler state to the registry:  %s"},
    {HANDLER_MSG_BASE + 15, u"Warning:  the message server encountered an error while trying to read a message handler cookie from the registry:  %s"},
    {FORWARDER_MSG_BASE + 0, u"NO RETRY:  The forwarder could not be reached.  Unable to open registry key:  %s"},
    {FORWARDER_MSG_BASE + 1, u"NO RETRY:  The forwarder could not be reached.  The end of the retry schedule was reached."},
    {FORWARDER_MSG_BASE + 2, u"Warning:  the message server found an invalid forwarder cookie in the registry:  %s"},
    {FORWARDER_MSG_BASE + 3, u"Warning:  the message server was unable to save a forwarder cookie to the registry:  %s"},
    {FORWARDER_MSG_BASE + 4, u"Warning:  the message server encountered an error while trying to read a forwarder cookie from the registry:  %s"},
    {FORWARDER_MSG_BASE + 5, u"The forwarder did not deliver an unknown number of messages from its server.  The messages rolled off the server cache while the forwarder was not connected."},
};

// Each code has one text: the lookup finds the first of two.
static_assert(KeysAreUnique(kServiceMsgTexts, &ServiceMsgText::ulCode), "two service messages share a code");
} // namespace

// A linear search that compares every row until the code matches. The result points to a string
// literal, so it stays valid for the whole run and is not freed. A code without a row, such as
// 1025, gives null; test for that before passing the result to FormatServiceMsgText, which reads
// its format at once.
LPCWSTR GetServiceMsgText(ULONG ulCode)
{
    for (const auto& e : kServiceMsgTexts) {
        if (e.ulCode == ulCode)
            return e.pszText;
    }
    return nullptr;
}

// The constructor that made the value decides the branch here, not the conversion letter in the
// text. Only the text constructor sets m_blText, and it replaces null with the empty text, so
// m_pszText can be appended without a test.
void CServiceMsgArg::AppendTo(std::u16string& str) const
{
    if (m_blText) {
        str += m_pszText;
        return;
    }
    // The digits come as narrow characters, and appending them through iterators widens each one
    // to UTF-16. A ULONG was cast to LONG by its constructor, so 4294967295 appears as -1.
    const std::string digits = std::to_string(m_lValue);
    str.append(digits.begin(), digits.end());
}

// Copies the format in one pass and puts the next value in place of each %d or %s. Values are
// appended to the result and never scanned, so a percent sign inside a value stays as it is.
// Surplus values are ignored. With the values 7 and 104, "category code %d, socket error %d."
// becomes "category code 7, socket error 104."
std::u16string FormatServiceMsgText(LPCWSTR pszFormat, std::initializer_list<CServiceMsgArg> args)
{
    std::u16string str;
    const CServiceMsgArg* pArg = args.begin();
    for (LPCWSTR p = pszFormat; *p; ++p) {
        if (*p != u'%') {
            str += *p;
            continue;
        }
        // Looking at p[1] stays within the string even when the percent sign is its last
        // character: p[1] is then the terminator, which matches neither test, and the last branch
        // copies the percent sign.
        if (p[1] == u'%') {
            str += u'%';
            ++p;
        } else if (p[1] == u'd' || p[1] == u's') {
            // pArg moves on only when a value is used. Once the values have run out the conversion
            // is still skipped below, so its letter does not end up in the result.
            if (pArg != args.end())
                (pArg++)->AppendTo(str);
            ++p;
        } else {
            // An unknown conversion takes no value and is kept as written: the percent sign is
            // copied here and the character after it by the next pass, so "%x" stays "%x".
            str += *p;
        }
    }
    return str;
}

// Several errors may share a code, as the first three cases do, and their texts then no longer
// tell them apart. The default also steers FormatSocketErrorText, which shows lError itself only
// for SM_SOCKET_ERROR. Giving an error its own case therefore takes its number out of the text,
// and the new code needs a row in the table.
ULONG GetSocketErrorCode(LONG lError)
{
    switch (lError) {
    case XERR_CREATE:
    case XERR_SIGNATURE:
    case XERR_HEADER: return SM_SOCKET_CREATE;
    case XERR_CONNECT: return SM_SOCKET_CONNECT;
    case XERR_RECEIVE: return SM_SOCKET_RECEIVE;
    case XERR_SEND: return SM_SOCKET_SEND;
    case XERR_CLOSE: return SM_SOCKET_CLOSE;
    case XERR_ACCEPT: return SM_SOCKET_ACCEPT;
    case XERR_LISTEN: return SM_SOCKET_LISTEN;
    case XERR_CORRUPT: return SM_SOCKET_CORRUPT;
    case XERR_PROTOCOL: return SM_PROTOCOL_ERROR;
    case XERR_VERSION: return SM_INVALID_VERSION;
    case XERR_MEMORY: return SM_INSUFFICIENT_MEMORY;
    default: return SM_SOCKET_ERROR;
    }
}

// Every code that GetSocketErrorCode returns has a row in the table, so the looked-up text is not
// null here. That must stay true when a case is added there.
std::u16string FormatSocketErrorText(LONG lError, DWORD dwSysError)
{
    const ULONG ulCode = GetSocketErrorCode(lError);
    // The general text has two conversions, so the error code has to come before the socket error.
    if (ulCode == SM_SOCKET_ERROR)
        return FormatServiceMsgText(GetServiceMsgText(ulCode), {lError, dwSysError});
    // The specific texts name the failed operation and have at most one conversion: XERR_CONNECT
    // with socket error 111 gives "Socket connect error 111." Those for corrupt data, protocol,
    // version and memory have none, and the formatter drops the value.
    return FormatServiceMsgText(GetServiceMsgText(ulCode), {dwSysError});
}
