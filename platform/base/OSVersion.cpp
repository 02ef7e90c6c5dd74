/*
 * Reports one of two fixed system versions, chosen by an environment variable, and packs the
 * program's own version. The global g_osv is filled through GetVersionExA during static
 * initialization.
 */
#include "platform/base/OSVersion.h"

#include "platform/base/WinError.h"

#include <cstdlib>
#include <cstring>

BOOL GetVersionExA(OSVERSIONINFOA* pInfo)
{
    if (!pInfo || pInfo->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const char* psz9x = std::getenv("LEXVAN_OS_9X");
    // Only the exact text "1" counts; unset, empty or "true" gives the NT values.
    bool bl9x = psz9x && std::strcmp(psz9x, "1") == 0;
    pInfo->dwMajorVersion = bl9x ? 4 : 5;
    pInfo->dwMinorVersion = bl9x ? 10 : 0;
    pInfo->dwBuildNumber = bl9x ? 1998 : 2195;
    pInfo->dwPlatformId = bl9x ? VER_PLATFORM_WIN32_WINDOWS : VER_PLATFORM_WIN32_NT;
    std::memset(pInfo->szCSDVersion, 0, sizeof pInfo->szCSDVersion);
    return TRUE;
}

COSVersion::COSVersion() : OSVERSIONINFOA{}
{
    dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    if (!GetVersionExA(this)) {
        *static_cast<OSVERSIONINFOA*>(this) = OSVERSIONINFOA{};
        // Marks the failure; the platform id is 0 then, so IsNT is false.
        dwOSVersionInfoSize = 0xFFFFFFFF;
    }
}

// Lower priorities are constructed first, and 101 is the lowest not reserved for the
// implementation.
__attribute__((init_priority(101))) COSVersion g_osv;

ULONG PackVersion(WORD wMajor, WORD wMinor, WORD wBuild, WORD wRevision)
{
    return static_cast<ULONG>(wMajor & 0xFF) << 24 | static_cast<ULONG>(wMinor & 0xFF) << 16 |
           static_cast<ULONG>(wBuild & 0xFF) << 8 | static_cast<ULONG>(wRevision & 0xFF);
}

ULONG GetOwnVersion()
{
    return PackVersion(LX_VERSION_MAJOR, LX_VERSION_MINOR, LX_VERSION_PATCH, LX_VERSION_TWEAK);
}
