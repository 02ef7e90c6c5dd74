// The stream types of the conversation and of record files (XHEADER::ulType), and the
// position GUIDs with which a subscriber says where its message stream resumes.
//
//   type                    direction, format                         body
//   XTYPE_NONE          0   server to requester, 'V'                  ULONG 0 (answers a type the server does not serve)
//   XTYPE_SUBSCRIBE     1   viewer to server, 'S'                     filter; string array of message keys; GUID position
//   XTYPE_MESSAGES      2   server to viewer 'V' / forwarder 'S'      message batch (MessageBatch.h)
//   XTYPE_WORKSPACE     3   file record, 'F'                          workspace record
//   XTYPE_CACHE         4   file record, 'F'                          ULONG count; messages in the server form
//   XTYPE_HELLO        10   requester to server, 'S'                  empty; answered by XTYPE_SERVER_INFO
//   XTYPE_SERVER_INFO  11   server to requester, 'V'                  CServerInfo record
//   XTYPE_CONFIG       12   viewer to server 'S'; configuration files 'F'   configuration record
//   XTYPE_CONFIG_RESULT 13  server to viewer, 'V'                     ULONG result (0 saved, else the save's error)
//   XTYPE_FWD_SUBSCRIBE 14  forwarder to server, 'S'                  as XTYPE_SUBSCRIBE with an empty key array
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr ULONG XTYPE_NONE = 0;
inline constexpr ULONG XTYPE_SUBSCRIBE = 1;
inline constexpr ULONG XTYPE_MESSAGES = 2;
inline constexpr ULONG XTYPE_WORKSPACE = 3;
inline constexpr ULONG XTYPE_CACHE = 4;
inline constexpr ULONG XTYPE_HELLO = 10;
inline constexpr ULONG XTYPE_SERVER_INFO = 11;
inline constexpr ULONG XTYPE_CONFIG = 12;
inline constexpr ULONG XTYPE_CONFIG_RESULT = 13;
inline constexpr ULONG XTYPE_FWD_SUBSCRIBE = 14;

// Position GUIDs. GUID_NULL: from the oldest message the server holds. GUID_END: new messages
// only. The GUID of a held message: the messages after it. Any other GUID: every held message,
// after a notice of the gap.
inline constexpr GUID GUID_END = {0xDE51A2B0, 0xA4BA, 0x11D2, {0x94, 0x10, 0x00, 0x40, 0x05, 0x16, 0x58, 0x7D}};
