// The connection thread over loopback: connection threads started on accepted sockets, a
// running distribution thread feeding them, and clients on the message socket
// (tools/lxsubscribe's CSubscriber) or on plain sockets (subscriber/RawConversation.h).
#include "WorkerTestSupport.h"

#include "core/MessageBatch.h"
#include "core/ServerInfo.h"
#include "core/XTypes.h"
#include "platform/base/ComputerName.h"
#include "platform/base/Guid.h"
#include "platform/base/OSVersion.h"
#include "platform/registry/Registry.h"
#include "platform/base/TextConvert.h"
#include "platform/files/ChildProcess.h"
#include "server/ConnectionThread.h"
#include "server/UploadAddresses.h"
#include "support/BuiltProgram.h"
#include "support/HelloCases.h"
#include "support/Subscription.h"
#include "support/LoopbackListener.h"
#include "subscriber/RawConversation.h"
#include "subscriber/Subscriber.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

namespace {
// Counted in units of 100 ns since 1601. The subscriber program prints it as 2012-12-14T23:06:40,
// and message i lies i * 10 units, that is i microseconds, after it.
constexpr DWORDLONG kT0 = 130000000000000000ull; // a FILETIME in 2012
constexpr DWORD kWaitMs = 30000;

// The number i goes into the line, the text and the time, so a received message can be traced back
// to the one that was logged.
CLXRefPtr<CLogMsg> NewMsg(ULONG i, LPCWSTR pszKey = u"", ULONG ulType = _LX_INFO)
{
    CLXRefPtr<CLogMsg> plm(new CLogMsg);
    plm->m_ulType = ulType;
    plm->m_dwlGMT = kT0 + i * 10;
    plm->m_ulLine = i;
    plm->m_lxsKey = CLXString(pszKey);
    plm->m_lxsMachine = CLXString(u"CLIENTPC");
    plm->m_lxsComponent = CLXString(u"Component");
    plm->m_lxsMessage = CLXString(std::u16string(u"message ") + std::u16string(MTOW(std::to_string(i))));
    // Subscriptions name their position by message GUID, so each message needs one of its own.
    CoCreateGuid(&plm->m_guid);
    return plm;
}

std::vector<ULONG> Lines(const std::vector<CLogMsg*>& aplm)
{
    std::vector<ULONG> lines;
    for (const CLogMsg* plm : aplm)
        lines.push_back(plm->m_ulLine);
    return lines;
}

// The end is left out: Range(4, 10) gives 4 to 9, and equal bounds give an empty list.
std::vector<ULONG> Range(ULONG ulFirst, ULONG ulEnd)
{
    std::vector<ULONG> lines;
    for (ULONG i = ulFirst; i < ulEnd; i++)
        lines.push_back(i);
    return lines;
}

// Accepts connections on a loopback port and gives each to a connection thread, as the
// listening socket does.
class CAcceptor {
public:
    CAcceptor()
        : m_thread([this] {
              for (;;) {
                  // Blocks until a connection comes. Once the destructor has shut the listening
                  // socket down this fails, which is the loop's one way out.
                  const int fd = accept4(m_listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
                  if (fd < 0)
                      return;
                  // From here the connection belongs to its own thread; the loop neither waits for
                  // it nor closes the descriptor.
                  CConnectionThread::StartConnection(fd);
              }
          })
    {
    }
    ~CAcceptor()
    {
        // Wakes the thread out of accept4; without it the join would wait for good. The listener
        // itself must live on until the thread has ended.
        shutdown(m_listener.Fd(), SHUT_RDWR);
        m_thread.join();
    }
    unsigned Port() const { return m_listener.Port(); }

private:
    // Has to stay declared before the thread: members are built in that order, and the thread's
    // loop uses the listener at once. Destruction runs the other way, after the join.
    CLoopbackListener m_listener{true, 64};
    std::thread m_thread;
};

class CConnectionTest : public CRunningServerTest {
protected:
    void SetUp() override
    {
        CRunningServerTest::SetUp();
        Config().m_lxsServerName = CLXString(u"Test server");
        m_pAcceptor = std::make_unique<CAcceptor>();
    }
    void TearDown() override
    {
        // New connections are cut off first; otherwise a connection thread could start while the
        // base class is taking the server down.
        m_pAcceptor.reset();
        CRunningServerTest::TearDown();
    }

    unsigned Port() const { return m_pAcceptor->Port(); }

    // The whole range goes to Log in one call. Tests that care how messages are grouped therefore
    // split their ranges.
    static void LogRange(ULONG ulFirst, ULONG ulEnd, LPCWSTR pszKey = u"")
    {
        std::vector<CLXRefPtr<CLogMsg>> aplm;
        for (ULONG i = ulFirst; i < ulEnd; i++)
            aplm.push_back(NewMsg(i, pszKey));
        Log(aplm);
    }
    static CLXRefPtr<CLogMsg> Cached(ULONG i)
    {
        CCriticalSectionLock lock(gbls.m_csCache);
        // The counted reference keeps the message alive after the lock is released. The index
        // equals the message number as long as nothing else, such as a service message, was cached
        // before it.
        return CLXRefPtr<CLogMsg>(gbls.m_aplm[i]);
    }
    // The cached service messages of this code.
    static std::vector<CLXRefPtr<CLogMsg>> CachedServiceMsgs(ULONG ulCode)
    {
        CCriticalSectionLock lock(gbls.m_csCache);
        std::vector<CLXRefPtr<CLogMsg>> aplm;
        for (const CLXRefPtr<CLogMsg>& plm : gbls.m_aplm)
            if (plm->m_ulType == _LX_INTERNAL && plm->m_ulLine == ulCode)
                aplm.push_back(plm);
        return aplm;
    }
    // A subscriber connected and subscribed, whose first batch has come.
    std::unique_ptr<CSubscriber> Subscribe(const GUID& guidFrom, std::initializer_list<LPCWSTR> keys = {},
                                           const CFilter& filter = CFilter(), BOOL blForwarder = FALSE)
    {
        // Waiting for the first batch matters: with GUID_END, a message logged before the
        // subscription took effect would be missed.
        return SubscribeFirstBatch(Port(), guidFrom, keys, filter, blForwarder, kWaitMs);
    }

    std::unique_ptr<CAcceptor> m_pAcceptor;
};

// The strings, each with its NUL, and the empty string that ends the list.
std::u16string MultiSz(std::initializer_list<std::u16string_view> strings)
{
    std::u16string str;
    for (std::u16string_view s : strings) {
        str += s;
        str += u'\0';
    }
    return str + u'\0';
}

// The base-key value "Upload addresses", of this type.
void SetUploadAddresses(const std::u16string& str, DWORD dwType)
{
    // RegCreateKeyExW opens the key or creates it, so this works in a test that has not written a
    // base value yet.
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, STR_BASE_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and covers just the characters of the string, so terminators count only
    // where MultiSz has put them in.
    ASSERT_EQ(RegSetValueExW(hKey, STR_UPLOAD_ADDRESSES, 0, dwType, reinterpret_cast<const BYTE*>(str.data()),
                             static_cast<DWORD>(str.size() * sizeof(WCHAR))),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
}


// --- the conversation ----------------------------------------------------------------------

TEST_F(CConnectionTest, HelloIsAnsweredWithTheServerInformationAtThePeersVersion)
{
    char szComputer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD cch = sizeof szComputer;
    ASSERT_TRUE(GetComputerNameA(szComputer, &cch));
    // One conversation per case, because the peer's version is fixed when it opens. The server
    // announces its own version to each of them alike, while the header of the answer follows the
    // peer's.
    for (const HELLO_VERSION_CASE& c : kHelloVersionCases) {
        CRawConversation conv;
        ASSERT_TRUE(conv.Open(Port(), c.dwAnnounced));
        EXPECT_EQ(conv.GetServerVersion().dwVersion, EX_LI_VERSION);
        ASSERT_TRUE(conv.SendRequest(XTYPE_HELLO));
        XHEADER xhdr;
        CXStream xtrm(0, 0, 0);
        ASSERT_TRUE(conv.ReceiveStream(xhdr, xtrm)) << std::hex << c.dwAnnounced;
        EXPECT_EQ(xhdr.ulType, XTYPE_SERVER_INFO);
        EXPECT_EQ(xhdr.bFormat, 'V');
        EXPECT_EQ(xhdr.ulVersion, c.dwAnswered);
        EXPECT_EQ(xhdr.bCharSize, 2);
        EXPECT_EQ(xhdr.usEncryptionType, ENCRYPTION_TYPE_4BYTE);
        CServerInfo info;
        info.Read(xtrm);
        EXPECT_EQ(Text(info.m_lxsComputerName), szComputer);
        EXPECT_EQ(Text(info.m_lxsServerName), "Test server");
        EXPECT_EQ(info.m_dwVersion, GetOwnVersion());
        EXPECT_LT(xtrm.NumReadableBytesRemaining(), 4u); // the padding
    }
}

TEST_F(CConnectionTest, UnknownRequestIsAnsweredWithNoneAndTheConnectionStaysOpen)
{
    CRawConversation conv;
    ASSERT_TRUE(conv.Open(Port()));
    XHEADER xhdr;
    CXStream xtrm(0, 0, 0);
    for (ULONG ulType : {XTYPE_WORKSPACE, XTYPE_CACHE, XTYPE_SERVER_INFO, 99u}) {
        // The body has to be read off as well: left in the socket, these bytes would be taken for
        // the start of the next request.
        ASSERT_TRUE(conv.SendRequest(ulType, [](CXStream& x) { x.WriteULONG(7); }));
        ASSERT_TRUE(conv.ReceiveStream(xhdr, xtrm)) << ulType;
        EXPECT_EQ(xhdr.ulType, XTYPE_NONE);
        EXPECT_EQ(xhdr.bFormat, 'V');
        EXPECT_EQ(xhdr.ulVersion, EX_LI_VERSION);
        EXPECT_EQ(xhdr.ulSize, 4u);
        EXPECT_EQ(xtrm.ReadULONG(), 0u);
    }
    ASSERT_TRUE(conv.SendRequest(XTYPE_HELLO));
    ASSERT_TRUE(conv.ReceiveStream(xhdr, xtrm));
    EXPECT_EQ(xhdr.ulType, XTYPE_SERVER_INFO);
}

TEST_F(CConnectionTest, AnyFirstRequestEndsTheOpeningAndASilentPeerIsClosedAfterTheBound)
{
    // Shortened to 200 ms, and set before a connection is opened, so the test need not sit through
    // the usual bound.
    setenv("LEXVAN_OPENING_TIMEOUT_MS", "200", 1);
    struct Case {
        const char* name;
        ULONG ulType;
    } cases[] = {{"hello", XTYPE_HELLO}, {"subscription", XTYPE_SUBSCRIBE}, {"unknown type", 99}};
    std::vector<std::unique_ptr<CRawConversation>> apConvs;
    XHEADER xhdr;
    CXStream xtrm(0, 0, 0);
    for (const Case& c : cases) {
        apConvs.push_back(std::make_unique<CRawConversation>());
        ASSERT_TRUE(apConvs.back()->Open(Port())) << c.name;
        ASSERT_TRUE(apConvs.back()->SendRequest(c.ulType, [&](CXStream& x) {
            // Of the three requests the subscription alone gets a body: an empty filter, a count
            // of zero keys, and the position.
            if (c.ulType == XTYPE_SUBSCRIBE) {
                CFilter().Write(x);
                x.WriteULONG(0);
                x.WriteGUID(GUID_END);
            }
        }));
        ASSERT_TRUE(apConvs.back()->ReceiveStream(xhdr, xtrm)) << c.name;
    }
    CRawConversation silent;
    ASSERT_TRUE(silent.Connect(Port()));
    // The other connections were opened before this one, so when the server closes it their own
    // bound is past too.
    EXPECT_TRUE(silent.WaitForEnd());
    unsetenv("LEXVAN_OPENING_TIMEOUT_MS");
    // Past the bound the others are served as before.
    for (size_t i = 0; i < apConvs.size(); i++) {
        ASSERT_TRUE(apConvs[i]->SendRequest(XTYPE_HELLO)) << cases[i].name;
        // The subscribed connection may have message batches waiting ahead of the answer; they are
        // skipped.
        do {
            ASSERT_TRUE(apConvs[i]->ReceiveStream(xhdr, xtrm)) << cases[i].name;
        } while (xhdr.ulType == XTYPE_MESSAGES);
        EXPECT_EQ(xhdr.ulType, XTYPE_SERVER_INFO) << cases[i].name;
    }
    EXPECT_TRUE(WaitFor([&] { return DeliveryCount() == apConvs.size(); }));
}

// --- subscriptions -------------------------------------------------------------------------

TEST_F(CConnectionTest, PositionsChooseTheBacklog)
{
    LogRange(0, 10);
    // A position means "after this message", so holding number 3 leaves 4 to 9, six messages.
    const GUID guidHeld = Cached(3)->m_guid;
    const GUID guidNewest = Cached(9)->m_guid;

    auto pAll = Subscribe(GUID_NULL);
    auto pEnd = Subscribe(GUID_END);
    auto pAfter = Subscribe(guidHeld);
    ASSERT_TRUE(pAll->WaitForMessages(10, kWaitMs));
    ASSERT_TRUE(pAfter->WaitForMessages(6, kWaitMs));
    EXPECT_EQ(Lines(pAll->GetMessages()), Range(0, 10));
    EXPECT_EQ(Lines(pAfter->GetMessages()), Range(4, 10));
    EXPECT_EQ(pAll->GetBatches().back().guidPosition, guidNewest);
    EXPECT_EQ(pAfter->GetBatches().back().guidPosition, guidNewest);
    // GUID_END: no backlog, but the position right away: the newest cached message.
    ASSERT_EQ(pEnd->GetBatches().size(), 1u);
    EXPECT_EQ(pEnd->GetBatches()[0].aplm.GetSize(), 0u);
    EXPECT_EQ(pEnd->GetBatches()[0].guidPosition, guidNewest);
    EXPECT_EQ(pEnd->GetBatches()[0].xhdr.ulSize, 20u);

    // From now on every subscriber gets each new message, in order.
    LogRange(10, 13);
    for (CSubscriber* pSub : {pAll.get(), pEnd.get(), pAfter.get()}) {
        // What each had before the new messages: the whole backlog of 10, the 6 after number 3, or
        // none.
        const size_t cBefore = pSub == pAll.get() ? 10 : pSub == pAfter.get() ? 6 : 0;
        ASSERT_TRUE(pSub->WaitForMessages(cBefore + 3, kWaitMs));
        const std::vector<CLogMsg*> aplm = pSub->GetMessages();
        EXPECT_EQ(Lines(std::vector<CLogMsg*>(aplm.end() - 3, aplm.end())), Range(10, 13));
        EXPECT_EQ(pSub->GetBatches().back().guidPosition, Cached(12)->m_guid);
        EXPECT_EQ(pSub->GetBatches().back().xhdr.bFormat, 'V');
        EXPECT_EQ(pSub->GetBatches().back().aplm[0]->m_guid, GUID_NULL); // viewers get no GUIDs
    }
}

TEST_F(CConnectionTest, UnknownPositionGetsTheMissedNoticeFirst)
{
    LogRange(0, 5);
    // A fresh GUID names no cached message, like a position whose message has left the cache.
    GUID guidGone;
    CoCreateGuid(&guidGone);
    auto pSub = Subscribe(guidGone);
    // The notice and then the five cached messages: with its place lost, the subscriber gets the
    // whole cache.
    ASSERT_TRUE(pSub->WaitForMessages(6, kWaitMs));
    const std::vector<CLogMsg*> aplm = pSub->GetMessages();
    const CLogMsg& notice = *aplm[0];
    EXPECT_EQ(notice.m_ulType, _LX_INTERNAL);
    EXPECT_EQ(notice.m_ulLine, 1019u);
    EXPECT_EQ(Text(notice.m_lxsComponent), "Message server");
    EXPECT_EQ(Text(notice.m_lxsMachine), "SERVER");
    EXPECT_TRUE(notice.m_lxsMessage.IsEmpty());
    EXPECT_EQ(notice.m_dwlGMT, kT0 - 1); // 100 ns before the oldest cached message
    EXPECT_EQ(Lines(std::vector<CLogMsg*>(aplm.begin() + 1, aplm.end())), Range(0, 5));
    EXPECT_EQ(pSub->GetBatches().back().guidPosition, Cached(4)->m_guid);
}

TEST_F(CConnectionTest, KeysChooseTheConsumers)
{
    auto pWithKey = Subscribe(GUID_END, {u"K1"});
    auto pWithout = Subscribe(GUID_END);
    auto pForwarder = Subscribe(GUID_END, {}, CFilter(), TRUE);
    // A viewer gets messages without a key and those with a key it named; a forwarder gets them
    // whatever their key. So K1 reaches two of the three subscribers, the message without a key
    // all three, and K2 the forwarder.
    Log({NewMsg(0, u"K1"), NewMsg(1), NewMsg(2, u"K2")});
    Log({NewMsg(3)}); // the last: everybody has seen everything before it

    ASSERT_TRUE(pWithKey->WaitForMessages(3, kWaitMs));
    ASSERT_TRUE(pWithout->WaitForMessages(2, kWaitMs));
    ASSERT_TRUE(pForwarder->WaitForMessages(4, kWaitMs));
    EXPECT_EQ(Lines(pWithKey->GetMessages()), (std::vector<ULONG>{0, 1, 3}));
    EXPECT_EQ(Lines(pWithout->GetMessages()), (std::vector<ULONG>{1, 3}));
    EXPECT_EQ(Lines(pForwarder->GetMessages()), (std::vector<ULONG>{0, 1, 2, 3}));
    // A forwarder's batches have format 'S' and carry keys and GUIDs.
    const std::vector<CLogMsg*> aplm = pForwarder->GetMessages();
    EXPECT_EQ(pForwarder->GetBatches().back().xhdr.bFormat, 'S');
    EXPECT_EQ(Text(aplm[0]->m_lxsKey), "K1");
    EXPECT_EQ(Text(aplm[2]->m_lxsKey), "K2");
    EXPECT_EQ(aplm[3]->m_guid, Cached(3)->m_guid);
    // A viewer's position passes messages it does not get.
    pWithout->Pump(100);
    EXPECT_EQ(pWithout->GetBatches().back().guidPosition, Cached(3)->m_guid);
}

TEST_F(CConnectionTest, RejectingFilterGetsThePositionAfterMoreThan500PassedOver)
{
    // With a filter that rejects everything, no delivered message can move the position along, so
    // the server has to send it by itself now and then.
    auto pSub = Subscribe(GUID_END, {}, RejectAll());
    ASSERT_EQ(pSub->GetBatches().size(), 1u); // the position right after the subscription
    // 300 and 200 make exactly 500 passed over, which is not yet enough; the single message
    // numbered 500 makes 501 and brings the second batch.
    LogRange(0, 300);
    LogRange(300, 500);
    pSub->Pump(300);
    EXPECT_EQ(pSub->GetBatches().size(), 1u) << "500 passed over: no position yet";
    LogRange(500, 501);
    ASSERT_TRUE(pSub->WaitForBatches(2, kWaitMs));
    const SUBSCRIBER_BATCH& batch = pSub->GetBatches()[1];
    EXPECT_EQ(batch.aplm.GetSize(), 0u);
    EXPECT_EQ(batch.guidPosition, Cached(500)->m_guid);
    // The count starts again.
    LogRange(501, 1001);
    // Another 500, numbers 501 to 1000, so the same threshold is again reached but not passed.
    pSub->Pump(300);
    EXPECT_EQ(pSub->GetBatches().size(), 2u);
    EXPECT_EQ(pSub->GetMessageCount(), 0u);
}

TEST_F(CConnectionTest, BatchesStopAtTheFirstRecordThatReachesTheStreamSize)
{
    gbls.m_pConfig->m_ulStreamSize = 25000;
    LogRange(0, 2000);
    auto pSub = Subscribe(GUID_NULL);
    ASSERT_TRUE(pSub->WaitForMessages(2000, kWaitMs));
    const std::vector<SUBSCRIBER_BATCH>& aBatches = pSub->GetBatches();
    ASSERT_GT(aBatches.size(), 2u);
    // The last batch is left out because it may end for want of messages, below the size.
    for (size_t i = 0; i + 1 < aBatches.size(); i++) {
        const SUBSCRIBER_BATCH& batch = aBatches[i];
        // Rewrite the batch without its last message: that body was still below the size.
        CXStream xtrm(XTYPE_MESSAGES, 'V', EX_LI_VERSION);
        CMessageBatchWriter writer(xtrm, CLogMsg::formServer);
        for (ULONG j = 0; j + 1 < batch.aplm.GetSize(); j++)
            writer.Add(*batch.aplm[j]);
        EXPECT_LT(xtrm.GetSize(), 25000u) << i;
        writer.Add(*batch.aplm[batch.aplm.GetSize() - 1]);
        EXPECT_GE(xtrm.GetSize(), 25000u) << i;
        // The line number serves as the cache index, since these messages are the first in the
        // cache.
        EXPECT_EQ(batch.guidPosition, Cached(batch.aplm[batch.aplm.GetSize() - 1]->m_ulLine)->m_guid) << i;
    }
    EXPECT_EQ(aBatches.back().guidPosition, Cached(1999)->m_guid);
    EXPECT_EQ(Lines(pSub->GetMessages()), Range(0, 2000));
}

TEST_F(CConnectionTest, SubscribersThatShareEncodingsEachGetTheBytesOfTheirOwnBatches)
{
    gbls.m_pConfig->m_ulStreamSize = 3000;
    // Two viewers select the same messages, a third also those of key K1, and a forwarder's
    // connection everything in batches of format 'S'.
    std::unique_ptr<CSubscriber> apSub[] = {Subscribe(GUID_END), Subscribe(GUID_END), Subscribe(GUID_END, {u"K1"}),
                                            Subscribe(GUID_END, {}, CFilter(), TRUE)};
    // The inner loop moves i on by a count that changes: 50, then 100, then 200 messages. The
    // logged arrays thus have different sizes and need not line up with the batches.
    for (ULONG i = 0; i < 3000;) {
        std::vector<CLXRefPtr<CLogMsg>> aplm;
        for (const ULONG ulEnd = std::min<ULONG>(i + 50 + i % 170, 3000); i < ulEnd; i++)
            aplm.push_back(NewMsg(i, i % 3 == 0 ? u"K1" : u""));
        Log(aplm);
    }
    // The 2000 numbers that are no multiple of 3; the multiples carry K1.
    std::vector<ULONG> aulWithoutKey;
    for (ULONG i = 0; i < 3000; i++)
        if (i % 3 != 0)
            aulWithoutKey.push_back(i);
    // Null stands for everything: the third subscriber named K1, the one key in use, and the
    // fourth is a forwarder.
    const std::vector<ULONG>* apExpected[] = {&aulWithoutKey, &aulWithoutKey, nullptr, nullptr};
    const std::vector<ULONG> aulAll = Range(0, 3000);
    for (size_t k = 0; k < 4; k++) {
        const std::vector<ULONG>& aulExpected = apExpected[k] ? *apExpected[k] : aulAll;
        ASSERT_TRUE(apSub[k]->WaitForMessages(aulExpected.size(), kWaitMs)) << k;
        EXPECT_EQ(Lines(apSub[k]->GetMessages()), aulExpected) << k;
        // Each batch as the connection would have written it alone: its size and checksum.
        for (const SUBSCRIBER_BATCH& batch : apSub[k]->GetBatches()) {
            CXStream xtrm(XTYPE_MESSAGES, batch.xhdr.bFormat, batch.xhdr.ulVersion);
            CMessageBatchWriter writer(xtrm, CLogMsg::formServer);
            for (const CLXRefPtr<CLogMsg>& plm : batch.aplm)
                writer.Add(*plm);
            writer.EndBatch(batch.guidPosition);
            // Sealing comes last, when the position is in, since the header's checksum has to
            // cover the finished body.
            xtrm.Seal(ENCRYPTION_TYPE_4BYTE);
            ASSERT_EQ(batch.xhdr.ulSize, xtrm.GetSize()) << k;
            ASSERT_EQ(batch.xhdr.ulChecksum, xtrm.GetHeader().ulChecksum) << k;
        }
    }
}

TEST_F(CConnectionTest, ASecondSubscriptionStartsOver)
{
    auto pSub = Subscribe(GUID_END);
    LogRange(0, 3);
    ASSERT_TRUE(pSub->WaitForMessages(3, kWaitMs));
    // Again, from the oldest message and keeping only the second one.
    CFilter filter;
    // The filter includes what contains "message 1": of the cached 0, 1 and 2 that is 1, and of 3
    // to 11 it is 10 and 11.
    CLXRefPtr<CSelector> pSel(new CSelector);
    pSel->m_lxsMessage = CLXString(u"message 1");
    filter.m_asMain.Add(pSel);
    filter.m_blInclusion = TRUE;
    ASSERT_TRUE(pSub->Subscribe(filter, CLXStringArray(), GUID_NULL));
    ASSERT_TRUE(pSub->WaitForMessages(4, kWaitMs));
    LogRange(3, 12);
    ASSERT_TRUE(pSub->WaitForMessages(6, kWaitMs));
    pSub->Pump(100);
    EXPECT_EQ(Lines(pSub->GetMessages()), (std::vector<ULONG>{0, 1, 2, 1, 10, 11}));
}

TEST_F(CConnectionTest, SixtyFourViewersEachGetEveryMessageAndTheStopEndsThemAll)
{
    std::vector<std::unique_ptr<CSubscriber>> apSub;
    for (int i = 0; i < 64; i++)
        apSub.push_back(Subscribe(GUID_END));
    for (ULONG i = 0; i < 2000; i += 250)
        LogRange(i, i + 250);
    // The subscribers share this thread: a wait for one serves them all.
    for (const auto& pSub : apSub) {
        ASSERT_TRUE(pSub->WaitForMessages(2000, kWaitMs));
        EXPECT_EQ(Lines(pSub->GetMessages()), Range(0, 2000));
    }
    gbls.SetState(SERVER_STOPPED);
    ASSERT_EQ(DeliveryCount(), 64u);
    // One call reaches all 64 connection threads. Each has to take itself off the delivery list on
    // its way out, which is what the final count of 0 shows.
    gbls.m_rtl.PostToAll(MSG_DIST_STOP, 0, 0);
    EXPECT_TRUE(gbls.m_thdmgr.WaitOnThreads(10000));
    EXPECT_EQ(DeliveryCount(), 0u);
}

// --- uploads -------------------------------------------------------------------------------

class CUploadTest : public CConnectionTest {
protected:
    void SetUp() override
    {
        CConnectionTest::SetUp();
        // The configuration file that an upload replaces.
        std::ofstream(ConfigFile()) << "old";
        // Uploads save to the file named here. It has to exist, because a save backs up the old
        // file first.
        SetBase(STR_CONFIG_PATH, ConfigFile());
    }
    std::string ConfigFile() const { return (Root() / "server.lxc").string(); }
    // Uploads a configuration with these restart flags; the result, or -1 without one.
    static LONG Upload(CSubscriber& sub, ULONG ulRestart)
    {
        CServerConfig config;
        config.m_ulIPCBufferSize = 77777;
        config.m_ulRestart = ulRestart;
        // Counted first, so that an answer to an earlier upload on the same connection is not
        // taken for this one's.
        const size_t cBefore = sub.GetAnswers().size();
        if (!sub.Upload(config) || !sub.WaitForAnswers(cBefore + 1, kWaitMs))
            return -1;
        const SUBSCRIBER_ANSWER& answer = sub.GetAnswers().back();
        EXPECT_EQ(answer.xhdr.ulType, XTYPE_CONFIG_RESULT);
        EXPECT_EQ(answer.xhdr.bFormat, 'V');
        EXPECT_GE(answer.abBody.size(), 4u);
        // Four bytes, highest first: 00 00 00 05 gives 5, ERROR_ACCESS_DENIED. A shorter body
        // counts as no result.
        return answer.abBody.size() < 4 ? -1
                                         : static_cast<LONG>(answer.abBody[0] << 24 | answer.abBody[1] << 16 |
                                                             answer.abBody[2] << 8 | answer.abBody[3]);
    }
    // The main-thread messages posted so far (waiting for at least n).
    std::vector<UINT> MainMessageIds(size_t n = 0)
    {
        std::vector<UINT> aMessages;
        for (const MSG& msg : MainMessages(n))
            aMessages.push_back(msg.message);
        return aMessages;
    }
};

TEST_F(CUploadTest, RestartFlagsActWhenTheUploaderCloses)
{
    const struct {
        ULONG ulRestart;
        std::vector<UINT> aExpected;
    } cases[] = {
        {0, {}},
        {CONFIG_RESTART_SERVER, {MSG_MAIN_RESTART}},
        {CONFIG_REBOOT_MACHINE, {MSG_MAIN_REBOOT}},
        {CONFIG_RESTART_SERVER | CONFIG_REBOOT_MACHINE, {MSG_MAIN_REBOOT}}, // the reboot only
    };
    for (const auto& c : cases) {
        // Messages of earlier cases stay in the list, so only what lies behind this count belongs
        // to the case.
        const size_t cBefore = MainMessageIds().size();
        CSubscriber sub;
        ASSERT_TRUE(sub.Connect("127.0.0.1", Port(), kWaitMs));
        EXPECT_EQ(Upload(sub, c.ulRestart), 0);
        sub.Pump(50);
        EXPECT_EQ(MainMessageIds().size(), cBefore) << "nothing before the close";
        sub.Close();
        ASSERT_TRUE(WaitFor([] { return DeliveryCount() == 0; }));
        // Waits for the expected number but returns all there is, so a surplus message would fail
        // the comparison.
        const std::vector<UINT> aAll = MainMessageIds(cBefore + c.aExpected.size());
        EXPECT_EQ(std::vector<UINT>(aAll.begin() + static_cast<ptrdiff_t>(cBefore), aAll.end()), c.aExpected)
            << c.ulRestart;
    }
}

TEST_F(CUploadTest, OnlyListedAddressesMayUpload)
{
    SetUploadAddresses(MultiSz({u"10.1.2.3", u"127.0.0.1"}), REG_MULTI_SZ);
    CSubscriber sub;
    ASSERT_TRUE(sub.Connect("127.0.0.1", Port(), kWaitMs, "127.0.0.2"));
    // The refusal is an ordinary answer to the upload, not a broken connection, and the reboot
    // flag sent along has no effect either.
    EXPECT_EQ(Upload(sub, CONFIG_REBOOT_MACHINE), static_cast<LONG>(ERROR_ACCESS_DENIED));
    sub.Close();
    ASSERT_TRUE(WaitFor([] { return DeliveryCount() == 0; }));
    EXPECT_EQ(MainMessageIds(), std::vector<UINT>{}) << "nothing restarted";
    EXPECT_EQ(ReadFile(ConfigFile()), "old") << "nothing saved";
    EXPECT_FALSE(GetText(STR_BASE_KEY, STR_IPC_BUFFER_SIZE)) << "nothing applied";
    bool blReported = false;
    for (const auto& line : EventLines())
        blReported |= line.size() >= 7 && line[4] == "0xC0000195" && line[6].find("127.0.0.2") != std::string::npos;
    EXPECT_TRUE(blReported);

    CSubscriber subListed;
    ASSERT_TRUE(subListed.Connect("127.0.0.1", Port(), kWaitMs, "127.0.0.1"));
    EXPECT_EQ(Upload(subListed, 0), 0);
    EXPECT_NE(ReadFile(ConfigFile()), "old");
    EXPECT_EQ(GetText(STR_BASE_KEY, STR_IPC_BUFFER_SIZE), "77777");
    EXPECT_TRUE(FolderEntries(TmpDir()).empty()) << "no backup left";
}

TEST_F(CServerTest, UploadAddressesAreExactAndDefaultToLoopback)
{
    // No value: loopback only.
    EXPECT_TRUE(IsUploadAllowedFrom("127.0.0.1"));
    EXPECT_TRUE(IsUploadAllowedFrom("127.200.0.9"));
    EXPECT_FALSE(IsUploadAllowedFrom("10.0.0.1"));
    EXPECT_FALSE(IsUploadAllowedFrom(""));
    // A list: exactly its addresses; entries that are no address are ignored.
    SetUploadAddresses(MultiSz({u"192.168.7.7", u"bogus", u" 127.0.0.1"}), REG_MULTI_SZ);
    EXPECT_TRUE(IsUploadAllowedFrom("192.168.7.7"));
    EXPECT_FALSE(IsUploadAllowedFrom("192.168.7.70"));
    // The entry with a leading space is no address, and with a list in place loopback has no
    // default to fall back on.
    EXPECT_FALSE(IsUploadAllowedFrom("127.0.0.1"));
    // An empty list, or a value of another type: nobody.
    SetUploadAddresses(MultiSz({}), REG_MULTI_SZ);
    // A value that exists but lists nothing differs from no value at all: the default does not
    // apply.
    EXPECT_FALSE(IsUploadAllowedFrom("127.0.0.1"));
    SetUploadAddresses(u"127.0.0.1", REG_SZ);
    EXPECT_FALSE(IsUploadAllowedFrom("127.0.0.1"));
}

// --- the test subscriber as a program ----------------------------------------------------------

// Runs tools/lxsubscribe with the arguments: its exit status and standard output.
std::pair<int, std::string> RunSubscriber(std::vector<std::string> args)
{
    CChildProcess::SETUP setup;
    setup.argv = {BuiltProgram("tools/lxsubscribe").string()};
    setup.argv.insert(setup.argv.end(), args.begin(), args.end());
    setup.out = CChildProcess::Output::capture;
    const CChildProcess::RESULT run = CChildProcess::Run(setup);
    return {run.nStatus, run.strOut};
}

TEST_F(CConnectionTest, TheSubscriberProgramPrintsOneLinePerMessage)
{
    // Types by name where they have one; every control character escaped.
    CLXRefPtr<CLogMsg> plm = NewMsg(7, u"K1", _LX_WARNING);
    plm->m_lxsMessage = CLXString(u"tab\there\nand \\ back \x1b[31mred\x7f");
    // The middle message has K1 and the last a key that the first run does not ask for, so that
    // run prints two of the three.
    Log({NewMsg(1), plm, NewMsg(2, u"K2", 0x10000)});
    const std::string strPort = std::to_string(Port());

    auto [status, out] = RunSubscriber({"--port", strPort, "--key", "K1", "--count", "2", "--meta"});
    EXPECT_EQ(status, 0);
    char szComputer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD cch = sizeof szComputer;
    ASSERT_TRUE(GetComputerNameA(szComputer, &cch));
    char szVersion[16];
    std::snprintf(szVersion, sizeof szVersion, "0x%08X", GetOwnVersion());
    // --meta adds the lines that begin with #. The GUID column is all zeros because viewers get no
    // GUIDs, yet the batch line gives the position, which is already message 2, passed over for
    // its key K2.
    EXPECT_EQ(out, std::string("# server\t") + szComputer + "\tTest server\t" + szVersion + "\n" +
                       "info\t2012-12-14T23:06:40.0000010Z\t0\tCLIENTPC\t\t0\t0\t\t\t1\tComponent\t\t\t"
                       "{00000000-0000-0000-0000-000000000000}\tmessage 1\n"
                       "warning\t2012-12-14T23:06:40.0000070Z\t0\tCLIENTPC\t\t0\t0\t\t\t7\tComponent\t\t\t"
                       "{00000000-0000-0000-0000-000000000000}\ttab\\there\\nand \\\\ back \\x1b[31mred\\x7f\n" +
                       "# batch\t2\t" + "{" + [&] {
                           char sz[40];
                           const GUID& g = Cached(2)->m_guid;
                           std::snprintf(sz, sizeof sz, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1,
                                         g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                                         g.Data4[5], g.Data4[6], g.Data4[7]);
                           return std::string(sz);
                       }() + "}\n");

    // As a forwarder: every message, with its key; a filter on the text.
    std::tie(status, out) = RunSubscriber({"--port", strPort, "--forwarder", "--match", "message=message", "--count", "2"});
    // The match leaves out the warning, whose text lacks the word, so the two messages are numbers
    // 1 and 2.
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("\tK2\t"), std::string::npos) << out;
    EXPECT_NE(out.find("\n0x00010000\t"), std::string::npos) << out; // a type without a name: its number
    EXPECT_EQ(out.find("tab"), std::string::npos) << out;

    // New messages only, none coming: the timeout ends it.
    std::tie(status, out) = RunSubscriber({"--port", strPort, "--from", "end", "--timeout", "1"});
    EXPECT_EQ(status, 3);
    EXPECT_EQ(out, "");
    // A position by GUID, with or without its braces, in either case; anything else is refused.
    for (const char* psz : {"508527AC-33ED-4AD0-9334-146606C2C450", "{508527ac-33ed-4ad0-9334-146606c2c450}"})
        EXPECT_EQ(RunSubscriber({"--port", strPort, "--from", psz, "--timeout", "1"}).first, 3) << psz;
    // Status 2 marks a refused argument. The three are no GUID at all, a GUID cut short, and an
    // opening brace without its partner.
    for (const char* psz : {"nowhere", "508527AC-33ED-4AD0-9334", "{508527AC-33ED-4AD0-9334-146606C2C450"})
        EXPECT_EQ(RunSubscriber({"--from", psz}).first, 2) << psz;
}

// --- the end of a connection ---------------------------------------------------------------

TEST_F(CConnectionTest, EndsOfTheConnectionAndTheirServiceMessages)
{
    {
        // An orderly close after a subscription: no service message.
        auto pSub = Subscribe(GUID_END);
        pSub->Close();
        // Each block waits for its connection to be gone before the next begins, so the service
        // messages counted at the end can be assigned to one cause each.
        ASSERT_TRUE(WaitFor([] { return DeliveryCount() == 0; }));
    }
    {
        // A reset: "Socket close error", from a message viewer.
        CRawConversation conv;
        ASSERT_TRUE(conv.Open(Port()));
        ASSERT_TRUE(conv.SendRequest(XTYPE_SUBSCRIBE, [](CXStream& x) {
            CFilter().Write(x);
            x.WriteULONG(0);
            x.WriteGUID(GUID_END);
        }));
        XHEADER xhdr;
        CXStream xtrm(0, 0, 0);
        // The first answer shows that the subscription was taken in; by then the server knows its
        // peer as a message viewer, the context expected below.
        ASSERT_TRUE(conv.ReceiveStream(xhdr, xtrm));
        conv.Abort();
        ASSERT_TRUE(WaitFor([] { return DeliveryCount() == 0; }));
    }
    {
        // A header with a wrong complement: the conversation fails, nothing after it is read.
        CRawConversation conv;
        ASSERT_TRUE(conv.Open(Port()));
        CXStream xtrm(XTYPE_HELLO, 'S', EX_LI_VERSION);
        xtrm.Seal(ENCRYPTION_TYPE_4BYTE);
        BYTE abHeader[XHEADER::WIRE_SIZE];
        xtrm.GetHeader().Store(abHeader);
        abHeader[31] ^= 1; // the format letter's complement
        ASSERT_TRUE(conv.Send(abHeader, sizeof abHeader));
        EXPECT_TRUE(conv.WaitForEnd());
        ASSERT_TRUE(WaitFor([] { return DeliveryCount() == 0; }));
    }
    // Service messages go through the distribution into the cache, so they may come later than the
    // end of the connection.
    ASSERT_TRUE(WaitFor([] { return !CachedServiceMsgs(1105).empty() && !CachedServiceMsgs(1101).empty(); }));
    const std::vector<CLXRefPtr<CLogMsg>> aplmClose = CachedServiceMsgs(1105);
    ASSERT_EQ(aplmClose.size(), 1u);
    // 10054 is the Windows Sockets code for a connection reset by the peer.
    EXPECT_EQ(Text(aplmClose[0]->m_lxsMessage), "Socket close error 10054.");
    EXPECT_EQ(Text(aplmClose[0]->m_lxsContext), "Message viewer");
    const std::vector<CLXRefPtr<CLogMsg>> aplmHeader = CachedServiceMsgs(1101);
    ASSERT_EQ(aplmHeader.size(), 1u);
    EXPECT_EQ(Text(aplmHeader[0]->m_lxsContext), ""); // not yet identified
    bool blReported = false;
    for (const auto& line : EventLines())
        blReported |= line.size() >= 7 && line[4] == "0xC0000193" && line[6] == "The data is corrupt.";
    EXPECT_TRUE(blReported);
}

TEST_F(CConnectionTest, StopGivesUpASendToAPeerThatDoesNotRead)
{
    // A backlog far larger than the socket buffers, to a peer that never reads.
    std::vector<CLXRefPtr<CLogMsg>> aplm;
    const std::u16string strLong(2000, u'x');
    // 5000 messages of more than 2000 characters each make over 10 million characters, and the
    // client reads none of them.
    for (ULONG i = 0; i < 5000; i++) {
        aplm.push_back(NewMsg(i));
        aplm.back()->m_lxsMessage = CLXString(std::u16string_view(strLong + MTOW(std::to_string(i))));
    }
    Log(aplm);
    CRawConversation conv;
    ASSERT_TRUE(conv.Open(Port()));
    ASSERT_TRUE(conv.SendRequest(XTYPE_SUBSCRIBE, [](CXStream& x) {
        CFilter().Write(x);
        x.WriteULONG(0);
        x.WriteGUID(GUID_NULL);
    }));
    // The thread sends until the buffers are full, and then waits in its send.
    size_t cbPending = 0;
    ASSERT_TRUE(WaitFor([&] {
        const size_t cb = conv.PendingBytes();
        // Steady means two equal readings in a row, about 50 ms apart, and not zero, which would
        // be the time before the first byte.
        const bool blSteady = cb > 0 && cb == cbPending;
        cbPending = cb;
        Sleep(50);
        return blSteady;
    }));
    ASSERT_EQ(DeliveryCount(), 1u);
    {
        // The lock keeps the list and its entry from changing while the message is posted.
        CCriticalSectionLock lock(gbls.m_rtl.m_csDelivery);
        gbls.m_rtl.m_aprtDelivery[0]->PostThreadMessage(MSG_DIST_STOP, 0, 0);
    }
    // A thread blocked in a send does not get round to its message queue, so the stop has to break
    // the send as well. If it did not, this wait would run out.
    EXPECT_TRUE(gbls.m_thdmgr.WaitOnThreads(10000));
    EXPECT_EQ(DeliveryCount(), 0u);
}

// --- the delivery logic alone ----------------------------------------------------------------

// A delivery thread whose consumer takes at most three messages per hand-off.
class CThreeAtATime : public CDeliveryThread {
public:
    CThreeAtATime()
    {
        // The object lives on the test's stack, so the thread must not delete it when it ends.
        m_bAutoDelete = FALSE;
        m_iType = RT_TYPE_VIEWER;
    }
    void CancelBlocking() override {}
    BOOL SendPosition() override { return TRUE; }
    ULONG SendMessages() override
    {
        std::lock_guard lock(m_mtx);
        // Noted before anything is taken: the successive sizes show how much was left for each
        // hand-off.
        m_aQueued.push_back(m_aplm.GetSize());
        return std::min<ULONG>(3, m_aplm.GetSize());
    }
    BOOL SendPositionIfIdle() override { return TRUE; }
    BOOL InitInstance() override { return TRUE; }

    std::vector<ULONG> Queued()
    {
        std::lock_guard lock(m_mtx);
        return m_aQueued;
    }

private:
    std::mutex m_mtx;
    std::vector<ULONG> m_aQueued;
};

// A delivery thread whose consumer takes one message per hand-off, called here directly.
class COneAtATime : public CDeliveryThread {
public:
    COneAtATime()
    {
        m_bAutoDelete = FALSE;
        m_iType = RT_TYPE_VIEWER;
        m_blActive = TRUE;
    }
    void CancelBlocking() override {}
    BOOL SendPosition() override { return TRUE; }
    // The result is the number taken from the front of the queue. It is a fixed 1, so each
    // OnNewData call in the tests delivers one message.
    ULONG SendMessages() override { return 1; }
    BOOL SendPositionIfIdle() override { return TRUE; }
    BOOL InitInstance() override { return TRUE; }
    using CDeliveryThread::CountToBatchEnd;
    using CDeliveryThread::OnNewData;
};

TEST_F(CServerTest, AQueuesFirstBatchEndsWhereTheArrayHoldingItsFirstMessageEnds)
{
    gbls.SetState(SERVER_RUNNING);
    COneAtATime thread;
    for (ULONG n : {3, 2}) {
        auto paplm = std::make_shared<CMessageBatch>();
        paplm->m_blNoKeys = true;
        for (ULONG i = 0; i < n; i++)
            paplm->Add(NewMsg(i));
        thread.m_apaplmBatches.push_back(std::move(paplm));
    }
    // Each call selects what is queued and delivers one message.
    for (ULONG ulExpected : {2, 1, 2, 1}) {
        // Five messages are queued as 3 and 2. After one delivery 2 are left of the first array,
        // then 1; the third delivery uses it up, and the count moves on to the 2 of the second,
        // then 1.
        thread.OnNewData(0, 0);
        EXPECT_EQ(thread.CountToBatchEnd(), ulExpected);
    }
}

TEST_F(CServerTest, ASelectionHoldsItsMessagesUntilDeliveredAndASparseOneNotItsWholeBatch)
{
    gbls.SetState(SERVER_RUNNING);
    // Ten messages, every other one with the wanted key, besides these references.
    CLXRefArray<CLogMsg> aplmOwn;
    for (ULONG i = 0; i < 10; i++)
        aplmOwn.Add(NewMsg(i, i % 2 ? u"WANTED" : u"OTHER"));
    // One reference is the test's own, so 1 means let go by the thread and 2 means still held.
    auto counts = [&] {
        std::vector<LONG> al;
        for (const CLXRefPtr<CLogMsg>& plm : aplmOwn)
            al.push_back(plm->GetRefCount());
        return al;
    };
    const struct {
        const char* name;
        std::vector<const char16_t*> apszKeys; // the consumer's keys
        bool blKeyless;                         // messages 3 and 4 without a key
        std::vector<LONG> alWhileQueued;
    } cases[] = {
        // Half or more taken: the batch is held whole until the last taken one is delivered.
        {"every message", {u"WANTED", u"OTHER"}, false, std::vector<LONG>(10, 2)},
        {"every other message", {u"WANTED"}, false, std::vector<LONG>(10, 2)},
        // Less than half (the two without a key): those alone are held, together.
        {"two messages in ten", {u"NONE"}, true, {1, 1, 1, 2, 2, 1, 1, 1, 1, 1}},
        // A batch known to have no key is taken whole without a look at its messages.
        {"a batch without keys", {}, true, std::vector<LONG>(10, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        COneAtATime thread;
        CLXStringArray alxsKeys;
        for (const char16_t* psz : c.apszKeys)
            alxsKeys.Add(psz);
        thread.m_palxsKeys = &alxsKeys;
        const bool blNoKeys = c.apszKeys.empty();
        // Number 4 gets WANTED although it is even, so the second case takes 1, 3, 4, 5, 7 and 9,
        // six of ten, and is past the half. In the third case 3 and 4 have no key and the others
        // match nothing.
        for (ULONG i = 0; i < 10; i++)
            aplmOwn[i]->m_lxsKey = CLXString(blNoKeys || (c.blKeyless && (i == 3 || i == 4)) ? u""
                                             : i % 2 || i == 4                               ? u"WANTED"
                                                                                             : u"OTHER");
        {
            // The inner block and the move leave the thread as the batch's one holder, so the
            // counts show its doing alone.
            auto paplm = std::make_shared<CMessageBatch>();
            paplm->m_blNoKeys = blNoKeys;
            for (const CLXRefPtr<CLogMsg>& plm : aplmOwn)
                paplm->Add(plm);
            thread.m_apaplmBatches.push_back(std::move(paplm));
        }
        // Selects everything queued and delivers the first message, which is why the number taken
        // is what is left plus one.
        thread.OnNewData(0, 0);
        // One delivered at once; what is left stays held.
        const ULONG ulTaken = thread.m_aplm.GetSize() + 1;
        // In the sparse case number 3 has been delivered and yet counts 2: it is let go together
        // with number 4.
        EXPECT_EQ(counts(), c.alWhileQueued);
        // Starts at 1 for the message already delivered. With two taken, one more call empties the
        // queue and the counts fall back to 1.
        for (ULONG i = 1; i < ulTaken; i++)
            thread.OnNewData(0, 0);
        EXPECT_TRUE(thread.m_aplm.IsEmpty());
        EXPECT_EQ(counts(), std::vector<LONG>(10, 1));
    }
}

TEST_F(CServerTest, APartialHandOffKeepsTheRestAndComesBackForIt)
{
    gbls.SetState(SERVER_RUNNING);
    CThreeAtATime thread;
    gbls.m_rtl.Add(&thread);
    thread.m_blActive = TRUE;
    auto paplm = std::make_shared<CMessageBatch>();
    for (ULONG i = 0; i < 10; i++)
        paplm->Add(NewMsg(i));
    thread.m_apaplmBatches.push_back(paplm);
    // Posted before the thread runs, so the message has to wait for it. It is the one wake-up the
    // test gives: the later hand-offs are the thread's own doing.
    thread.PostThreadMessage(MSG_RT_NEW_DATA, 0, 0);
    ASSERT_TRUE(thread.CreateThread());
    // Bounded by the tick difference, which stays right when the counter wraps because it is
    // unsigned.
    for (DWORD dwStart = GetTickCount(); thread.Queued().size() < 4 && GetTickCount() - dwStart < kWaitMs;)
        Sleep(5);
    // Ten messages, three per hand-off: 10 - 3 = 7, 7 - 3 = 4, 4 - 3 = 1, and the last hand-off
    // takes the 1 that is left.
    EXPECT_EQ(thread.Queued(), (std::vector<ULONG>{10, 7, 4, 1}));
    thread.PostThreadMessage(MSG_DIST_STOP, 0, 0);
    // The thread object goes away with this function, so the thread must have ended first; only
    // then can its members be read without a lock.
    WaitForSingleObject(thread.m_hThread, INFINITE);
    EXPECT_FALSE(thread.m_blActive);
    EXPECT_TRUE(thread.m_aplm.IsEmpty());
}

} // namespace
