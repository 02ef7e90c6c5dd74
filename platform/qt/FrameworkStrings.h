// The application framework's own texts that the viewer relies on, by their ids: the idle
// prompt, the document and data-exchange texts, the file-error reports by cause (each with %1
// for the file) and the out-of-memory text. RegisterFrameworkStrings adds them to the string
// table (platform/base/StringResource.h); the application calls it once at start, before its
// own tables, and later calls do nothing.
#pragma once

#include "platform/base/WinTypes.h"

// The application's name: the application gives its text in its own table.
inline constexpr UINT AFX_IDS_APP_TITLE = 57344;
inline constexpr UINT AFX_IDS_IDLEMESSAGE = 57345;           // the status bar's idle prompt
inline constexpr UINT AFX_IDS_MEMORY_EXCEPTION = 61475;      // a memory exception's report
inline constexpr UINT AFX_IDP_INVALID_FILENAME = 61696;
inline constexpr UINT AFX_IDP_FAILED_TO_OPEN_DOC = 61697;
inline constexpr UINT AFX_IDP_FAILED_TO_SAVE_DOC = 61698;
inline constexpr UINT AFX_IDP_ASK_TO_SAVE = 61699;           // %1 the document's title
inline constexpr UINT AFX_IDP_FAILED_TO_CREATE_DOC = 61700;
inline constexpr UINT AFX_IDP_PARSE_INT = 61712;
inline constexpr UINT AFX_IDP_PARSE_INT_RANGE = 61714;       // %1 and %2 the range's ends
inline constexpr UINT AFX_IDP_PARSE_STRING_SIZE = 61716;     // %1 the most characters
inline constexpr UINT AFX_IDP_PARSE_UINT = 61719;

// The file-error reports by cause: AFX_IDP_FILE_NONE + the cause.
inline constexpr UINT AFX_IDP_FILE_NONE = 61856;
inline constexpr UINT AFX_IDP_FILE_GENERIC = 61857;
inline constexpr UINT AFX_IDP_FILE_NOT_FOUND = 61858;
inline constexpr UINT AFX_IDP_FILE_BAD_PATH = 61859;
inline constexpr UINT AFX_IDP_FILE_TOO_MANY_OPEN = 61860;
inline constexpr UINT AFX_IDP_FILE_ACCESS_DENIED = 61861;
inline constexpr UINT AFX_IDP_FILE_INVALID_FILE = 61862;
inline constexpr UINT AFX_IDP_FILE_REMOVE_CURRENT = 61863;
inline constexpr UINT AFX_IDP_FILE_DIR_FULL = 61864;
inline constexpr UINT AFX_IDP_FILE_BAD_SEEK = 61865;
inline constexpr UINT AFX_IDP_FILE_HARD_IO = 61866;
inline constexpr UINT AFX_IDP_FILE_SHARING = 61867;
inline constexpr UINT AFX_IDP_FILE_LOCKING = 61868;
inline constexpr UINT AFX_IDP_FILE_DISKFULL = 61869;
inline constexpr UINT AFX_IDP_FILE_EOF = 61870;

void RegisterFrameworkStrings() noexcept;
