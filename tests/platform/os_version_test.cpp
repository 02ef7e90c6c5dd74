/*
 * Checks that the platform layer presents itself as the NT family by default and as 9x when an
 * environment variable asks for it, and that four version parts are packed into one 32-bit number.
 */
#include "platform/base/OSVersion.h"
#include "platform/base/WinError.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

TEST(OSVersion, LinuxIsTheNtFamilyUnlessToldToBe9x)
{
    EXPECT_TRUE(g_osv.IsNT());
    EXPECT_EQ(g_osv.dwOSVersionInfoSize, sizeof(OSVERSIONINFOA));
    EXPECT_EQ(g_osv.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_GE(g_osv.dwMajorVersion, 5u);   // Windows 2000 or later

    setenv("LEXVAN_OS_9X", "1", 1);
    // The variable is set just around this construction, so the object has to take its answer
    // while being built.
    COSVersion osv9x;
    unsetenv("LEXVAN_OS_9X");
    EXPECT_FALSE(osv9x.IsNT());
    EXPECT_EQ(osv9x.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
    EXPECT_EQ(osv9x.dwMajorVersion, 4u);
    EXPECT_TRUE(COSVersion().IsNT());

    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(OwnVersion, OneByteForEachPart)
{
    struct Case {
        WORD major, minor, build, revision;
        ULONG packed;
    } cases[] = {
        {3, 0, 0, 0, 0x03000000},
        {1, 2, 300, 4, 0x01022C04},   // only the low byte of each part
        {0x1FF, 0xFF, 0x100, 0x0102, 0xFFFF0002},
    };
    // For 1, 2, 300, 4 the third byte is 0x2C, since 300 is 0x12C and loses its high byte.
    for (const auto& c : cases)
        EXPECT_EQ(PackVersion(c.major, c.minor, c.build, c.revision), c.packed);
    EXPECT_EQ(GetOwnVersion(), 0x03000005u);
}

} // namespace
