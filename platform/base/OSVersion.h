// The operating-system version as the system reports it, and the program's own version.
//
// Linux reports itself as the NT family, Windows 2000 (5.0.2195). With the environment
// variable LEXVAN_OS_9X set to 1 it reports Windows 98 (4.10.1998, platform
// VER_PLATFORM_WIN32_WINDOWS) instead, so that the 9x branches can be run; g_osv reads it
// once at start, and a test that sets it later rebuilds g_osv (g_osv = COSVersion()) before
// it starts any thread.
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};

// Fills the structure; fails with ERROR_INSUFFICIENT_BUFFER unless its size field is set to
// sizeof(OSVERSIONINFOA).
BOOL GetVersionExA(OSVERSIONINFOA* pInfo);

class COSVersion : public OSVERSIONINFOA {
public:
    // Fills the structure by GetVersionExA; when that fails, the size field is 0xFFFFFFFF and
    // every other field 0.
    COSVersion();
    BOOL IsNT() const { return dwPlatformId == VER_PLATFORM_WIN32_NT; }
};

// Built before any other static object of the program.
extern COSVersion g_osv;

// One byte each for major, minor, build and revision, major in the top byte; only the low
// byte of each part is kept (1.2.300.4 is 0x01022C04).
ULONG PackVersion(WORD wMajor, WORD wMinor, WORD wBuild, WORD wRevision);
// The program's own version, compiled in (LX_VERSION_MAJOR ... LX_VERSION_TWEAK), packed.
ULONG GetOwnVersion();
