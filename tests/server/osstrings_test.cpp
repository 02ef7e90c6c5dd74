/*
 * Checks the enumeration of registry subkeys into a string array, the module folder and the
 * conversion from narrow strings. The registry test runs under a new temporary LEXVAN_ROOT, which
 * is removed afterwards.
 */
#include "platform/registry/RegistryHelpers.h"
#include "server/OSStrings.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {
class OSStringsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, since mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/lxosstrXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_strRoot = tmpl;
        setenv("LEXVAN_ROOT", m_strRoot.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("LEXVAN_ROOT");
        std::system(("rm -rf '" + m_strRoot + "'").c_str());
    }
    std::string m_strRoot;
};
} // namespace

TEST_F(OSStringsTest, SubkeysAreInternedAndAMissingKeyLeavesTheArray)
{
    CLXStringArray alxs;
    alxs.Add(u"kept");
    // A missing key gives an error code and leaves the earlier element alone.
    EXPECT_EQ(RegEnumSubkeys(alxs, HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tandrel\\Lexvan\\Forwarders"), 2);
    ASSERT_EQ(alxs.GetSize(), 1u);
    EXPECT_EQ(alxs[0], CLXString(u"kept"));

    // Writing a value creates the key. It now exists without subkeys, so the enumeration succeeds
    // and empties the array.
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tandrel\\Lexvan\\Forwarders", u"x", 1u, TRUE), 0);
    EXPECT_EQ(RegEnumSubkeys(alxs, HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tandrel\\Lexvan\\Forwarders"), 0);
    EXPECT_EQ(alxs.GetSize(), 0u);

    for (LPCWSTR name : {u"SOFTWARE\\Tandrel\\Lexvan\\Forwarders\\Upstream A",
                         u"SOFTWARE\\Tandrel\\Lexvan\\Forwarders\\Second"})
        ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, name, u"Cookie", u"End", TRUE), 0);
    EXPECT_EQ(RegEnumSubkeys(alxs, HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tandrel\\Lexvan\\Forwarders"), 0);
    ASSERT_EQ(alxs.GetSize(), 2u);
    // Either order of the two subkeys is accepted.
    bool blA = alxs[0] == CLXString(u"Upstream A") || alxs[1] == CLXString(u"Upstream A");
    bool blB = alxs[0] == CLXString(u"Second") || alxs[1] == CLXString(u"Second");
    EXPECT_TRUE(blA && blB);
}

TEST(OSStrings, ModuleDirIsTheProgramsFolderAndFromAnsiInterns)
{
    CLXString lxs;
    ASSERT_TRUE(GetModuleDir(lxs));
    EXPECT_FALSE(lxs.IsEmpty());
    EXPECT_NE(lxs.View().back(), u'/');
    EXPECT_EQ(CLXString::FromAnsi(nullptr), CLXString());
    EXPECT_EQ(CLXString::FromAnsi(""), CLXString());
    // The two UTF-8 bytes C3 A9 become the single UTF-16 unit 00E9.
    EXPECT_EQ(CLXString::FromAnsi("caf\xC3\xA9"), CLXString(u"caf\u00E9"));
}
