// The negative error codes of the transfer layer: streams, record files and the message socket.
// 0 is success. Readers, record files and sockets report these codes; the viewer shows its own
// texts for some of them, the server reports them through the event log and service messages.
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr LONG XERR_HEADER = -1;               // bad stream header, or closed while a header was awaited
inline constexpr LONG XERR_MEMORY = -2;               // memory ran out while receiving or handling a stream
inline constexpr LONG XERR_CORRUPT = -3;              // checksum mismatch, closed inside a body, record past its body
inline constexpr LONG XERR_UNKNOWN = -4;              // a failure reported without a code
inline constexpr LONG XERR_SEND = -5;                 // a send transferred fewer bytes than asked
inline constexpr LONG XERR_PROTOCOL = -6;             // a stream type the receiver does not expect now
inline constexpr LONG XERR_VERSION = -7;              // unacceptable peer version; unsupported or unexpected file version
inline constexpr LONG XERR_SIGNATURE = -8;            // bad version block signature or complement
inline constexpr LONG XERR_SAVE_FAILED = -10;         // upload result: the save failed
inline constexpr LONG XERR_SAVE_RESTORE_FAILED = -11; // upload result: the save failed and the old one was not restored
inline constexpr LONG XERR_RECEIVE = -12;             // a receive failed
inline constexpr LONG XERR_CONNECT = -13;             // connecting failed
inline constexpr LONG XERR_CREATE = -14;              // creating the socket failed
inline constexpr LONG XERR_CLOSE = -16;               // the connection closed with an error (server)
inline constexpr LONG XERR_ACCEPT = -17;              // accepting a connection failed (server)
inline constexpr LONG XERR_CANCELLED = -18;           // the user abandoned reading a workspace (viewer, silent)
inline constexpr LONG XERR_LISTEN = -19;              // listening failed (server)

// The code's name ("XERR_CORRUPT"), or nullptr for a number that is not one of the codes.
const char* XErrorName(LONG lCode);
