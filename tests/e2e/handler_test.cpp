// Message handlers of a real LXServer: the sample module registered under the server's own
// sandbox root and named in its configuration receives the logged messages; the handler's
// registry key tells a clean end from a crash; without the COM-like library's DCOM entries
// no handler starts, and the forwarders still do.
#include "E2ETestSupport.h"

#include "subscriber/RawConversation.h"
#include "tools/samplehandler/SampleHandler.h"
#include "tools/testhandler/TestHandler.h"

#include <algorithm>

namespace e2e {
namespace {

const std::u16string kHandlersKey = u"SOFTWARE\\Tandrel\\Lexvan\\Message Handlers\\";
constexpr const char* kSampleClsid = "{508527AC-33ED-4AD0-9334-146606C2C450}";

// The sample module's output: each line split at its tabs (time, bias, type, pid, tid,
// component, context, machine, process, module, file, line, message).
std::vector<std::vector<std::string>> HandlerLines(const std::filesystem::path& path)
{
    return TabFields(ReadFile(path));
}

// The output lines whose message is strText.
std::vector<std::vector<std::string>> LinesOf(const std::vector<std::vector<std::string>>& lines,
                                              const std::string& strText)
{
    std::vector<std::vector<std::string>> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::vector<std::string>& l) { return l.size() == 13 && l[12] == strText; });
    return found;
}

std::string Texts(const std::vector<SERVER_MSG>& msgs)
{
    std::string s;
    for (const SERVER_MSG& m : msgs)
        s += "[" + std::to_string(m.ulLine) + " " + m.strContext + ": " + m.strText + "]\n";
    return s;
}

class CHandlerE2ETest : public CMultiServerTest {};

TEST_F(CHandlerE2ETest, TheSampleModuleReceivesTheLoggedMessagesAndStatusTellsACleanEnd)
{
    CServerProcess& hotel = AddServer("HOTEL");
    hotel.RegisterModule(CLSID_SampleHandler, "tools/lxsamplehandler.so", PROGID_SampleHandler);
    const std::filesystem::path byProgId = hotel.Root() / "by-progid.txt", byClsid = hotel.Root() / "by-clsid.txt";
    hotel.WriteConfig([&](CServerConfig& c) {
        // "Begin": from the oldest message, those logged before the handler runs included.
        AddHandler(c, "ByProgId", "Lexvan.SampleHandler", byProgId.string(), "Begin");
        AddHandler(c, "ByClsid", kSampleClsid, byClsid.string(), "Begin");
        c.m_apHandlers[1]->m_alxsKeys.Add(CLXString(u"KH"));
    });
    ASSERT_TRUE(hotel.Start());
    ASSERT_EQ(hotel.Log({"--component", "Billing", "--context", "nightly", "--machine", "CLIENTPC", "--file",
                         "run.cpp", "--line", "42", "--type", "warning", "first"}),
              0);
    ASSERT_EQ(hotel.Log({"--key", "KH", "keyed"}), 0);
    ASSERT_EQ(hotel.Log({"last"}), 0);
    ASSERT_TRUE(WaitFor([&] { return !LinesOf(HandlerLines(byProgId), "last").empty(); })) << ReadFile(byProgId);
    ASSERT_TRUE(WaitFor([&] { return !LinesOf(HandlerLines(byClsid), "last").empty(); })) << ReadFile(byClsid);

    const std::vector<std::vector<std::string>> lines = HandlerLines(byProgId);
    const std::vector<std::vector<std::string>> first = LinesOf(lines, "first");
    ASSERT_EQ(first.size(), 1u) << ReadFile(byProgId);
    EXPECT_EQ(first[0][2], "0x00000010"); // warning
    EXPECT_EQ(first[0][5], "Billing");
    EXPECT_EQ(first[0][6], "nightly");
    EXPECT_EQ(first[0][7], "CLIENTPC");
    EXPECT_EQ(first[0][10], "run.cpp");
    EXPECT_EQ(first[0][11], "42");
    EXPECT_EQ(LinesOf(lines, "last").at(0)[7], "HOTEL");
    // A keyed message reaches only the handler that asks for its key.
    EXPECT_TRUE(LinesOf(lines, "keyed").empty());
    EXPECT_EQ(LinesOf(HandlerLines(byClsid), "keyed").size(), 1u);

    ASSERT_TRUE(hotel.StopCleanly());
    for (const char16_t* pszName : {u"ByProgId", u"ByClsid"})
        EXPECT_EQ(hotel.RegDword(kHandlersKey + pszName, u"Status"), 1u);

    // The next start takes the cache up again; the handler resumes after what it had and
    // reports nothing of the last run.
    ASSERT_TRUE(hotel.Start());
    ASSERT_EQ(hotel.Log({"after the restart"}), 0);
    ASSERT_TRUE(WaitFor([&] { return !LinesOf(HandlerLines(byProgId), "after the restart").empty(); }));
    for (const char* pszText : {"first", "last", "after the restart"})
        EXPECT_EQ(LinesOf(HandlerLines(byProgId), pszText).size(), 1u) << pszText << "\n" << ReadFile(byProgId);
    bool blHeld = false;
    std::vector<SERVER_MSG> msgs =
        CachedMessagesUntil(hotel.Port(), [](auto& m) { return HoldsAll(m, {"after the restart"}); }, &blHeld);
    ASSERT_TRUE(blHeld);
    EXPECT_TRUE(ServiceMsgs(msgs, 1212).empty()) << Texts(msgs);

    // A server that dies leaves the handler's state behind, and its next start reports it.
    hotel.Kill();
    const std::optional<DWORD> dwStatus = hotel.RegDword(kHandlersKey + u"ByProgId", u"Status");
    ASSERT_TRUE(dwStatus);
    EXPECT_NE(*dwStatus, 1u);
    ASSERT_TRUE(hotel.Start());
    msgs = CachedMessagesUntil(hotel.Port(), [](auto& m) { return ServiceMsgs(m, 1212).size() >= 2; }, &blHeld);
    EXPECT_TRUE(blHeld) << Texts(msgs);
    std::vector<std::string> sources;
    for (const SERVER_MSG& m : ServiceMsgs(msgs, 1212))
        sources.push_back(m.strContext);
    std::sort(sources.begin(), sources.end());
    EXPECT_EQ(sources, (std::vector<std::string>{"ByClsid", "ByProgId"}));
    EXPECT_TRUE(hotel.StopCleanly());
}

TEST_F(CHandlerE2ETest, WithoutDCOMHandlersAreReportedOnceAndTheForwardersStillStart)
{
    CTestListener upstream;
    CServerProcess& hotel = AddServer("HOTEL");
    hotel.RegisterModule(CLSID_SampleHandler, "tools/lxsamplehandler.so", PROGID_SampleHandler);
    const std::filesystem::path out = hotel.Root() / "handler.txt";
    hotel.WriteConfig([&](CServerConfig& c) {
        AddHandler(c, "One", "Lexvan.SampleHandler", out.string());
        AddHandler(c, "Two", kSampleClsid, out.string());
        AddForwarder(c, "FromUpstream", upstream.Port());
    });
    ASSERT_TRUE(hotel.Start({"LEXVAN_NO_DCOM=1"}));
    // The forwarder connects and says its version.
    CRawConversation conv;
    EXPECT_TRUE(conv.Accept(upstream.Fd()));
    ASSERT_EQ(hotel.Log({"no handler gets this"}), 0);
    bool blHeld = false;
    const std::vector<SERVER_MSG> msgs =
        CachedMessagesUntil(hotel.Port(), [](auto& m) { return HoldsAll(m, {"no handler gets this"}); }, &blHeld);
    ASSERT_TRUE(blHeld);
    const std::vector<SERVER_MSG> noDcom = ServiceMsgs(msgs, 1200);
    ASSERT_EQ(noDcom.size(), 1u) << Texts(msgs);
    EXPECT_EQ(noDcom[0].strContext, "");
    EXPECT_TRUE(hotel.StopCleanly());
    // No handler thread ran: no output, no handler key.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(hotel.RegDword(kHandlersKey + u"One", u"Status"));
    // Without handlers in the configuration there is nothing to report.
    hotel.WriteConfig([&](CServerConfig& c) { AddForwarder(c, "FromUpstream", upstream.Port()); });
    ASSERT_TRUE(hotel.Start({"LEXVAN_NO_DCOM=1"}));
    CRawConversation conv2;
    EXPECT_TRUE(conv2.Accept(upstream.Fd()));
    ASSERT_EQ(hotel.Log({"the second run"}), 0);
    const std::vector<SERVER_MSG> msgs2 =
        CachedMessagesUntil(hotel.Port(), [](auto& m) { return HoldsAll(m, {"the second run"}); }, &blHeld);
    ASSERT_TRUE(blHeld);
    EXPECT_EQ(ServiceMsgs(msgs2, 1200).size(), 1u) << "only the first run's, from the cache\n" << Texts(msgs2);
    EXPECT_TRUE(hotel.StopCleanly());
}

TEST_F(CHandlerE2ETest, WithoutTheLibraryTheServerDoesNotStart)
{
    CServerProcess& hotel = AddServer("HOTEL");
    ASSERT_TRUE(hotel.Start({"LEXVAN_NO_COM=1"}, false));
    EXPECT_EQ(hotel.WaitForExit(), 1);
    const std::vector<std::string> ids = hotel.EventIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), "0xC00000D4"), ids.end());
}

TEST_F(CHandlerE2ETest, ForwardedMessagesReachTheHandlersOfTheServerThatCollectsThem)
{
    CServerProcess& alpha = AddServer("ALPHA");
    CServerProcess& hotel = AddServer("HOTEL");
    hotel.RegisterModule(CLSID_SampleHandler, "tools/lxsamplehandler.so", PROGID_SampleHandler);
    const std::filesystem::path out = hotel.Root() / "handler.txt";
    hotel.WriteConfig([&](CServerConfig& c) {
        AddHandler(c, "Sample", "Lexvan.SampleHandler", out.string(), "Begin");
        AddForwarder(c, "FromAlpha", alpha.Port(), "Begin");
    });
    ASSERT_TRUE(alpha.Start());
    ASSERT_EQ(alpha.Log({"--machine", "CLIENTPC", "from afar"}), 0);
    ASSERT_TRUE(hotel.Start());
    ASSERT_EQ(hotel.Log({"from here"}), 0);
    ASSERT_TRUE(WaitFor([&] {
        const auto lines = HandlerLines(out);
        return !LinesOf(lines, "from afar").empty() && !LinesOf(lines, "from here").empty();
    })) << ReadFile(out);
    const auto lines = HandlerLines(out);
    EXPECT_EQ(LinesOf(lines, "from afar").size(), 1u);
    EXPECT_EQ(LinesOf(lines, "from afar")[0][7], "CLIENTPC");
    EXPECT_EQ(LinesOf(lines, "from here")[0][7], "HOTEL");
    EXPECT_TRUE(hotel.StopCleanly());
    EXPECT_TRUE(alpha.StopCleanly());
}

TEST_F(CHandlerE2ETest, AStopEndsTheHandlersAndForwardersThatWaitToRetry)
{
    CServerProcess& hotel = AddServer("HOTEL");
    hotel.RegisterModule(CLSID_SampleHandler, "tools/lxsamplehandler.so", PROGID_SampleHandler);
    hotel.WriteConfig([&](CServerConfig& c) {
        // The sample module refuses a relative path; nothing listens on the forwarder's port.
        AddHandler(c, "Refused", "Lexvan.SampleHandler", "relative.txt", "", 60000);
        AddForwarder(c, "ToNowhere", FreePort(), "", 60000);
    });
    ASSERT_TRUE(hotel.Start());
    bool blHeld = false;
    const std::vector<SERVER_MSG> msgs = CachedMessagesUntil(
        hotel.Port(), [](auto& m) { return !ServiceMsgs(m, 1207).empty() && !ServiceMsgs(m, 1102).empty(); },
        &blHeld);
    ASSERT_TRUE(blHeld) << Texts(msgs);
    EXPECT_EQ(ServiceMsgs(msgs, 1207)[0].strContext, "Refused");
    EXPECT_EQ(ServiceMsgs(msgs, 1102)[0].strContext, "ToNowhere");
    // Both wait a minute for their next attempt: the stop wakes them, or its wait for the
    // workers would run out ("Exit code" bit 0x4).
    EXPECT_TRUE(hotel.StopCleanly());
    EXPECT_EQ(hotel.RegDword(kHandlersKey + u"Refused", u"Status"), 1u);
}

TEST_F(CHandlerE2ETest, AModuleThatThrowsIsUnloadedAndRetriedWhileTheServerRunsOn)
{
    CServerProcess& hotel = AddServer("HOTEL");
    hotel.RegisterModule(CLSID_TestHandler, "tools/lxtesthandler.so", PROGID_TestHandler);
    hotel.RegisterModule(CLSID_TestHandlerThrowingFactory, "tools/lxtesthandler.so", u"");
    const std::filesystem::path calls = hotel.Root() / "calls.txt";
    hotel.WriteConfig([&](CServerConfig& c) {
        AddHandler(c, "Thrower", "Lexvan.TestHandler", "log=" + calls.string() + ";receive=throw;release=throw", "Begin");
        AddHandler(c, "NoFactory", "{147A6EF1-5604-4D72-B79E-C1D085DE1BCD}", "", "Begin");
    });
    ASSERT_TRUE(hotel.Start());
    ASSERT_EQ(hotel.Log({"offered again and again"}), 0);
    auto enough = [](const std::vector<SERVER_MSG>& m) {
        return ServiceMsgs(m, 1208).size() >= 2 && ServiceMsgs(m, 1209).size() >= 2 && ServiceMsgs(m, 1206).size() >= 2;
    };
    bool blHeld = false;
    const std::vector<SERVER_MSG> msgs = CachedMessagesUntil(hotel.Port(), enough, &blHeld);
    ASSERT_TRUE(blHeld) << Texts(msgs);
    for (const SERVER_MSG& m : ServiceMsgs(msgs, 1208)) {
        EXPECT_EQ(m.strContext, "Thrower");
        EXPECT_EQ(m.strText, "INFO:  message handler unloaded.  OnReceive error:  An exception was thrown.");
    }
    for (const SERVER_MSG& m : ServiceMsgs(msgs, 1209))
        EXPECT_EQ(m.strContext, "Thrower");
    for (const SERVER_MSG& m : ServiceMsgs(msgs, 1206)) {
        EXPECT_EQ(m.strContext, "NoFactory");
        EXPECT_EQ(m.strText, "INFO:  message handler load failed.  CoCreateInstanceEx failed:  Server execution failed");
    }
    // Each new object was offered the messages again.
    long cThrown = 0;
    for (const std::vector<std::string>& l : HandlerLines(calls))
        cThrown += l.size() >= 4 && l[0] == "OnReceive" && l[3] == "throw";
    EXPECT_GE(cThrown, 2) << ReadFile(calls);
    EXPECT_TRUE(hotel.StopCleanly());
    for (const char16_t* pszName : {u"Thrower", u"NoFactory"})
        EXPECT_EQ(hotel.RegDword(kHandlersKey + pszName, u"Status"), 1u);
}

} // namespace
} // namespace e2e
