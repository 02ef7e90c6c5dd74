#include "platform/base/StringResource.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct CTables {
    std::mutex mutex;
    std::vector<std::pair<const STRING_RESOURCE*, size_t>> tables;
};

CTables& Tables()
{
    static CTables tables;
    return tables;
}

const WCHAR* Find(UINT uID)
{
    CTables& t = Tables();
    std::lock_guard lock(t.mutex);
    for (const auto& [pTable, cEntries] : t.tables)
        for (size_t i = 0; i < cEntries; ++i)
            if (pTable[i].nID == uID)
                return pTable[i].pszText;
    return nullptr;
}

} // namespace

void RegisterStringTable(const STRING_RESOURCE* pTable, size_t cEntries) noexcept
{
    if (pTable == nullptr || cEntries == 0)
        return;
    CTables& t = Tables();
    std::lock_guard lock(t.mutex);
    try {
        t.tables.emplace_back(pTable, cEntries);
    } catch (...) {
        // Out of memory at start: the table's texts stay unknown, as a missing resource would.
    }
}

int LoadStringW(UINT uID, LPWSTR lpBuffer, int cchBufferMax) noexcept
{
    if (lpBuffer == nullptr || cchBufferMax <= 0)
        return 0;
    const WCHAR* psz = Find(uID);
    if (psz == nullptr) {
        lpBuffer[0] = 0;
        return 0;
    }
    const std::u16string_view text(psz);
    const size_t cch = std::min(text.size(), static_cast<size_t>(cchBufferMax - 1));
    std::copy_n(text.data(), cch, lpBuffer);
    lpBuffer[cch] = 0;
    return static_cast<int>(cch);
}

std::u16string LoadStringText(UINT uID)
{
    const WCHAR* psz = Find(uID);
    return psz == nullptr ? std::u16string() : std::u16string(psz);
}
