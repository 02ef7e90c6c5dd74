/*
 * Converts message types to names and back through one table, so both directions agree.
 * MessageTypeText falls back to a hex number when the table has no name.
 */
#include "core/MessageTypeNames.h"

#include "core/LogMsg.h"

#include <cstdio>

namespace {
struct TYPENAME {
    const char* pszName;
    ULONG ulType;
};
// Names must be lower case, since the lookup folds only the caller's text: "WARNING" finds
// "warning".
constexpr TYPENAME kTypes[] = {
    {"verbose", _LX_VERBOSE}, {"info", _LX_INFO}, {"status", _LX_STATUS},   {"warning", _LX_WARNING},
    {"error", _LX_ERROR},     {"bug", _LX_BUG},   {"regtest", _LX_REGTEST}, {"comment", _LX_COMMENT},
};

char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
} // namespace

std::optional<ULONG> MessageTypeFromName(std::string_view svName)
{
    for (const TYPENAME& t : kTypes) {
        const std::string_view svType = t.pszName;
        // Equal lengths let the loop below index both texts with one counter.
        if (svType.size() != svName.size())
            continue;
        bool bSame = true;
        for (size_t i = 0; i < svName.size() && bSame; ++i)
            bSame = ToLowerAscii(svName[i]) == svType[i];
        if (bSame)
            return t.ulType;
    }
    return std::nullopt;
}

const char* MessageTypeName(ULONG ulType)
{
    for (const TYPENAME& t : kTypes) {
        // Needs the exact type: 0x0006 has no name although both of its bits do.
        if (t.ulType == ulType)
            return t.pszName;
    }
    return nullptr;
}

std::string MessageTypeText(ULONG ulType)
{
    if (const char* pszName = MessageTypeName(ulType))
        return pszName;
    // "0x" and eight digits with the NUL take 11 of the 16 bytes.
    char sz[16];
    std::snprintf(sz, sizeof sz, "0x%08X", static_cast<unsigned>(ulType));
    return sz;
}
