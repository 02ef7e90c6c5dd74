#include "platform/base/StringResource.h"

#include "platform/base/Utf16.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

// The ids of every registered table and the tables seen so far. Built on first use and never
// destroyed, so that lookups from exit handlers and static destructors still find their texts.
struct StringTables {
    std::shared_mutex mutex;
    std::unordered_map<UINT, const WCHAR*> texts;
    std::unordered_set<const STRING_RESOURCE*> tables;
};

StringTables& Tables()
{
    static StringTables* const s_pTables = new StringTables;
    return *s_pTables;
}

const WCHAR* FindText(UINT uID) noexcept
{
    StringTables& st = Tables();
    std::shared_lock lock(st.mutex);
    auto it = st.texts.find(uID);
    return it == st.texts.end() ? nullptr : it->second;
}

} // namespace

void RegisterStringTable(const STRING_RESOURCE* pTable, size_t cEntries) noexcept
{
    if (!pTable || cEntries == 0)
        return;
    StringTables& st = Tables();
    std::unique_lock lock(st.mutex);
    try {
        if (!st.tables.insert(pTable).second)
            return;
        st.texts.reserve(st.texts.size() + cEntries);
        for (size_t i = 0; i < cEntries; ++i) {
            if (pTable[i].pszText)
                st.texts.emplace(pTable[i].nID, pTable[i].pszText);
        }
    } catch (...) {
        // Out of memory: the texts not yet entered stay unknown, as ids without a text are.
    }
}

int LoadStringW(UINT uID, LPWSTR lpBuffer, int cchBufferMax) noexcept
{
    if (!lpBuffer || cchBufferMax <= 0)
        return 0;
    const WCHAR* pszText = FindText(uID);
    if (!pszText) {
        lpBuffer[0] = 0;
        return 0;
    }
    const size_t cch = WcsNLen(pszText, static_cast<size_t>(cchBufferMax) - 1);
    std::copy_n(pszText, cch, lpBuffer);
    lpBuffer[cch] = 0;
    return static_cast<int>(cch);
}

std::u16string LoadStringText(UINT uID)
{
    const WCHAR* pszText = FindText(uID);
    return pszText ? std::u16string(pszText) : std::u16string();
}
