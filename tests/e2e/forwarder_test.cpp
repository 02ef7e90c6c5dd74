// Forwarders between real LXServer processes on the loopback address, each under a sandbox
// root of its own: messages logged on one server reach another's cache and viewers as they
// were, a chain collects into its last server, a restart resumes from the stored position,
// an old server ends the forwarder, and pause and continue disconnect and reconnect it.
#include "E2ETestSupport.h"

#include "core/MatchText.h"
#include "core/Selector.h"
#include "subscriber/RawConversation.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

namespace e2e {
namespace {

constexpr DWORD kWaitMs = 30000;
const std::u16string kForwardersKey = u"SOFTWARE\\Tandrel\\Lexvan\\Forwarders\\";

// The messages of the texts, each exactly once in the list and in this order.
::testing::AssertionResult OnceEachInOrder(const std::vector<SERVER_MSG>& msgs, const std::vector<std::string>& texts)
{
    size_t iLast = 0;
    for (const std::string& t : texts) {
        size_t c = 0, iAt = 0;
        for (size_t i = 0; i < msgs.size(); i++)
            if (msgs[i].strText == t) {
                c++;
                iAt = i;
            }
        if (c != 1)
            return ::testing::AssertionFailure() << "\"" << t << "\" is there " << c << " times";
        if (iAt < iLast)
            return ::testing::AssertionFailure() << "\"" << t << "\" comes too early";
        iLast = iAt;
    }
    return ::testing::AssertionSuccess();
}

// The messages of the text, as the upstream and the downstream server hold them, are the same
// message: one each, with the same GUID, key, machine and every other field.
::testing::AssertionResult SameMessage(const std::vector<SERVER_MSG>& up, const std::vector<SERVER_MSG>& down,
                                       const std::string& strText)
{
    const std::vector<SERVER_MSG> a = WithText(up, strText), b = WithText(down, strText);
    if (a.size() != 1 || b.size() != 1)
        return ::testing::AssertionFailure() << "\"" << strText << "\": " << a.size() << " upstream, " << b.size()
                                             << " downstream";
    if (a[0].guid != b[0].guid || a[0].strKey != b[0].strKey || a[0].strFields != b[0].strFields)
        return ::testing::AssertionFailure() << "\"" << strText << "\": " << GuidText(a[0].guid) << " "
                                             << a[0].strKey << " " << a[0].strFields << " upstream, "
                                             << GuidText(b[0].guid) << " " << b[0].strKey << " " << b[0].strFields
                                             << " downstream";
    return ::testing::AssertionSuccess();
}

std::string Texts(const std::vector<SERVER_MSG>& msgs)
{
    std::string s;
    for (const SERVER_MSG& m : msgs)
        s += "[" + m.strMachine + " " + std::to_string(m.ulLine) + " " + m.strContext + ": " + m.strText + "]\n";
    return s;
}

class CForwarderE2ETest : public CMultiServerTest {};

TEST_F(CForwarderE2ETest, MessagesOfAnotherServerReachTheCacheAndTheViewersAsTheyWere)
{
    CServerProcess& alpha = AddServer("ALPHA");
    CServerProcess& bravo = AddServer("BRAVO");
    bravo.WriteConfig([&](CServerConfig& c) { AddForwarder(c, "FromAlpha", alpha.Port(), "Begin"); });
    ASSERT_TRUE(alpha.Start());
    // Logged before the forwarder exists: "Begin" of the new configuration fetches them.
    ASSERT_EQ(alpha.Log({"--key", "K1", "--machine", "CLIENTPC", "--component", "Billing", "--context", "nightly",
                         "--file", "run.cpp", "--line", "42", "--type", "error", "alpha one"}),
              0);
    ASSERT_EQ(alpha.Log({"alpha two"}), 0);
    ASSERT_TRUE(bravo.Start());

    CSubscriber viewer;
    ASSERT_TRUE(viewer.Connect("127.0.0.1", bravo.Port(), kWaitMs));
    // Messages with a key reach only the viewers that ask for it.
    CLXStringArray alxsKeys;
    alxsKeys.Add(CLXString(u"K1"));
    alxsKeys.Add(CLXString(u"K3"));
    ASSERT_TRUE(viewer.Subscribe(CFilter(), alxsKeys, GUID_NULL));
    auto viewed = [&] {
        std::vector<SERVER_MSG> msgs;
        for (const CLogMsg* plm : viewer.GetMessages())
            msgs.push_back(ToServerMsg(*plm));
        return msgs;
    };
    ASSERT_TRUE(viewer.WaitUntil([&] { return HoldsAll(viewed(), {"alpha one", "alpha two"}); }, kWaitMs))
        << Texts(viewed());
    // Logged while the viewer watches: it comes live, through the forwarder.
    ASSERT_EQ(alpha.Log({"--key", "K3", "alpha three"}), 0);
    ASSERT_EQ(bravo.Log({"bravo own"}), 0);
    ASSERT_TRUE(viewer.WaitUntil([&] { return HoldsAll(viewed(), {"alpha three", "bravo own"}); }, kWaitMs))
        << Texts(viewed());
    viewer.Close();
    const std::vector<SERVER_MSG> seen = viewed();
    EXPECT_TRUE(OnceEachInOrder(seen, {"alpha one", "alpha two", "alpha three"}));
    EXPECT_EQ(WithText(seen, "alpha one")[0].strMachine, "CLIENTPC");
    EXPECT_EQ(WithText(seen, "alpha two")[0].strMachine, "ALPHA");
    EXPECT_EQ(WithText(seen, "bravo own")[0].strMachine, "BRAVO");

    const std::vector<SERVER_MSG> up = CachedMessagesUntil(alpha.Port(), [](auto& m) { return HoldsAll(m, {"alpha three"}); });
    const std::vector<SERVER_MSG> down = CachedMessagesUntil(bravo.Port(), [](auto& m) { return HoldsAll(m, {"alpha three"}); });
    for (const char* pszText : {"alpha one", "alpha two", "alpha three"})
        EXPECT_TRUE(SameMessage(up, down, pszText));
    EXPECT_EQ(WithText(down, "alpha one")[0].strKey, "K1");
    EXPECT_EQ(WithText(down, "alpha three")[0].strKey, "K3");

    // The stored position is the last forwarded message.
    const SERVER_MSG* pLastForwarded = nullptr;
    for (const SERVER_MSG& m : down)
        if (std::any_of(up.begin(), up.end(), [&](const SERVER_MSG& u) { return u.guid == m.guid; }))
            pLastForwarded = &m;
    ASSERT_NE(pLastForwarded, nullptr);
    EXPECT_TRUE(WaitFor([&] {
        return bravo.RegText(kForwardersKey + u"FromAlpha", u"Cookie") == GuidText(pLastForwarded->guid);
    })) << bravo.RegText(kForwardersKey + u"FromAlpha", u"Cookie").value_or("(none)");

    EXPECT_TRUE(bravo.StopCleanly());
    EXPECT_TRUE(alpha.StopCleanly());
}

TEST_F(CForwarderE2ETest, AChainOfThreeCollectsIntoTheLast)
{
    CServerProcess& alpha = AddServer("ALPHA");
    CServerProcess& bravo = AddServer("BRAVO");
    CServerProcess& charlie = AddServer("CHARLIE");
    bravo.WriteConfig([&](CServerConfig& c) { AddForwarder(c, "FromAlpha", alpha.Port(), "Begin"); });
    charlie.WriteConfig([&](CServerConfig& c) { AddForwarder(c, "FromBravo", bravo.Port(), "Begin"); });
    ASSERT_TRUE(alpha.Start());
    ASSERT_EQ(alpha.Log({"--key", "KA", "--machine", "FARAWAY", "from alpha, early"}), 0);
    ASSERT_TRUE(bravo.Start());
    ASSERT_TRUE(charlie.Start());
    ASSERT_EQ(alpha.Log({"from alpha, late"}), 0);
    ASSERT_EQ(bravo.Log({"--key", "KB", "from bravo"}), 0);
    ASSERT_EQ(charlie.Log({"from charlie"}), 0);

    const std::vector<std::string> texts = {"from alpha, early", "from alpha, late", "from bravo", "from charlie"};
    bool blAll = false;
    const std::vector<SERVER_MSG> c = CachedMessagesUntil(charlie.Port(), [&](auto& m) { return HoldsAll(m, texts); }, &blAll);
    ASSERT_TRUE(blAll) << Texts(c);
    const std::vector<SERVER_MSG> a =
        CachedMessagesUntil(alpha.Port(), [](auto& m) { return HoldsAll(m, {"from alpha, early", "from alpha, late"}); });
    const std::vector<SERVER_MSG> b = CachedMessagesUntil(bravo.Port(), [](auto& m) { return HoldsAll(m, {"from bravo"}); });
    EXPECT_TRUE(SameMessage(a, c, "from alpha, early"));
    EXPECT_TRUE(SameMessage(a, c, "from alpha, late"));
    EXPECT_TRUE(SameMessage(b, c, "from bravo"));
    EXPECT_EQ(WithText(c, "from alpha, early")[0].strMachine, "FARAWAY");
    EXPECT_EQ(WithText(c, "from alpha, early")[0].strKey, "KA");
    EXPECT_EQ(WithText(c, "from alpha, late")[0].strMachine, "ALPHA");
    EXPECT_EQ(WithText(c, "from bravo")[0].strMachine, "BRAVO");
    EXPECT_EQ(WithText(c, "from bravo")[0].strKey, "KB");
    EXPECT_EQ(WithText(c, "from charlie")[0].strMachine, "CHARLIE");
    // The first server's own service messages travel the whole chain too.
    EXPECT_FALSE(ServiceMsgs(c, 1014).empty());
    for (CServerProcess* p : {&charlie, &bravo, &alpha})
        EXPECT_TRUE(p->StopCleanly());
}

TEST_F(CForwarderE2ETest, RestartsOfEitherServerResumeFromTheCookieWithoutLossOrDuplicates)
{
    CServerProcess& alpha = AddServer("ALPHA");
    CServerProcess& bravo = AddServer("BRAVO");
    bravo.WriteConfig([&](CServerConfig& c) { AddForwarder(c, "FromAlpha", alpha.Port(), "Begin", 200); });
    ASSERT_TRUE(alpha.Start());
    ASSERT_TRUE(bravo.Start());
    std::vector<std::string> texts;
    auto log = [&](CServerProcess& server, const std::string& strText) {
        ASSERT_EQ(server.Log({strText}), 0) << strText;
        texts.push_back(strText);
    };
    auto arrived = [&](const std::vector<std::string>& wanted) {
        bool blAll = false;
        const std::vector<SERVER_MSG> msgs =
            CachedMessagesUntil(bravo.Port(), [&](auto& m) { return HoldsAll(m, wanted); }, &blAll);
        EXPECT_TRUE(blAll) << Texts(msgs);
        return msgs;
    };
    log(alpha, "before 1");
    log(alpha, "before 2");
    arrived(texts);

    // The upstream stops: its cache goes to its file and comes back at its next start, so
    // the forwarder's position is found again.
    ASSERT_TRUE(alpha.StopCleanly());
    // The IPC buffer's file stays: what is logged meanwhile waits there for the next start.
    log(alpha, "while the upstream is down");
    ASSERT_TRUE(alpha.Start());
    log(alpha, "after the upstream's restart 1");
    log(alpha, "after the upstream's restart 2");
    arrived(texts);
    log(alpha, "later 1");
    arrived(texts);

    // The downstream stops: its forwarder takes the stored position up again (the reset
    // text "Begin" of its configuration has been used once already).
    ASSERT_TRUE(bravo.StopCleanly());
    log(alpha, "while the downstream is down");
    ASSERT_TRUE(bravo.Start());
    log(alpha, "after the downstream's restart");
    const std::vector<SERVER_MSG> down = arrived(texts);
    EXPECT_TRUE(OnceEachInOrder(down, texts)) << Texts(down);
    const std::vector<SERVER_MSG> up = CachedMessagesUntil(alpha.Port(), [&](auto& m) { return HoldsAll(m, texts); });
    for (const std::string& t : texts)
        EXPECT_TRUE(SameMessage(up, down, t));
    // Nothing was missed.
    EXPECT_TRUE(ServiceMsgs(down, 1305).empty()) << Texts(down);
    EXPECT_TRUE(bravo.StopCleanly());
    EXPECT_TRUE(alpha.StopCleanly());
}

// The upstream's messages after the one whose GUID is strCookie (all of them for another
// text) up to the one of the text strLast, as GUID texts; and the downstream's messages that
// came from the upstream, up to the same one.
std::pair<std::vector<std::string>, std::vector<std::string>> ForwardedSince(const std::vector<SERVER_MSG>& up,
                                                                             const std::vector<SERVER_MSG>& down,
                                                                             const std::string& strCookie,
                                                                             const std::string& strLast)
{
    std::vector<std::string> expected, got;
    for (const SERVER_MSG& m : up) {
        if (GuidText(m.guid) == strCookie)
            expected.clear();
        else
            expected.push_back(GuidText(m.guid));
        if (m.strText == strLast)
            break;
    }
    for (const SERVER_MSG& m : down) {
        if (std::any_of(up.begin(), up.end(), [&](const SERVER_MSG& u) { return u.guid == m.guid; }))
            got.push_back(GuidText(m.guid));
        if (m.strText == strLast)
            break;
    }
    return {expected, got};
}

// While batches come the downstream stores its position only now and then. Killed, it gets
// the messages since the position last stored once more and loses none; stopped, it has
// stored the exact position and gets none twice.
TEST_F(CForwarderE2ETest, AKilledDownstreamGetsTheMessagesSinceItsStoredPositionAgainAndAStoppedOneNoneTwice)
{
    CServerProcess& alpha = AddServer("ALPHA");
    CServerProcess& bravo = AddServer("BRAVO");
    alpha.WriteConfig([](CServerConfig& c) { c.m_ulStreamSize = 25000; });
    bravo.WriteConfig([&](CServerConfig& c) { AddForwarder(c, "FromAlpha", alpha.Port(), "Begin", 50); });
    ASSERT_TRUE(alpha.Start());
    ASSERT_TRUE(bravo.Start());
    auto burst = [](const std::string& strName) {
        std::vector<std::string> texts;
        for (int i = 0; i < 2000; i++)
            texts.push_back(strName + " " + std::to_string(i) + " " + std::string(static_cast<size_t>(i % 97), 'x'));
        return texts;
    };
    const std::u16string strKey = kForwardersKey + u"FromAlpha";
    bool blHeld = false;

    // The kill comes right behind the last batch, as a rule before its position is stored.
    const std::vector<std::string> first = burst("first");
    ASSERT_EQ(alpha.LogLines(first), 0);
    CachedMessagesUntil(bravo.Port(), [&](auto& m) { return HoldsAll(m, {first.back()}); }, &blHeld);
    ASSERT_TRUE(blHeld);
    bravo.Kill();
    const std::optional<std::string> strKilledAt = bravo.RegText(strKey, u"Cookie");
    ASSERT_TRUE(strKilledAt);
    ASSERT_TRUE(bravo.Start());
    ASSERT_EQ(alpha.Log({"after the kill"}), 0);
    std::vector<SERVER_MSG> down =
        CachedMessagesUntil(bravo.Port(), [](auto& m) { return HoldsAll(m, {"after the kill"}); }, &blHeld);
    ASSERT_TRUE(blHeld) << Texts(down);
    std::vector<SERVER_MSG> up = CachedMessagesUntil(alpha.Port(), [](auto& m) { return HoldsAll(m, {"after the kill"}); });
    // The killed server saved no cache: it holds just what came since the stored position.
    auto [expected, got] = ForwardedSince(up, down, *strKilledAt, "after the kill");
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(ServiceMsgs(down, 1305).empty()) << Texts(down);

    // A stop as soon as the last batch has come.
    const std::vector<std::string> second = burst("second");
    ASSERT_EQ(alpha.LogLines(second), 0);
    CachedMessagesUntil(bravo.Port(), [&](auto& m) { return HoldsAll(m, {second.back()}); }, &blHeld);
    ASSERT_TRUE(blHeld);
    ASSERT_TRUE(bravo.StopCleanly());
    ASSERT_TRUE(bravo.Start());
    ASSERT_EQ(alpha.Log({"after the stop"}), 0);
    down = CachedMessagesUntil(bravo.Port(), [](auto& m) { return HoldsAll(m, {"after the stop"}); }, &blHeld);
    ASSERT_TRUE(blHeld) << Texts(down);
    up = CachedMessagesUntil(alpha.Port(), [](auto& m) { return HoldsAll(m, {"after the stop"}); });
    std::tie(expected, got) = ForwardedSince(up, down, *strKilledAt, "after the stop");
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(ServiceMsgs(down, 1305).empty()) << Texts(down);
    EXPECT_TRUE(bravo.StopCleanly());
    EXPECT_TRUE(alpha.StopCleanly());
}

TEST_F(CForwarderE2ETest, AnUpstreamOfVersionOnePointOneEndsTheForwarderWith1111)
{
    CTestListener upstream;
    CServerProcess& bravo = AddServer("BRAVO");
    bravo.WriteConfig([&](CServerConfig& c) { AddForwarder(c, "FromOld", upstream.Port(), "", 50); });
    ASSERT_TRUE(bravo.Start());
    {
        CRawConversation conv;
        ASSERT_TRUE(conv.Accept(upstream.Fd(), 0x01010000));
        EXPECT_TRUE(conv.WaitForEnd());
    }
    bool blHeld = false;
    const std::vector<SERVER_MSG> msgs =
        CachedMessagesUntil(bravo.Port(), [](auto& m) { return !ServiceMsgs(m, 1111).empty(); }, &blHeld);
    ASSERT_TRUE(blHeld) << Texts(msgs);
    const std::vector<SERVER_MSG> refused = ServiceMsgs(msgs, 1111);
    ASSERT_EQ(refused.size(), 1u) << Texts(msgs);
    EXPECT_EQ(refused[0].strContext, "FromOld");
    EXPECT_EQ(refused[0].strMachine, "BRAVO");
    // The forwarder has ended: neither its retries (every 50 ms) nor a continue connect it again.
    EXPECT_FALSE(upstream.Pending(1000));
    ASSERT_TRUE(bravo.Pause());
    ASSERT_TRUE(bravo.Continue());
    EXPECT_FALSE(upstream.Pending(1000));
    EXPECT_TRUE(bravo.StopCleanly());
}

TEST_F(CForwarderE2ETest, PauseDisconnectsTheForwarderAndContinueReconnectsItAtItsPosition)
{
    CServerProcess& alpha = AddServer("ALPHA");
    CServerProcess& bravo = AddServer("BRAVO");
    bravo.WriteConfig([&](CServerConfig& c) { AddForwarder(c, "FromAlpha", alpha.Port(), "Begin"); });
    ASSERT_TRUE(alpha.Start());
    ASSERT_TRUE(bravo.Start());
    ASSERT_EQ(alpha.Log({"before the pause"}), 0);
    bool blHeld = false;
    CachedMessagesUntil(bravo.Port(), [](auto& m) { return HoldsAll(m, {"before the pause"}); }, &blHeld);
    ASSERT_TRUE(blHeld);
    // The forwarder is the upstream's one connection now.
    EXPECT_TRUE(WaitFor([&] { return ConnectionCount(alpha.Port()) == 1; })) << ConnectionCount(alpha.Port());

    ASSERT_TRUE(bravo.Pause());
    EXPECT_TRUE(WaitFor([&] { return ConnectionCount(alpha.Port()) == 0; })) << ConnectionCount(alpha.Port());
    ASSERT_EQ(alpha.Log({"during the pause"}), 0);
    ASSERT_TRUE(bravo.Continue());
    EXPECT_TRUE(WaitFor([&] { return ConnectionCount(alpha.Port()) == 1; })) << ConnectionCount(alpha.Port());
    ASSERT_EQ(alpha.Log({"after the continue"}), 0);
    const std::vector<std::string> texts = {"before the pause", "during the pause", "after the continue"};
    const std::vector<SERVER_MSG> msgs =
        CachedMessagesUntil(bravo.Port(), [&](auto& m) { return HoldsAll(m, texts); }, &blHeld);
    EXPECT_TRUE(blHeld) << Texts(msgs);
    EXPECT_TRUE(OnceEachInOrder(msgs, texts)) << Texts(msgs);
    EXPECT_TRUE(ServiceMsgs(msgs, 1305).empty()) << Texts(msgs);
    // A continue right behind the pause leaves the forwarder connected (several times: the two
    // reach the forwarder close together, in either order of its own steps).
    for (int i = 0; i < 5; i++) {
        ASSERT_TRUE(bravo.PauseAndContinue());
        const std::string strText = "after pause and continue " + std::to_string(i);
        ASSERT_EQ(alpha.Log({strText}), 0);
        const std::vector<SERVER_MSG> got =
            CachedMessagesUntil(bravo.Port(), [&](auto& m) { return HoldsAll(m, {strText}); }, &blHeld);
        ASSERT_TRUE(blHeld) << strText << "\n" << Texts(got) << "connections " << ConnectionCount(alpha.Port());
    }
    // Stopping while paused ends the forwarder in time like any other stop.
    ASSERT_TRUE(bravo.Pause());
    EXPECT_TRUE(bravo.StopCleanly());
    EXPECT_TRUE(alpha.StopCleanly());
}

TEST_F(CForwarderE2ETest, AnUpstreamThatLostItsCacheIsAnnouncedAsMissedMessages)
{
    CServerProcess& alpha = AddServer("ALPHA");
    CServerProcess& bravo = AddServer("BRAVO");
    bravo.WriteConfig([&](CServerConfig& c) { AddForwarder(c, "FromAlpha", alpha.Port(), "Begin", 200); });
    ASSERT_TRUE(alpha.Start());
    ASSERT_TRUE(bravo.Start());
    ASSERT_EQ(alpha.Log({"forwarded before the crash"}), 0);
    bool blHeld = false;
    CachedMessagesUntil(bravo.Port(), [](auto& m) { return HoldsAll(m, {"forwarded before the crash"}); }, &blHeld);
    ASSERT_TRUE(blHeld);
    // Killed, the upstream saves no cache: the forwarder's position is gone from it.
    alpha.Kill();
    ASSERT_TRUE(alpha.Start());
    ASSERT_EQ(alpha.Log({"after the crash"}), 0);
    const std::vector<SERVER_MSG> msgs =
        CachedMessagesUntil(bravo.Port(), [](auto& m) { return HoldsAll(m, {"after the crash"}); }, &blHeld);
    ASSERT_TRUE(blHeld) << Texts(msgs);
    const std::vector<SERVER_MSG> missed = ServiceMsgs(msgs, 1305);
    ASSERT_EQ(missed.size(), 1u) << Texts(msgs);
    EXPECT_EQ(missed[0].strContext, "FromAlpha");
    EXPECT_EQ(missed[0].strMachine, "ALPHA");
    EXPECT_TRUE(ServiceMsgs(msgs, 1019).empty()) << Texts(msgs);
    EXPECT_TRUE(OnceEachInOrder(msgs, {"forwarded before the crash", "after the crash"})) << Texts(msgs);
    EXPECT_TRUE(bravo.StopCleanly());
}

TEST_F(CForwarderE2ETest, AContinueWhileTheUpstreamIsDownRetriesUntilItIsBack)
{
    CServerProcess& alpha = AddServer("ALPHA");
    CServerProcess& bravo = AddServer("BRAVO");
    bravo.WriteConfig([&](CServerConfig& c) { AddForwarder(c, "FromAlpha", alpha.Port(), "Begin", 100); });
    ASSERT_TRUE(alpha.Start());
    ASSERT_TRUE(bravo.Start());
    ASSERT_EQ(alpha.Log({"one"}), 0);
    bool blHeld = false;
    CachedMessagesUntil(bravo.Port(), [](auto& m) { return HoldsAll(m, {"one"}); }, &blHeld);
    ASSERT_TRUE(blHeld);
    ASSERT_TRUE(bravo.Pause());
    ASSERT_TRUE(alpha.StopCleanly());
    ASSERT_TRUE(bravo.Continue());
    // The connect fails and is retried on the schedule.
    std::vector<SERVER_MSG> msgs =
        CachedMessagesUntil(bravo.Port(), [](auto& m) { return ServiceMsgs(m, 1102).size() >= 2; }, &blHeld);
    EXPECT_TRUE(blHeld) << Texts(msgs);
    ASSERT_TRUE(alpha.Start());
    ASSERT_EQ(alpha.Log({"two"}), 0);
    msgs = CachedMessagesUntil(bravo.Port(), [](auto& m) { return HoldsAll(m, {"two"}); }, &blHeld);
    EXPECT_TRUE(blHeld) << Texts(msgs);
    EXPECT_TRUE(OnceEachInOrder(msgs, {"one", "two"})) << Texts(msgs);
    EXPECT_TRUE(WaitFor([&] { return ConnectionCount(alpha.Port()) == 1; })) << ConnectionCount(alpha.Port());
    EXPECT_TRUE(bravo.StopCleanly());
    EXPECT_TRUE(alpha.StopCleanly());
}

TEST_F(CForwarderE2ETest, TheForwardersFilterTravelsToTheUpstreamAndSelectsThere)
{
    CServerProcess& alpha = AddServer("ALPHA");
    CServerProcess& bravo = AddServer("BRAVO");
    bravo.WriteConfig([&](CServerConfig& c) {
        AddForwarder(c, "Billing", alpha.Port(), "Begin");
        // Messages of the component Billing, except those that say "secret".
        CFilter& filter = c.m_apForwarders[0]->m_filter;
        CLXRefPtr<CSelector> pMain(new CSelector);
        pMain->m_lxsComponent = CLXString(u"Billing");
        pMain->m_usMatchFlags = MATCH_WHOLE_TEXT;
        filter.m_asMain.Add(pMain);
        CLXRefPtr<CSelector> pExcept(new CSelector);
        pExcept->m_lxsMessage = CLXString(u"secret");
        filter.m_asExcept.Add(pExcept);
        filter.m_blInclusion = TRUE;
    });
    ASSERT_TRUE(alpha.Start());
    ASSERT_EQ(alpha.Log({"--component", "Billing", "a bill"}), 0);
    ASSERT_EQ(alpha.Log({"--component", "Billing", "a secret bill"}), 0);
    ASSERT_EQ(alpha.Log({"--component", "Billing department", "near miss"}), 0);
    ASSERT_EQ(alpha.Log({"--component", "Shipping", "a parcel"}), 0);
    ASSERT_TRUE(bravo.Start());
    ASSERT_EQ(alpha.Log({"--component", "Billing", "the last bill"}), 0);
    bool blHeld = false;
    const std::vector<SERVER_MSG> msgs =
        CachedMessagesUntil(bravo.Port(), [](auto& m) { return HoldsAll(m, {"the last bill"}); }, &blHeld);
    ASSERT_TRUE(blHeld) << Texts(msgs);
    std::vector<std::string> fromAlpha;
    for (const SERVER_MSG& m : msgs)
        if (m.strMachine == "ALPHA")
            fromAlpha.push_back(m.strText);
    // Neither the other messages nor the upstream's service messages come.
    EXPECT_EQ(fromAlpha, (std::vector<std::string>{"a bill", "the last bill"})) << Texts(msgs);
    EXPECT_TRUE(bravo.StopCleanly());
    EXPECT_TRUE(alpha.StopCleanly());
}

TEST_F(CForwarderE2ETest, ThousandsOfMessagesCrossInManyBatchesEachOnceInOrderAcrossARestart)
{
    CServerProcess& alpha = AddServer("ALPHA");
    CServerProcess& bravo = AddServer("BRAVO");
    // The smallest batches the upstream makes.
    alpha.WriteConfig([](CServerConfig& c) { c.m_ulStreamSize = 25000; });
    bravo.WriteConfig([&](CServerConfig& c) { AddForwarder(c, "FromAlpha", alpha.Port(), "Begin", 50); });
    ASSERT_TRUE(alpha.Start());
    ASSERT_TRUE(bravo.Start());
    std::vector<std::string> texts;
    for (int i = 0; i < 4000; i++)
        texts.push_back("message " + std::to_string(i) + " " + std::string(static_cast<size_t>(i % 97), 'x'));
    ASSERT_EQ(alpha.LogLines({texts.begin(), texts.begin() + 2000}), 0);
    // The upstream stops while the forwarder is at it, and starts again.
    ASSERT_TRUE(alpha.StopCleanly());
    ASSERT_TRUE(alpha.Start());
    ASSERT_EQ(alpha.LogLines({texts.begin() + 2000, texts.end()}), 0);
    bool blHeld = false;
    const std::vector<SERVER_MSG> msgs =
        CachedMessagesUntil(bravo.Port(), [&](auto& m) { return HoldsAll(m, {texts.back()}); }, &blHeld);
    ASSERT_TRUE(blHeld);
    std::vector<std::string> got;
    for (const SERVER_MSG& m : msgs)
        if (m.ulType != _LX_INTERNAL)
            got.push_back(m.strText);
    EXPECT_EQ(got, texts);
    EXPECT_TRUE(bravo.StopCleanly());
    EXPECT_TRUE(alpha.StopCleanly());
}

} // namespace
} // namespace e2e
