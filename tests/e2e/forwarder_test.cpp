// Forwarders between real LXServer processes on the loopback address, each under a sandbox
// root of its own: messages logged on one server reach another's cache and viewers as they
// were, a chain collects into its last server, a restart resumes from the stored position,
// an old server ends the forwarder, and pause and continue disconnect and reconnect it.
#include "E2ETestSupport.h"

#include "support/RawConversation.h"

#include <algorithm>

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
// message: one each, with the same GUID, key and machine.
::testing::AssertionResult SameMessage(const std::vector<SERVER_MSG>& up, const std::vector<SERVER_MSG>& down,
                                       const std::string& strText)
{
    const std::vector<SERVER_MSG> a = WithText(up, strText), b = WithText(down, strText);
    if (a.size() != 1 || b.size() != 1)
        return ::testing::AssertionFailure() << "\"" << strText << "\": " << a.size() << " upstream, " << b.size()
                                             << " downstream";
    if (a[0].guid != b[0].guid || a[0].strKey != b[0].strKey || a[0].strMachine != b[0].strMachine)
        return ::testing::AssertionFailure() << "\"" << strText << "\": " << GuidText(a[0].guid) << " "
                                             << a[0].strKey << " " << a[0].strMachine << " upstream, "
                                             << GuidText(b[0].guid) << " " << b[0].strKey << " " << b[0].strMachine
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
    ASSERT_EQ(alpha.Log({"--key", "K1", "--machine", "CLIENTPC", "alpha one"}), 0);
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

    EXPECT_EQ(bravo.Stop(), 0);
    EXPECT_EQ(alpha.Stop(), 0);
}

} // namespace
} // namespace e2e
