// The encodings that connections share: whatever another connection encoded before, a batch
// has exactly the bytes that the connection would have written alone.
#include "core/MessageBatch.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "server/BatchEncodings.h"

#include <gtest/gtest.h>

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
    for (ULONG ulPass = 0, i = 0; ulPass < 40; ulPass++) {
        const ULONG ulEnd = i + 5 + (ulPass * 37) % 61;
        for (; i < ulEnd; i++) {
            paplmAll->Add(NewMsg(i));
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
