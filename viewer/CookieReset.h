// The cookie-reset text of a message handler or forwarder (its m_lxsCookieReset), as the
// editor's detail pages show it: a check box ("reset the position") and two radios, 0 "Begin"
// (the oldest message the server holds) and 1 "End" (new messages only). The server reads the
// text once, when it runs a new configuration.
#pragma once

#include "core/LXString.h"
#include "platform/base/WinTypes.h"

// The radios, in the order of their group.
inline constexpr int COOKIE_RESET_BEGIN = 0;
inline constexpr int COOKIE_RESET_END = 1;

// The text stored: empty when bReset is FALSE; "Begin" for radio 0, "End" for radio 1, empty
// for any other radio.
CLXString MakeCookieReset(int iRadio, BOOL bReset);
// The controls for a stored text: the check box set when the text is not empty, the "End"
// radio when it is "End" in any case, else "Begin".
void ReadCookieReset(const CLXString& lxsText, int& iRadio, BOOL& bReset);
