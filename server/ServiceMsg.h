// The server's service messages: CLogMsg messages in the server form that the server makes
// itself and puts into its own message stream. Type _LX_INTERNAL, the line is the code
// (ServiceMsgTexts.h), the machine is gbls.m_szMachine, process and thread id 0, key empty.
#pragma once

#include "core/LogMsg.h"
#include "platform/base/WinTypes.h"

// The components of service messages.
inline constexpr const char16_t* SMC_MESSAGE_SERVER = u"Message server";
inline constexpr const char16_t* SMC_IPC_BUFFER = u"IPC buffer";
// The sources (contexts) that callers pass; the server itself passes the empty text.
inline constexpr const char16_t* SMS_MESSAGE_VIEWER = u"Message viewer";
inline constexpr const char16_t* SMS_FORWARDER = u"Forwarder";

// A service message made now: component "Message server", context pszSource, a new GUID.
CLXRefPtr<CLogMsg> NewServiceMsg(LPCWSTR pszSource, ULONG ulCode, LPCWSTR pszText);
// A service message dated by its incident: component "IPC buffer" when blIPCBuffer, else
// "Message server"; context empty; a new GUID when blNewGuid, else GUID_NULL.
CLXRefPtr<CLogMsg> NewServiceMsg(DWORDLONG dwlGMT, SHORT sBias, const CLXString& lxsText, ULONG ulCode,
                                 BOOL blIPCBuffer, BOOL blNewGuid);

// The time-zone bias in minutes (UTC minus local time) of a UTC time, with the offset in
// force now.
SHORT GetBiasOfTime(DWORDLONG dwlGMT);
