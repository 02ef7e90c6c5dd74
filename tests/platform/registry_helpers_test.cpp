/*
 * Checks the registry helpers that take a root, a key path and a value name in one call: typed
 * reads and writes, existence checks, deletes and subkey listing. The tests write with SetRegValue
 * or CreateKey, then read back through the helpers or straight through the Reg functions, so both
 * directions are compared. The fixture decides through the global g_osv which family of calls is
 * in use, and g_osv must be rebuilt whenever the environment variable changes. The rules tested
 * throughout are that a failed read leaves the caller's data alone and that keys appear only on
 * request.
 */
#include "RegistryTestSupport.h"

#include "platform/base/OSVersion.h"
#include "platform/registry/RegistryHelpers.h"

#include <cstring>
#include <vector>

namespace {

const char16_t kBase[] = u"SOFTWARE\\Tandrel\\Lexvan";

// Runs every test twice: on the NT family, and as Windows 9x with the 8-bit calls.
class RegistryHelpers : public CSandboxTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so g_osv is changed and restored
        // inside its lifetime.
        CSandboxTest::SetUp();
        if (GetParam())
            setenv("LEXVAN_OS_9X", "1", 1);
        // The variable must be set before this object is built. The assert stops the test if the
        // switch had no effect, since both runs would then exercise the same family.
        g_osv = COSVersion();
        ASSERT_EQ(!g_osv.IsNT(), GetParam());
    }
    void TearDown() override
    {
        unsetenv("LEXVAN_OS_9X");
        // Rebuilt after the variable is gone; otherwise the 9x setting would leak into later tests
        // in this process.
        g_osv = COSVersion();
        CSandboxTest::TearDown();
    }
};

INSTANTIATE_TEST_SUITE_P(Family, RegistryHelpers, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Windows9x" : "NT"; });

TEST_P(RegistryHelpers, ReadsLeaveTheBufferUnchangedWhenTheValueIsMissing)
{
    // Creates the key as well, so the first lookup below fails for the value alone and the second
    // for the key.
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, kBase, u"Exit code", DWORD{0x200}, TRUE), ERROR_SUCCESS);
    BYTE buffer[8];
    std::memset(buffer, 0xAB, sizeof buffer);
    DWORD cb = sizeof buffer;
    EXPECT_EQ(GetRegValue(buffer, HKEY_LOCAL_MACHINE, kBase, u"Missing", &cb), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetRegValue(buffer, HKEY_LOCAL_MACHINE, u"SOFTWARE\\Missing", u"Exit code", &cb), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetRegValue(buffer, HKEY_LOCAL_MACHINE, "SOFTWARE\\Tandrel\\Lexvan", "Missing", &cb), ERROR_FILE_NOT_FOUND);
    // The size still reads 8 after three failures: missing value, missing key, and the 8-bit
    // overload.
    EXPECT_EQ(cb, sizeof buffer);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 8), std::vector<BYTE>(8, 0xAB));

    DWORD dw = 7;
    EXPECT_EQ(GetRegValue(&dw, HKEY_LOCAL_MACHINE, kBase, u"Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(dw, 7u);
    ASSERT_EQ(GetRegValue(&dw, HKEY_LOCAL_MACHINE, kBase, u"Exit code"), ERROR_SUCCESS);
    EXPECT_EQ(dw, 0x200u);
    // The untyped read takes any type; the DWORD read only a REG_DWORD.
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, kBase, u"IPC buffer size", u"1000000", FALSE), ERROR_SUCCESS);
    dw = 7;
    EXPECT_EQ(GetRegValue(&dw, HKEY_LOCAL_MACHINE, kBase, u"IPC buffer size"), ERROR_INVALID_DATATYPE);
    EXPECT_EQ(dw, 7u);
    // Two bytes cannot fill a DWORD, so the typed read refuses them instead of widening them.
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, kBase, u"Two", reinterpret_cast<const BYTE*>("ab"), 2, FALSE),
              ERROR_SUCCESS);
    EXPECT_EQ(GetRegValue(&dw, HKEY_LOCAL_MACHINE, kBase, u"Two"), ERROR_INVALID_DATATYPE);
    cb = sizeof buffer;
    EXPECT_EQ(GetRegValue(buffer, HKEY_LOCAL_MACHINE, kBase, u"Exit code", &cb), ERROR_SUCCESS);
    EXPECT_EQ(cb, 4u);
    // "1000000" is 7 characters plus a terminator, 8 units of 2 bytes, hence the 16 reported for a
    // 2-byte buffer.
    cb = 2;
    EXPECT_EQ(GetRegValue(buffer, HKEY_LOCAL_MACHINE, kBase, u"IPC buffer size", &cb), ERROR_MORE_DATA);
    EXPECT_EQ(cb, 16u);
}

TEST_P(RegistryHelpers, WritesCreateTheKeyOnlyWhenAsked)
{
    // With FALSE, each overload (DWORD, wide text, 8-bit text, bytes) must fail on a missing key,
    // and the folder check afterwards shows that no parent key was left behind.
    EXPECT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, kBase, u"Exit code", DWORD{1}, FALSE), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, kBase, u"Config path", u"/etc/x", FALSE), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tandrel\\Lexvan", "IP address", "", FALSE),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, kBase, u"Cookie", reinterpret_cast<const BYTE*>("x"), 1, FALSE),
              ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(Machine() / "software"));

    const char16_t* lkg = u"SOFTWARE\\Tandrel\\Lexvan\\LKG";
    GUID stamp = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, lkg, u"Cookie", reinterpret_cast<const BYTE*>(&stamp), 16, TRUE),
              ERROR_SUCCESS);
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, lkg, u"Port", DWORD{5000}, TRUE), ERROR_SUCCESS);
    // FALSE is enough here because the writes above already created the key.
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tandrel\\Lexvan\\LKG", "IP address", "127.0.0.1", FALSE),
              ERROR_SUCCESS);
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, lkg, u"Cache dir", u"/var/cache/lexvan/LXCache.lxd", FALSE),
              ERROR_SUCCESS);

    CTestKey key;
    // Reads back through the Reg functions, so a matching mistake in the helpers' write and read
    // cannot cancel out.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, lkg, 0, KEY_READ, &key), ERROR_SUCCESS);
    GUID read{};
    DWORD dwType = 0, cb = sizeof read;
    ASSERT_EQ(RegQueryValueExW(key, u"Cookie", nullptr, &dwType, reinterpret_cast<BYTE*>(&read), &cb), ERROR_SUCCESS);
    EXPECT_EQ(dwType, REG_BINARY);
    EXPECT_EQ(read, stamp);
    std::u16string text;
    ASSERT_EQ(GetString(key, u"IP address", text), ERROR_SUCCESS);
    EXPECT_EQ(text, u"127.0.0.1");
    ASSERT_EQ(GetString(key, u"Cache dir", text), ERROR_SUCCESS);
    EXPECT_EQ(text, u"/var/cache/lexvan/LXCache.lxd");

    EXPECT_TRUE(RegValueExists(HKEY_LOCAL_MACHINE, lkg, u"Port"));
    EXPECT_EQ(DeleteRegValue(HKEY_LOCAL_MACHINE, lkg, u"Port"), ERROR_SUCCESS);
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, lkg, u"Port"));
    EXPECT_EQ(DeleteRegValue(HKEY_LOCAL_MACHINE, lkg, u"Port"), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Missing", u"Port"));
}

TEST_P(RegistryHelpers, StringsReadIntoUtf16Buffers)
{
    const std::u16string path = u"/srv/caf\u00E9/server.lxc";
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, kBase, u"Config path", path.c_str(), TRUE), ERROR_SUCCESS);
    char16_t sz[64];
    DWORD cb = sizeof sz;
    ASSERT_EQ(GetRegStringW(sz, HKEY_LOCAL_MACHINE, kBase, u"Config path", &cb), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(sz), path);
    // The size is in bytes of UTF-16 with the terminator: 20 characters give 42, in the 9x run
    // too.
    EXPECT_EQ(cb, (path.size() + 1) * 2);

    // A buffer that is too small is reported with a size that does fit, never cut.
    char16_t small[8];
    std::memset(small, 0, sizeof small);
    cb = sizeof small;
    EXPECT_EQ(GetRegStringW(small, HKEY_LOCAL_MACHINE, kBase, u"Config path", &cb), ERROR_MORE_DATA);
    // Only a lower bound, so a helper may report more than the exact 42 bytes. The vector is sized
    // from cb, and cb is passed on as its capacity.
    EXPECT_GE(cb, (path.size() + 1) * 2);
    EXPECT_EQ(small[0], 0);
    std::vector<char16_t> fits(cb / 2);
    ASSERT_EQ(GetRegStringW(fits.data(), HKEY_LOCAL_MACHINE, kBase, u"Config path", &cb), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(fits.data()), path);
    cb = sizeof sz;
    EXPECT_EQ(GetRegStringW(sz, HKEY_LOCAL_MACHINE, kBase, u"Missing", &cb), ERROR_FILE_NOT_FOUND);
}

TEST_P(RegistryHelpers, EnumSubkeysListsNamesOrLeavesTheArray)
{
    const char16_t* handlers = u"SOFTWARE\\Tandrel\\Lexvan\\Message Handlers";
    // A stale entry tells the two outcomes apart: a missing key keeps it, an existing key without
    // subkeys clears it.
    std::vector<std::u16string> names = {u"left over"};
    EXPECT_EQ(RegEnumSubkeys(names, HKEY_LOCAL_MACHINE, handlers), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(names, std::vector<std::u16string>{u"left over"});

    CTestKey key;
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, handlers, key), ERROR_SUCCESS);
    EXPECT_EQ(RegEnumSubkeys(names, HKEY_LOCAL_MACHINE, handlers), ERROR_SUCCESS);
    EXPECT_TRUE(names.empty());

    for (const char16_t* name : {u"Mail \u00E9", u"audit"}) {
        CTestKey sub;
        ASSERT_EQ(CreateKey(key, name, sub), ERROR_SUCCESS);
    }
    EXPECT_EQ(RegEnumSubkeys(names, HKEY_LOCAL_MACHINE, handlers), ERROR_SUCCESS);
    // Names come back sorted without regard to case: by plain code units "Mail" (M is 0x4D) would
    // precede "audit" (a is 0x61).
    EXPECT_EQ(names, (std::vector<std::u16string>{u"audit", u"Mail \u00E9"}));
}

} // namespace
