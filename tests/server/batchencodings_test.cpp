// The encodings that connections share: whatever another connection encoded before, a batch
// has exactly the bytes that the connection would have written alone.
#include "core/MessageBatch.h"
#include "core/XScrambler.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "server/BatchEncodings.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

CLXRefPtr<CLogMsg> NewMsg(ULONG i)
{
    CLXRefPtr<CLogMsg> plm(new CLogMsg);
    plm->m_ulType = i % 7 == 3 ? _LX_PLACEHOLDER : _LX_INFO;
    plm->m_ulLine = i;
    plm->m_dwlGMT = 130000000000000000ull + i;
    plm->m_lxsKey = CLXString(i % 3 == 0 ? u"K1" : u"");
    plm->m_lxsComponent = CLXString(i % 2 ? u"odd" : u"even");
    plm->m_lxsMachine = CLXString(u"PC");
    plm->m_lxsMessage = CLXString(u"message " + std::u16string(i % 5, u'x') + std::u16string(1, char16_t(u'A' + i % 26)));
    plm->m_guid.Data1 = i;
    return plm;
}

// The body a connection writes alone for the front of aplm's first ulCount messages, and its
// message count.
std::vector<BYTE> Alone(BYTE bFormat, ULONG ulVersion, const CLXPtrArray<CLogMsg>& aplm, ULONG ulCount,
                        ULONG ulStreamSize, ULONG& rulCount)
{
    CXStream xtrm(XTYPE_MESSAGES, bFormat, ulVersion);
    CMessageBatchWriter writer(xtrm, CLogMsg::formServer);
    while (writer.GetCount() < ulCount && (writer.GetCount() == 0 || xtrm.GetSize() < ulStreamSize))
        writer.Add(*aplm[writer.GetCount()]);
    writer.EndList();
    rulCount = writer.GetCount();
    return std::vector<BYTE>(xtrm.GetBody(), xtrm.GetBody() + xtrm.GetSize());
}

// The stream a connection alone sends for that batch with the position guid: header and
// body, sealed as the socket seals it.
std::vector<BYTE> SealedAlone(BYTE bFormat, ULONG ulVersion, const CLXPtrArray<CLogMsg>& aplm, ULONG ulCount,
                              ULONG ulStreamSize, const GUID& guid)
{
    CXStream xtrm(XTYPE_MESSAGES, bFormat, ulVersion);
    CMessageBatchWriter writer(xtrm, CLogMsg::formServer);
    while (writer.GetCount() < ulCount && (writer.GetCount() == 0 || xtrm.GetSize() < ulStreamSize))
        writer.Add(*aplm[writer.GetCount()]);
    writer.EndBatch(guid);
    xtrm.Seal(ENCRYPTION_TYPE_4BYTE);
    std::vector<BYTE> ab(XHEADER::WIRE_SIZE);
    xtrm.GetHeader().Store(ab.data());
    ab.insert(ab.end(), xtrm.GetBody(), xtrm.GetBody() + xtrm.GetSize());
    return ab;
}

// What a sealed batch puts on the wire.
std::vector<BYTE> Wire(const CBatchEncodings::CSealedBatch& batch)
{
    std::vector<BYTE> ab(XHEADER::WIRE_SIZE);
    batch.GetHeader().Store(ab.data());
    for (int i = 0; i < CBatchEncodings::CSealedBatch::GetPieceCount(); i++) {
        const BYTE* pb = static_cast<const BYTE*>(batch.GetPieces()[i].pv);
        ab.insert(ab.end(), pb, pb + batch.GetPieces()[i].cb);
    }
    return ab;
}

GUID PositionFor(ULONG ulCount)
{
    GUID guid{};
    guid.Data1 = 0xA5000000u + ulCount;
    guid.Data2 = static_cast<WORD>(ulCount * 7);
    guid.Data4[ulCount % 8] = static_cast<BYTE>(ulCount);
    return guid;
}

// One connection: the messages that its selection takes, queued as they come (held elsewhere,
// as a delivery thread's queue is), and sent from the front in batches.
struct CONN {
    BYTE bFormat;
    ULONG ulVersion;
    std::function<bool(ULONG)> fnSelects;
    CLXPtrArray<CLogMsg> aplmQueue{16};
    ULONG ulBatches = 0;
};

} // namespace

// Half the batches are asked for sealed: the same bytes as the connection alone sends, the
// position, the pad and the checksum included.
TEST(BatchEncodings, EveryBatchHasTheBytesOfAConnectionAlone)
{
    // Seven connections: three with the same selection, one that takes a part of it, one that
    // takes everything but one message, one with another format and one with another version.
    std::vector<CONN> aconn = {
        {'V', EX_LI_VERSION, [](ULONG) { return true; }},
        {'V', EX_LI_VERSION, [](ULONG) { return true; }},
        {'V', EX_LI_VERSION, [](ULONG) { return true; }},
        {'V', EX_LI_VERSION, [](ULONG i) { return i % 3 == 0; }},
        {'V', EX_LI_VERSION, [](ULONG i) { return i != 250; }},
        {'S', EX_LI_VERSION, [](ULONG) { return true; }},
        {'V', EX_META_VERSION - 1, [](ULONG) { return true; }},
    };
    const ULONG ulStreamSize = 2000;
    CBatchEncodings encodings;
    // Every message, held for the queues.
    const auto paplmAll = std::make_shared<CMessageBatch>();
    // The messages arrive in passes of uneven sizes; after each pass the connections send in
    // a changing order and a changing number of batches, so that queues begin and end at
    // different messages: some connections find an encoding to copy, some one to extend, some
    // one that diverges from their selection.
    // One message is larger than an encoding's scrambled words reach: the batches that hold it
    // are copied, not sealed.
    const ULONG ulHuge = 300;
    ULONG ulSealed = 0, ulNotSealed = 0;
    // The sizes modulo 4 of the sealed batches' records (their texts are UTF-16: 0 or 2): the
    // records end within a word, or at its end.
    std::array<bool, 4> ablRest{};
    for (ULONG ulPass = 0, i = 0; ulPass < 40; ulPass++) {
        const ULONG ulEnd = i + 5 + (ulPass * 37) % 61;
        for (; i < ulEnd; i++) {
            paplmAll->Add(NewMsg(i));
            if (i == ulHuge)
                (*paplmAll)[i]->m_lxsMessage = CLXString(std::u16string(40000, u'h'));
            for (CONN& conn : aconn)
                if (conn.fnSelects(i))
                    conn.aplmQueue.Add((*paplmAll)[i]);
        }
        for (size_t k = 0; k < aconn.size(); k++) {
            CONN& conn = aconn[(k * 3 + ulPass) % aconn.size()];
            for (ULONG ulSends = (ulPass + k) % 3; ulSends-- > 0 && !conn.aplmQueue.IsEmpty();) {
                // One connection ends some of its batches early (where a batch of the
                // distribution thread ends): the front of a longer encoding serves it.
                const ULONG ulQueued = conn.aplmQueue.GetSize();
                const ULONG ulCount = &conn == &aconn[2] && ulSends % 2 == 0 ? (ulQueued + 1) / 2 : ulQueued;
                ULONG ulAlone = 0;
                const std::vector<BYTE> abAlone =
                    Alone(conn.bFormat, conn.ulVersion, conn.aplmQueue, ulCount, ulStreamSize, ulAlone);
                if ((ulPass + k + ulSends) % 2 == 0) {
                    CBatchEncodings::CSealedBatch batch;
                    const ULONG ulWritten =
                        encodings.WriteSealed(batch, CXStream(XTYPE_MESSAGES, conn.bFormat, conn.ulVersion).GetHeader(),
                                              conn.aplmQueue, ulCount, paplmAll, ulStreamSize, &PositionFor);
                    if (ulWritten != 0) {
                        ASSERT_EQ(ulWritten, ulAlone) << "pass " << ulPass << " connection " << k;
                        ASSERT_EQ(Wire(batch), SealedAlone(conn.bFormat, conn.ulVersion, conn.aplmQueue, ulCount,
                                                           ulStreamSize, PositionFor(ulWritten)))
                            << "pass " << ulPass << " connection " << k;
                        ablRest[abAlone.size() % 4] = true;
                        conn.aplmQueue.RemoveHead(ulWritten);
                        conn.ulBatches++;
                        ulSealed++;
                        continue;
                    }
                    bool blHuge = false;
                    for (ULONG j = 0; j < ulAlone; j++)
                        blHuge = blHuge || conn.aplmQueue[j] == (*paplmAll)[ulHuge];
                    ASSERT_TRUE(blHuge) << "pass " << ulPass << " connection " << k;
                    ulNotSealed++;
                }
                CXStream xtrm(XTYPE_MESSAGES, conn.bFormat, conn.ulVersion);
                const ULONG ulWritten = encodings.Write(xtrm, conn.aplmQueue, ulCount, paplmAll, ulStreamSize);
                ASSERT_EQ(ulWritten, ulAlone) << "pass " << ulPass << " connection " << k;
                ASSERT_EQ(std::vector<BYTE>(xtrm.GetBody(), xtrm.GetBody() + xtrm.GetSize()), abAlone)
                    << "pass " << ulPass << " connection " << k;
                conn.aplmQueue.RemoveHead(ulWritten);
                conn.ulBatches++;
            }
        }
    }
    for (const CONN& conn : aconn)
        EXPECT_GT(conn.ulBatches, 10u);
    EXPECT_GT(ulSealed, 50u);
    EXPECT_GT(ulNotSealed, 0u);
    EXPECT_TRUE(ablRest[0] && ablRest[2]);
}

// A connection sends from the encoding after the lock is let go: what it holds stays as it
// was while other connections extend that encoding and churn through every other slot.
TEST(BatchEncodings, ASealedBatchStaysWhileItsEncodingIsHeld)
{
    CBatchEncodings encodings;
    const auto paplmAll = std::make_shared<CMessageBatch>();
    for (ULONG i = 0; i < 400; i++)
        paplmAll->Add(NewMsg(i));
    auto queue = [&](ULONG ulFrom, ULONG ulCount) {
        CLXPtrArray<CLogMsg> aplm{16};
        for (ULONG i = ulFrom; i < ulFrom + ulCount; i++)
            aplm.Add((*paplmAll)[i]);
        return aplm;
    };
    const XHEADER xhdr = CXStream(XTYPE_MESSAGES, 'V', EX_LI_VERSION).GetHeader();
    const CLXPtrArray<CLogMsg> aplmHeld = queue(0, 10);
    CBatchEncodings::CSealedBatch batchHeld;
    ASSERT_EQ(encodings.WriteSealed(batchHeld, xhdr, aplmHeld, 10, paplmAll, 500000, &PositionFor), 10u);
    const std::vector<BYTE> abHeld = Wire(batchHeld);
    ASSERT_EQ(abHeld, SealedAlone('V', EX_LI_VERSION, aplmHeld, 10, 500000, PositionFor(10)));
    // Another connection extends the same encoding, and others begin at new messages, more
    // than there are slots.
    CBatchEncodings::CSealedBatch batch;
    ASSERT_EQ(encodings.WriteSealed(batch, xhdr, queue(0, 200), 200, paplmAll, 500000, &PositionFor), 200u);
    for (ULONG ulFrom = 10; ulFrom < 10 + 3 * CBatchEncodings::SLOTS; ulFrom++)
        ASSERT_EQ(encodings.WriteSealed(batch, xhdr, queue(ulFrom, 100), 100, paplmAll, 500000, &PositionFor), 100u);
    batch.Release();
    encodings.ReleaseIdle();
    encodings.ReleaseAll();
    EXPECT_EQ(Wire(batchHeld), abHeld);
}

TEST(BatchEncodings, ConnectionsWithTheSameQueueShareOneEncodingUntilItIsFreed)
{
    CBatchEncodings encodings;
    const auto paplmHeld = std::make_shared<CMessageBatch>(16);
    CLXPtrArray<CLogMsg> aplmA{16}, aplmB{16};
    for (ULONG i = 0; i < 20; i++) {
        paplmHeld->Add(NewMsg(i));
        aplmA.Add((*paplmHeld)[i]);
        aplmB.Add((*paplmHeld)[i]);
    }
    CXStream xtrmA(XTYPE_MESSAGES, 'V', EX_LI_VERSION);
    CXStream xtrmB(XTYPE_MESSAGES, 'V', EX_LI_VERSION);
    ASSERT_EQ(encodings.Write(xtrmA, aplmA, 20, paplmHeld, 500000), 20u);
    ASSERT_EQ(encodings.Write(xtrmB, aplmB, 20, paplmHeld, 500000), 20u);
    // The one encoding holds the array that holds its messages, once, and not each message.
    EXPECT_EQ(paplmHeld.use_count(), 2);
    EXPECT_EQ((*paplmHeld)[0]->GetRefCount(), 1);
    encodings.ReleaseAll();
    EXPECT_EQ(paplmHeld.use_count(), 1);
}

TEST(BatchEncodings, AnEncodingUnusedForTheIdleTimeGoes)
{
    CBatchEncodings encodings;
    const auto paplmHeld = std::make_shared<CMessageBatch>(1);
    paplmHeld->Add(NewMsg(1));
    CLXPtrArray<CLogMsg> aplm{16};
    aplm.Add((*paplmHeld)[0]);
    CXStream xtrm(XTYPE_MESSAGES, 'V', EX_LI_VERSION);
    ASSERT_EQ(encodings.Write(xtrm, aplm, 1, paplmHeld, 500000), 1u);
    EXPECT_EQ(paplmHeld.use_count(), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(CBatchEncodings::IDLE_MS + 50));
    encodings.ReleaseIdle();
    EXPECT_EQ(paplmHeld.use_count(), 1);
}
