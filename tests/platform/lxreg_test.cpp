// lxreg run as a program, on the sandbox registry.
#include "ToolTestSupport.h"

#include "platform/registry/RegistryHelpers.h"

#include <string>
#include <vector>

namespace {

// Runs lxreg with the arguments; pszRoot, when given, replaces LEXVAN_ROOT.
CRun RunLxreg(const std::vector<std::string>& args, const char* pszRoot = nullptr)
{
    return RunTool(ToolPath("lxreg"), args, pszRoot);
}

using Lxreg = CSandboxTest;

// The two constants spell the root differently, short here and in full below, and lxreg has to
// take both.
const char kBase[] = "HKLM\\SOFTWARE\\Tandrel\\Lexvan";
const char kLkg[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tandrel\\Lexvan\\LKG";

TEST_F(Lxreg, SetsTheValuesTheServerReads)
{
    // Each row is one command line; its third item, the value name, labels a failure in the loop.
    const std::vector<std::vector<std::string>> sets = {
        {"set", kBase, "Config path", "sz", "/etc/lexvan/server.lxc"},
        {"set", kBase, "Message server path", "sz", "/usr/lib/lexvan/LXServer"},
        {"set", kBase, "IPC buffer size", "sz", "1000000"},
        {"set", kBase, "IPC buffer directory", "sz", "/var/lib/lexvan/ipc"},
        {"set", kBase, "Exit code", "dword", "0x200"},
        {"set", kLkg, "Port", "dword", "5000"},
        {"set", kLkg, "IP address", "sz", "127.0.0.1"},
        {"set", kLkg, "Cookie", "binary", "00112233445566778899AABBCCDDEEFF"},
        {"set", "HKCU\\Software\\Tandrel\\LXViewer\\Settings", "Flags", "dword", "0x858"},
    };
    for (const auto& args : sets) {
        // Each set is a process of its own, so the reads below show that the values outlast the
        // program that wrote them.
        CRun run = RunLxreg(args);
        EXPECT_EQ(run.status, 0) << args[2] << ": " << run.err;
        // A successful set prints nothing.
        EXPECT_EQ(run.out, "");
    }

    const char16_t* base = u"SOFTWARE\\Tandrel\\Lexvan";
    const char16_t* lkg = u"SOFTWARE\\Tandrel\\Lexvan\\LKG";
    char16_t wsz[260];
    DWORD cb = sizeof wsz;
    ASSERT_EQ(GetRegValue(wsz, HKEY_LOCAL_MACHINE, base, u"Config path", &cb), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(wsz), u"/etc/lexvan/server.lxc");
    char sz[260];
    // The count is the buffer's room in bytes on entry and the value's size on return, so it is
    // set again before each such read.
    cb = sizeof sz;
    // This read uses narrow names and a narrow buffer, though the same registry is read with wide
    // ones above.
    ASSERT_EQ(GetRegValue(sz, HKEY_LOCAL_MACHINE, "SOFTWARE\\Tandrel\\Lexvan", "Message server path", &cb), ERROR_SUCCESS);
    EXPECT_STREQ(sz, "/usr/lib/lexvan/LXServer");
    cb = sizeof wsz;
    // The type given to lxreg decides how a value is stored: these digits were set as sz and stay
    // a string.
    ASSERT_EQ(GetRegStringW(wsz, HKEY_LOCAL_MACHINE, base, u"IPC buffer size", &cb), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(wsz), u"1000000");
    EXPECT_TRUE(RegValueExists(HKEY_LOCAL_MACHINE, base, u"IPC buffer directory"));
    DWORD dw = 0;
    ASSERT_EQ(GetRegValue(&dw, HKEY_LOCAL_MACHINE, base, u"Exit code"), ERROR_SUCCESS);
    EXPECT_EQ(dw, 0x200u);
    ASSERT_EQ(GetRegValue(&dw, HKEY_LOCAL_MACHINE, lkg, u"Port"), ERROR_SUCCESS);
    EXPECT_EQ(dw, 5000u);
    cb = sizeof sz;
    ASSERT_EQ(GetRegValue(sz, HKEY_LOCAL_MACHINE, "SOFTWARE\\Tandrel\\Lexvan\\LKG", "IP address", &cb), ERROR_SUCCESS);
    EXPECT_STREQ(sz, "127.0.0.1");
    // The GUID serves here as 16 bytes of room. The comparison is of raw memory, so the bytes must
    // lie in the order in which the digits were typed.
    GUID cookie{};
    cb = sizeof cookie;
    ASSERT_EQ(GetRegValue(&cookie, HKEY_LOCAL_MACHINE, lkg, u"Cookie", &cb), ERROR_SUCCESS);
    EXPECT_EQ(cb, 16u);
    EXPECT_EQ(std::memcmp(&cookie, "\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16), 0);
    ASSERT_EQ(GetRegValue(&dw, HKEY_CURRENT_USER, u"Software\\Tandrel\\LXViewer\\Settings", u"Flags"), ERROR_SUCCESS);
    EXPECT_EQ(dw, 0x858u);

    // Root and path are in lower case here, to show that keys are found whatever their case.
    CRun run = RunLxreg({"query", "hklm\\software\\tandrel\\lexvan\\lkg"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The values come in the order they were set. Numbers are printed in hexadecimal, so 5000
    // appears as 0x1388, and binary data in lower case although it was typed in upper case.
    EXPECT_EQ(run.out, "Port\tREG_DWORD\t0x1388\n"
                       "IP address\tREG_SZ\t127.0.0.1\n"
                       "Cookie\tREG_BINARY\t00112233445566778899aabbccddeeff\n");
    // Under another sandbox root the values are not there.
    auto other = Root() / "other";
    // Nothing was ever set under this root, so a hit would mean that the tool ignored the root it
    // was given.
    run = RunLxreg({"query", kLkg, "Port"}, other.c_str());
    EXPECT_EQ(run.status, 1);
}

TEST_F(Lxreg, QueryListAndDeleteWithTheirExitStatus)
{
    CTestKey key;
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tandrel\\Lexvan\\Message Handlers\\Mail", key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"Status", 2), ERROR_SUCCESS);
    // The tab and the line break would disturb the tab-separated, one-line-per-value output if
    // they were printed raw.
    ASSERT_EQ(SetString(key, u"Cookie", u"{A}\ttab\nline \u00E9"), ERROR_SUCCESS);
    CTestKey fwd;
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tandrel\\Lexvan\\Forwarders", fwd), ERROR_SUCCESS);

    // Each argument after the type becomes one string of the list, so "a b" stays a single item.
    CRun run = RunLxreg({"set", "HKLM\\SOFTWARE\\Tandrel\\Lexvan\\Message Handlers\\Mail", "Paths", "multi_sz", "a b", "c"});
    EXPECT_EQ(run.status, 0) << run.err;
    run = RunLxreg({"query", "HKLM\\SOFTWARE\\Tandrel\\Lexvan\\Message Handlers\\Mail"});
    EXPECT_EQ(run.status, 0);
    // Control characters come out as backslash escapes, the strings of a list are parted by a
    // written \0, and the accented letter is UTF-8, the bytes C3 A9.
    EXPECT_EQ(run.out, "Status\tREG_DWORD\t0x2\n"
                       "Cookie\tREG_SZ\t{A}\\ttab\\nline \xC3\xA9\n"
                       "Paths\tREG_MULTI_SZ\ta b\\0c\n");
    // Key and value are both asked for in another case, and the answer shows the name as it was
    // stored.
    run = RunLxreg({"query", "HKLM\\SOFTWARE\\Tandrel\\Lexvan\\Message Handlers\\mail", "STATUS"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Status\tREG_DWORD\t0x2\n");

    // Status 1 reports something not found, as opposed to 2 for a malformed command; the message
    // repeats the key as typed.
    run = RunLxreg({"list", "HKCU\\SOFTWARE"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "lxreg: key \"HKCU\\SOFTWARE\" not found\n");
    run = RunLxreg({"query", "HKLM\\SOFTWARE\\Tandrel\\Lexvan\\Message Handlers\\Mail", "Missing"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "lxreg: value \"Missing\" not found\n");
    run = RunLxreg({"list", "HKLM\\SOFTWARE\\Tandrel\\Lexvan"});
    EXPECT_EQ(run.status, 0);
    // Just the direct subkeys are listed, so Mail is missing. Forwarders comes first although it
    // was created last.
    EXPECT_EQ(run.out, "Forwarders\nMessage Handlers\n");
    // A key without subkeys is a success with empty output, unlike a missing key, which gives
    // status 1.
    run = RunLxreg({"list", "HKLM\\SOFTWARE\\Tandrel\\Lexvan\\Forwarders"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");

    EXPECT_EQ(RunLxreg({"delete", "HKLM\\SOFTWARE\\Tandrel\\Lexvan\\Message Handlers\\Mail", "Status"}).status, 0);
    // The first delete removed the value, so the same command now finds nothing.
    EXPECT_EQ(RunLxreg({"delete", "HKLM\\SOFTWARE\\Tandrel\\Lexvan\\Message Handlers\\Mail", "Status"}).status, 1);
    // Mail is still below this key, so the delete takes the whole subtree; the list at the end
    // shows that the sibling key survives.
    EXPECT_EQ(RunLxreg({"delete", "HKLM\\SOFTWARE\\Tandrel\\Lexvan\\Message Handlers"}).status, 0);
    EXPECT_EQ(RunLxreg({"delete", "HKLM\\SOFTWARE\\Tandrel\\Lexvan\\Message Handlers"}).status, 1);
    run = RunLxreg({"list", "HKLM\\SOFTWARE\\Tandrel\\Lexvan"});
    EXPECT_EQ(run.out, "Forwarders\n");
}

TEST_F(Lxreg, RefusesBadInputWithUsageStatus)
{
    // Several rows sit just past a limit: 4294967296 is one more than a DWORD holds, "abc" has an
    // odd number of hex digits, and "0x" has no digit at all. An empty string inside a multi_sz
    // would read as the end of its list, and the byte FF cannot occur in UTF-8.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"bogus"},
        {"query"},
        {"query", "HKXX\\SOFTWARE"},
        {"query", "HKLM\\a", "b", "c"},
        {"list", "HKLM\\a", "extra"},
        {"delete", "HKLM"},
        {"set", "HKLM\\a", "n"},
        {"set", "HKLM\\a", "n", "qword", "1"},
        {"set", "HKLM\\a", "n", "sz", "one", "two"},
        {"set", "HKLM\\a", "n", "dword", "4294967296"},
        {"set", "HKLM\\a", "n", "dword", "12x"},
        {"set", "HKLM\\a", "n", "dword", "0x"},
        {"set", "HKLM\\a", "n", "binary", "abc"},
        {"set", "HKLM\\a", "n", "binary", "zz"},
        {"set", "HKLM\\a", "n", "multi_sz", "x", ""},
        {"set", "HKLM\\a\\..\\b", "n", "sz", "v"},
        {"set", "HKLM\\a/b", "n", "sz", "v"},
        {"set", "HKLM\\a\\\\b", "n", "sz", "v"},
        {"set", "HKLM\\a", "bad \xFF", "sz", "v"},
    };
    for (const auto& args : cases) {
        CRun run = RunLxreg(args);
        std::string line;
        // Joins the arguments so that a failure names the command that caused it.
        for (const auto& a : args)
            line += a + " ";
        EXPECT_EQ(run.status, 2) << line;
        // Searching backwards from position 0 can match at the start alone, so this tests the
        // prefix.
        EXPECT_EQ(run.err.rfind("lxreg: ", 0), 0u) << line;
        // One line, that points to the help.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_TRUE(run.err.ends_with("; try --help\n")) << run.err;
    }
    EXPECT_EQ(RunLxreg({"bogus"}).err, "lxreg: unknown command bogus; try --help\n");
    // No refused command, not even a set with a bad value, may leave a registry behind. The check
    // works because this test stores nothing itself.
    EXPECT_FALSE(std::filesystem::exists(Root() / "registry"));

    // Help that was asked for is a success and goes to standard output, unlike the usage errors
    // above.
    CRun help = RunLxreg({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("lxreg query KEY [NAME]"), std::string::npos);
    EXPECT_NE(help.out.find("lxreg set KEY NAME TYPE VALUE..."), std::string::npos);
    EXPECT_EQ(help.err, "");
}

} // namespace
