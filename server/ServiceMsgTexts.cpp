// The texts of the server's service messages by code; %s and %d are filled by their makers.
#include "server/ServiceMsgTexts.h"

#include "core/XErrors.h"

namespace {
struct ServiceMsgText {
    ULONG ulCode;
    LPCWSTR pszText;
};

const ServiceMsgText kServiceMsgTexts[] = {
    {1000, u"Semaphore failure:  %s"},
    {1001, u"Semaphore failure (begin)."},
    {1002, u"Semaphore failure (end), %d messages, components, or contexts lost:  %s"},
    {1003, u"Memory over-run."},
    {1004, u"Memory over-run (begin)."},
    {1005, u"Memory over-run (end), %d messages lost."},
    {1006, u"Access violation in the library."},
    {1007, u"Access violations in the library (begin)."},
    {1008, u"Access violations in the library (end), %d errors."},
    {1009, u"The IPC buffer was made smaller while the file contained valid messages.  An unknown number of messages were lost."},
    {1010, u"The IPC buffer contained %d messages of an unknown format.  The messages were discarded."},
    {1011, u"The IPC buffer became corrupted and was reset.  An unknown number of messages were lost."},
    {1012, u"The IPC buffer became corrupted and was reset.  %d bytes of data were lost."},
    {1013, u"The message server was unable to allocate memory.  Data loss may have occurred."},
    {1014, u"The cache file could not be read at message server start."},
    {1015, u"The IPC buffer contained %d messages with an unknown encryption type.  The messages were discarded."},
    {1016, u"The IPC buffer was not found and was re-created."},
    {1017, u"Warning:  current conditions are taxing available resources.  Messages may be lost if the IPC buffer size is not increased."},
    {1018, u"The message logged at line number %d contained an invalid message type.  The message type was changed to _LX_INVALID."},
    {1019, u"The message handler missed an unknown number of messages from the message server listed in the machine field.  The messages rolled off the server cache while the message handler was not running."},
    {1020, u"Unable to process a socket connection, message handler, or forwarding request:  insufficient memory."},
    {1021, u"Warning:  wait object failure:  %d"},
    {1022, u"Invalid value specified for configuration entry '%s'.  The default value %d will be used."},
    {1023, u"Unable to modify new configuration entry '%s':  '%s'  The old value will not be replaced."},
    {1024, u"Unable to process previous IPC buffer at startup."},
    {1026, u"Unable to reboot operating system:  %s"},
    {1100, u"Socket error, category code %d, socket error %d."},
    {1101, u"Socket creation error %d."},
    {1102, u"Socket connect error %d."},
    {1103, u"Socket receive error %d."},
    {1104, u"Socket send error %d."},
    {1105, u"Socket close error %d."},
    {1106, u"Socket accept error %d."},
    {1107, u"Socket listen error %d."},
    {1108, u"Socket received corrupted data."},
    {1109, u"Protocol error."},
    {1111, u"The target is an invalid version to process the request."},
    {1112, u"Insufficient memory exists to process the request."},
    {1200, u"The message server could not start configured message handlers.  The operating system does not support DCOM."},
    {1201, u"NO RETRY:  The message handler could not be loaded.  CoInitializeEx failed:  %s"},
    {1202, u"NO RETRY:  The message handler could not be loaded.  Unable to open registry key:  %s"},
    {1203, u"NO RETRY:  The message handler could not be loaded.  Invalid CLSID specified as object ID:  %s"},
    {1204, u"NO RETRY:  The message handler could not be loaded.  Invalid ProgID specified as object ID:  %s"},
    {1205, u"NO RETRY:  The message handler could not be loaded.  The end of the retry schedule was reached."},
    {1206, u"INFO:  message handler load failed.  CoCreateInstanceEx failed:  %s"},
    {1207, u"INFO:  message handler unloaded.  OnInitialize error:  %s"},
    {1208, u"INFO:  message handler unloaded.  OnReceive error:  %s"},
    {1209, u"INFO:  message handler terminated abnormally.  Release threw an exception."},
    {1210, u"INFO:  message handler terminated abnormally.  CoUninitialize threw an exception."},
    {1211, u"Warning:  the message server found an invalid message handler cookie in the registry:  %s"},
    {1212, u"Warning:  the message handler terminated improperly (%d)."},
    {1213, u"Warning:  the message server was unable to save a message handler cookie to the registry:  %s."},
    {1214, u"Warning:  the message server was unable to save a message handler state to the registry:  %s"},
    {1215, u"Warning:  the message server encountered an error while trying to read a message handler cookie from the registry:  %s"},
    {1300, u"NO RETRY:  The forwarder could not be reached.  Unable to open registry key:  %s"},
    {1301, u"NO RETRY:  The forwarder could not be reached.  The end of the retry schedule was reached."},
    {1302, u"Warning:  the message server found an invalid forwarder cookie in the registry:  %s"},
    {1303, u"Warning:  the message server was unable to save a forwarder cookie to the registry:  %s"},
    {1304, u"Warning:  the message server encountered an error while trying to read a forwarder cookie from the registry:  %s"},
    {1305, u"The forwarder did not deliver an unknown number of messages from its server.  The messages rolled off the server cache while the forwarder was not connected."},
};
} // namespace

LPCWSTR GetServiceMsgText(ULONG ulCode)
{
    for (const auto& e : kServiceMsgTexts) {
        if (e.ulCode == ulCode)
            return e.pszText;
    }
    return nullptr;
}

void CServiceMsgArg::AppendTo(std::u16string& str) const
{
    if (m_blText) {
        str += m_pszText;
        return;
    }
    const std::string digits = std::to_string(m_lValue);
    str.append(digits.begin(), digits.end());
}

std::u16string FormatServiceMsgText(LPCWSTR pszFormat, std::initializer_list<CServiceMsgArg> args)
{
    std::u16string str;
    const CServiceMsgArg* pArg = args.begin();
    for (LPCWSTR p = pszFormat; *p; ++p) {
        if (*p != u'%') {
            str += *p;
            continue;
        }
        if (p[1] == u'%') {
            str += u'%';
            ++p;
        } else if (p[1] == u'd' || p[1] == u's') {
            if (pArg != args.end())
                (pArg++)->AppendTo(str);
            ++p;
        } else {
            str += *p;
        }
    }
    return str;
}

ULONG GetSocketErrorCode(LONG lError)
{
    switch (lError) {
    case XERR_CREATE:
    case XERR_SIGNATURE:
    case XERR_HEADER: return 1101;
    case XERR_CONNECT: return 1102;
    case XERR_RECEIVE: return 1103;
    case XERR_SEND: return 1104;
    case XERR_CLOSE: return 1105;
    case XERR_ACCEPT: return 1106;
    case XERR_LISTEN: return 1107;
    case XERR_CORRUPT: return 1108;
    case XERR_PROTOCOL: return 1109;
    case XERR_VERSION: return 1111;
    case XERR_MEMORY: return 1112;
    default: return 1100;
    }
}

std::u16string FormatSocketErrorText(LONG lError, DWORD dwSysError)
{
    const ULONG ulCode = GetSocketErrorCode(lError);
    if (ulCode == 1100)
        return FormatServiceMsgText(GetServiceMsgText(ulCode), {lError, dwSysError});
    return FormatServiceMsgText(GetServiceMsgText(ulCode), {dwSysError});
}
