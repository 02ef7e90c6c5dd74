// docs/protocol.md is enough to write a viewer: the version block, the hello, the sealing and
// the subscription (filter, selector, keys, position) are built here byte by byte from the
// page's tables, without the core's writers, and a running LXServer serves them. The answers
// are read with the core's readers. Also the page's rules of the conversation: the version 0
// refused, hello not required and answered again, an unexpected type answered with
// XTYPE_NONE, an unreadable upload ended without an answer.
#include "RoadTestSupport.h"

#include "core/MessageBatch.h"
#include "subscriber/RawConversation.h"

#include <cstdint>

namespace e2e {
namespace {

using Bytes = std::vector<uint8_t>;

// Section 2: the version block, four BE words.
Bytes VersionBlock(uint32_t ulVersion)
{
    Bytes b;
    for (uint32_t w : {0x0058004Cu, ulVersion, ~0x0058004Cu, ~ulVersion})
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<uint8_t>(w >> shift));
    return b;
}

// Section 4: a body of BE numbers, wire GUIDs and indexed UTF-16 strings.
class CPageBody {
public:
    void U16(uint16_t v) { Put(v, 2); }
    void U32(uint32_t v) { Put(v, 4); }
    void U64(uint64_t v) { Put(v, 8); }
    void WireGuid(const Bytes& abWire) { m_ab.insert(m_ab.end(), abWire.begin(), abWire.end()); }
    void Text(const std::u16string& str)
    {
        for (uint32_t i = 0; i < m_astr.size(); i++) {
            if (m_astr[i] == str) {
                U32(i);
                return;
            }
        }
        U32(static_cast<uint32_t>(m_astr.size()));
        m_astr.push_back(str);
        U32(static_cast<uint32_t>(str.size() + 1));
        for (char16_t ch : str) {
            m_ab.push_back(static_cast<uint8_t>(ch));
            m_ab.push_back(static_cast<uint8_t>(ch >> 8));
        }
        m_ab.push_back(0);
        m_ab.push_back(0);
    }
    const Bytes& Get() const { return m_ab; }

private:
    void Put(uint64_t v, int cb)
    {
        for (int shift = 8 * (cb - 1); shift >= 0; shift -= 8)
            m_ab.push_back(static_cast<uint8_t>(v >> shift));
    }
    Bytes m_ab;
    std::vector<std::u16string> m_astr;
};

// Sections 3 and 5: pad, checksum, header with its complements, word-wise scrambling.
Bytes SealedStream(uint32_t ulType, char chFormat, uint32_t ulVersion, Bytes body)
{
    const uint32_t cbSize = static_cast<uint32_t>((body.size() + 3) / 4 * 4);
    for (size_t i = 0; body.size() < cbSize; i++)
        body.push_back(static_cast<uint8_t>(cbSize >> (8 * i)));
    auto wordAt = [&](size_t i) {
        return uint32_t(body[4 * i]) | uint32_t(body[4 * i + 1]) << 8 | uint32_t(body[4 * i + 2]) << 16 |
               uint32_t(body[4 * i + 3]) << 24;
    };
    const size_t n = cbSize / 4;
    uint32_t ulChecksum = 0;
    for (size_t i = 0; i < n; i++)
        ulChecksum += wordAt(i);
    auto lcg = [](uint32_t h) { return (h * 0x9E36u + 0x3C5Bu) & 0xFFFFu; };
    auto key = [&](uint32_t v) { return lcg(v >> 16) << 16 | lcg(v & 0xFFFF); };
    Bytes scrambled(body.size());
    uint32_t ulPrev = static_cast<uint32_t>(n);
    for (size_t i = 0; i < n; i++) {
        const uint32_t p = wordAt(i);
        const uint32_t c = p + key(ulPrev);
        ulPrev = p;
        for (int k = 0; k < 4; k++)
            scrambled[4 * i + k] = static_cast<uint8_t>(c >> (8 * k));
    }
    CPageBody header;
    header.U32(cbSize);
    header.U32(ulChecksum);
    header.U16(17);
    Bytes out = header.Get();
    out.push_back(2);
    out.push_back(static_cast<uint8_t>(chFormat));
    CPageBody rest;
    rest.U32(ulType);
    rest.U32(ulVersion);
    rest.U32(~cbSize);
    rest.U32(~ulChecksum);
    rest.U16(static_cast<uint16_t>(~17u));
    out.insert(out.end(), rest.Get().begin(), rest.Get().end());
    out.push_back(static_cast<uint8_t>(~2u));
    out.push_back(static_cast<uint8_t>(~static_cast<uint8_t>(chFormat)));
    CPageBody tail;
    tail.U32(~ulType);
    tail.U32(~ulVersion);
    out.insert(out.end(), tail.Get().begin(), tail.Get().end());
    out.insert(out.end(), scrambled.begin(), scrambled.end());
    return out;
}

constexpr uint32_t kVersion = 0x03000000;
const Bytes kPositionNull(16, 0);
const Bytes kPositionEnd = {0x7D, 0x58, 0x16, 0x05, 0x40, 0x00, 0x10, 0x94,
                            0x11, 0xD2, 0xA4, 0xBA, 0xDE, 0x51, 0xA2, 0xB0};

// Section 9: a selector record whose only criterion is the Message pattern.
void MessageSelector(CPageBody& body, const std::u16string& strPattern, uint16_t usMatchFlags)
{
    body.U16(usMatchFlags);
    body.U16(0);          // time scale GMT
    body.U16(0);          // time flags, excluded weekdays
    body.U32(0);          // excluded types
    body.U32(0xFFFFFFFF); // any process
    body.U32(0xFFFFFFFF); // any thread
    body.U64(0);          // from
    body.U64(0);          // to
    for (int i = 0; i < 6; i++)
        body.Text(u""); // Process, Module, Machine, Component, Context, File
    body.Text(strPattern);
}

// Section 8: a subscription (type 1, or 14 for a forwarder) with an inclusion filter of one
// Message selector, or an empty filter for an empty pattern.
Bytes Subscription(uint32_t ulType, const std::u16string& strPattern, const std::vector<std::u16string>& keys,
                   const Bytes& abPosition)
{
    CPageBody body;
    if (strPattern.empty()) {
        body.U16(0);
        body.U32(0);
    } else {
        body.U16(1);
        body.U32(1);
        MessageSelector(body, strPattern, 0);
    }
    body.U32(0); // no exceptions
    body.U32(static_cast<uint32_t>(keys.size()));
    for (const std::u16string& strKey : keys)
        body.Text(strKey);
    body.WireGuid(abPosition);
    return SealedStream(ulType, 'S', kVersion, body.Get());
}

// Section 4: a GUID in wire order.
Bytes WireOf(const GUID& guid)
{
    Bytes ab;
    for (int i = 7; i >= 0; i--)
        ab.push_back(guid.Data4[i]);
    CPageBody fields;
    fields.U16(guid.Data3);
    fields.U16(guid.Data2);
    fields.U32(guid.Data1);
    ab.insert(ab.end(), fields.Get().begin(), fields.Get().end());
    return ab;
}

class CHandMadeViewer {
public:
    // Connects and exchanges version blocks; the server's block must be the page's for 3.0.
    ::testing::AssertionResult Open(unsigned nPort, uint32_t ulVersion = kVersion)
    {
        if (!m_conv.Connect(nPort))
            return ::testing::AssertionFailure() << "no connection";
        const Bytes ab = VersionBlock(ulVersion);
        Bytes abServer(16);
        if (!m_conv.Send(ab.data(), ab.size()) || !m_conv.Receive(abServer.data(), abServer.size()))
            return ::testing::AssertionFailure() << "no version block from the server";
        if (abServer != VersionBlock(kVersion))
            return ::testing::AssertionFailure() << "not the page's version block";
        return ::testing::AssertionSuccess();
    }
    bool Send(const Bytes& ab) { return m_conv.Send(ab.data(), ab.size()); }
    // The page's hello, as its 40 bytes stand there.
    bool SendHello()
    {
        return Send({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x02, 0x53, 0x00, 0x00,
                     0x00, 0x0A, 0x03, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                     0xFF, 0xEE, 0xFD, 0xAC, 0xFF, 0xFF, 0xFF, 0xF5, 0xFC, 0xFF, 0xFF, 0xFF});
    }
    bool Receive(XHEADER& rxhdr, CXStream& rxtrm) { return m_conv.ReceiveStream(rxhdr, rxtrm, static_cast<int>(kWaitMs)); }
    // The next batch: its messages and position; false when none came.
    bool ReceiveBatch(std::vector<CLXRefPtr<CLogMsg>>& raplm, GUID& rguidPosition)
    {
        XHEADER xhdr;
        CXStream xtrm(0, 0, 0);
        if (!Receive(xhdr, xtrm) || xhdr.ulType != XTYPE_MESSAGES)
            return false;
        CLXRefArray<CLogMsg> aplm;
        ReadMessageBatch(xtrm, CLogMsg::formServer, aplm, rguidPosition);
        for (const CLXRefPtr<CLogMsg>& plm : aplm)
            raplm.push_back(plm);
        return true;
    }
    // Batches until one holds a message of this text: every message received.
    std::vector<CLXRefPtr<CLogMsg>> ReceiveUntil(const std::string& strText, GUID* pguidPosition = nullptr)
    {
        std::vector<CLXRefPtr<CLogMsg>> aplm;
        GUID guid = GUID_NULL;
        while (ReceiveBatch(aplm, guid)) {
            if (std::any_of(aplm.begin(), aplm.end(), [&](const CLXRefPtr<CLogMsg>& plm) {
                    return Text(plm->m_lxsMessage) == strText;
                }))
                break;
        }
        if (pguidPosition)
            *pguidPosition = guid;
        return aplm;
    }
    CRawConversation& Conversation() { return m_conv; }

private:
    CRawConversation m_conv;
};

// The texts of the logged messages (service messages left out), in order.
std::vector<std::string> ViewerTexts(const std::vector<CLXRefPtr<CLogMsg>>& aplm)
{
    std::vector<std::string> texts;
    for (const CLXRefPtr<CLogMsg>& plm : aplm)
        if (plm->m_ulType != _LX_INTERNAL)
            texts.push_back(Text(plm->m_lxsMessage));
    return texts;
}

class CProtocolPageTest : public CMainRoadTest {
protected:
    void SetUp() override
    {
        CMainRoadTest::SetUp();
        StartServer();
    }
};

TEST_F(CProtocolPageTest, AHandMadeSubscriptionGetsWhatItsFilterAndKeysSelect)
{
    LogTexts({"pick one", "skip two", "PICK three"});
    LogTexts({"pick keyed"}, u"K1");
    LogTexts({"pick keyed in the other case"}, u"k1");
    LogTexts({"pick last"});

    CHandMadeViewer viewer;
    ASSERT_TRUE(viewer.Open(Port()));
    ASSERT_TRUE(viewer.SendHello());
    XHEADER xhdr;
    CXStream xtrm(0, 0, 0);
    ASSERT_TRUE(viewer.Receive(xhdr, xtrm));
    EXPECT_EQ(xhdr.ulType, XTYPE_SERVER_INFO);
    EXPECT_EQ(xhdr.bFormat, 'V');
    EXPECT_EQ(xhdr.ulVersion, kVersion);

    // "pick" anywhere in the message text, A-Z folded; the key K1, exact case; from the oldest.
    ASSERT_TRUE(viewer.Send(Subscription(XTYPE_SUBSCRIBE, u"pick", {u"K1"}, kPositionNull)));
    EXPECT_EQ(ViewerTexts(viewer.ReceiveUntil("pick last")),
              (std::vector<std::string>{"pick one", "PICK three", "pick keyed", "pick last"}));

    // The same selector with whole text and case-sensitive (0x0100 | 0x0200), on a second
    // subscription of the same connection, which starts over.
    CPageBody body;
    body.U16(1);
    body.U32(1);
    MessageSelector(body, u"PICK three", 0x0300);
    body.U32(0);
    body.U32(0);
    body.WireGuid(kPositionNull);
    ASSERT_TRUE(viewer.Send(SealedStream(XTYPE_SUBSCRIBE, 'S', kVersion, body.Get())));
    std::vector<CLXRefPtr<CLogMsg>> aplm;
    GUID guid;
    ASSERT_TRUE(viewer.ReceiveBatch(aplm, guid));
    EXPECT_EQ(ViewerTexts(aplm), std::vector<std::string>{"PICK three"});
}

TEST_F(CProtocolPageTest, PositionsKeysForForwardersAndTheGapNotice)
{
    LogTexts({"first"});
    LogTexts({"keyed"}, u"Audit");
    LogTexts({"newest"});

    // A forwarder's subscription, without a hello: every message, keyed ones included, with
    // key and GUID.
    CHandMadeViewer forwarder;
    ASSERT_TRUE(forwarder.Open(Port()));
    ASSERT_TRUE(forwarder.Send(Subscription(XTYPE_FWD_SUBSCRIBE, u"", {}, kPositionNull)));
    GUID guidNewest = GUID_NULL;
    const std::vector<CLXRefPtr<CLogMsg>> aplmAll = forwarder.ReceiveUntil("newest", &guidNewest);
    ASSERT_EQ(ViewerTexts(aplmAll), (std::vector<std::string>{"warm-up", "first", "keyed", "newest"}));
    auto find = [&](const std::string& strText) {
        return *std::find_if(aplmAll.begin(), aplmAll.end(),
                             [&](const CLXRefPtr<CLogMsg>& plm) { return Text(plm->m_lxsMessage) == strText; });
    };
    EXPECT_EQ(Text(find("keyed")->m_lxsKey), "Audit");
    EXPECT_EQ(GuidText(aplmAll.back()->m_guid), GuidText(guidNewest)) << "the position is the newest message's GUID";

    // New messages only: the first batch is position-only and names the newest message held.
    CHandMadeViewer viewer;
    ASSERT_TRUE(viewer.Open(Port()));
    ASSERT_TRUE(viewer.Send(Subscription(XTYPE_SUBSCRIBE, u"", {}, kPositionEnd)));
    std::vector<CLXRefPtr<CLogMsg>> aplm;
    GUID guidPosition = GUID_NULL;
    ASSERT_TRUE(viewer.ReceiveBatch(aplm, guidPosition));
    EXPECT_TRUE(aplm.empty());
    EXPECT_EQ(GuidText(guidPosition), GuidText(guidNewest));

    // From a held message: the messages after it.
    CHandMadeViewer after;
    ASSERT_TRUE(after.Open(Port()));
    ASSERT_TRUE(after.Send(Subscription(XTYPE_SUBSCRIBE, u"", {}, WireOf(find("first")->m_guid))));
    EXPECT_EQ(ViewerTexts(after.ReceiveUntil("newest")), std::vector<std::string>{"newest"})
        << "the keyed message goes only to viewers that list its key";

    // From a GUID the server does not hold: the gap notice first, then every message.
    GUID guidUnknown;
    CoCreateGuid(&guidUnknown);
    CHandMadeViewer gap;
    ASSERT_TRUE(gap.Open(Port()));
    ASSERT_TRUE(gap.Send(Subscription(XTYPE_SUBSCRIBE, u"", {u"Audit"}, WireOf(guidUnknown))));
    const std::vector<CLXRefPtr<CLogMsg>> aplmGap = gap.ReceiveUntil("newest");
    ASSERT_FALSE(aplmGap.empty());
    const CLogMsg& notice = *aplmGap.front();
    EXPECT_EQ(notice.m_ulType, 0x8000u);
    EXPECT_EQ(notice.m_ulLine, 1019u);
    EXPECT_EQ(Text(notice.m_lxsMessage), "");
    EXPECT_EQ(Text(notice.m_lxsComponent), "Message server");
    EXPECT_EQ(notice.m_dwlGMT + 1, aplmAll.front()->m_dwlGMT) << "100 ns before the oldest message held";
    EXPECT_EQ(ViewerTexts(aplmGap), (std::vector<std::string>{"warm-up", "first", "keyed", "newest"}));
}

TEST_F(CProtocolPageTest, TheConversationsRules)
{
    // An announced version of 0 once its low byte is cleared: no version block, the end.
    for (uint32_t ulVersion : {0x00000000u, 0x000000FFu}) {
        CRawConversation conv;
        ASSERT_TRUE(conv.Connect(Port()));
        const Bytes ab = VersionBlock(ulVersion);
        ASSERT_TRUE(conv.Send(ab.data(), ab.size()));
        uint8_t b = 0;
        EXPECT_FALSE(conv.Receive(&b, 1, static_cast<int>(kWaitMs))) << "a byte came for version " << std::hex << ulVersion;
        EXPECT_TRUE(conv.WaitForEnd(static_cast<int>(kWaitMs))) << std::hex << ulVersion;
    }

    // 4.0 is accepted and answered at 3.0; a second hello gets a second server information; an
    // unexpected type (a workspace) gets XTYPE_NONE with ULONG 0, and the conversation goes on.
    CHandMadeViewer viewer;
    ASSERT_TRUE(viewer.Open(Port(), 0x04000000));
    XHEADER xhdr;
    CXStream xtrm(0, 0, 0);
    for (int i = 0; i < 2; i++) {
        ASSERT_TRUE(viewer.SendHello());
        ASSERT_TRUE(viewer.Receive(xhdr, xtrm));
        EXPECT_EQ(xhdr.ulType, XTYPE_SERVER_INFO);
        EXPECT_EQ(xhdr.ulVersion, kVersion);
    }
    CPageBody body;
    body.U32(0x01020304);
    ASSERT_TRUE(viewer.Send(SealedStream(XTYPE_WORKSPACE, 'F', kVersion, body.Get())));
    ASSERT_TRUE(viewer.Receive(xhdr, xtrm));
    EXPECT_EQ(xhdr.ulType, XTYPE_NONE);
    EXPECT_EQ(xhdr.ulSize, 4u);
    EXPECT_EQ(xtrm.ReadULONG(), 0u);
    ASSERT_TRUE(viewer.SendHello());
    ASSERT_TRUE(viewer.Receive(xhdr, xtrm));
    EXPECT_EQ(xhdr.ulType, XTYPE_SERVER_INFO);

    // An upload whose record cannot be read (a master list of 5 selectors in 4 bytes): no
    // answer, the server ends the conversation.
    CPageBody upload;
    upload.U32(5);
    ASSERT_TRUE(viewer.Send(SealedStream(XTYPE_CONFIG, 'S', kVersion, upload.Get())));
    EXPECT_TRUE(viewer.Conversation().WaitForEnd(static_cast<int>(kWaitMs)));
}

} // namespace
} // namespace e2e
