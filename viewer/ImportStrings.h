// The import's own texts by id. RegisterImportStrings adds them to the string table once
// (later calls do nothing).
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT IDS_IMPORT_UNIQUE_NAME = 808;       // "%s (%d)": a name the workspace already uses
inline constexpr UINT IDS_IMPORT_CHOOSE_SOURCE = 811;     // the file dialog's title
inline constexpr UINT IDS_IMPORT_CAPTION = 812;           // the sheet's title, "%s" the source's file name
inline constexpr UINT IDS_IMPORT_CONFIGURATIONS = 847;    // the configuration list's first heading
inline constexpr UINT IDP_IMPORT_SAME_FILE = 5047;        // the source is the open workspace's own file
inline constexpr UINT IDP_IMPORT_OPEN_FAILED = 5048;      // the source cannot be opened
inline constexpr UINT IDP_IMPORT_CORRUPT = 5049;          // the source is not a readable workspace
inline constexpr UINT IDP_IMPORT_INCOMPATIBLE = 5050;     // the source has another version

// The pages' dialog ids and their lists' control ids.
inline constexpr UINT IDD_IMPORT_SELECTORS = 106;
inline constexpr UINT IDD_IMPORT_QUERIES = 165;
inline constexpr UINT IDD_IMPORT_CONNECTIONS = 166;
inline constexpr UINT IDD_IMPORT_KEYS = 167;
inline constexpr UINT IDD_IMPORT_CONFIGS = 206;
inline constexpr UINT IDC_IMPORT_CONNECTIONS_LIST = 1578;
inline constexpr UINT IDC_IMPORT_SELECTORS_LIST = 1579;
inline constexpr UINT IDC_IMPORT_KEYS_LIST = 1580;
inline constexpr UINT IDC_IMPORT_QUERIES_LIST = 1581;
inline constexpr UINT IDC_IMPORT_CONFIGS_LIST = 1582;

void RegisterImportStrings() noexcept;
