// The texts of the server's service messages (codes 1000 to 1305), and the names of the codes.
// The codes are what viewers, forwarders and handlers see in the message's line: a value never
// changes.
#pragma once

#include "platform/base/WinTypes.h"

// General codes.
inline constexpr ULONG SM_SEM_FAILURE = 1000;
inline constexpr ULONG SM_SEM_FAILURE_BEGIN = 1001;
inline constexpr ULONG SM_SEM_FAILURE_END = 1002;
inline constexpr ULONG SM_MEM_OVERRUN = 1003;
inline constexpr ULONG SM_MEM_OVERRUN_BEGIN = 1004;
inline constexpr ULONG SM_MEM_OVERRUN_END = 1005;
inline constexpr ULONG SM_ACCESS_VIOLATION = 1006;
inline constexpr ULONG SM_ACCESS_VIOLATIONS_BEGIN = 1007;
inline constexpr ULONG SM_ACCESS_VIOLATIONS_END = 1008;
inline constexpr ULONG SM_IPC_SHRUNK = 1009;
inline constexpr ULONG SM_UNKNOWN_FORMAT = 1010;
inline constexpr ULONG SM_IPC_RESET = 1011;
inline constexpr ULONG SM_IPC_BYTES_LOST = 1012;
inline constexpr ULONG SM_NO_MEMORY = 1013;
inline constexpr ULONG SM_CACHE_NOT_READ = 1014;
inline constexpr ULONG SM_UNKNOWN_ENCRYPTION = 1015;
inline constexpr ULONG SM_IPC_RECREATED = 1016;
inline constexpr ULONG SM_TAXING_RESOURCES = 1017;
inline constexpr ULONG SM_BAD_MSG_TYPE = 1018;
inline constexpr ULONG SM_MISSED_MESSAGES = 1019;
inline constexpr ULONG SM_REQUEST_NO_MEMORY = 1020;
inline constexpr ULONG SM_WAIT_FAILED = 1021;
inline constexpr ULONG SM_INVALID_CONFIG_VALUE = 1022;
inline constexpr ULONG SM_ENTRY_NOT_REPLACED = 1023;
inline constexpr ULONG SM_PREVIOUS_IPC = 1024;
inline constexpr ULONG SM_REBOOT_FAILED = 1026;

// Socket codes (GetSocketErrorCode).
inline constexpr ULONG SM_SOCKET_ERROR = 1100;
inline constexpr ULONG SM_SOCKET_CREATE = 1101;
inline constexpr ULONG SM_SOCKET_CONNECT = 1102;
inline constexpr ULONG SM_SOCKET_RECEIVE = 1103;
inline constexpr ULONG SM_SOCKET_SEND = 1104;
inline constexpr ULONG SM_SOCKET_CLOSE = 1105;
inline constexpr ULONG SM_SOCKET_ACCEPT = 1106;
inline constexpr ULONG SM_SOCKET_LISTEN = 1107;
inline constexpr ULONG SM_SOCKET_CORRUPT = 1108;
inline constexpr ULONG SM_PROTOCOL_ERROR = 1109;
inline constexpr ULONG SM_INVALID_VERSION = 1111;
inline constexpr ULONG SM_INSUFFICIENT_MEMORY = 1112;

// A handler's codes are HANDLER_MSG_BASE + its index, a forwarder's FORWARDER_MSG_BASE + its
// index; the first of the handler codes is made by the start, not by a handler.
inline constexpr ULONG HANDLER_MSG_BASE = 1200;
inline constexpr ULONG SM_NO_DCOM = HANDLER_MSG_BASE;
inline constexpr ULONG FORWARDER_MSG_BASE = 1300;

// The text of a service-message code as stored (with its %s and %d), or null.
LPCWSTR GetServiceMsgText(ULONG ulCode);

#include <initializer_list>
#include <string>

// One value for a %d (a number, shown as a signed 32-bit decimal) or a %s (a text; null is
// the empty text) of a service-message text.
class CServiceMsgArg {
public:
    CServiceMsgArg(LONG lValue) noexcept : m_lValue(lValue) {}
    CServiceMsgArg(ULONG ulValue) noexcept : m_lValue(static_cast<LONG>(ulValue)) {}
    CServiceMsgArg(LPCWSTR pszText) noexcept : m_pszText(pszText ? pszText : u""), m_blText(true) {}

    void AppendTo(std::u16string& str) const;

private:
    LONG m_lValue = 0;
    LPCWSTR m_pszText = u"";
    bool m_blText = false;
};

// Fills the %d and %s of a stored text with the values in order (a number given for %s is
// shown as a number, and the reverse); "%%" is one percent sign. A conversion without a value
// becomes empty.
std::u16string FormatServiceMsgText(LPCWSTR pszFormat, std::initializer_list<CServiceMsgArg> args);

// The socket service-message code (1100 + n) of an error code (XERR_*): SM_SOCKET_ERROR for a code
// that has no text of its own.
ULONG GetSocketErrorCode(LONG lError);
// Its text filled in: 1100 with the error code and the socket error, 1101 to 1107 with the
// socket error.
std::u16string FormatSocketErrorText(LONG lError, DWORD dwSysError);
