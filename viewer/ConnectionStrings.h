// The texts of the server connections by id: the rewritten "messages missed" notice, the
// status texts of a batch, and the boxes that end a connection (each box carries its id as
// help id, so that it is numbered). RegisterViewerStrings registers them.
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT IDS_MESSAGES_MISSED = 137;      // the text of the "messages missed" notice
inline constexpr UINT IDS_NO_NEW_MESSAGES = 3203;     // the first batch after a connect was empty
inline constexpr UINT IDS_RECEIVED_MESSAGES = 3204;   // %d the messages of a batch
// The boxes: %s is the connection's name.
inline constexpr UINT IDP_CONNECTION_PROTOCOL = 5104; // %s
inline constexpr UINT IDP_CONNECTION_UNKNOWN = 5106;  // %s, %d the code, %d the system error
inline constexpr UINT IDP_CONNECTION_CLOSED = 5107;   // %s, %d the socket's error code
inline constexpr UINT IDP_CONNECTION_SEND = 5109;     // %d the system error, %s
inline constexpr UINT IDP_CONNECTION_HEADER = 5110;   // %s
inline constexpr UINT IDP_CONNECTION_CORRUPT = 5111;  // %s
inline constexpr UINT IDP_CONNECTION_CONNECT = 5112;  // %s, %d the system error
inline constexpr UINT IDP_CONNECTION_MEMORY = 5113;   // %s
inline constexpr UINT IDP_CONNECTION_VERSION = 5116;  // %s, %d.%d.%d the server's version
inline constexpr UINT IDP_CONNECTION_CREATE = 5117;   // %s, %d the system error
inline constexpr UINT IDP_CONNECTION_RECEIVE = 5118;  // %s, %d the system error

// Adds the texts to the string table once (later calls do nothing).
void RegisterConnectionStrings() noexcept;
