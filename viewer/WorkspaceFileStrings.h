// The texts of the workspace file and the archive reader by id: the status lines of an open and
// a save, the conversion question and the boxes of a file that cannot be read.
// RegisterWorkspaceFileStrings adds them to the string table once (later calls do nothing);
// the readers and the writer call it before they show any of them.
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT IDS_WORKSPACE_SAVED = 3201;    // %s the path
inline constexpr UINT IDS_WORKSPACE_OPENED = 3202;   // %s the path
inline constexpr UINT IDP_WORKSPACE_SYSTEM_ERROR = 5001;
inline constexpr UINT IDP_WORKSPACE_BAD_VERSION = 5033; // %s the path
inline constexpr UINT IDP_WORKSPACE_CORRUPT = 5034;     // %s the path
inline constexpr UINT IDP_WORKSPACE_CONVERT = 5035;     // %s the path

void RegisterWorkspaceFileStrings() noexcept;
