// The text export's own texts by id. RegisterExportStrings adds them to the string table once
// (later calls do nothing).
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr UINT IDP_EXPORT_CANNOT_OPEN_FILE = 5054; // the file could not be written

void RegisterExportStrings() noexcept;
