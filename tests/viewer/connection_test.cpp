// The server connection: its record and address aliases, its conversation against a fake
// server of the test (a loopback listener whose bytes the test reads and writes itself), and
// against a real LXServer started as a process, into which lxlog logs.
#include "core/LogMsg.h"
#include "core/MessageBatch.h"
#include "core/Selector.h"
#include "core/ServerInfo.h"
#include "core/XStream.h"
#include "core/XTypes.h"
#include "core/XException.h"
#include "core/XVersion.h"
#include "platform/base/StringResource.h"
#include "platform/base/Time.h"
#include "platform/base/Utf16.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/FrameWnd.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/MultiDocTemplate.h"
#include "platform/qt/NoticeTarget.h"
#include "platform/qt/QtSocketNotifier.h"
#include "platform/qt/QtString.h"
#include "platform/qt/StatusBar.h"
#include "platform/registry/RegTypes.h"
#include "platform/registry/RegistryHelpers.h"
#include "support/LoopbackListener.h"
#include "support/TestFolder.h"
#include "viewer/ConnectionStrings.h"
#include "viewer/LXConnection.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXView.h"
#include "viewer/LXViewerApp.h"
#include "viewer/ViewerStrings.h"

#include "E2ETestSupport.h"
#include "TestViewerApp.h"
#include "FakeServer.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// An upper bound, not a delay: QTest::qWaitFor returns as soon as its condition holds, so only a
// failing test takes the full 30 seconds.
constexpr int kWaitMs = 30000;
// Tests write alias values under this key without the leading "$": the value LOG is what the
// address "$LOG" resolves to.
constexpr const char16_t* kAliasKey = u"SOFTWARE\\Tandrel\\Lexvan\\IP Addresses";

using Bytes = std::vector<BYTE>;

Bytes BytesOf(const BYTE* pb, size_t cb)
{
    return Bytes(pb, pb + cb);
}

// The main window as the connection sees it: a frame with a message pane that records the
// notices posted to it.
class CRecordingFrame : public CFrameWnd, public CNoticeTarget {
public:
    // ID_SEPARATOR alone gives the status bar a single pane, pane 0. Status() reads that pane, and
    // it is where the connection's texts are expected.
    CRecordingFrame()
    {
        EXPECT_TRUE(m_statusBar.Create(this));
        EXPECT_TRUE(m_statusBar.SetIndicators({ID_SEPARATOR}));
    }
    // Notices are stored and not acted on. A real main window would disconnect the connection on
    // an end notice; here each test does that itself, which lets it inspect the connection between
    // the failure and the disconnect.
    void OnNotice(UINT nMsg, WPARAM wParam, LPARAM lParam) override { m_notices.push_back({nMsg, wParam, lParam}); }
    QString Status() const { return m_statusBar.GetPaneText(0); }

    struct NOTICE {
        UINT nMsg;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<NOTICE> m_notices;
    CStatusBar m_statusBar;
};

// Makes positions that are easy to tell apart: only Data1 is set, so Position(1) and Position(2)
// differ, and any non-zero argument differs from GUID_NULL. Position(0) would equal GUID_NULL.
GUID Position(BYTE b)
{
    GUID guid = GUID_NULL;
    guid.Data1 = b;
    return guid;
}

CLXRefPtr<CLogMsg> Message(const char16_t* pszText, ULONG ulType = 0x0004, ULONG ulLine = 7)
{
    CLXRefPtr<CLogMsg> plm(new CLogMsg);
    plm->m_ulType = ulType;
    plm->m_ulLine = ulLine;
    plm->m_ulPID = 41;
    plm->m_ulTID = 42;
    plm->m_sBias = -60;
    plm->m_dwlGMT = 133000000000000000ull + ulLine;
    plm->m_lxsComponent = CLXString(u"comp");
    plm->m_lxsMachine = CLXString(u"fakehost");
    plm->m_lxsMessage = CLXString(pszText);
    return plm;
}

// The server's notice that the position asked for had rolled off its cache.
CLXRefPtr<CLogMsg> MissedNotice()
{
    // The text is left empty, and context and file are not set, because the viewer is expected to
    // fill in all three. The type together with the line number is what marks the message as this
    // notice.
    CLXRefPtr<CLogMsg> plm = Message(u"", _LX_INTERNAL, LX_MISSED_MESSAGES_LINE);
    plm->m_lxsComponent = CLXString(u"Message server");
    return plm;
}

// Runs one connection against the test's own server inside a workspace without windows. Viewer and
// fake server share one thread, so the connection makes progress only while events are served, and
// a test has to play the server's steps in protocol order. Failures show up in three places: the
// recorded boxes, the recorded notices and the connection's error fields.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The workspace has to exist before anything connects, because its key list goes into the
        // subscription. Keys and descriptions are parallel arrays, so one entry is added to each.
        m_pDoc = StartWindowlessWorkspace(m_app, m_frame);
        m_pDoc->m_alxsKeys.Add(u"AB");
        m_pDoc->m_alxsDescriptions.Add(u"the test's key");
    }
    void TearDown() override
    {
        // Disconnects while the frame, the workspace and the fake server still exist. The text
        // filter is static state of the message box service and would otherwise carry over into
        // the next test.
        m_conn.Disconnect(TRUE);
        CMessageBoxService::SetTextFilter(nullptr);
    }

    // Connects m_conn to the fake server and plays the server's side up to the subscription,
    // which it returns (header as it came, body).
    ::testing::AssertionResult Subscribe(DWORD dwServerVersion = EX_LI_VERSION, Bytes* pabSubscription = nullptr)
    {
        // Connect() comes back before the server has accepted or answered anything, which is why
        // the same thread can go on to play the server's side below.
        if (!m_conn.Connect())
            return ::testing::AssertionFailure() << "no connect";
        // The || chain stops at the first step that fails, so the server does not announce a
        // version unless it has read the viewer's first.
        if (!m_server.Accept() || !m_server.Receive(EX_VERSION::WIRE_SIZE) || !m_server.SendVersion(dwServerVersion))
            return ::testing::AssertionFailure() << "no version exchange";
        Bytes abHeader;
        XHEADER xhdr{};
        CXStream hello(0, 0, 0);
        if (!m_server.ReceiveStream(abHeader, xhdr, hello) || xhdr.ulType != XTYPE_HELLO)
            return ::testing::AssertionFailure() << "no hello";
        // The subscription is sent in answer to the server information. Waiting for it without
        // this step would run into the timeout.
        if (!m_server.SendServerInfo())
            return ::testing::AssertionFailure() << "server information not sent";
        CXStream subscription(0, 0, 0);
        if (!m_server.ReceiveStream(abHeader, xhdr, subscription) || xhdr.ulType != XTYPE_SUBSCRIBE)
            return ::testing::AssertionFailure() << "no subscription";
        // The body is copied out because the stream that holds it is local to this function.
        if (pabSubscription != nullptr)
            *pabSubscription = BytesOf(subscription.GetBody(), subscription.GetSize());
        return ::testing::AssertionSuccess();
    }
    // Serves the viewer until the end notice of m_conn has come.
    bool WaitForEndNotice()
    {
        return QTest::qWaitFor(
            [this] {
                // Matches the notice code, its reason and the socket id together, so an end notice
                // of another connection does not count. Notices of earlier rounds stay in the
                // list, so a test that loops has to clear it first or this returns at once.
                for (const CRecordingFrame::NOTICE& notice : m_frame.m_notices) {
                    if (notice.nMsg == WM_LX_CONNECTION_END && notice.wParam == LX_END_CONNECTION &&
                        notice.lParam == m_conn.GetSocketId())
                        return true;
                }
                return false;
            },
            kWaitMs);
    }
    bool WaitForMessages(ULONG ulCount)
    {
        // Waits for at least this many messages in the whole workspace, not for new ones: with
        // three already there, a wait for two more has to ask for five.
        return QTest::qWaitFor([&] { return m_pDoc->m_aplmMessages.GetSize() >= ulCount; }, kWaitMs);
    }
    std::u16string Text(ULONG ulIndex) const
    {
        return std::u16string(m_pDoc->m_aplmMessages[ulIndex]->m_lxsMessage.View());
    }

    CLXViewerApp m_app;
    CRecordingFrame m_frame;
    CLXDoc* m_pDoc = nullptr; // the template's
    CMessageBoxRecorder m_boxes;
    CFakeServer m_server;
    // Has to be declared after m_server, because members are initialised in the order of their
    // declaration and the port is read from the server here. Destruction runs the other way, so
    // the connection goes first.
    CLXConnection m_conn{u"Fake", u"127.0.0.1", m_server.Port()};
};

// Plays the conversation step by step instead of through Subscribe(), so that the exact bytes of
// each step can be compared.
TEST_F(ConnectionTest, SpeaksTheConversationsBytesAndSubscribesWithTheWorkspacesKey)
{
    ASSERT_TRUE(m_conn.Connect());
    EXPECT_NE(m_conn.m_pxsock, nullptr);
    ASSERT_TRUE(m_server.Accept());
    const std::optional<Bytes> version = m_server.Receive(EX_VERSION::WIRE_SIZE);
    ASSERT_TRUE(version);
    // The second eight bytes are the bitwise complement of the first eight: 0x58 is answered by
    // 0xA7, 0x4C by 0xB3 and 0x03 by 0xFC. Whoever changes an expected byte has to change its
    // partner too.
    EXPECT_EQ(*version, (Bytes{0x00, 0x58, 0x00, 0x4C, 0x03, 0x00, 0x00, 0x00, 0xFF, 0xA7, 0xFF, 0xB3, 0xFC, 0xFF, 0xFF, 0xFF}));
    ASSERT_TRUE(m_server.SendVersion(EX_LI_VERSION));

    Bytes abHeader;
    XHEADER xhdr{};
    CXStream hello(0, 0, 0);
    ASSERT_TRUE(m_server.ReceiveStream(abHeader, xhdr, hello));
    // The header has the same form, 20 bytes followed by their complement: 0x11, 0x02, 0x53 in the
    // first half become 0xEE, 0xFD, 0xAC in the second.
    EXPECT_EQ(abHeader, (Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x02, 0x53, 0x00, 0x00,
                               0x00, 0x0A, 0x03, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                               0xFF, 0xEE, 0xFD, 0xAC, 0xFF, 0xFF, 0xFF, 0xF5, 0xFC, 0xFF, 0xFF, 0xFF}));
    // Nothing more before the server has introduced itself.
    EXPECT_FALSE(m_server.HasPending());

    ASSERT_TRUE(m_server.SendServerInfo());
    CXStream subscription(0, 0, 0);
    ASSERT_TRUE(m_server.ReceiveStream(abHeader, xhdr, subscription));
    // The first four bytes agree with the size of the body checked below: 0x2C is 44, made of the
    // 28 bytes written out and the 16 of the position. A longer key or a filter with selectors
    // would change this header as well as the body.
    EXPECT_EQ(abHeader, (Bytes{0x00, 0x00, 0x00, 0x2C, 0x00, 0x41, 0x04, 0x42, 0x00, 0x11, 0x02, 0x53, 0x00, 0x00,
                               0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xD3, 0xFF, 0xBE, 0xFB, 0xBD,
                               0xFF, 0xEE, 0xFD, 0xAC, 0xFF, 0xFF, 0xFF, 0xFE, 0xFC, 0xFF, 0xFF, 0xFF}));
    // An empty exclusion filter, the key list ["AB"], the position GUID_NULL.
    Bytes abBody{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x41, 0x00, 0x42, 0x00, 0x00, 0x00};
    // A GUID takes 16 bytes, and GUID_NULL is all zeros, so growing the vector with zeros appends
    // the position.
    abBody.resize(abBody.size() + 16, 0x00);
    EXPECT_EQ(BytesOf(subscription.GetBody(), subscription.GetSize()), abBody);

    EXPECT_EQ(m_conn.m_dwServerVersion, 0x03000105u);
    EXPECT_EQ(m_conn.m_strComputerName, u"fakehost");
    EXPECT_EQ(m_conn.m_strServerName, u"Fake Server");
    // Every stream counts its body and 56 bytes: the server information's body is 64 bytes
    // (two new strings of 8 + 18 and 8 + 24 bytes, the version, 2 pad bytes).
    EXPECT_EQ(m_conn.m_cbReceived, 64u + 56u);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConnectionTest, SendsStreamsOfTheVersionTheServerAnnouncedAtMostThree)
{
    // The low 16 bits of the announced version are dropped and the rest is capped at 3: 0x01030007
    // gives streams of 0x01030000, and 0x04000000 gives 0x03000000. An exact 0x03000000 passes
    // through unchanged.
    const struct {
        DWORD dwAnnounced;
        ULONG ulStreams;
    } kCases[] = {{0x01030007, 0x01030000}, {0x04000000, 0x03000000}, {0x03000000, 0x03000000}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.dwAnnounced);
        // Each case has its own server and connection, so no version agreed in one round can carry
        // over into the next.
        CFakeServer server;
        CLXConnection conn(u"Versions", u"127.0.0.1", server.Port());
        ASSERT_TRUE(conn.Connect());
        ASSERT_TRUE(server.Accept());
        ASSERT_TRUE(server.Receive(EX_VERSION::WIRE_SIZE));
        ASSERT_TRUE(server.SendVersion(c.dwAnnounced));
        Bytes abHeader;
        XHEADER xhdr{};
        CXStream hello(0, 0, 0);
        ASSERT_TRUE(server.ReceiveStream(abHeader, xhdr, hello));
        EXPECT_EQ(xhdr.ulVersion, c.ulStreams);
        // The server answers in the agreed stream version as well, as both sides use it from the
        // hello on.
        ASSERT_TRUE(server.SendServerInfo(c.ulStreams));
        CXStream subscription(0, 0, 0);
        ASSERT_TRUE(server.ReceiveStream(abHeader, xhdr, subscription));
        EXPECT_EQ(xhdr.ulType, XTYPE_SUBSCRIBE);
        EXPECT_EQ(xhdr.ulVersion, c.ulStreams);
        conn.Disconnect(TRUE);
    }
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConnectionTest, RefusesAServerWithoutAVersionAndSendsItNothingMore)
{
    ASSERT_TRUE(m_conn.Connect());
    ASSERT_TRUE(m_server.Accept());
    ASSERT_TRUE(m_server.Receive(EX_VERSION::WIRE_SIZE));
    // All that is set in this version lies in its low 16 bits, the part the stream version leaves
    // out. Nothing remains above them, and the box accordingly shows 0.0.0.
    ASSERT_TRUE(m_server.SendVersion(0x00000001));
    ASSERT_TRUE(WaitForEndNotice());
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].strText,
              "Notification # 5116:\n\nFailed to establish connection 'Fake'.\nThe protocol version used by the "
              "specified server (0.0.0) is incompatible with this viewer.");
    EXPECT_EQ(m_boxes.Boxes()[0].nIcon, MB_ICONERROR);
    EXPECT_EQ(m_conn.m_nError, XERR_VERSION);
    // After the version the viewer would normally send its hello; an empty socket here shows that
    // the refusal came before it.
    EXPECT_FALSE(m_server.HasPending());
    // The socket stays until the main window disconnects; then the server sees the end.
    EXPECT_NE(m_conn.m_pxsock, nullptr);
    m_conn.Disconnect(TRUE);
    EXPECT_EQ(m_conn.m_pxsock, nullptr);
    EXPECT_EQ(m_conn.m_nError, 0);
    EXPECT_TRUE(m_server.WaitForEnd());
}

TEST_F(ConnectionTest, BatchesReachTheWorkspaceWithTheirStatusTextsAndMarks)
{
    ASSERT_TRUE(Subscribe());
    // Connecting and subscribing may already have touched the flag, so it is reset here to make
    // the check below speak for the batch alone.
    m_pDoc->SetModifiedFlag(FALSE);

    // The first batch after a connect, empty: "No new messages."; a position already held
    // leaves the workspace unmodified.
    ASSERT_TRUE(m_server.SendBatch({}, GUID_NULL));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_frame.Status() == "No new messages."; }, kWaitMs));
    EXPECT_FALSE(m_conn.m_bFirstBatch);
    EXPECT_FALSE(m_pDoc->IsModified());

    // The three lines differ, so the three times do too. The last time checked below can then only
    // have come from the third message.
    CLXRefPtr<CLogMsg> a = Message(u"one", 0x0004, 1), b = Message(u"two", 0x0010, 2), c = Message(u"three", 0x0020, 3);
    ASSERT_TRUE(m_server.SendBatch({a.Get(), b.Get(), c.Get()}, Position(1)));
    ASSERT_TRUE(WaitForMessages(3));
    // Checked without a further wait: no events are served between the arrival of the third
    // message and this line, so the status text has to be set while the batch itself is handled.
    EXPECT_EQ(m_frame.Status(), "Received 3 messages.");
    EXPECT_EQ(Text(0), u"one");
    EXPECT_EQ(Text(2), u"three");
    EXPECT_EQ(m_pDoc->m_aplmMessages[1]->m_ulType, 0x0010u);
    EXPECT_EQ(m_conn.m_guidPosition, Position(1));
    EXPECT_EQ(m_conn.m_dwlLastTime, c->m_dwlGMT);
    // The bias of -60 is kept as an unsigned 16-bit value, 65476, so the expected value needs the
    // same conversion.
    EXPECT_EQ(m_conn.m_wLastBias, static_cast<WORD>(-60));
    EXPECT_TRUE(m_pDoc->IsModified());

    // Later empty batches show nothing; only a new position marks the workspace modified.
    m_frame.m_statusBar.SetPaneText(0, "idle");
    m_pDoc->SetModifiedFlag(FALSE);
    ASSERT_TRUE(m_server.SendBatch({}, Position(1)));
    ASSERT_TRUE(m_server.SendBatch({}, Position(2)));
    // The batch with Position(1) changes nothing that could be waited for. Batches are handled in
    // the order sent, so once Position(2) has arrived the one before it has been handled as well.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_conn.m_guidPosition == Position(2); }, kWaitMs));
    EXPECT_TRUE(m_pDoc->IsModified());
    EXPECT_EQ(m_frame.Status(), "idle");
    EXPECT_EQ(m_pDoc->m_aplmMessages.GetSize(), 3u);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConnectionTest, TheMissedMessagesNoticeNamesTheWorkspaceAndTheConnectionOrGoesByTheFilter)
{
    // The filter that keeps server notices out: an exclusion filter whose selector matches
    // them alone.
    CLXRefPtr<CSelector> pServiceOnly(new CSelector);
    // A selector matches whatever it does not exclude. Excluding every type but _LX_INTERNAL
    // leaves the notices as its only match, and as the filter is an exclusion filter, a match
    // means the message is dropped.
    pServiceOnly->m_ulExcludedTypes = ~_LX_INTERNAL;
    CFilter noNotices;
    noNotices.m_asMain.Add(pServiceOnly.Get());

    for (const bool bDropped : {false, true}) {
        SCOPED_TRACE(bDropped);
        // Both rounds share one workspace, and the checks below count messages from zero.
        m_pDoc->m_aplmMessages.RemoveAll();
        m_pDoc->SetPathName(QStringLiteral("/tmp/ws/Night shift.lxw"), FALSE);
        m_conn.m_filter = bDropped ? noNotices : CFilter();
        // Has to be set before Subscribe(), because the position is sent as part of the
        // subscription. Position(9) differs from the one the batch brings, so the two cannot be
        // mixed up.
        m_conn.m_guidPosition = Position(9);
        Bytes abSubscription;
        ASSERT_TRUE(Subscribe(EX_LI_VERSION, &abSubscription));
        // The filter goes with its selectors in full, then the keys and the position.
        CXStream subscription(XTYPE_SUBSCRIBE, 'S', EX_LI_VERSION);
        std::copy(abSubscription.begin(), abSubscription.end(), subscription.Alloc(static_cast<ULONG>(abSubscription.size())));
        subscription.Seal(ENCRYPTION_TYPE_4BYTE);
        ASSERT_TRUE(subscription.Verify());
        // Reading advances through the stream, so the reads have to follow the order of writing:
        // the filter here, then the keys, then the position.
        const CFilter sent(subscription);
        ASSERT_EQ(sent.m_asMain.GetSize(), bDropped ? 1u : 0u);
        if (bDropped) {
            EXPECT_EQ(sent.m_asMain[0]->m_ulExcludedTypes, ~_LX_INTERNAL);
        }
        CLXStringArray alxsKeys;
        subscription.ReadStringArray(alxsKeys);
        ASSERT_EQ(alxsKeys.GetSize(), 1u);
        EXPECT_EQ(alxsKeys[0].View(), u"AB");
        EXPECT_EQ(subscription.ReadGUID(), Position(9));
        CLXRefPtr<CLogMsg> pNotice = MissedNotice(), pMsg = Message(u"after the gap");
        ASSERT_TRUE(m_server.SendBatch({pNotice.Get(), pMsg.Get()}, Position(3)));
        // Waits for the position and not for a number of messages, because that number differs by
        // round: one when the notice is dropped, two when it is kept.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_conn.m_guidPosition == Position(3); }, kWaitMs));
        if (bDropped) {
            ASSERT_EQ(m_pDoc->m_aplmMessages.GetSize(), 1u);
            EXPECT_EQ(Text(0), u"after the gap");
            // The count in the status text is taken after filtering: two messages were sent, one
            // was kept.
            EXPECT_EQ(m_frame.Status(), "Received 1 messages.");
        } else {
            ASSERT_EQ(m_pDoc->m_aplmMessages.GetSize(), 2u);
            const CLogMsg* plm = m_pDoc->m_aplmMessages[0];
            EXPECT_EQ(plm->m_ulType, _LX_INTERNAL);
            // The notice itself cannot say which connection it belongs to, so the viewer puts the
            // connection's name into the context and the workspace's path into the file.
            EXPECT_EQ(plm->m_lxsContext.View(), u"Fake");
            EXPECT_EQ(plm->m_lxsFile.View(), u"/tmp/ws/Night shift.lxw");
            EXPECT_EQ(std::u16string(plm->m_lxsMessage.View()), LoadStringText(IDS_MESSAGES_MISSED));
            EXPECT_EQ(plm->m_lxsComponent.View(), u"Message server");
            EXPECT_EQ(Text(1), u"after the gap");
        }
        // The viewer disconnects first. If the server closed first, the connection would report it
        // with a box, and the check after the loop expects none.
        m_conn.Disconnect(TRUE);
        m_server.Close();
    }
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConnectionTest, AnythingButBatchesInFormatVAfterTheSubscriptionIsAnInvalidCommand)
{
    const char* const kCases[] = {"batch in format S", "second server information", "none answer",
                                  "batch before the server information"};
    for (const char* pszCase : kCases) {
        SCOPED_TRACE(pszCase);
        // An end notice or a box left from the previous case would satisfy the checks below before
        // this case had done anything.
        m_frame.m_notices.clear();
        m_boxes.Clear();
        const std::string strCase = pszCase;
        if (strCase == "batch before the server information") {
            // Subscribe() cannot be used here because it sends the server information, and this
            // case needs the batch to come before it. The batch itself is well formed; its timing
            // is what is wrong.
            ASSERT_TRUE(m_conn.Connect());
            ASSERT_TRUE(m_server.Accept());
            ASSERT_TRUE(m_server.Receive(EX_VERSION::WIRE_SIZE));
            ASSERT_TRUE(m_server.SendVersion(EX_LI_VERSION));
            Bytes abHeader;
            XHEADER xhdr{};
            CXStream hello(0, 0, 0);
            ASSERT_TRUE(m_server.ReceiveStream(abHeader, xhdr, hello));
            ASSERT_TRUE(m_server.SendBatch({}, Position(1)));
        } else {
            ASSERT_TRUE(Subscribe());
            if (strCase == "batch in format S") {
                ASSERT_TRUE(m_server.SendBatch({}, Position(1), 'S'));
            } else if (strCase == "second server information") {
                ASSERT_TRUE(m_server.SendServerInfo());
            } else {
                // The format is right and the type is not, the reverse of the first case, so type
                // and format are each shown to matter on their own.
                CXStream none(XTYPE_NONE, 'V', EX_LI_VERSION);
                none.WriteULONG(0);
                ASSERT_TRUE(m_server.SendStream(none));
            }
        }
        ASSERT_TRUE(WaitForEndNotice());
        ASSERT_EQ(m_boxes.Boxes().size(), 1u);
        EXPECT_EQ(m_boxes.Boxes()[0].strText,
                  "Notification # 5104:\n\nConnection 'Fake' has received an invalid command and is shutting down.");
        EXPECT_EQ(m_boxes.Boxes()[0].nIcon, MB_ICONERROR);
        EXPECT_EQ(m_conn.m_nError, XERR_PROTOCOL);
        // Two of the cases sent Position(1). A refused batch must not move the position, or the
        // next subscription would start after messages that were never taken in.
        EXPECT_EQ(m_conn.m_guidPosition, GUID_NULL);
        EXPECT_EQ(m_pDoc->m_aplmMessages.GetSize(), 0u);
        m_conn.Disconnect(TRUE);
        m_server.Close();
    }
}

TEST_F(ConnectionTest, ABatchWhoseCountPromisesMoreThanItHoldsIsCorruptAndReservesNothing)
{
    ASSERT_TRUE(Subscribe());
    CXStream batch(XTYPE_MESSAGES, 'V', EX_LI_VERSION);
    // The body holds 20 bytes, 4 for the count and 16 for the position, while the count promises
    // 2147483647 messages. A reader that made room for the count before looking at the remaining
    // bytes would ask for memory for over two billion entries.
    batch.WriteULONG(0x7FFFFFFF);
    batch.WriteGUID(Position(5));
    ASSERT_TRUE(m_server.SendStream(batch));
    ASSERT_TRUE(WaitForEndNotice());
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].strText,
              "Notification # 5111:\n\nConnection 'Fake' received a corrupt stream and is shutting down.");
    EXPECT_EQ(m_conn.m_nError, XERR_CORRUPT);
    // The position follows the count in the body, so it could be read even though the messages are
    // absent. It still must not be taken over from a corrupt batch.
    EXPECT_EQ(m_conn.m_guidPosition, GUID_NULL);
    EXPECT_EQ(m_pDoc->m_aplmMessages.GetSize(), 0u);
}

TEST_F(ConnectionTest, TheServersCloseIsShownUnlessUnattendedAndEndsTheConnection)
{
    for (const BOOL bUnattended : {FALSE, TRUE}) {
        SCOPED_TRACE(bUnattended);
        m_frame.m_notices.clear();
        m_boxes.Clear();
        // Unattended mode silences the box for an orderly close. The end notice has to come either
        // way, as it is what makes the main window disconnect.
        m_app.m_bUnattended = bUnattended;
        ASSERT_TRUE(Subscribe());
        m_server.Close();
        ASSERT_TRUE(WaitForEndNotice());
        if (bUnattended) {
            EXPECT_TRUE(m_boxes.Boxes().empty());
        } else {
            ASSERT_EQ(m_boxes.Boxes().size(), 1u);
            EXPECT_EQ(m_boxes.Boxes()[0].strText, "Notification # 5107:\n\nConnection 'Fake' closed by other side (0).");
            EXPECT_EQ(m_boxes.Boxes()[0].nIcon, MB_ICONINFORMATION);
        }
        // The main window's disconnect clears the mark, counts the bytes and forgets the server.
        const DWORD cbReceived = m_conn.m_cbReceived;
        // Both values are saved before Disconnect(), which moves the connection's count into the
        // application's total and clears it. The total lives through both rounds, so the check
        // uses the increase and not an absolute number.
        const DWORD cbTotal = m_app.m_cbReceived;
        EXPECT_NE(cbReceived, 0u);
        m_conn.Disconnect(TRUE);
        EXPECT_EQ(m_app.m_cbReceived, cbTotal + cbReceived);
        EXPECT_EQ(m_conn.m_cbReceived, 0u);
        EXPECT_EQ(m_conn.m_dwConnectTick, 0u);
        EXPECT_EQ(m_conn.m_dwServerVersion, 0u);
        EXPECT_TRUE(m_conn.m_strComputerName.empty());
        EXPECT_TRUE(m_conn.m_strServerName.empty());
        // Set again so that the next connect reports its first batch even when that is empty, with
        // "No new messages.".
        EXPECT_TRUE(m_conn.m_bFirstBatch);
    }
}

TEST_F(ConnectionTest, AFailedConnectIsShownAndKeepsItsSocketForTheMainWindow)
{
    // Supplies a port on the loopback address where a connect is refused, which the first case
    // expects.
    CLoopbackListener closed(false);
    const struct {
        const char16_t* pszAddress;
        DWORD dwSysError;
    } kCases[] = {{u"127.0.0.1", WSAECONNREFUSED}, {u"$EMPTY", WSAHOST_NOT_FOUND}};
    // An alias whose value is empty resolves to an empty address, so the second case fails at
    // finding the host and not at connecting.
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, kAliasKey, u"EMPTY", u"", TRUE), ERROR_SUCCESS);
    for (const auto& c : kCases) {
        SCOPED_TRACE(Utf16ToUtf8(c.pszAddress));
        m_frame.m_notices.clear();
        m_boxes.Clear();
        CLXConnection conn(u"Nowhere", c.pszAddress, closed.Port());
        EXPECT_FALSE(conn.Connect());
        EXPECT_NE(conn.m_pxsock, nullptr);
        EXPECT_EQ(conn.m_nError, XERR_CONNECT);
        EXPECT_EQ(conn.m_dwSysError, c.dwSysError);
        EXPECT_EQ(conn.m_dwConnectTick, 0u);
        // A second connect while the socket is there does nothing.
        EXPECT_FALSE(conn.Connect());
        // One box after two calls to Connect() shows that the second returned before trying
        // anything.
        ASSERT_EQ(m_boxes.Boxes().size(), 1u);
        EXPECT_EQ(m_boxes.Boxes()[0].strText,
                  QString("Notification # 5112:\n\nFailed to establish connection 'Nowhere', error %1.").arg(c.dwSysError));
        // The box is there as soon as Connect() returns, but the notice is posted and arrives only
        // when events are served, hence the wait.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_frame.m_notices.empty(); }, kWaitMs));
        // The id has to outlive the failed connect, because the notice carries it and the main
        // window needs it to find the connection that ended.
        EXPECT_NE(conn.GetSocketId(), 0);
        EXPECT_EQ(m_frame.m_notices[0].lParam, conn.GetSocketId());
        conn.Disconnect(TRUE);
        EXPECT_EQ(conn.m_pxsock, nullptr);
        EXPECT_EQ(conn.m_nError, 0);
        EXPECT_EQ(conn.m_dwSysError, 0u);
    }
}

TEST_F(ConnectionTest, EveryFailureIsShownByItsCodeEvenWhenUnattended)
{
    // Together with the test above this fixes the rule: unattended mode suppresses the box for the
    // other side's orderly close, while real errors are still shown.
    m_app.m_bUnattended = TRUE;
    const struct {
        int nError;
        DWORD dwSysError;
        const char* pszText;
    } kCases[] = {
        {XERR_CREATE, 24, "Notification # 5117:\n\nFailed to establish connection 'Fake':  socket creation failed 24."},
        {XERR_CONNECT, WSAETIMEDOUT, "Notification # 5112:\n\nFailed to establish connection 'Fake', error 10060."},
        {XERR_RECEIVE, 10054, "Notification # 5118:\n\nConnection Fake closing due to error 10054 during receive."},
        {XERR_SIGNATURE, 0, "Notification # 5110:\n\nConnection 'Fake' received an invalid header and is shutting down."},
        {XERR_HEADER, 0, "Notification # 5110:\n\nConnection 'Fake' received an invalid header and is shutting down."},
        {XERR_SEND, 10032, "Notification # 5109:\n\nSocket send failure 10032.  Closing connection 'Fake'."},
        {XERR_MEMORY, 0, "Notification # 5113:\n\nConnection 'Fake' encountered a memory exception while receiving data "
                         "and is shutting down."},
        {XERR_UNKNOWN, 5, "Notification # 5106:\n\nConnection 'Fake' closing due to unrecoverable error on this side, "
                          "error code -4, last error 5."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.nError);
        m_frame.m_notices.clear();
        m_boxes.Clear();
        // Called directly with no socket, since most of these errors are hard to provoke over
        // loopback. The connection has to cope with a null socket here and take everything it
        // shows from the code and the system error.
        m_conn.OnError(nullptr, c.nError, c.dwSysError);
        ASSERT_EQ(m_boxes.Boxes().size(), 1u);
        EXPECT_EQ(m_boxes.Boxes()[0].strText, c.pszText);
        EXPECT_EQ(m_boxes.Boxes()[0].nIcon, MB_ICONERROR);
        EXPECT_TRUE(WaitForEndNotice());
    }

    // A memory failure closes the socket before its box.
    ASSERT_TRUE(Subscribe());
    // The socket object stays for the later disconnect, but its handle is closed at once. That is
    // why the server sees the end below although nothing has called Disconnect().
    m_conn.OnError(m_conn.m_pxsock, XERR_MEMORY, 0);
    ASSERT_NE(m_conn.m_pxsock, nullptr);
    EXPECT_EQ(m_conn.m_pxsock->m_hSocket, INVALID_SOCKET);
    EXPECT_TRUE(m_server.WaitForEnd());
}

TEST_F(ConnectionTest, TheReconnectMarkIsSetByAConnectEvenAtTickCountZeroAndKeptByTheWorkspacesClose)
{
    SetTestTickCount(0);
    // The result is kept and not asserted right away: a failing ASSERT_TRUE returns from the test
    // and would leave the tick count fixed at 0 for the tests that follow.
    const bool bSubscribed = Subscribe();
    SetTestTickCount(std::nullopt);
    ASSERT_TRUE(bSubscribed);
    // A mark of 0 means "not connected", so a connect at tick count 0 is recorded as 1. Stored as
    // it came, the connection would not be reopened later.
    EXPECT_EQ(m_conn.m_dwConnectTick, 1u);
    // FALSE is the workspace's own close and keeps the mark, so that a saved workspace knows which
    // connections to reopen; TRUE clears it, as the earlier tests check.
    m_conn.Disconnect(FALSE);
    EXPECT_EQ(m_conn.m_dwConnectTick, 1u);
    EXPECT_TRUE(m_server.WaitForEnd());
}

TEST_F(ConnectionTest, AnAliasNamesAnAddressUnderIPAddresses)
{
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, kAliasKey, u"LOG", u"127.0.0.1", TRUE), ERROR_SUCCESS);
    const std::u16string strLong(60, u'a'); // 122 bytes with its terminator
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, kAliasKey, u"LONG", strLong.c_str(), TRUE), ERROR_SUCCESS);
    const std::u16string strFits(49, u'b'); // 100 bytes with its terminator
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, kAliasKey, u"FITS", strFits.c_str(), TRUE), ERROR_SUCCESS);
    // Whatever cannot be resolved comes back unchanged, "$" included: a bare "$", a missing name
    // and a value that is too long. "LOG" without the "$" is not looked up although a value of
    // that name exists. FITS at 100 bytes and LONG at 122 enclose the size limit.
    const struct {
        const char16_t* pszAddress;
        std::u16string strResolved;
    } kCases[] = {
        {u"$LOG", u"127.0.0.1"}, {u"$", u"$"},        {u"$MISSING", u"$MISSING"}, {u"$LONG", u"$LONG"},
        {u"$FITS", strFits},     {u"LOG", u"LOG"},    {u"host.example", u"host.example"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(Utf16ToUtf8(c.pszAddress));
        std::u16string strResolved;
        // Resolving opens no socket, so the port of this temporary connection does not matter.
        CLXConnection(u"Alias", c.pszAddress, 1).ResolveAddress(strResolved);
        EXPECT_EQ(strResolved, c.strResolved);
    }

    // The alias is what the connection connects to.
    m_conn.m_strAddress = u"$LOG";
    ASSERT_TRUE(Subscribe());
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConnectionTest, TheRecordKeepsTheMarkOnlyWithTheReconnectPreferenceAndCopiesStartWhereTheOriginalWas)
{
    CLXConnection original(u"Saved", u"$LOG", 5150);
    original.m_guidPosition = Position(7);
    original.m_dwlLastTime = 133000000000000123ull;
    original.m_wLastBias = 120;
    original.m_filter.m_blInclusion = TRUE;
    // Any non-zero tick would do. The record keeps just whether the mark was set, so 4711 comes
    // back as 1.
    original.m_dwConnectTick = 4711;

    // The preference counts both when writing and when reading: the mark survives only if it was
    // on both times. It therefore has to be set before Write() and again before the reading
    // constructor.
    const struct {
        BOOL bReconnectWritten;
        BOOL bReconnectRead;
        DWORD dwMark;
    } kCases[] = {{TRUE, TRUE, 1}, {TRUE, FALSE, 0}, {FALSE, TRUE, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.bReconnectWritten << c.bReconnectRead);
        m_app.m_bReconnect = c.bReconnectWritten;
        CXStream xtrm(XTYPE_SUBSCRIBE, 'S', EX_LI_VERSION);
        original.Write(xtrm);
        // Write() only fills the stream. It has to be sealed and then verified before it can be
        // read back, as a received stream would be.
        xtrm.Seal(ENCRYPTION_TYPE_4BYTE);
        ASSERT_TRUE(xtrm.Verify());
        m_app.m_bReconnect = c.bReconnectRead;
        CLXConnection read(xtrm);
        EXPECT_EQ(read.m_strName, u"Saved");
        EXPECT_EQ(read.m_strAddress, u"$LOG");
        EXPECT_EQ(read.m_uPort, 5150u);
        EXPECT_EQ(read.m_guidPosition, Position(7));
        EXPECT_EQ(read.m_dwlLastTime, 133000000000000123ull);
        EXPECT_EQ(read.m_wLastBias, 120);
        EXPECT_TRUE(read.m_filter.m_blInclusion);
        EXPECT_EQ(read.m_dwConnectTick, c.dwMark);
        EXPECT_EQ(read.m_pxsock, nullptr);
    }

    // A record cut short is corrupt (more is cut than the pad bytes of the seal give back).
    CXStream xtrm(XTYPE_SUBSCRIBE, 'S', EX_LI_VERSION);
    original.Write(xtrm);
    xtrm.DropEnd(8);
    xtrm.Seal(ENCRYPTION_TYPE_4BYTE);
    ASSERT_TRUE(xtrm.Verify());
    EXPECT_THROW(CLXConnection cut(xtrm), CXException);

    const CLXConnection copy(original);
    EXPECT_EQ(copy.m_strName, u"Saved");
    EXPECT_EQ(copy.m_guidPosition, Position(7));
    EXPECT_TRUE(copy.m_filter.m_blInclusion);
    // Unlike a record read back, a copy drops the last time, the bias and the mark. It keeps the
    // name, the filter and the position, so it resumes at the same message but does not count as
    // connected before.
    EXPECT_EQ(copy.m_dwlLastTime, 0u);
    EXPECT_EQ(copy.m_wLastBias, 0);
    EXPECT_EQ(copy.m_dwConnectTick, 0u);
}

// ---- Against a real LXServer ----------------------------------------------------------------

class ConnectionServerTest : public ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        m_folder = MakeTestFolder("lxviewer-conn");
        ASSERT_FALSE(m_folder.empty());
        m_pServer = std::make_unique<e2e::CServerProcess>(m_folder / "server", "Test Server");
        ASSERT_TRUE(m_pServer->Start());
        // The base fixture built m_conn with the fake server's port. Nothing has connected yet, so
        // changing the port is enough to send it to the real server.
        m_conn.m_uPort = m_pServer->Port();
    }
    void TearDown() override
    {
        // The connection is closed before the server stops, so the server's end is not reported as
        // a close by the other side.
        ConnectionTest::TearDown();
        // SetUp() may have failed before the server was created, and TearDown() runs even then.
        if (m_pServer) {
            EXPECT_TRUE(m_pServer->StopCleanly());
        }
        m_pServer.reset();
        // Comes last so that a failed clean stop is already part of HasFailure() when the folder
        // is dealt with.
        e2e::EndTestFolder(m_folder, HasFailure());
    }

    // What a forwarder's subscription from the oldest message gets of the server (every field
    // of the messages but key and GUID), once it holds cMessages logged messages.
    std::vector<e2e::SERVER_MSG> ServerMessages(size_t cMessages)
    {
        std::vector<e2e::SERVER_MSG> msgs;
        const unsigned nPort = m_pServer->Port();
        // On a thread of its own: this thread's sockets are served by the Qt event loop.
        std::thread([&] {
            msgs = e2e::SubscribeFromTheOldest(
                       nPort,
                       [&](const std::vector<e2e::SERVER_MSG>& so) {
                           // Only logged messages count towards cMessages. The server's own
                           // notices come through the same subscription and would otherwise end
                           // the wait too early.
                           size_t c = 0;
                           for (const e2e::SERVER_MSG& m : so)
                               c += m.ulType != _LX_INTERNAL ? 1 : 0;
                           return c >= cMessages;
                       },
                       TRUE)
                       .msgs;
        }).join();
        // The condition above ignores notices but does not remove them, so they are taken out here
        // and callers can use plain indexes.
        std::erase_if(msgs, [](const e2e::SERVER_MSG& m) { return m.ulType == _LX_INTERNAL; });
        return msgs;
    }
    // The logged messages of the workspace (the server's own notices left out).
    std::vector<const CLogMsg*> Logged() const
    {
        // The pointers take no reference of their own. They are good only as long as the workspace
        // keeps the messages.
        std::vector<const CLogMsg*> aplm;
        for (ULONG i = 0; i < m_pDoc->m_aplmMessages.GetSize(); i++) {
            if (m_pDoc->m_aplmMessages[i]->m_ulType != _LX_INTERNAL)
                aplm.push_back(m_pDoc->m_aplmMessages[i]);
        }
        return aplm;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const CLogMsg* plm : Logged())
            texts.push_back(Utf16ToUtf8(std::u16string(plm->m_lxsMessage.View())));
        return texts;
    }

    std::filesystem::path m_folder;
    std::unique_ptr<e2e::CServerProcess> m_pServer;
};

TEST_F(ConnectionServerTest, MessagesLoggedWithLxlogArriveWithEveryField)
{
    ASSERT_EQ(m_pServer->Log({"--type", "warning", "--component", "Billing", "--context", "night run", "--file",
                              "/src/bill.cpp", "--line", "314", "first"}),
              0);
    ASSERT_EQ(m_pServer->Log({"--key", "AB", "--type", "error", "second, keyed"}), 0);
    // Neither keyless nor under a key of the workspace, so it must not arrive. It is logged before
    // "third" on purpose: once "third" is there, this one would have been there too.
    ASSERT_EQ(m_pServer->Log({"--key", "other", "not for this workspace"}), 0);
    ASSERT_EQ(m_pServer->Log({"third"}), 0);
    // Waits until the server holds all four messages before the viewer connects, so all of them
    // reach it as backlog.
    const std::vector<e2e::SERVER_MSG> server = ServerMessages(4);
    ASSERT_EQ(server.size(), 4u);

    ASSERT_TRUE(m_conn.Connect());
    ASSERT_TRUE(QTest::qWaitFor([this] { return Texts().size() >= 3 && Texts().back() == "third"; }, kWaitMs));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"first", "second, keyed", "third"}));
    const std::vector<const CLogMsg*> logged = Logged();
    EXPECT_EQ(e2e::ToServerMsg(*logged[0]).strFields, server[0].strFields);
    EXPECT_EQ(e2e::ToServerMsg(*logged[1]).strFields, server[1].strFields);
    // The indexes part here: server[2] is the message with the other key, which the workspace
    // never gets, so its third message is the server's fourth.
    EXPECT_EQ(e2e::ToServerMsg(*logged[2]).strFields, server[3].strFields);
    const CLogMsg* plm = logged[0];
    EXPECT_EQ(plm->m_lxsComponent.View(), u"Billing");
    EXPECT_EQ(plm->m_lxsContext.View(), u"night run");
    EXPECT_EQ(plm->m_lxsFile.View(), u"/src/bill.cpp");
    EXPECT_EQ(plm->m_ulLine, 314u);
    EXPECT_EQ(plm->m_ulType, _LX_WARNING);
    EXPECT_EQ(m_conn.m_strServerName, u"Test Server");
    EXPECT_NE(m_conn.m_dwServerVersion, 0u);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConnectionServerTest, AReconnectFromTheSavedPositionLosesAndRepeatsNothing)
{
    ASSERT_EQ(m_pServer->LogLines({"m1", "m2", "m3"}), 0);
    ASSERT_TRUE(m_conn.Connect());
    ASSERT_TRUE(QTest::qWaitFor([this] { return Texts().size() >= 3; }, kWaitMs));
    // The workspace closes its connections (the mark stays) and is saved with them.
    m_conn.Disconnect(FALSE);
    CXStream xtrm(XTYPE_WORKSPACE, 'F', EX_META_VERSION);
    m_conn.Write(xtrm);
    xtrm.Seal(ENCRYPTION_TYPE_4BYTE);
    ASSERT_TRUE(xtrm.Verify());
    // Stands for the workspace being opened again: the new connection knows nothing but what the
    // record holds, so the position has to come from there.
    CLXConnection reopened(xtrm);
    EXPECT_EQ(reopened.m_guidPosition, m_conn.m_guidPosition);
    // A null position would make the check above pass and mean nothing. It would also subscribe
    // from the oldest message on, as the first connect did, and bring m1 to m3 again.
    EXPECT_NE(reopened.m_guidPosition, GUID_NULL);

    ASSERT_EQ(m_pServer->LogLines({"m4", "m5"}), 0);
    ASSERT_TRUE(reopened.Connect());
    // The backlog comes in order, so a repeat of m1 to m3 would be there before m5.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Texts().empty() && Texts().back() == "m5"; }, kWaitMs));
    // Both connections feed the same workspace, so m1 to m3 are left from the first and m4 and m5
    // were added by the second.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"m1", "m2", "m3", "m4", "m5"}));
    // Nor did any of the server's own notices come twice.
    std::set<std::string> fields;
    // insert() reports false in its second value when an equal entry is already in the set, so any
    // message whose fields all repeat fails here, with its index.
    for (ULONG i = 0; i < m_pDoc->m_aplmMessages.GetSize(); i++)
        EXPECT_TRUE(fields.insert(e2e::ToServerMsg(*m_pDoc->m_aplmMessages[i]).strFields).second) << i;
    reopened.Disconnect(TRUE);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

} // namespace
