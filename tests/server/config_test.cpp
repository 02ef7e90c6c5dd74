/*
 * Drives the server's configuration through its life: reading the file, correcting its sizes,
 * handing its IPC settings to the registry, replacing the file by a save or an upload, and
 * clearing registry keys that it no longer names. The tests put a CServerConfig in place as a
 * file, or set fields of the running Config(), make the call, and read the outcome from return
 * codes, registry values, event lines, service messages and messages to the main thread. Loads and
 * saves find their file through the "Config path" value, so InstallConfigFile has to run before a
 * call that expects a file.
 */
#include "LifeTestSupport.h"

#include "support/RecordTestSupport.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "platform/files/ServerHelpers.h"
#include "server/OSStrings.h"
#include "server/ServerFiles.h"

#include <sys/stat.h>

namespace {

constexpr GUID kStamp = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

class CConfigTest : public CLifeTest {
protected:
    // A configuration file at the path, named by "Config path".
    void InstallConfigFile(const std::filesystem::path& path, CServerConfig& config)
    {
        std::filesystem::create_directories(path.parent_path());
        CXStream xtrm(XTYPE_CONFIG, 'F', EX_META_VERSION);
        config.Write(xtrm);
        // Read-only, as SaveConfigFile is expected to leave the file too. A failed ASSERT returns
        // from this helper alone: "Config path" then stays unset and the calling test goes on.
        ASSERT_TRUE(WriteRecordFile(path.string(), xtrm, 0444));
        SetBase(STR_CONFIG_PATH, path.string());
    }
    std::filesystem::path ConfigPath() const { return Root() / "etc" / "server.lxc"; }

    static std::string ModuleDir()
    {
        std::u16string str;
        EXPECT_TRUE(GetModuleDir(str));
        return Utf16ToUtf8(str);
    }

    CLXServerCore m_core;
};

TEST_F(CConfigTest, LoadConfigReadsTheFileAndGivesEmptyDirectoriesTheServersFolder)
{
    CServerConfig config;
    config.m_ulPort = 4321;
    config.m_lxsIPCDir = CLXString(u"/var/ipc");
    config.m_guidStamp = kStamp;
    InstallConfigFile(ConfigPath(), config);

    // The order matters because the registry value stays once written: the first pass has no
    // recorded stamp, so the file counts as new; the second finds the file's own stamp there, and
    // it does not.
    for (BOOL blSameStamp : {FALSE, TRUE}) {
        if (blSameStamp) {
            ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_LNG_KEY, STR_LNG_COOKIE, reinterpret_cast<const BYTE*>(&kStamp),
                                  sizeof kStamp, TRUE),
                      0);
        }
        // A new core for each pass, so that nothing read in the first carries over.
        // ReadLastKnownGood comes before LoadConfig because whether the file is new depends on the
        // stamp it reads.
        CLXServerCore core;
        core.ReadLastKnownGood();
        ASSERT_TRUE(core.LoadConfig());
        EXPECT_EQ(gbls.m_blNewConfig, !blSameStamp);
        EXPECT_EQ(Config().m_ulPort, 4321u);
        EXPECT_EQ(Text(Config().m_lxsIPCDir), "/var/ipc");
        EXPECT_EQ(Text(Config().m_lxsCacheDir), ModuleDir());
    }
    // Filling in the empty cache directory is no fault: it neither writes an event nor stops the
    // server.
    EXPECT_TRUE(EventLines().empty());
    EXPECT_TRUE(MainMessages().empty());
}

TEST_F(CConfigTest, LoadConfigStopsWithTheEventOfEachFault)
{
    const Bytes kVersion13 = {0x00, 0x58, 0x00, 0x4C, 0x01, 0x03, 0x00, 0x00, 0xFF, 0xA7, 0xFF, 0xB3, 0xFE, 0xFC, 0xFF, 0xFF};
    const Bytes kVersion11 = {0x4C, 0x00, 0x58, 0x00, 0x00, 0x00, 0x01, 0x01, 0xB3, 0xFF, 0xA7, 0xFF, 0xFF, 0xFF, 0xFE, 0xFE};
    const Bytes kEnd = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Wraps the given body in a record file and returns its bytes, so that these cases fail on the
    // record's type or content and not on its framing. Both calls reuse one scratch path, which
    // works because the bytes are read back at once.
    auto recordFile = [](ULONG ulType, const Bytes& body) {
        CXStream xtrm(ulType, 'F', EX_META_VERSION);
        std::copy(body.begin(), body.end(), xtrm.Alloc(static_cast<ULONG>(body.size())));
        const std::string strPath = (std::filesystem::temp_directory_path() / "record.lxd").string();
        EXPECT_TRUE(WriteRecordFile(strPath, xtrm, 0644));
        return FileBytes(strPath).value_or("");
    };
    auto asText = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
    Bytes corrupt;
    AppendULONG(corrupt, 5); // five master selectors announced, none there

    // The two fields about the file give three situations: no registry value, a value that names a
    // missing file, and a value whose file holds these bytes.
    struct Case {
        const char* name;
        std::optional<std::string> file; // nullopt: no "Config path"
        bool blFileExists;
        const char* event;
        const char* insert;
    } cases[] = {
        {"no Config path", std::nullopt, false, "0xC00000CB", "Config path"},
        {"missing file", "", false, "0xC00000D5", "Config path"},
        {"garbage", "not a record file at all", true, "0xC00000D6", "Config path"},
        {"1.1 file", asText(kVersion11), true, "0xC00000D7", "Config path"},
        {"only the end marker", asText(kVersion13) + asText(kEnd), true, "0xC00000D7", "Config path"},
        {"a cache record", recordFile(XTYPE_CACHE, {0, 0, 0, 0}), true, "0xC00000D7", "Config path"},
        {"a record cut short", recordFile(XTYPE_CONFIG, corrupt), true, "0xC00000D6", "Config path"},
    };
    size_t cStops = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes back what the previous case set up; otherwise its path or file would still be
        // there for a case that needs them missing.
        DeleteRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_CONFIG_PATH);
        std::filesystem::remove(ConfigPath());
        if (c.file) {
            SetBase(STR_CONFIG_PATH, ConfigPath().string());
            if (c.blFileExists) {
                std::filesystem::create_directories(ConfigPath().parent_path());
                WriteFileBytes(ConfigPath(), *c.file);
            }
        }
        EXPECT_FALSE(m_core.LoadConfig());
        const auto lines = EventLines();
        ASSERT_FALSE(lines.empty());
        ASSERT_GE(lines.back().size(), 7u);
        EXPECT_EQ(lines.back()[4], c.event);
        EXPECT_EQ(lines.back()[6], c.insert);
        // Messages pile up over the cases. This waits for one stop more than before and then
        // demands exactly that many: three after the third case, which shows that one fault posts
        // one stop.
        const auto msgs = MainMessages(++cStops);
        ASSERT_EQ(msgs.size(), cStops);
        EXPECT_EQ(msgs.back().message, MSG_MAIN_STOP);
        // The stop message carries the event code. The cast brings lParam down to the 32 bits of
        // the hexadecimal text, since a code with its top bit set could arrive sign-extended.
        EXPECT_EQ(static_cast<DWORD>(msgs.back().lParam), std::stoul(c.event, nullptr, 16));
    }
    // The missing-path event names the registry's error as its second insert.
    ASSERT_EQ(EventLines()[0].size(), 8u);
    EXPECT_EQ(EventLines()[0][7], ErrorText(ERROR_FILE_NOT_FOUND));
}

TEST_F(CConfigTest, ValidateConfigCorrectsSizesWithServiceMessage1022)
{
    auto text = [](const char* entry, ULONG value) {
        return std::string("Invalid value specified for configuration entry '") + entry + "'.  The default value " +
               std::to_string(value) + " will be used.";
    };
    // The first three sizes go in and the second three are expected out, with one text for each
    // correction. The limits show in neighbouring cases: a stream size may be 25000 to 4000000, an
    // average 500000 to 200000000, and a maximum at most 400000000.
    struct Case {
        ULONG stream, avg, max;
        ULONG stream2, avg2, max2;
        std::vector<std::string> texts;
    } cases[] = {
        // A maximum of exactly twice the average stays; one byte less is four times the average.
        {500000, 2000000, 4000000, 500000, 2000000, 4000000, {}},
        {500000, 2000000, 3999999, 500000, 2000000, 8000000, {text("Message server max mem size", 8000000)}},
        // An average out of range becomes 2000000, and the maximum must then be 4000000 at least.
        {24999, 499999, 3000000, 500000, 2000000, 8000000,
         {text("Socket stream size", 500000), text("Message server average mem size", 2000000),
          text("Message server max mem size", 8000000)}},
        {4000001, 200000000, 400000000, 500000, 200000000, 400000000, {text("Socket stream size", 500000)}},
        {25000, 500000, 400000001, 25000, 500000, 2000000, {text("Message server max mem size", 2000000)}},
        {4000000, 200000001, 999999, 4000000, 2000000, 8000000,
         {text("Message server average mem size", 2000000), text("Message server max mem size", 8000000)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        Config().m_ulStreamSize = c.stream;
        Config().m_ulAvgMemSize = c.avg;
        Config().m_ulMaxMemSize = c.max;
        // The average is settled before the maximum, because a rejected maximum becomes four times
        // the corrected average: 400000001 is over the limit, and with an average of 500000 it
        // turns into 4 * 500000 = 2000000.
        m_core.ValidateConfig();
        EXPECT_EQ(Config().m_ulStreamSize, c.stream2);
        EXPECT_EQ(Config().m_ulAvgMemSize, c.avg2);
        EXPECT_EQ(Config().m_ulMaxMemSize, c.max2);
        std::vector<std::string> texts;
        // Taking the messages empties their store, so a case sees just its own. Their order is
        // kept, so the comparison also checks the order of the corrections: stream, average,
        // maximum.
        for (const auto& [code, t] : TakeServiceMessages()) {
            EXPECT_EQ(code, 1022u);
            texts.push_back(t);
        }
        EXPECT_EQ(texts, c.texts);
    }
}

TEST_F(CConfigTest, ANewConfigurationHandsOnItsIPCSettingsAndRecordsItsStamp)
{
    SetBase(STR_IPC_BUFFER_DIR, "/run/ipc-old");
    Config().m_lxsIPCDir = CLXString(u"/run/ipc-new");
    Config().m_ulIPCBufferSize = 123456;
    Config().m_guidStamp = kStamp;

    m_core.ValidateConfig(); // not new: nothing is written
    EXPECT_FALSE(GetText(STR_BASE_KEY, STR_IPC_BUFFER_SIZE));
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, STR_LNG_KEY, STR_LNG_COOKIE));

    // LoadConfig would set this flag. Here it is set by hand, so the same configuration is
    // validated once as a known one and once as a new one.
    gbls.m_blNewConfig = TRUE;
    m_core.ValidateConfig();
    EXPECT_EQ(GetText(STR_BASE_KEY, STR_IPC_BUFFER_SIZE), "123456");
    EXPECT_EQ(GetText(STR_BASE_KEY, STR_NEXT_IPC_BUFFER_DIR), "/run/ipc-new");
    EXPECT_EQ(GetText(STR_BASE_KEY, STR_IPC_BUFFER_DIR), "/run/ipc-old"); // the running buffer is not touched
    GUID guid{};
    DWORD cb = sizeof guid;
    ASSERT_EQ(GetRegValue(&guid, HKEY_LOCAL_MACHINE, STR_LNG_KEY, STR_LNG_COOKIE, &cb), 0);
    EXPECT_EQ(cb, 16u);
    EXPECT_EQ(guid, kStamp);
    EXPECT_TRUE(TakeServiceMessages().empty());
}

TEST_F(CConfigTest, ApplyIPCSettingsWritesWhatDiffersAndReportsWhatItCannot)
{
    auto notReplaced = [](const char* entry, DWORD dwError) {
        return std::string("Unable to modify new configuration entry '") + entry + "':  '" + ErrorText(dwError) +
               "'  The old value will not be replaced.";
    };
    using Messages = std::vector<std::pair<ULONG, std::string>>;

    // Without the base key neither value can be written.
    ApplyIPCSettings(20000, CLXString(u"/run/ipc"));
    // The directory is still tried after the size has failed, so there are two messages, in this
    // order.
    EXPECT_EQ(TakeServiceMessages(), (Messages{{1023, notReplaced("IPC buffer size", ERROR_FILE_NOT_FOUND)},
                                                {1023, notReplaced("IPC buffer directory", ERROR_FILE_NOT_FOUND)}}));
    EXPECT_FALSE(GetText(STR_BASE_KEY, STR_IPC_BUFFER_SIZE));

    // Naming the present directory again cancels a pending move.
    SetBase(STR_IPC_BUFFER_DIR, "/run/ipc");
    // A move that was asked for earlier and has not happened yet. Setting these values also brings
    // the base key into being, so the writes from here on can succeed.
    SetBase(STR_NEXT_IPC_BUFFER_DIR, "/run/elsewhere");
    ApplyIPCSettings(20000, CLXString(u"/run/ipc"));
    EXPECT_TRUE(TakeServiceMessages().empty());
    EXPECT_EQ(GetText(STR_BASE_KEY, STR_IPC_BUFFER_SIZE), "20000");
    EXPECT_FALSE(GetText(STR_BASE_KEY, STR_NEXT_IPC_BUFFER_DIR));

    // Paths compare exactly: another letter case is another directory.
    ApplyIPCSettings(30000, CLXString(u"/run/IPC"));
    EXPECT_EQ(GetText(STR_BASE_KEY, STR_NEXT_IPC_BUFFER_DIR), "/run/IPC");

    // A relative directory is refused; an empty one leaves the directory alone.
    DeleteRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_NEXT_IPC_BUFFER_DIR);
    ApplyIPCSettings(40000, CLXString(u"run/ipc"));
    // One message alone: the refusal concerns the directory, and the size given in the same call
    // raises no complaint.
    EXPECT_EQ(TakeServiceMessages(), (Messages{{1023, notReplaced("IPC buffer directory", ERROR_BAD_PATHNAME)}}));
    ApplyIPCSettings(50000, CLXString());
    EXPECT_FALSE(GetText(STR_BASE_KEY, STR_NEXT_IPC_BUFFER_DIR));
    EXPECT_EQ(GetText(STR_BASE_KEY, STR_IPC_BUFFER_SIZE), "50000");

    // Nothing at all while the server is stopped.
    gbls.SetState(SERVER_STOPPED);
    // Both arguments differ from what is stored, so each would be written if the state were not
    // looked at first.
    ApplyIPCSettings(60000, CLXString(u"/run/other"));
    EXPECT_EQ(GetText(STR_BASE_KEY, STR_IPC_BUFFER_SIZE), "50000");
    EXPECT_FALSE(GetText(STR_BASE_KEY, STR_NEXT_IPC_BUFFER_DIR));
}

TEST_F(CConfigTest, SaveConfigFileReplacesTheFileAndLeavesNoBackup)
{
    CServerConfig old;
    old.m_ulPort = 1111;
    InstallConfigFile(ConfigPath(), old);

    CServerConfig config;
    config.m_ulPort = 2222;
    config.m_guidStamp = kStamp;
    DefaultConfigDirs(&config);
    EXPECT_EQ(SaveConfigFile(&config), 0u);

    struct stat st{};
    ASSERT_EQ(::stat(ConfigPath().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions. The replacement is read-only
    // like the file it took over from.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(FolderEntries(ConfigPath().parent_path()), std::vector<std::string>{"server.lxc"});
    EXPECT_TRUE(FolderEntries(TmpDir()).empty());
    ASSERT_TRUE(m_core.LoadConfig());
    EXPECT_EQ(Config().m_ulPort, 2222u);
    EXPECT_EQ(Config().m_guidStamp, kStamp);
    EXPECT_TRUE(EventLines().empty());
}

TEST_F(CConfigTest, AFailedSaveLeavesTheOldFileAndNoBackup)
{
    CServerConfig config;
    DefaultConfigDirs(&config);

    // The new file cannot be written: the old one stays, and so does nothing else.
    CServerConfig old;
    old.m_ulPort = 1111;
    InstallConfigFile(ConfigPath(), old);
    const std::string oldBytes = FileBytes(ConfigPath()).value();
    for (int i = 0; i < 100; i++) {
        auto* pForwarder = new CForwarderConfig;
        pForwarder->m_lxsName = CLXString(Utf8ToUtf16("Upstream " + std::to_string(i)));
        config.m_apForwarders.Add(pForwarder);
    }
    {
        // The limit is 100 bytes above the old file's size: a copy of the old file still fits,
        // while the new one with its hundred forwarders does not. The block ends the limit before
        // the test goes on to write files again.
        CFileSizeLimit limit(oldBytes.size() + 100);
        EXPECT_EQ(SaveConfigFile(&config), ERROR_FILE_TOO_LARGE);
    }
    EXPECT_EQ(FileBytes(ConfigPath()), oldBytes);
    EXPECT_TRUE(FolderEntries(TmpDir()).empty());
    EXPECT_EQ(FolderEntries(ConfigPath().parent_path()), std::vector<std::string>{"server.lxc"});

    // Without a file to back up nothing is written.
    std::filesystem::remove(ConfigPath());
    // The save needs the present file for its backup, so a missing one ends it before a new file
    // is created.
    EXPECT_EQ(SaveConfigFile(&config), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(FileBytes(ConfigPath()));

    // A relative directory fails the save before anything is touched.
    InstallConfigFile(ConfigPath(), old);
    config.m_lxsCacheDir = CLXString(u"cache");
    EXPECT_EQ(SaveConfigFile(&config), ERROR_BAD_PATHNAME);
    EXPECT_TRUE(FolderEntries(TmpDir()).empty());

    const auto lines = EventLines();
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines)
        EXPECT_EQ(line[4], "0xC0000195");
    EXPECT_EQ(lines[0][6], ErrorText(ERROR_FILE_TOO_LARGE));
    EXPECT_EQ(lines[2][6], ErrorText(ERROR_BAD_PATHNAME));
}

TEST_F(CConfigTest, UploadsAreSavedWhenTheirDirectoriesAreAbsolute)
{
    CServerConfig old;
    InstallConfigFile(ConfigPath(), old);
    const std::string oldBytes = FileBytes(ConfigPath()).value();
    SetBase(STR_IPC_BUFFER_DIR, "/run/ipc");
    auto upload = [](CServerConfig& config) {
        auto pxtrm = std::make_unique<CXStream>(XTYPE_CONFIG, 'S', EX_META_VERSION);
        config.Write(*pxtrm);
        MakeReadable(*pxtrm);
        return pxtrm;
    };

    CServerConfig relative;
    relative.m_lxsCacheDir = CLXString(u"cache");
    relative.m_ulRestart = CONFIG_RESTART_SERVER;
    ULONG ulRestart = 0;
    EXPECT_EQ(SaveUploadedConfig(*upload(relative), ulRestart), ERROR_BAD_PATHNAME);
    // The flags are handed back even when the save is refused, so a caller has to look at the
    // result before acting on them.
    EXPECT_EQ(ulRestart, CONFIG_RESTART_SERVER);
    EXPECT_EQ(FileBytes(ConfigPath()), oldBytes);
    EXPECT_FALSE(GetText(STR_BASE_KEY, STR_IPC_BUFFER_SIZE)); // nothing applied either

    CServerConfig good;
    good.m_ulIPCBufferSize = 77777;
    good.m_ulPort = 3333;
    EXPECT_EQ(SaveUploadedConfig(*upload(good), ulRestart), 0u);
    // The output is overwritten, not added to: the flag from the refused upload is gone.
    EXPECT_EQ(ulRestart, 0u);
    EXPECT_EQ(GetText(STR_BASE_KEY, STR_IPC_BUFFER_SIZE), "77777");
    ASSERT_TRUE(m_core.LoadConfig());
    EXPECT_EQ(Config().m_ulPort, 3333u);
    EXPECT_EQ(Text(Config().m_lxsIPCDir), ModuleDir()); // the defaults were filled in and saved

    // The body stops after a single ULONG, so reading a configuration from it runs out of data.
    // That comes back as an exception code, not as a result.
    CXStream cut(XTYPE_CONFIG, 'S', EX_META_VERSION);
    cut.WriteULONG(7);
    MakeReadable(cut);
    EXPECT_EQ(CodeOf([&] { SaveUploadedConfig(cut, ulRestart); }), XERR_CORRUPT);
}

TEST_F(CConfigTest, StaleHandlerAndForwarderKeysAreDeletedByExactName)
{
    for (const char16_t* key : {u"SOFTWARE\\Tandrel\\Lexvan\\Message Handlers\\Kept",
                                u"SOFTWARE\\Tandrel\\Lexvan\\Message Handlers\\kept too",
                                u"SOFTWARE\\Tandrel\\Lexvan\\Message Handlers\\Gone",
                                u"SOFTWARE\\Tandrel\\Lexvan\\Forwarders\\Upstream",
                                u"SOFTWARE\\Tandrel\\Lexvan\\Forwarders\\Old upstream"})
        ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, key, u"Cookie", u"x", TRUE), 0);
    auto* pHandler = new CMessageHandlerConfig;
    pHandler->m_lxsName = CLXString(u"Kept");
    Config().m_apHandlers.Add(pHandler);
    pHandler = new CMessageHandlerConfig;
    pHandler->m_lxsName = CLXString(u"Kept Too"); // differs in letter case: the key goes
    Config().m_apHandlers.Add(pHandler);
    auto* pForwarder = new CForwarderConfig;
    pForwarder->m_lxsName = CLXString(u"Upstream");
    Config().m_apForwarders.Add(pForwarder);

    m_core.DeleteStaleHandlerKeys();
    CLXStringArray alxs;
    ASSERT_EQ(RegEnumSubkeys(alxs, HKEY_LOCAL_MACHINE, STR_HANDLERS_KEY), 0);
    ASSERT_EQ(alxs.GetSize(), 1u);
    EXPECT_EQ(Text(alxs[0]), "Kept");
    // The same array is filled again: a size of 1 holds only if the enumeration replaces the name
    // left from the handlers.
    ASSERT_EQ(RegEnumSubkeys(alxs, HKEY_LOCAL_MACHINE, STR_FORWARDERS_KEY), 0);
    ASSERT_EQ(alxs.GetSize(), 1u);
    EXPECT_EQ(Text(alxs[0]), "Upstream");
}

TEST_F(CConfigTest, ReadLastKnownGoodTakesWhatItCanRead)
{
    m_core.ReadLastKnownGood(); // no key: everything stays cleared
    EXPECT_EQ(m_core.m_dwLKGPort, 0u);
    EXPECT_STREQ(m_core.m_szLKGIPAddress, "");
    EXPECT_TRUE(m_core.m_strLKGCacheFile.empty());

    // The values are read one by one: the short stamp below is dropped while the port, the address
    // and the cache file still arrive.
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_LNG_KEY, STR_LNG_PORT, 54022u, TRUE), 0);
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_LNG_KEY_A, STR_LNG_IP_A, "127.0.0.1", TRUE), 0);
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_LNG_KEY, STR_LNG_COOKIE, reinterpret_cast<const BYTE*>(&kStamp), 8, TRUE), 0);
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_LNG_KEY, STR_LNG_CACHE_DIR, u"/var/cache/LXCache.lxd", TRUE), 0);
    m_core.ReadLastKnownGood();
    EXPECT_EQ(m_core.m_dwLKGPort, 54022u);
    EXPECT_STREQ(m_core.m_szLKGIPAddress, "127.0.0.1");
    EXPECT_EQ(m_core.m_guidLKGStamp, GUID_NULL); // 8 bytes are no stamp
    EXPECT_EQ(m_core.m_strLKGCacheFile, "/var/cache/LXCache.lxd");
}

} // namespace
