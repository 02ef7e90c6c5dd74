// Configuration uploads to a running LXServer: what is saved from a permitted address, the
// reboot that the restart flags ask for once the uploader closes, and the refusal of an
// address that "Upload addresses" does not list.
#include "RoadTestSupport.h"

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryHelpers.h"

#include <sys/stat.h>

namespace e2e {
namespace {

// The one ULONG of an answer's body.
ULONG AnswerValue(const SUBSCRIBER_ANSWER& answer)
{
    if (answer.abBody.size() < 4)
        return 0xFFFFFFFF;
    return static_cast<ULONG>(answer.abBody[0]) << 24 | static_cast<ULONG>(answer.abBody[1]) << 16 |
           static_cast<ULONG>(answer.abBody[2]) << 8 | answer.abBody[3];
}

std::optional<std::string> BaseText(LPCWSTR pszValue)
{
    WCHAR sz[1024];
    DWORD cb = sizeof sz;
    if (GetRegStringW(sz, HKEY_LOCAL_MACHINE, kBaseKey, pszValue, &cb) != 0)
        return std::nullopt;
    return Utf16ToUtf8(std::u16string(sz));
}

class CUploadE2ETest : public CMainRoadTest {
protected:
    void SetUp() override
    {
        CMainRoadTest::SetUp();
        // The server keeps the backup of the old configuration file in its temporary folder.
        std::filesystem::create_directories(TempDir());
        const char* pszTmp = std::getenv("TMPDIR");
        const std::string strOldTmp = pszTmp ? pszTmp : "";
        setenv("TMPDIR", TempDir().c_str(), 1);
        BeforeStart();
        StartServer();
        if (pszTmp)
            setenv("TMPDIR", strOldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    virtual void BeforeStart() {}

    std::filesystem::path TempDir() const { return Root() / "tmp"; }
    std::vector<std::string> TempFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(TempDir()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // A configuration on the test's port, with its directories in the root.
    CServerConfig NewConfig() const
    {
        CServerConfig config;
        config.m_ulPort = Port();
        config.m_lxsIPAddress = CLXString(u"127.0.0.1");
        config.m_lxsCacheDir = config.m_lxsIPCDir = CLXString(Utf8ToUtf16(Root().string()));
        config.m_lxsServerName = CLXString(u"Uploaded");
        return config;
    }
    // The configuration file's bytes as a save of this configuration writes them.
    std::string FileBytesOf(CServerConfig& config) const
    {
        const std::filesystem::path path = Root() / "expected.lxc";
        CXStream xtrm(XTYPE_CONFIG, 'F', EX_META_VERSION);
        config.Write(xtrm);
        EXPECT_TRUE(WriteRecordFile(path.string(), xtrm, 0644));
        return ReadFile(path);
    }
    // Uploads the configuration from the local address: the answer, which must be
    // XTYPE_CONFIG_RESULT of format 'V'. The subscriber stays connected.
    static ULONG Upload(CSubscriber& sub, CServerConfig& config)
    {
        const size_t cBefore = sub.GetAnswers().size();
        if (!sub.Upload(config) || !sub.WaitForAnswers(cBefore + 1, kWaitMs))
            return 0xFFFFFFFF;
        const SUBSCRIBER_ANSWER& answer = sub.GetAnswers().back();
        EXPECT_EQ(answer.xhdr.ulType, XTYPE_CONFIG_RESULT);
        EXPECT_EQ(answer.xhdr.bFormat, 'V');
        EXPECT_EQ(answer.xhdr.ulSize, 4u);
        return AnswerValue(answer);
    }
};

TEST_F(CUploadE2ETest, FromLoopbackTheFileIsReplacedReadOnlyAndTheResultIs0)
{
    CServerConfig config = NewConfig();
    config.m_ulIPCBufferSize = 777777;
    const std::string strExpected = FileBytesOf(config);
    ASSERT_NE(ReadFile(ConfigPath()), strExpected);

    CSubscriber sub;
    ASSERT_TRUE(sub.Connect("127.0.0.1", Port(), kWaitMs));
    EXPECT_EQ(Upload(sub, config), 0u);
    EXPECT_EQ(ReadFile(ConfigPath()), strExpected);
    struct stat st{};
    ASSERT_EQ(stat(ConfigPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u) << std::oct << st.st_mode;
    EXPECT_EQ(TempFiles(), std::vector<std::string>{}) << "no LXT backup left";
    EXPECT_EQ(BaseText(u"IPC buffer size"), "777777");
    // The running server keeps the configuration it started with.
    CSubscriber again;
    ASSERT_TRUE(again.Connect("127.0.0.1", Port(), kWaitMs));
    EXPECT_EQ(Text(again.GetServerInfo().m_lxsServerName), "");

    // A directory that is not absolute: 161, and nothing is saved or applied.
    CServerConfig relative = NewConfig();
    relative.m_lxsCacheDir = CLXString(u"cache/here");
    relative.m_ulIPCBufferSize = 888888;
    EXPECT_EQ(Upload(sub, relative), 161u);
    EXPECT_EQ(ReadFile(ConfigPath()), strExpected);
    EXPECT_EQ(BaseText(u"IPC buffer size"), "777777");
    EXPECT_EQ(TempFiles(), std::vector<std::string>{});
}

TEST_F(CUploadE2ETest, TheRebootFlagStartsTheControlProgramOnceTheUploaderCloses)
{
    for (ULONG ulRestart : {CONFIG_REBOOT_MACHINE, CONFIG_REBOOT_MACHINE | CONFIG_RESTART_SERVER}) {
        SCOPED_TRACE(testing::Message() << "restart flags " << ulRestart);
        std::error_code ec;
        std::filesystem::remove(RecordPath(), ec);
        CSubscriber sub;
        ASSERT_TRUE(sub.Connect("127.0.0.1", Port(), kWaitMs));
        CServerConfig config = NewConfig();
        config.m_ulRestart = ulRestart;
        EXPECT_EQ(Upload(sub, config), 0u);
        EXPECT_FALSE(std::filesystem::exists(RecordPath())) << "nothing before the close";
        sub.Close();
        // The reboot only, even with the restart flag too; the server goes on running.
        const std::vector<std::string> record = Record();
        EXPECT_EQ(record, (std::vector<std::string>{"arg " + (ProgramDir() / "lxsvrctl").string(), "arg /b",
                                                     "inherited "}));
        EXPECT_EQ(Status(), 1);
    }
    EXPECT_EQ(StopServer(), 0);
    EXPECT_FALSE(std::filesystem::exists(RecordPath().string() + ".ended")) << "no restart";
}

// "Upload addresses" as a list of these addresses.
void SetUploadAddresses(std::initializer_list<std::u16string_view> addresses)
{
    std::u16string str;
    for (std::u16string_view s : addresses) {
        str += s;
        str += u'\0';
    }
    str += u'\0';
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kBaseKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(hKey, kUploadAddressesValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(str.data()),
                             static_cast<DWORD>(str.size() * sizeof(WCHAR))),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
}

class CRefusedUploadTest : public CUploadE2ETest {
protected:
    // Without the value the whole loopback network may upload: 127.0.0.2 is refused only
    // when the list leaves it out.
    void BeforeStart() override { SetUploadAddresses({u"127.0.0.1"}); }
};

TEST_F(CRefusedUploadTest, FromAnAddressNotListedTheResultIs5AndNothingChanges)
{
    const std::string strOld = ReadFile(ConfigPath());
    CSubscriber sub;
    ASSERT_TRUE(sub.Connect("127.0.0.1", Port(), kWaitMs, "127.0.0.2"));
    CServerConfig config = NewConfig();
    config.m_ulIPCBufferSize = 999999;
    config.m_ulRestart = CONFIG_REBOOT_MACHINE | CONFIG_RESTART_SERVER;
    EXPECT_EQ(Upload(sub, config), 5u);
    sub.Close();
    bool blReported = false;
    for (const auto& event : Events())
        blReported |= event.size() >= 7 && event[4] == "0xC0000195" && event[6].find("127.0.0.2") != std::string::npos;
    EXPECT_TRUE(blReported) << "the refusal is reported with the peer's address";
    // Nothing saved, applied, restarted or rebooted.
    EXPECT_FALSE(WaitFor([&] { return std::filesystem::exists(RecordPath()); }, std::chrono::milliseconds(500)));
    EXPECT_EQ(Status(), 1);
    EXPECT_EQ(ReadFile(ConfigPath()), strOld);
    EXPECT_EQ(BaseText(u"IPC buffer size"), std::nullopt);
    EXPECT_EQ(TempFiles(), std::vector<std::string>{});

    // The listed address may.
    CSubscriber listed;
    ASSERT_TRUE(listed.Connect("127.0.0.1", Port(), kWaitMs, "127.0.0.1"));
    config.m_ulRestart = 0;
    EXPECT_EQ(Upload(listed, config), 0u);
    EXPECT_EQ(BaseText(u"IPC buffer size"), "999999");
}

} // namespace
} // namespace e2e
