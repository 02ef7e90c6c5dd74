// The message-handler thread with the modules of tools/ (the sample handler and the test
// handler, which does what its init string says), a running distribution thread and the
// handler's registry key in the sandbox.
#include "WorkerTestSupport.h"

#include "core/MessageHandlerConfig.h"
#include "platform/base/OSVersion.h"
#include "server/HandlerThread.h"
#include "server/LXServerCore.h"

namespace {

constexpr char kS_OK[] = "0x00000000";
constexpr char kE_FAIL[] = "0x80004005";

class CHandlerTest : public CWorkerTest {
protected:
    // Unless a test says otherwise, the handlers are new ones of a new configuration: no
    // "Cookie" to read yet.
    void SetUp() override
    {
        CWorkerTest::SetUp();
        gbls.m_blNewConfig = TRUE;
    }

    // A handler of the configuration, with a test-handler init string of the directives
    // (the log file is added) and a quick schedule of one retry.
    CMessageHandlerConfig* AddHandler(const std::u16string& strName, const std::string& strDirectives,
                                      const std::u16string& strObjectId = PROGID_TestHandler,
                                      CRetrySchedule rs = OneStep(10, 1), CFilter filter = NoServiceMessages())
    {
        auto* pCfg = new CMessageHandlerConfig;
        pCfg->m_lxsName = CLXString(strName);
        pCfg->m_lxsObjectId = CLXString(strObjectId);
        pCfg->m_lxsInitString = CLXString(MTOW("log=" + LogPath() + (strDirectives.empty() ? "" : ";") + strDirectives));
        pCfg->m_rs = rs;
        pCfg->m_filter = filter;
        Config().m_apHandlers.Add(pCfg);
        return pCfg;
    }
    static void Start(CMessageHandlerConfig* pCfg) { (new CHandlerThread(pCfg))->Start(); }
    static bool WaitForEnd()
    {
        return WaitFor([] { return DeliveryCount() == 0; });
    }

    std::string LogPath() const { return (Root() / "handler.log").string(); }
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(LogPath()));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The calls the test handler logged, each shortened: "init <result>",
    // "receive <offered> <accepted> <result> <first> <last>", "release".
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> calls;
        for (const std::string& line : LogLines()) {
            std::vector<std::string> f;
            std::istringstream s(line);
            for (std::string field; std::getline(s, field, '\t');)
                f.push_back(field);
            if (f[0] == "OnInitialize")
                calls.push_back("init " + f.back());
            else if (f[0] == "OnReceive")
                calls.push_back("receive " + f[1] + " " + f[2] + " " + f[3] + " " + f[4] + " " + f[5]);
            else
                calls.push_back("release");
        }
        return calls;
    }
    bool WaitForCalls(size_t n)
    {
        return WaitFor([&] { return Calls().size() >= n; });
    }

    static std::optional<std::string> Cookie(const std::u16string& strName)
    {
        return KeyText(STR_HANDLERS_KEY, strName, u"Cookie");
    }
    // Waits until the handler has its backlog: its position is then a cached message's, the
    // one at ulNewest or a later one (a service message that came meanwhile).
    static bool WaitForBacklog(const std::u16string& strName, ULONG ulNewest)
    {
        return WaitFor([&] {
            const auto aplmCache = Cache();
            const auto cookie = Cookie(strName);
            for (size_t i = ulNewest; i < aplmCache.size(); i++)
                if (cookie == GuidText(aplmCache[i]->m_guid))
                    return true;
            return false;
        });
    }
    static std::optional<DWORD> Status(const std::u16string& strName)
    {
        return KeyDWORD(STR_HANDLERS_KEY, strName, u"Status");
    }
};

// --- delivery --------------------------------------------------------------------------------

TEST_F(CHandlerTest, QueuedMessagesReachTheHandlerInRecordsOfAtMostOneHundred)
{
    const auto aplm = LogRange(1, 251);
    SetKeyText(STR_HANDLERS_KEY, u"Mail", u"Cookie", u"Begin");
    Start(AddHandler(u"Mail", ""));
    ASSERT_TRUE(WaitForCalls(4));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"init 0x00000000", "receive 100 100 0x00000000 m1 m100",
                                                 "receive 100 100 0x00000000 m101 m200",
                                                 "receive 50 50 0x00000000 m201 m250"}));
    EXPECT_TRUE(WaitFor([&] { return Cookie(u"Mail") == GuidText(aplm.back()->m_guid); }));

    // New messages follow one call each, and a clean stop leaves "Status" 1.
    const auto aplmNew = LogRange(251, 253);
    ASSERT_TRUE(WaitFor([&] { return Cookie(u"Mail") == GuidText(aplmNew.back()->m_guid); }));
    StopRequestThreads();
    const std::vector<std::string> calls = Calls();
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(calls.back(), "release");
    EXPECT_EQ(Status(u"Mail"), HANDLER_STATUS_UNLOADED);
    EXPECT_EQ(ServiceCodes(), std::vector<ULONG>{});
}

TEST_F(CHandlerTest, RecordsCarryTheMessagesFields)
{
    CLXRefPtr<CLogMsg> plm = NewTestMsg(7);
    plm->m_ulType = _LX_WARNING;
    plm->m_sBias = 300;  // five hours behind UTC: the record's offset is -300
    plm->m_ulPID = 42;
    plm->m_ulTID = 43;
    plm->m_ulLine = 99;
    plm->m_lxsContext = CLXString(u"Ctx");
    plm->m_lxsProcess = CLXString(u"proc");
    plm->m_lxsModule = CLXString(u"mod.so");
    plm->m_lxsFile = CLXString(u"file.cpp");
    plm->m_lxsKey = CLXString(u"not passed");
    SYSTEMTIME st{2026, 12, 0, 19, 1, 2, 3, 456};
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    plm->m_dwlGMT = (static_cast<DWORDLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    Log({plm});

    const std::string strFile = (Root() / "received.txt").string();
    auto* pCfg = AddHandler(u"Sample", "", PROGID_SampleHandler);
    pCfg->m_lxsInitString = CLXString(MTOW(strFile));
    pCfg->m_alxsKeys.Add(u"not passed");
    SetKeyText(STR_HANDLERS_KEY, u"Sample", u"Cookie", u"Begin");
    Start(pCfg);
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(strFile).empty(); }));
    EXPECT_EQ(ReadFile(strFile), "2026-12-19T01:02:03.456Z\t-300\t0x00000010\t42\t43\tComponent\tCtx\tCLIENTPC\tproc\t"
                                 "mod.so\tfile.cpp\t99\tm7\n");

    HANDLERMSG rec;
    rec.ftGMT.dwLowDateTime = 5;
    rec.ftGMT.dwHighDateTime = 6;
    MakeHandlerMsg(&rec, nullptr);
    EXPECT_EQ(rec.ftGMT.dwLowDateTime, 0u);
    EXPECT_EQ(rec.ftGMT.dwHighDateTime, 6u);
}

TEST_F(CHandlerTest, PartOfABatchAcceptedMovesThePositionAndOffersTheRestAgain)
{
    const auto aplm = LogRange(1, 101);
    SetKeyText(STR_HANDLERS_KEY, u"Partial", u"Cookie", u"Begin");
    // The second object fails to initialise and the schedule's one retry is used up.
    Start(AddHandler(u"Partial", "receive=S_OK:40,E_NOTIMPL;init=S_OK,E_FAIL"));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"init 0x00000000", "receive 100 40 0x00000000 m1 m100",
                                                 "receive 60 60 0x80004001 m41 m100", "release",
                                                 std::string("init ") + kE_FAIL, "release"}));
    EXPECT_EQ(Cookie(u"Partial"), GuidText(aplm[39]->m_guid));
    ASSERT_TRUE(WaitForServiceMsg(1205));
    const auto msgs = ServiceMsgs();
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0].ulCode, 1208u);
    EXPECT_EQ(msgs[0].strContext, "Partial");
    EXPECT_EQ(msgs[0].strText, "INFO:  message handler unloaded.  OnReceive error:  Not implemented");
    EXPECT_EQ(msgs[1].ulCode, 1207u);
    EXPECT_EQ(msgs[1].strText, "INFO:  message handler unloaded.  OnInitialize error:  Unspecified error");
    EXPECT_EQ(msgs[2].ulCode, 1205u);
    EXPECT_EQ(Status(u"Partial"), HANDLER_STATUS_UNLOADED);
}

// OnReceive's results with 10 queued messages. Each failure unloads the object and retries
// once; the second object then fails its initialisation and the thread ends.
TEST_F(CHandlerTest, ReceiveResultsTakeTheirPaths)
{
    const struct {
        const char* pszStep;
        const char* pszReport;  // the %s of 1208, or null: none
        int iPosition;          // the message the position is after (0: none moved)
    } cases[] = {
        {"S_OK:0", "The parameter is incorrect.", 0},
        {"S_OK:11", "The parameter is incorrect.", 0},
        {"S_FALSE:4", nullptr, 4},
        {"S_FALSE:0", nullptr, 0},
        {"S_FALSE:11", "The parameter is incorrect.", 0},
        {"E_FAIL:3", "Unspecified error", 3},
        {"E_FAIL:11", "The parameter is incorrect.", 0},
        {"E_NOTIMPL:5", "Not implemented", 0},
        {"throw", "An exception was thrown.", 0},
    };
    const auto aplm = LogRange(1, 11);
    int iCase = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszStep);
        const std::u16string strName = MTOW("Receive" + std::to_string(++iCase));
        SetKeyText(STR_HANDLERS_KEY, strName, u"Cookie", u"Begin");
        const size_t cBefore = ServiceMsgs().size();
        Start(AddHandler(strName, std::string("receive=") + c.pszStep + ";init=S_OK,E_FAIL"));
        ASSERT_TRUE(WaitForEnd());
        ASSERT_TRUE(WaitFor([&] { return ServiceMsgs().size() >= cBefore + (c.pszReport ? 3 : 2); }));
        const auto all = ServiceMsgs();
        std::vector<std::string> msgs;
        for (size_t i = cBefore; i < all.size(); i++)
            msgs.push_back(std::to_string(all[i].ulCode) + " " + all[i].strText);
        std::vector<std::string> expected;
        if (c.pszReport)
            expected.push_back("1208 " + ServiceText(1208, c.pszReport));
        expected.push_back("1207 " + ServiceText(1207, "Unspecified error"));
        expected.push_back("1205 " + ServiceText(1205));
        EXPECT_EQ(msgs, expected);
        EXPECT_EQ(Cookie(strName), c.iPosition ? GuidText(aplm[c.iPosition - 1]->m_guid) : GuidText(GUID_NULL));
    }
}

TEST_F(CHandlerTest, InitialisationNotNowIsRetriedWithoutAReport)
{
    LogRange(1, 4);
    SetKeyText(STR_HANDLERS_KEY, u"NotNow", u"Cookie", u"Begin");
    Start(AddHandler(u"NotNow", "init=S_FALSE,S_OK", PROGID_TestHandler, OneStep(10, 0, RETRY_LOG_EACH)));
    ASSERT_TRUE(WaitForCalls(4));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"init 0x00000001", "release", "init 0x00000000",
                                                 "receive 3 3 0x00000000 m1 m3"}));
    EXPECT_EQ(ServiceCodes(), std::vector<ULONG>{});
}

// Failures of the creation and of the initialisation are retried on the schedule and
// reported when its logging says so.
TEST_F(CHandlerTest, CreationAndInitialisationFailuresAreRetriedOnTheSchedule)
{
    const struct {
        const char* pszCase;
        std::u16string strObjectId;
        const char* pszDirectives;
        DWORD dwRemoteServer;
        ULONG ulCode;
        const char* pszReport;
    } cases[] = {
        {"throwing creation", u"{147A6EF1-5604-4D72-B79E-C1D085DE1BCD}", "", 0, 1206, "Server execution failed"},
        {"class not registered", u"{147A6EF1-5604-4D72-B79E-C1D085DE1BCE}", "", 0, 1206, "Class not registered"},
        {"remote server", PROGID_TestHandler, "", 1, 1206, "Class not registered"},
        {"initialisation fails", PROGID_TestHandler, "init=E_FAIL", 0, 1207, "Unspecified error"},
        {"initialisation throws", PROGID_TestHandler, "init=throw", 0, 1207, "An exception was thrown."},
        {"unknown directive", PROGID_TestHandler, "bogus=1", 0, 1207, "The parameter is incorrect."},
    };
    int iCase = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        const std::u16string strName = MTOW("Create" + std::to_string(++iCase));
        SetKeyDWORD(STR_HANDLERS_KEY, strName, u"RemoteServer", c.dwRemoteServer);
        const size_t cBefore = ServiceMsgs().size();
        // Two attempts logged each, then the end of the schedule.
        Start(AddHandler(strName, c.pszDirectives, c.strObjectId, OneStep(10, 2)));
        ASSERT_TRUE(WaitForEnd());
        ASSERT_TRUE(WaitFor([&] { return ServiceMsgs().size() >= cBefore + 4; }));
        const auto all = ServiceMsgs();
        std::vector<std::string> msgs;
        for (size_t i = cBefore; i < all.size(); i++)
            msgs.push_back(std::to_string(all[i].ulCode) + " " + all[i].strText);
        const std::string strReport = std::to_string(c.ulCode) + " " + ServiceText(c.ulCode, c.pszReport);
        EXPECT_EQ(msgs, (std::vector<std::string>{strReport, strReport, strReport, "1205 " + ServiceText(1205)}));
        EXPECT_EQ(Status(strName), HANDLER_STATUS_UNLOADED);
    }

    // Logged once: the first failure of the step only.
    const size_t cBefore = ServiceMsgs().size();
    Start(AddHandler(u"Once", "init=E_FAIL", PROGID_TestHandler, OneStep(10, 3, RETRY_LOG_ONCE)));
    ASSERT_TRUE(WaitForEnd());
    ASSERT_TRUE(WaitForServiceMsg(1205, 7));
    const auto all = ServiceMsgs();
    EXPECT_EQ(std::count_if(all.begin() + static_cast<std::ptrdiff_t>(cBefore), all.end(),
                            [](const CServiceMsg& m) { return m.ulCode == 1207; }),
              2);   // the first attempt, and the one that completes the step
}

TEST_F(CHandlerTest, AnExceptionFromReleaseIsReported)
{
    LogRange(1, 2);
    SetKeyText(STR_HANDLERS_KEY, u"Release", u"Cookie", u"Begin");
    Start(AddHandler(u"Release", "release=throw;receive=E_NOTIMPL;init=S_OK,E_FAIL"));
    ASSERT_TRUE(WaitForEnd());
    ASSERT_TRUE(WaitForServiceMsg(1205));
    EXPECT_EQ(ServiceCodes(), (std::vector<ULONG>{1208, 1209, 1207, 1209, 1205}));
    EXPECT_EQ(ServiceMsgs()[1].strText, "INFO:  message handler terminated abnormally.  Release threw an exception.");
    EXPECT_EQ(Status(u"Release"), HANDLER_STATUS_UNLOADED);
}

// --- configuration faults end the thread -----------------------------------------------------

TEST_F(CHandlerTest, ConfigurationFaultsEndTheThreadWithoutRetry)
{
    const struct {
        std::u16string strName, strObjectId;
        ULONG ulCode;
        const char* pszReport;
    } cases[] = {
        {u"Bad CLSID", u"{bogus", 1203, "Invalid class string"},
        {u"Bad ProgID", u"Lexvan.NoSuchHandler", 1204, "Invalid class string"},
        {u"a\\b", PROGID_TestHandler, 1202, "The filename, directory name, or volume label syntax is incorrect."},
        {u"..", PROGID_TestHandler, 1202, "The filename, directory name, or volume label syntax is incorrect."},
        {u".", PROGID_TestHandler, 1202, "The filename, directory name, or volume label syntax is incorrect."},
        {u"", PROGID_TestHandler, 1202, "The filename, directory name, or volume label syntax is incorrect."},
        // A path is never loaded: it is no registered ProgID.
        {u"Path", MTOW(ToolPath("lxtesthandler.so")), 1204, "Invalid class string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.strName.c_str()));
        const size_t cBefore = ServiceMsgs().size();
        Start(AddHandler(c.strName, "", c.strObjectId));
        ASSERT_TRUE(WaitForEnd());
        ASSERT_TRUE(WaitFor([&] { return ServiceMsgs().size() > cBefore; }));
        const auto msg = ServiceMsgs()[cBefore];
        EXPECT_EQ(msg.ulCode, c.ulCode);
        EXPECT_EQ(msg.strContext, ToUtf8(c.strName.c_str()));
        EXPECT_EQ(msg.strText, ServiceText(c.ulCode, c.pszReport));
    }
    EXPECT_EQ(Calls(), std::vector<std::string>{});
    // A refused name touches no key: the handlers' key holds the two good names only.
    std::vector<std::u16string> astrKeys;
    ASSERT_EQ(RegEnumSubkeys(astrKeys, HKEY_LOCAL_MACHINE, STR_HANDLERS_KEY), 0);
    EXPECT_EQ(astrKeys, (std::vector<std::u16string>{u"Bad CLSID", u"Bad ProgID", u"Path"}));
    EXPECT_EQ(Status(u"Bad CLSID"), HANDLER_STATUS_UNLOADED);
}

TEST_F(CHandlerTest, WithoutTheLibraryTheApartmentCannotBeEntered)
{
    setenv("LEXVAN_NO_COM", "1", 1);
    Start(AddHandler(u"Mail", ""));
    ASSERT_TRUE(WaitForEnd());
    ASSERT_TRUE(WaitForServiceMsg(1201));
    EXPECT_EQ(ServiceMsgs()[0].strText, ServiceText(1201, "Not implemented"));
    EXPECT_EQ(Status(u"Mail"), HANDLER_STATUS_UNLOADED);
}

// --- the registry ----------------------------------------------------------------------------

TEST_F(CHandlerTest, AnUncleanLastEndIsReported)
{
    SetKeyDWORD(STR_HANDLERS_KEY, u"Mail", u"Status", HANDLER_STATUS_DELIVERING);
    Start(AddHandler(u"Mail", ""));
    ASSERT_TRUE(WaitForServiceMsg(1212));
    EXPECT_EQ(ServiceMsgs()[0].strText, "Warning:  the message handler terminated improperly (16).");
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_TRUE(WaitFor([] { return Status(u"Mail") == HANDLER_STATUS_IDLE; }));
    StopRequestThreads();
    EXPECT_EQ(Status(u"Mail"), HANDLER_STATUS_UNLOADED);
}

// On Windows 9x the key and its texts go through the 8-bit calls.
TEST_F(CHandlerTest, TheKeyWorksThroughThe8BitCallsOn9x)
{
    setenv("LEXVAN_OS_9X", "1", 1);
    g_osv = COSVersion();
    struct CRestore {
        ~CRestore()
        {
            unsetenv("LEXVAN_OS_9X");
            g_osv = COSVersion();
        }
    } restore;
    ASSERT_FALSE(g_osv.IsNT());
    const auto aplm = LogRange(1, 3);
    gbls.m_blNewConfig = FALSE;
    SetKeyText(STR_HANDLERS_KEY, u"Mail \u00e9", u"Cookie", u"{bogus");
    Start(AddHandler(u"Mail \u00e9", ""));
    ASSERT_TRUE(WaitForServiceMsg(1211));
    EXPECT_EQ(ServiceMsgs()[0].strText, ServiceText(1211, "Invalid class string"));
    ASSERT_TRUE(WaitForBacklog(u"Mail \u00e9", 1));
    const auto aplmNew = LogRange(3, 4);
    ASSERT_TRUE(WaitFor([&] { return Cookie(u"Mail \u00e9") == GuidText(aplmNew.back()->m_guid); }));
    ASSERT_TRUE(WaitForCalls(2));
    EXPECT_EQ(Calls()[1], "receive 1 1 0x00000000 m3 m3");
}

// Five messages are cached before the handler starts, one more after it took its position:
// the first message it is given tells the position it started from.
TEST_F(CHandlerTest, CookieTextsGiveTheirPositions)
{
    const struct {
        const char16_t* pszCookie;  // null: no value
        BOOL blNewConfig;
        const char16_t* pszReset;
        bool blFromOldest;          // else new messages only
        ULONG ulReport;             // 1211 or 1215, or 0
        const char* pszReport;
    } cases[] = {
        {u"", FALSE, u"", false, 0, nullptr},
        {u"End", FALSE, u"", false, 0, nullptr},
        {u"begin", FALSE, u"", true, 0, nullptr},
        {u"BEGIN", FALSE, u"", true, 0, nullptr},
        {u"{bogus", FALSE, u"", false, 1211, "Invalid class string"},
        {u"Tomorrow", FALSE, u"", false, 1211, "The data is invalid."},
        {u"End", TRUE, u"Begin", true, 0, nullptr},   // a new configuration's reset text first
        {u"Begin", TRUE, u"End", false, 0, nullptr},
        {u"Begin", FALSE, u"End", true, 0, nullptr},  // an old configuration's reset text is not used
        {nullptr, TRUE, u"", false, 0, nullptr},      // a handler new in a new configuration
        {nullptr, FALSE, u"", false, 1215, "The system cannot find the file specified."},
    };
    LogRange(1, 6);
    ULONG ulCase = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(ulCase);
        const std::u16string strName = MTOW("Cookie" + std::to_string(++ulCase));
        if (c.pszCookie)
            SetKeyText(STR_HANDLERS_KEY, strName, u"Cookie", c.pszCookie);
        gbls.m_blNewConfig = c.blNewConfig;
        std::filesystem::remove(LogPath());
        const size_t cBefore = ServiceMsgs().size();
        auto* pCfg = AddHandler(strName, "");
        pCfg->m_lxsCookieReset = CLXString(c.pszReset);
        Start(pCfg);
        // Whatever the start, the position is the newest message's once the backlog is done
        // (a service message of this case may be the newest).
        ASSERT_TRUE(WaitForBacklog(strName, CacheCount() - 1));
        EXPECT_TRUE(pCfg->m_lxsCookieReset.IsEmpty());   // a reset applies once
        const auto aplmNew = LogRange(100 + ulCase, 101 + ulCase);
        ASSERT_TRUE(WaitFor([&] { return Cookie(strName) == GuidText(aplmNew.back()->m_guid); }));
        ASSERT_TRUE(WaitForCalls(2));
        std::istringstream call(Calls()[1]);
        std::string strReceive, strOffered, strAccepted, strResult, strFirst;
        call >> strReceive >> strOffered >> strAccepted >> strResult >> strFirst;
        EXPECT_EQ(strFirst, c.blFromOldest ? "m1" : Text(aplmNew.back()->m_lxsMessage));

        std::vector<std::string> msgs;
        const auto all = ServiceMsgs();
        for (size_t i = cBefore; i < all.size(); i++)
            msgs.push_back(std::to_string(all[i].ulCode) + " " + all[i].strText);
        EXPECT_EQ(msgs, c.ulReport ? std::vector<std::string>{std::to_string(c.ulReport) + " " +
                                                              ServiceText(c.ulReport, c.pszReport)}
                                   : std::vector<std::string>{});
        StopRequestThreads();
        gbls.SetState(SERVER_RUNNING);
        ResetEvent(gbls.m_hevtStop);
    }
}

TEST_F(CHandlerTest, AResetPositionAppliesOnceAndAFailureResumesFromThePositionWritten)
{
    const auto aplm = LogRange(1, 6);
    gbls.m_blNewConfig = TRUE;
    SetKeyText(STR_HANDLERS_KEY, u"Mail", u"Cookie", u"End");
    auto* pCfg = AddHandler(u"Mail", "receive=S_OK:2,E_NOTIMPL", PROGID_TestHandler, OneStep(10, 0));
    pCfg->m_lxsCookieReset = CLXString(u"Begin");
    Start(pCfg);
    ASSERT_TRUE(WaitForCalls(6));
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 6),
              (std::vector<std::string>{"init 0x00000000", "receive 5 2 0x00000000 m1 m5",
                                        "receive 3 3 0x80004001 m3 m5", "release", "init 0x00000000",
                                        "receive 3 2 0x00000000 m3 m5"}));
}

// The notice of missed messages reaches the handler first, made for it; a filter that keeps
// service messages out drops it.
TEST_F(CHandlerTest, MissedMessagesAreAnnouncedToTheHandler)
{
    LogRange(1, 3);
    GUID guidGone;
    CoCreateGuid(&guidGone);
    WCHAR szGone[GUID_STRING_CHARS];
    StringFromGUID2(guidGone, szGone, GUID_STRING_CHARS);

    const std::string strFile = (Root() / "received.txt").string();
    auto* pCfg = AddHandler(u"Sample", "", PROGID_SampleHandler, OneStep(10, 1), CFilter());
    pCfg->m_lxsInitString = CLXString(MTOW(strFile));
    SetKeyText(STR_HANDLERS_KEY, u"Sample", u"Cookie", szGone);
    Start(pCfg);
    ASSERT_TRUE(WaitFor([&] { return ReadFile(strFile).find("\tm2\n") != std::string::npos; }));
    std::istringstream in(ReadFile(strFile));
    std::string strNotice;
    std::getline(in, strNotice);
    EXPECT_NE(strNotice.find("\t0x00008000\t0\t0\tMessage server\tSample\tSERVER\t\t\t\t1019\t" +
                             ServiceText(1019)),
              std::string::npos)
        << strNotice;

    SetKeyText(STR_HANDLERS_KEY, u"Mail", u"Cookie", szGone);
    Start(AddHandler(u"Mail", ""));
    ASSERT_TRUE(WaitForCalls(2));
    EXPECT_EQ(Calls()[1], "receive 2 2 0x00000000 m1 m2");
}

// A cached message that looks like the notice is given the handler's text in a copy: the
// cache's message, which other consumers share, stays as it was.
TEST_F(CHandlerTest, ACachedMessageLikeTheNoticeStaysAsItWas)
{
    CLXRefPtr<CLogMsg> plm = NewTestMsg(1);
    plm->m_ulType = _LX_INTERNAL;
    plm->m_ulLine = 1019;
    Log({plm});
    SetKeyText(STR_HANDLERS_KEY, u"Mail", u"Cookie", u"Begin");
    Start(AddHandler(u"Mail", "", PROGID_TestHandler, OneStep(10, 1), CFilter()));
    ASSERT_TRUE(WaitForCalls(2));
    EXPECT_EQ(Calls()[1], "receive 1 1 0x00000000 " + ServiceText(1019) + " " + ServiceText(1019));
    EXPECT_EQ(Text(Cache()[0]->m_lxsMessage), "m1");
    EXPECT_TRUE(Cache()[0]->m_lxsContext.IsEmpty());
}

} // namespace
