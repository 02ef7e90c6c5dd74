// The texts of the workspace document and its query windows by id: the default connection's
// name, the status texts of saving and closing, and the questions of Delete All and of deleted
// messages. RegisterWorkspaceStrings adds them to the string table once (later calls do
// nothing).
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT IDS_LOCAL_CONNECTION = 133;      // the default connection's name
inline constexpr UINT IDS_FILTER_QUERY_CAPTION = 821;  // %s the query's name
inline constexpr UINT IDS_OPERATION_CANCELLED = 3200;
inline constexpr UINT IDS_CLOSING_CONNECTIONS = 3207;
inline constexpr UINT IDP_DELETE_ALL_MESSAGES = 5024;
inline constexpr UINT IDP_RESTORE_DELETED_FIRST = 5026;
inline constexpr UINT IDP_MESSAGES_LOST = 5114;

void RegisterWorkspaceStrings() noexcept;
