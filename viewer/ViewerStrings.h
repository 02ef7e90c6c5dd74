// The viewer's own texts by id: the application's name, the document strings, the version
// lines, the header of numbered boxes, the socket-error texts and the start and fault reports.
// RegisterViewerStrings adds them to the string table once (later calls do nothing), after
// the framework's texts (platform/qt/FrameworkStrings.h).
#pragma once

#include "platform/base/WinTypes.h"

// The document template's strings: window title, document name, file-new name, filter name,
// extension, file type id, file type name, separated by '\n'.
inline constexpr UINT IDR_LXTYPE = 129;
inline constexpr UINT IDS_NO_VERSION_INFO = 130;       // the about box without a version
inline constexpr UINT IDS_VERSION_FORMAT = 131;        // %u.%u.%u: major, minor, build
inline constexpr UINT IDS_NOTIFICATION_HEADER = 848;   // %d the box's help id, %s its text
inline constexpr UINT IDS_SOCKET_RECEIVE_ERROR = 854;
inline constexpr UINT IDS_SOCKET_SEND_ERROR = 855;
inline constexpr UINT IDS_SOCKET_CORRUPT_DATA = 857;
inline constexpr UINT IDS_SOCKET_PROTOCOL_ERROR = 858;
inline constexpr UINT IDS_SOCKET_OUT_OF_MEMORY = 859;
inline constexpr UINT IDS_SOCKET_BAD_VERSION = 860;
inline constexpr UINT IDS_SOCKET_UNKNOWN_ERROR = 861;
inline constexpr UINT IDS_SOCKET_CREATE_ERROR = 862;
inline constexpr UINT IDS_SOCKET_CONNECT_ERROR = 863;
// The help pages' boxes: %1 the page's address.
inline constexpr UINT IDS_HELP_PAGE_NOT_WEB = 870;
inline constexpr UINT IDS_HELP_PAGE_NOT_OPENED = 871;
// %x the fault's code, %s the program's name, %s the support address of the deployment.
inline constexpr UINT IDP_UNHANDLED_EXCEPTION = 5003;
inline constexpr UINT IDP_SOCKETS_INIT_FAILED = 5105;

// The help ids of numbered boxes: from the first up to, not including, the end.
inline constexpr UINT NUMBERED_HELP_ID_FIRST = 5000;
inline constexpr UINT NUMBERED_HELP_ID_END = 5999;

// The names of the message fields ("Type" ... "Process") have the field's id (EMsgField,
// 0-13) as their id.
void RegisterViewerStrings() noexcept;
