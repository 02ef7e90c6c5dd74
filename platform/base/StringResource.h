// The program's string table: texts looked up by number, as the resource calls of the
// framework load them. Each part of a program registers its own table of ids and texts once
// (the viewer's, the framework's, the presentation's); the tables are kept for the process's
// lifetime and every lookup searches them all.
#pragma once

#include "platform/base/WinTypes.h"

#include <string>

struct STRING_RESOURCE {
    UINT nID;
    const WCHAR* pszText;
};

// Adds a table of texts by id for the process's lifetime; the table itself is not copied and
// must outlive every lookup (a static array). Ids are unique across tables: should an id come
// twice, the text registered first is kept. Registering the same table again changes nothing.
// Entries with a null text are left out. Safe to call from any thread, also while others look up.
void RegisterStringTable(const STRING_RESOURCE* pTable, size_t cEntries) noexcept;

// Win32 LoadStringW: copies at most cchBufferMax-1 units and a NUL; the units copied, 0 (and
// the empty text) when no text has that id. With a buffer of one unit only the NUL is written;
// with no buffer or no room (cchBufferMax of 0 or below) nothing is written and 0 is returned
// (the call's read-only pointer form for a size of 0 is not offered).
int LoadStringW(UINT uID, LPWSTR lpBuffer, int cchBufferMax) noexcept;

// The whole text; empty when no text has that id.
std::u16string LoadStringText(UINT uID);
