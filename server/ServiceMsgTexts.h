// The texts of the server's service messages (codes 1000 to 1305).
#pragma once

#include "platform/base/WinTypes.h"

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

// The socket service-message code (1100 + n) of an error code (XERR_*): 1100 for a code
// that has no text of its own.
ULONG GetSocketErrorCode(LONG lError);
// Its text filled in: 1100 with the error code and the socket error, 1101 to 1107 with the
// socket error.
std::u16string FormatSocketErrorText(LONG lError, DWORD dwSysError);
