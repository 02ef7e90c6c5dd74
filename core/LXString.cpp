#include "core/LXString.h"

#include "platform/base/TextConvert.h"

namespace {

// Storage for the process map that is constant-initialised (so it exists before any static
// initialiser of the program runs) and never destroyed (see LXString.h).
union ProcessMapStorage {
    constexpr ProcessMapStorage() : map(10007) {}
    ~ProcessMapStorage() {}
    CLXStringMap map;
};

constinit ProcessMapStorage s_processMap;

} // namespace

constinit CLXStringMap& CLXString::m_map = s_processMap.map;

CLXString CLXString::FromAnsi(const char* psz)
{
    if (!psz || !*psz)
        return CLXString();
    // The self-sizing conversion: a long text is never cut or lost to a short buffer.
    return CLXString(std::u16string_view(MTOW(psz, CP_ACP)));
}

LPCWSTR CLXString::GetFileName(BOOL bFullPath) const noexcept
{
    LPCWSTR psz = GetText();
    if (bFullPath)
        return psz;
    LPCWSTR pszName = psz;
    for (LPCWSTR p = psz; *p; ++p) {
        if (*p == u'\\' || *p == u'/')
            pszName = p + 1;
    }
    return pszName;
}
