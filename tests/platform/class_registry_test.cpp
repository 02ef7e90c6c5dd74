// Class registrations under HKEY_CLASSES_ROOT: ProgID lookup, module paths, and lxregmod.
#include "ComTestSupport.h"

#include "platform/base/GuidText.h"

namespace {

using ClassRegistry = CSandboxTest;

constexpr CLSID kClsid = {0x11112222, 0x3333, 0x4444, {0x55, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x88}};
// The text form of kClsid: the first two bytes of Data4 make the group 5555, the other six the
// last group.
constexpr char16_t kClsidText[] = u"{11112222-3333-4444-5555-666677778888}";

TEST_F(ClassRegistry, RegistersFindsAndRemovesAClass)
{
    ASSERT_EQ(RegisterInprocServer(kClsid, "/opt/lexvan/handler.so", u"Test.Handler.1"), ERROR_SUCCESS);

    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"Test.Handler.1", &clsid), S_OK);
    EXPECT_EQ(clsid, kClsid);
    EXPECT_EQ(CLSIDFromProgID(u"TEST.HANDLER.1", &clsid), S_OK);   // names compare without case
    std::string strPath;
    EXPECT_EQ(GetInprocServerPath(kClsid, strPath), S_OK);
    EXPECT_EQ(strPath, "/opt/lexvan/handler.so");

    // The keys as the registry holds them.
    CTestKey key;
    std::u16string text;
    // &key is CTestKey's own operator and yields the HKEY inside, which is closed at the end of
    // the test.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, (u"CLSID\\" + std::u16string(kClsidText)).c_str(), 0, KEY_READ, &key),
              ERROR_SUCCESS);
    CTestKey progid;
    // The link is kept both ways: the class's ProgID subkey names the ProgID, and the ProgID's
    // CLSID subkey names the class. Each text is the key's default value, read with a null name.
    ASSERT_EQ(RegOpenKeyExW(key, u"ProgID", 0, KEY_READ, &progid), ERROR_SUCCESS);
    EXPECT_EQ(GetString(progid, nullptr, text), ERROR_SUCCESS);
    EXPECT_EQ(text, u"Test.Handler.1");
    CTestKey back;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Test.Handler.1\\CLSID", 0, KEY_READ, &back), ERROR_SUCCESS);
    EXPECT_EQ(GetString(back, nullptr, text), ERROR_SUCCESS);
    EXPECT_EQ(text, kClsidText);

    // Registering again replaces the ProgID and the path.
    ASSERT_EQ(RegisterInprocServer(kClsid, "/opt/lexvan/handler2.so", u"Test.Handler.2"), ERROR_SUCCESS);
    // The new registration has to remove the old ProgID's link, or the old name would still find
    // the class.
    EXPECT_EQ(CLSIDFromProgID(u"Test.Handler.1", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(u"Test.Handler.2", &clsid), S_OK);
    EXPECT_EQ(GetInprocServerPath(kClsid, strPath), S_OK);
    EXPECT_EQ(strPath, "/opt/lexvan/handler2.so");

    // A ProgID taken over by another class stays with it when the first class goes.
    constexpr CLSID kOther = {0x99990000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    // Now both classes were registered as Test.Handler.2, but the name leads to kOther. Removing
    // kClsid may therefore not delete the ProgID just because kClsid was registered with it.
    ASSERT_EQ(RegisterInprocServer(kOther, "/opt/other.so", u"Test.Handler.2"), ERROR_SUCCESS);
    EXPECT_EQ(UnregisterInprocServer(kClsid), ERROR_SUCCESS);
    EXPECT_EQ(CLSIDFromProgID(u"Test.Handler.2", &clsid), S_OK);
    EXPECT_EQ(clsid, kOther);
    EXPECT_EQ(GetInprocServerPath(kClsid, strPath), REGDB_E_CLASSNOTREG);
    // A class that is already gone is reported, not passed over.
    EXPECT_EQ(UnregisterInprocServer(kClsid), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(UnregisterInprocServer(kOther), ERROR_SUCCESS);
    EXPECT_EQ(CLSIDFromProgID(u"Test.Handler.2", &clsid), CO_E_CLASSSTRING);
}

TEST_F(ClassRegistry, ProgIDLookupResults)
{
    CTestKey key;
    // A ProgID key without a CLSID subkey: the name exists but leads to no class.
    ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"No.Clsid", key), ERROR_SUCCESS);
    CTestKey bad;
    ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Bad.Clsid\\CLSID", bad), ERROR_SUCCESS);
    ASSERT_EQ(SetString(bad, nullptr, u"{bogus}"), ERROR_SUCCESS);
    CTestKey dword;
    ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"Dword.Clsid\\CLSID", dword), ERROR_SUCCESS);
    // The number has the wrong type for a class ID, which must be text.
    ASSERT_EQ(SetDword(dword, nullptr, 1), ERROR_SUCCESS);
    // A class's own key must not be reachable as a ProgID's by a name that walks the tree.
    ASSERT_EQ(RegisterInprocServer(kClsid, "/opt/h.so", u"Test.Handler"), ERROR_SUCCESS);

    // A known name without a CLSID subkey gives REGDB_E_CLASSNOTREG. An unknown name, an unusable
    // class ID and a name with path parts all give CO_E_CLASSSTRING.
    struct Case {
        const char16_t* progid;
        HRESULT hr;
    } cases[] = {
        {u"Unknown.Handler", CO_E_CLASSSTRING},
        {u"No.Clsid", REGDB_E_CLASSNOTREG},
        {u"Bad.Clsid", CO_E_CLASSSTRING},
        {u"Dword.Clsid", CO_E_CLASSSTRING},
        {u"", CO_E_CLASSSTRING},
        {u"..", CO_E_CLASSSTRING},
        {u"Test.Handler\\CLSID\\..", CO_E_CLASSSTRING},
        {u"CLSID\\{11112222-3333-4444-5555-666677778888}\\ProgID\\..\\..\\..\\Test.Handler", CO_E_CLASSSTRING},
        {u"../classes/Test.Handler", CO_E_CLASSSTRING},
        {kClsidText, CO_E_CLASSSTRING},
    };
    for (const auto& c : cases) {
        // Starting from a real class ID shows that a failed lookup clears the result to GUID_NULL,
        // so a caller that ignores the error does not go on with an old class.
        CLSID clsid = kClsid;
        EXPECT_EQ(CLSIDFromProgID(c.progid, &clsid), c.hr) << ToUtf8(c.progid);
        EXPECT_EQ(clsid, GUID_NULL) << ToUtf8(c.progid);
    }
    CLSID clsid{};
    // A null name is an argument error, unlike the empty name above, which is looked up and not
    // found.
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
    EXPECT_EQ(CLSIDFromProgID(u"Test.Handler", nullptr), E_INVALIDARG);
}

TEST_F(ClassRegistry, ModulePathsMustBeAbsolute)
{
    // Written by hand into the registry: the lookup refuses what registration would.
    for (const char16_t* path : {u"handler.so", u"./handler.so", u"../lib/handler.so", u"~/handler.so"}) {
        CTestKey key;
        // The first pass creates the key and later ones open it again, so each path replaces the
        // one before.
        ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, (u"CLSID\\" + std::u16string(kClsidText) + u"\\InprocServer32").c_str(),
                            key),
                  ERROR_SUCCESS);
        ASSERT_EQ(SetString(key, nullptr, path), ERROR_SUCCESS);
        // Unlike CLSIDFromProgID, a failed path lookup leaves the caller's string as it was.
        std::string strPath = "unchanged";
        EXPECT_EQ(GetInprocServerPath(kClsid, strPath), CO_E_BAD_PATH) << ToUtf8(path);
        EXPECT_EQ(strPath, "unchanged");
    }
    // An empty path counts as not absolute and gets the same error as a relative one.
    EXPECT_EQ(RegisterInprocServer(kClsid, "handler.so", u""), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegisterInprocServer(kClsid, "", u""), ERROR_BAD_PATHNAME);
    // The path is absolute, so it fails for its text instead: 0xFF occurs in no UTF-8 sequence and
    // cannot be turned into the registry's UTF-16.
    EXPECT_EQ(RegisterInprocServer(kClsid, "/opt/\xFF.so", u""), ERROR_NO_UNICODE_TRANSLATION);
}

TEST_F(ClassRegistry, ProgIDsFollowTheNamingRule)
{
    // The last name has 39 characters, the longest allowed; its twin in the list below has 40 and
    // is refused.
    for (const char16_t* progid : {u"A", u"Lexvan.SampleHandler", u"Lexvan.SampleHandler.1", u"a1.b2",
                                   u"A23456789012345678901234567890123456789"})
        EXPECT_TRUE(IsValidProgID(progid)) << ToUtf8(progid);
    // A name starts with a letter and goes on with ASCII letters, digits and dots. CLSID is
    // refused in either case because that key under HKEY_CLASSES_ROOT holds the classes
    // themselves.
    for (const char16_t* progid : {u"", u"1Lexvan", u".Lexvan", u"Lexvan_Handler", u"Lexvan Handler", u"CLSID",
                                   u"clsid", u"A\\B", u"A/B", u"Lexvän", u"A234567890123456789012345678901234567890"}) {
        EXPECT_FALSE(IsValidProgID(progid)) << ToUtf8(progid);
        // Registration is not tried with the empty name; "-", which is ill-formed as well, takes
        // its place.
        EXPECT_EQ(RegisterInprocServer(kClsid, "/opt/h.so", progid[0] ? progid : u"-"), ERROR_INVALID_NAME);
    }
    std::string strPath;
    EXPECT_EQ(GetInprocServerPath(kClsid, strPath), REGDB_E_CLASSNOTREG);   // nothing was written
}

TEST_F(ClassRegistry, LxregmodRegistersAndUnregisters)
{
    std::string module = ToolPath("lxsamplehandler.so");
    std::filesystem::path dir = std::filesystem::path(module).parent_path();
    std::string root = Root().string();

    // A relative module path is stored as the absolute one, from the tool's folder.
    std::string cwd = std::filesystem::current_path().string();
    // The child inherits the working folder, so the bare file name in its arguments is found
    // there.
    std::filesystem::current_path(dir);
    CRun run = RunTool(ToolPath("lxregmod"), {"register", "lxsamplehandler.so", "--clsid",
                                              "{508527AC-33ED-4AD0-9334-146606C2C450}", "--progid",
                                              "Lexvan.SampleHandler"},
                       root.c_str());
    // The working folder belongs to the whole process. RunTool's checks do not return early on
    // failure, so this line is reached even when the run goes wrong.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(run.status, 0) << run.err;
    // A successful registration prints nothing on either stream.
    EXPECT_EQ(run.out + run.err, "");
    CLSID clsid{};
    // The tool was given the root that SetUp set for this process, so what it wrote can be looked
    // up here.
    EXPECT_EQ(CLSIDFromProgID(PROGID_SampleHandler, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_SampleHandler);
    std::string strPath;
    EXPECT_EQ(GetInprocServerPath(CLSID_SampleHandler, strPath), S_OK);
    // The stored path is compared in normal form, without "." or ".." parts.
    EXPECT_EQ(strPath, (dir / "lxsamplehandler.so").lexically_normal().string());

    // The tool accepts a ProgID in place of the class ID, and both the class and the name must be
    // gone afterwards.
    run = RunTool(ToolPath("lxregmod"), {"unregister", "Lexvan.SampleHandler"}, root.c_str());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(GetInprocServerPath(CLSID_SampleHandler, strPath), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CLSIDFromProgID(PROGID_SampleHandler, &clsid), CO_E_CLASSSTRING);

    // Status 1 means a well-formed command that could not be carried out, 2 a command line that is
    // wrong in itself, such as a class ID without braces. The first two cases rely on the class
    // having been unregistered above.
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"unregister", "{508527AC-33ED-4AD0-9334-146606C2C450}"}, 1},   // not registered
        {{"unregister", "Lexvan.SampleHandler"}, 1},
        {{"register", "/no/such/module.so", "--clsid", "{508527AC-33ED-4AD0-9334-146606C2C450}"}, 1},
        {{"register", module, "--clsid", "508527AC-33ED-4AD0-9334-146606C2C450"}, 2},
        {{"register", module, "--clsid", "{508527AC-33ED-4AD0-9334-146606C2C450}", "--progid", "Bad Name"}, 2},
        {{"register", module}, 2},
        {{"register", module, "--clsid"}, 2},
        {{"unregister"}, 2},
        {{"unregister", "{bogus}"}, 2},
        {{"list"}, 2},
        {{}, 2},
    };
    for (const auto& c : cases) {
        run = RunTool(ToolPath("lxregmod"), c.args, root.c_str());
        EXPECT_EQ(run.status, c.status) << (c.args.empty() ? "" : c.args[0]) << " " << run.err;
        // Each failure must also say something on the error stream.
        EXPECT_NE(run.err, "");
    }
    EXPECT_EQ(RunTool(ToolPath("lxregmod"), {"--help"}, root.c_str()).status, 0);
}

} // namespace
