// The framework's texts of documents, file dialogs and MDI windows, by their ids: the titles
// of the open and save dialogs, the filter of all files, the untitled document, the file
// dialogs' questions and reports (each with %1 for the file), the Window menu's last entry and
// its dialog, the empty recent-file list's entry and a command that failed. RegisterDocumentStrings adds them to the
// string table once (later calls do nothing); the framework's classes that use them call it.
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT AFX_IDS_OPENFILE = 61440;             // the open dialog's title
inline constexpr UINT AFX_IDS_SAVEFILE = 61441;             // the save dialog's title
inline constexpr UINT AFX_IDS_ALLFILTER = 61442;            // the filter of every file
inline constexpr UINT AFX_IDS_UNTITLED = 61443;             // a document without a name
inline constexpr UINT AFX_IDS_MORE_WINDOWS = 61480;         // the Window menu beyond nine windows
inline constexpr UINT AFX_IDS_SELECT_WINDOW = 61481;        // the title of its dialog
inline constexpr UINT AFX_IDP_FILE_REPLACE = 61482;         // %1 exists: replace it?
inline constexpr UINT AFX_IDP_FILE_MUST_EXIST = 61483;      // %1 was not found
inline constexpr UINT AFX_IDP_PATH_MUST_EXIST = 61484;      // %1's folder was not found
inline constexpr UINT AFX_IDS_RECENT_FILE = 61485;          // the recent-file entry of an empty list
inline constexpr UINT AFX_IDP_COMMAND_FAILURE = 61486;      // a command that could not run

void RegisterDocumentStrings() noexcept;
