// The program's string table: texts by id, as the resource loader of the system's platform
// serves them. A program registers its tables once at start; every later lookup may come from
// any thread.
#pragma once

#include "platform/base/WinTypes.h"

#include <cstddef>
#include <string>

struct STRING_RESOURCE {
    UINT nID;
    const WCHAR* pszText;
};

// Adds a table of texts by id for the process's lifetime (the table itself is not copied and
// must outlive every lookup); ids unique across tables.
void RegisterStringTable(const STRING_RESOURCE* pTable, size_t cEntries) noexcept;
// Win32 LoadStringW: copies at most cchBufferMax-1 units and a NUL; the units copied, 0 when no
// text has that id (or the buffer has no room).
int LoadStringW(UINT uID, LPWSTR lpBuffer, int cchBufferMax) noexcept;
// The whole text; empty when no text has that id.
std::u16string LoadStringText(UINT uID);
