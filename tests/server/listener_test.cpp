#include "LifeTestSupport.h"

#include "platform/AsyncSocket.h"
#include "support/ReservedPort.h"

#include <deque>

namespace {

class CListenerTest : public CLifeTest {
protected:
    // A port that another socket listens on for the test's length.
    UINT OccupiedPort()
    {
        EXPECT_TRUE(m_blocker.Create(0, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
        EXPECT_TRUE(m_blocker.Listen());
        return PortOf(m_blocker);
    }
    // A port that nothing listens on, kept for the test.
    UINT FreePort() { return m_reserved.emplace_back().Port(); }
    static UINT PortOf(CAsyncSocket& sock)
    {
        std::string strAddress;
        UINT nPort = 0;
        EXPECT_TRUE(sock.GetSockName(strAddress, nPort));
        return nPort;
    }
    void Configure(UINT nPort, LPCWSTR pszAddress)
    {
        Config().m_ulPort = nPort;
        Config().m_lxsIPAddress = CLXString(pszAddress);
    }
    void SetLastKnownGood(UINT nPort, const char* pszAddress)
    {
        ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_LNG_KEY, STR_LNG_PORT, static_cast<DWORD>(nPort), TRUE), 0);
        ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_LNG_KEY_A, STR_LNG_IP_A, pszAddress, TRUE), 0);
        m_core.ReadLastKnownGood();
    }
    static DWORD LKGPort()
    {
        DWORD dw = 0;
        EXPECT_EQ(GetRegValue(&dw, HKEY_LOCAL_MACHINE, STR_LNG_KEY, STR_LNG_PORT), 0);
        return dw;
    }

    CLXServerCore m_core;
    CAsyncSocket m_blocker;
    std::deque<CReservedPort> m_reserved;
};

TEST_F(CListenerTest, TheConfiguredValuesAreUsedAndBecomeTheLastKnownGood)
{
    const UINT nPort = FreePort();
    Configure(nPort, u"127.0.0.1");
    m_core.ReadLastKnownGood();
    ASSERT_TRUE(m_core.OpenListener());
    EXPECT_EQ(PortOf(gbls.m_sockListen), nPort);
    EXPECT_EQ(LKGPort(), nPort);
    EXPECT_EQ(GetText(STR_LNG_KEY, STR_LNG_IP), "127.0.0.1");
    EXPECT_TRUE(EventLines().empty());
}

TEST_F(CListenerTest, AnEmptyAddressIsWrittenOnlyOverAnotherOne)
{
    Configure(FreePort(), u"");
    m_core.ReadLastKnownGood();
    ASSERT_TRUE(m_core.OpenListener());
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, STR_LNG_KEY, STR_LNG_IP));
    gbls.m_sockListen.Close();

    SetLastKnownGood(LKGPort(), "127.0.0.1");
    Configure(FreePort(), u"");
    ASSERT_TRUE(m_core.OpenListener());
    EXPECT_EQ(GetText(STR_LNG_KEY, STR_LNG_IP), "");
}

TEST_F(CListenerTest, AFailedBindFallsBackToTheLastKnownGoodValues)
{
    const UINT nLKG = FreePort();
    SetLastKnownGood(nLKG, "127.0.0.1");
    Configure(OccupiedPort(), u"127.0.0.1");
    ASSERT_TRUE(m_core.OpenListener());
    EXPECT_EQ(PortOf(gbls.m_sockListen), nLKG);
    EXPECT_EQ(LKGPort(), nLKG);
    const auto lines = EventLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][4], "0x8000011B");
    EXPECT_EQ(lines[0][5], "The Lexvan message server configuration values for IP, port could not be used:  Socket "
                           "creation error 10048.  An attempt will be made to use the last known good values.");
    EXPECT_TRUE(MainMessages().empty());
}

TEST_F(CListenerTest, TheListenerFailsWhenNoOtherValuesCanHelp)
{
    struct Case {
        const char* name;
        bool blLKGIsConfigured; // else the last-known-good port is also taken
        bool blNoLKGPort;
        std::vector<std::string> events;
    } cases[] = {
        {"same values as last known good", true, false, {"0xC00000CF"}},
        {"no last-known-good port", false, true, {"0xC00000CF"}},
        {"both taken", false, false, {"0x8000011B", "0xC00000CF"}},
    };
    const UINT nTaken = OccupiedPort();
    CAsyncSocket other;
    ASSERT_TRUE(other.Create(0, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
    ASSERT_TRUE(other.Listen());
    size_t cEvents = 0, cStops = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteRegValue(HKEY_LOCAL_MACHINE, STR_LNG_KEY, STR_LNG_PORT);
        CLXServerCore core;
        if (!c.blNoLKGPort) {
            const DWORD dwLKGPort = c.blLKGIsConfigured ? nTaken : PortOf(other);
            ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_LNG_KEY, STR_LNG_PORT, dwLKGPort, TRUE), 0);
        }
        ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, STR_LNG_KEY_A, STR_LNG_IP_A, "127.0.0.1", TRUE), 0);
        core.ReadLastKnownGood();
        Configure(nTaken, u"127.0.0.1");
        EXPECT_FALSE(core.OpenListener());
        EXPECT_EQ(gbls.m_sockListen.m_hSocket, INVALID_SOCKET);
        const auto lines = EventLines();
        ASSERT_EQ(lines.size(), cEvents + c.events.size());
        for (size_t i = 0; i < c.events.size(); i++)
            EXPECT_EQ(lines[cEvents + i][4], c.events[i]);
        EXPECT_EQ(lines.back()[6], "Socket creation error 10048.");
        cEvents = lines.size();
        const auto msgs = MainMessages(++cStops);
        ASSERT_EQ(msgs.size(), cStops);
        EXPECT_EQ(msgs.back().message, MSG_MAIN_STOP);
        EXPECT_EQ(static_cast<DWORD>(msgs.back().lParam), 0xC00000CFu);
    }
}

} // namespace
