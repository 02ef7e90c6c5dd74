// The forwarder's batch reader against the plain one (ReadMessageBatch): the same messages,
// fields and order, and the same failures.
#include "core/MessageBatch.h"
#include "core/XSocket.h"
#include "core/XStream.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "server/ForwardedBatchQueue.h"
#include "server/ForwardedBatchReader.h"
#include "server/ParallelRuns.h"

#include "support/RecordTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Every field of a message, key and GUID included.
std::string Fields(const CLogMsg& lm)
{
    std::string s;
    for (const CLXString* p : {&lm.m_lxsKey, &lm.m_lxsComponent, &lm.m_lxsContext, &lm.m_lxsMachine, &lm.m_lxsProcess,
                               &lm.m_lxsModule, &lm.m_lxsFile, &lm.m_lxsMessage})
        s += std::string(p->View().begin(), p->View().end()) + "|";
    const GUID& g = lm.m_guid;
    return s + std::to_string(g.Data1) + "-" + std::to_string(g.Data2) + "-" + std::to_string(g.Data3) + "-" +
           std::to_string(g.Data4[0]) + std::to_string(g.Data4[7]) + "|" + std::to_string(lm.m_ulType) + " " +
           std::to_string(lm.m_ulPID) + " " + std::to_string(lm.m_ulTID) + " " + std::to_string(lm.m_ulLine) + " " +
           std::to_string(lm.m_dwlGMT) + " " + std::to_string(lm.m_sBias);
}

// A batch of n messages as the upstream writes it: unique texts, fields that repeat in runs
// and change now and then, keys on some, placeholders and empty fields among them.
void WriteBatch(CXStream& x, int n, const GUID& guidPosition)
{
    CMessageBatchWriter writer(x, CLogMsg::formServer);
    for (int i = 0; i < n; i++) {
        CLogMsg lm;
        lm.m_guid = {0x10000000u + static_cast<DWORD>(i), 0x2222, static_cast<WORD>(i), {4, 4, 4, 4, 4, 4, 4, static_cast<BYTE>(i)}};
        lm.m_lxsKey = CLXString(i % 3 ? u"" : u"billing");
        if (i % 97 == 5) {
            lm.m_ulType = _LX_PLACEHOLDER;
            writer.Add(lm);
            continue;
        }
        lm.m_ulType = i % 5 ? _LX_INFO : _LX_ERROR;
        lm.m_ulPID = 100 + static_cast<ULONG>(i / 400);
        lm.m_ulTID = static_cast<ULONG>(i % 7);
        lm.m_ulLine = static_cast<ULONG>(i);
        lm.m_dwlGMT = 0x01D2000000000000ull + static_cast<DWORDLONG>(i) * 10;
        lm.m_sBias = static_cast<SHORT>(-60 + i % 3);
        const std::u16string strRun = u"run " + std::u16string(1, static_cast<char16_t>(u'A' + i / 300));
        lm.m_lxsComponent = CLXString(strRun);
        lm.m_lxsContext = CLXString(i % 11 ? u"" : u"nightly");
        lm.m_lxsMachine = CLXString(u"UPSTREAM");
        lm.m_lxsProcess = CLXString(strRun + u".exe");
        lm.m_lxsModule = CLXString(u"mod");
        lm.m_lxsFile = CLXString(u"file.cpp");
        std::u16string strText = u"message " + std::u16string(static_cast<size_t>(i % 40), u'x');
        for (char c : std::to_string(i))
            strText += static_cast<char16_t>(c);
        lm.m_lxsMessage = CLXString(strText);
        writer.Add(lm);
    }
    writer.EndBatch(guidPosition);
}

// The stream as a socket hands it over: sealed, received, verified.
void Receive(CXStream& x, CXStream& y)
{
    x.Seal(ENCRYPTION_TYPE_4BYTE);
    const Bytes body = BodyOf(x);
    std::copy(body.begin(), body.end(), y.Load(x.GetHeader()));
    ASSERT_TRUE(y.Verify());
}

TEST(ForwardedBatchReader, ReadsWhatThePlainReaderReads)
{
    const GUID guidPosition = {0xABCDEF01, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    CForwardedBatchReader reader;
    for (int n : {0, 3, 1500, 4000}) {
        SCOPED_TRACE(n);
        CXStream x(XTYPE_MESSAGES, 'S', EX_LI_VERSION);
        WriteBatch(x, n, guidPosition);
        CXStream y(0, 0, 0), z(0, 0, 0);
        CXStream x2(XTYPE_MESSAGES, 'S', EX_LI_VERSION);
        WriteBatch(x2, n, guidPosition);
        Receive(x, y);
        Receive(x2, z);
        if (n >= 1500) {
            EXPECT_GE(y.GetSize(), CForwardedBatchReader::STEPS_FROM);   // read in steps
        }

        CLXRefArray<CLogMsg> aplm, aplmPlain, aplmInParts;
        aplm.Add(new CLogMsg);   // what the array held before stays
        aplmInParts.Add(new CLogMsg);
        GUID guid = GUID_NULL, guidPlain = GUID_NULL, guidInParts = GUID_NULL;
        reader.Read(y, aplm, guid);
        ReadMessageBatch(z, CLogMsg::formServer, aplmPlain, guidPlain);
        // And made in parts on three helpers, as the forwarder's queue makes a large batch.
        if (CForwardedBatchReader::ReadsInSteps(y)) {
            CParallelRuns runs(3);
            reader.Check(y, guidInParts);
            reader.Make(y.GetBody(), aplmInParts, &runs);
            EXPECT_EQ(guidInParts, guidPosition);
            ASSERT_EQ(aplmInParts.GetSize(), aplmPlain.GetSize() + 1);
        }
        EXPECT_EQ(guid, guidPosition);
        EXPECT_EQ(guidPlain, guidPosition);
        ASSERT_EQ(aplm.GetSize(), aplmPlain.GetSize() + 1);
        for (ULONG i = 0; i < aplmPlain.GetSize(); i++) {
            ASSERT_EQ(Fields(*aplm[i + 1]), Fields(*aplmPlain[i])) << i;
            // The same interned texts.
            EXPECT_TRUE(aplm[i + 1]->m_lxsMessage == aplmPlain[i]->m_lxsMessage);
            if (aplmInParts.GetSize() > 1) {
                ASSERT_EQ(Fields(*aplmInParts[i + 1]), Fields(*aplmPlain[i])) << i;
                EXPECT_TRUE(aplmInParts[i + 1]->m_lxsComponent == aplmPlain[i]->m_lxsComponent);
            }
        }
    }
}

// Damage anywhere in a large batch fails it as the plain reader does, with nothing appended.
TEST(ForwardedBatchReader, ADamagedBatchFailsWithNothingAppended)
{
    CXStream x(XTYPE_MESSAGES, 'S', EX_LI_VERSION);
    WriteBatch(x, 1500, GUID_NULL);
    const Bytes good = BodyOf(x);
    const ULONG cb = static_cast<ULONG>(good.size());
    // The offset of the first record's component number: count, key number and its string
    // ("billing": count 8 and 16 bytes), GUID, type and the fixed fields.
    const size_t cbComponent = 4 + 4 + 4 + 16 + 16 + 4 + 22;
    const struct {
        const char* pszName;
        ULONG cbKeep;              // the body cut to this size
        size_t iPatch;             // a big-endian ULONG written here, unless 0
        ULONG ulPatch;
    } cases[] = {
        {"cut inside the last record", cb - 40, 0, 0},
        {"cut inside the position", cb - 10, 0, 0},
        {"a count beyond the body", cb, 0, 0x40000000},
        {"a string number out of turn", cb, cbComponent, 7},
        {"a unit count beyond the body", cb, cbComponent + 4, 0x10000000},
    };
    CForwardedBatchReader reader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        Bytes body(good.begin(), good.begin() + c.cbKeep);
        const size_t iAt = c.iPatch ? c.iPatch : (c.ulPatch ? 0 : SIZE_MAX);
        if (iAt != SIZE_MAX) {
            body[iAt] = static_cast<BYTE>(c.ulPatch >> 24);
            body[iAt + 1] = static_cast<BYTE>(c.ulPatch >> 16);
            body[iAt + 2] = static_cast<BYTE>(c.ulPatch >> 8);
            body[iAt + 3] = static_cast<BYTE>(c.ulPatch);
        }
        for (int iReader = 0; iReader < 2; iReader++) {
            CXStream y(XTYPE_MESSAGES, 'S', EX_LI_VERSION);
            std::copy(body.begin(), body.end(), y.Alloc(static_cast<ULONG>(body.size())));
            CLXRefArray<CLogMsg> aplm;
            aplm.Add(new CLogMsg);
            GUID guid = GUID_END;
            LONG lCode = 0;
            try {
                if (iReader == 0)
                    reader.Read(y, aplm, guid);
                else
                    ReadMessageBatch(y, CLogMsg::formServer, aplm, guid);
            } catch (const CXException& e) {
                lCode = e.GetCode();
            }
            EXPECT_EQ(lCode, XERR_CORRUPT) << iReader;
            EXPECT_EQ(aplm.GetSize(), 1u) << iReader;
            EXPECT_EQ(guid, GUID_END) << iReader;
        }
    }
    // The reader goes on with the next good batch.
    CXStream y(XTYPE_MESSAGES, 'S', EX_LI_VERSION);
    std::copy(good.begin(), good.end(), y.Alloc(cb));
    CLXRefArray<CLogMsg> aplm;
    GUID guid = GUID_END;
    reader.Read(y, aplm, guid);
    EXPECT_EQ(aplm.GetSize(), 1500u);
    EXPECT_EQ(guid, GUID_NULL);
}

// Cut at every length, a batch with keys, placeholders and new and repeated strings is refused
// by the walk exactly where the plain reader refuses it.
TEST(ForwardedBatchReader, TheWalkRefusesEveryCutThePlainReaderRefuses)
{
    CXStream x(XTYPE_MESSAGES, 'S', EX_LI_VERSION);
    WriteBatch(x, 12, GUID_NULL);
    const Bytes good = BodyOf(x);
    CForwardedBatchReader reader;
    auto refused = [](const std::function<void(CXStream&)>& fnRead, const Bytes& body) {
        CXStream y(XTYPE_MESSAGES, 'S', EX_LI_VERSION);
        if (!body.empty())
            std::copy(body.begin(), body.end(), y.Alloc(static_cast<ULONG>(body.size())));
        try {
            fnRead(y);
        } catch (const CXException& e) {
            EXPECT_EQ(e.GetCode(), XERR_CORRUPT);
            return true;
        }
        return false;
    };
    GUID guid;
    for (size_t cb = 0; cb <= good.size(); cb++) {
        const Bytes body(good.begin(), good.begin() + cb);
        const bool blPlain = refused(
            [&](CXStream& y) {
                CLXRefArray<CLogMsg> aplm;
                ReadMessageBatch(y, CLogMsg::formServer, aplm, guid);
            },
            body);
        EXPECT_EQ(refused([&](CXStream& y) { reader.Check(y, guid); }, body), blPlain) << cb;
        EXPECT_EQ(blPlain, cb != good.size()) << cb;
    }
}

// --- the queue that hands the batches on ------------------------------------------------------

GUID PositionOf(int iBatch)
{
    return {0x5000u + static_cast<DWORD>(iBatch), 7, 7, {1, 2, 3, 4, 5, 6, 7, static_cast<BYTE>(iBatch)}};
}

// Batch i as received: large ones (read in steps) and small ones in turn.
void ReceiveBatch(int iBatch, CXStream& y)
{
    CXStream x(XTYPE_MESSAGES, 'S', EX_LI_VERSION);
    WriteBatch(x, iBatch % 3 == 2 ? 4 : 2000, PositionOf(iBatch));
    Receive(x, y);
}

// What the queue handed on, batch by batch, in the order of the calls.
struct CHandedOn {
    std::vector<std::vector<std::string>> aBatches;
    int iFailAt = -1;   // the hand-on of this batch runs out of memory

    CForwardedBatchQueue::HANDON Fn()
    {
        return [this](std::unique_ptr<CLXRefArray<CLogMsg>> paplm) {
            if (static_cast<int>(aBatches.size()) == iFailAt) {
                iFailAt = -1;
                throw std::bad_alloc();
            }
            std::vector<std::string> a;
            for (ULONG i = 0; i < paplm->GetSize(); i++)
                a.push_back(Fields(*(*paplm)[i]));
            aBatches.push_back(std::move(a));
        };
    }
};

std::vector<std::string> PlainFields(int iBatch)
{
    CXStream y(0, 0, 0);
    ReceiveBatch(iBatch, y);
    CLXRefArray<CLogMsg> aplm;
    GUID guid;
    ReadMessageBatch(y, CLogMsg::formServer, aplm, guid);
    std::vector<std::string> a;
    for (ULONG i = 0; i < aplm.GetSize(); i++)
        a.push_back(Fields(*aplm[i]));
    return a;
}

// Two batches made in steps on the same runs, the second's strings begun while the first's
// messages are made: each reads what the plain reader reads. A batch begun and abandoned
// leaves its reader as it was.
TEST(ForwardedBatchQueue, TheStepsOfTwoBatchesInTurnReadWhatThePlainReaderReads)
{
    CParallelRuns runs(3);
    auto fields = [](const CLXRefArray<CLogMsg>& aplm) {
        std::vector<std::string> a;
        for (ULONG i = 0; i < aplm.GetSize(); i++)
            a.push_back(Fields(*aplm[i]));
        return a;
    };
    CXStream ya(0, 0, 0), yb(0, 0, 0), yc(0, 0, 0);
    ReceiveBatch(0, ya);
    ReceiveBatch(1, yb);
    ReceiveBatch(3, yc);
    CForwardedBatchReader a, b, c;
    GUID guid;
    a.Check(ya, guid);
    b.Check(yb, guid);
    c.Check(yc, guid);
    CLXRefArray<CLogMsg> aplmA, aplmB, aplmC;
    a.BeginMake(ya.GetBody(), runs);
    a.ContinueMake(aplmA);
    b.BeginMake(yb.GetBody(), runs);
    a.EndMake();
    EXPECT_FALSE(a.IsMaking());
    b.ContinueMake(aplmB);
    b.EndMake();
    EXPECT_EQ(fields(aplmA), PlainFields(0));
    EXPECT_EQ(fields(aplmB), PlainFields(1));

    c.BeginMake(yc.GetBody(), runs);
    EXPECT_TRUE(c.IsMaking());
    c.Abandon();
    EXPECT_FALSE(c.IsMaking());
    c.BeginMake(yc.GetBody(), runs);
    c.ContinueMake(aplmC);
    c.Abandon();
    EXPECT_TRUE(aplmC.IsEmpty());
    c.Make(yc.GetBody(), aplmC, &runs);
    EXPECT_EQ(fields(aplmC), PlainFields(3));
}

// More batches than slots, large and small: each handed on whole, in the order received, and
// the position is that of the last one handed on.
TEST(ForwardedBatchQueue, HandsOnEveryBatchInTheOrderReceived)
{
    constexpr int BATCHES = 3 * static_cast<int>(CForwardedBatchQueue::SLOTS) + 1;
    CHandedOn handed;
    CForwardedBatchQueue queue(handed.Fn());
    GUID guid = GUID_NULL;
    EXPECT_FALSE(queue.TakeHandedPosition(guid));
    // One stream for every batch, keeping its buffer, as a socket receives them: the queue
    // takes each body and leaves a slot's older buffer in its place.
    CXStream y(0, 0, 0);
    y.SetKeptBuffer(CXSocket::RECEIVE_KEPT_BUFFER);
    for (int i = 0; i < BATCHES; i++) {
        ReceiveBatch(i, y);
        queue.Add(y);   // the stream is the caller's again at once
        y.Reset();
    }
    queue.Drain();
    bool blBusy = true;
    ASSERT_TRUE(queue.TakeHandedPosition(guid, &blBusy));
    EXPECT_FALSE(blBusy);
    EXPECT_EQ(guid, PositionOf(BATCHES - 1));
    EXPECT_FALSE(queue.TakeHandedPosition(guid));
    ASSERT_EQ(handed.aBatches.size(), static_cast<size_t>(BATCHES));
    for (int i = 0; i < BATCHES; i++)
        EXPECT_EQ(handed.aBatches[i], PlainFields(i)) << i;
    EXPECT_FALSE(queue.Failed());
}

// A damaged batch fails in Add, on the caller's thread, and queues nothing; a batch whose hand-on
// runs out of memory is dropped with those queued after it, the position stays at the batch
// before, and after Reset the queue goes on.
TEST(ForwardedBatchQueue, ADamagedBatchOrALackOfMemoryNeverMovesThePositionPastABatch)
{
    CHandedOn handed;
    CForwardedBatchQueue queue(handed.Fn());
    CXStream y(0, 0, 0);
    ReceiveBatch(0, y);
    queue.Add(y);

    CXStream x(XTYPE_MESSAGES, 'S', EX_LI_VERSION);
    WriteBatch(x, 2000, PositionOf(99));
    const Bytes good = BodyOf(x);
    CXStream yCut(XTYPE_MESSAGES, 'S', EX_LI_VERSION);
    std::copy(good.begin(), good.end() - 40, yCut.Alloc(static_cast<ULONG>(good.size() - 40)));
    LONG lCode = 0;
    try {
        queue.Add(yCut);
    } catch (const CXException& e) {
        lCode = e.GetCode();
    }
    EXPECT_EQ(lCode, XERR_CORRUPT);
    queue.Drain();
    GUID guid = GUID_NULL;
    ASSERT_TRUE(queue.TakeHandedPosition(guid));
    EXPECT_EQ(guid, PositionOf(0));

    handed.iFailAt = 2;   // batch 2 of 1, 2, 3, 4
    for (int i = 1; i <= 4; i++) {
        CXStream z(0, 0, 0);
        ReceiveBatch(i, z);
        queue.Add(z);
    }
    queue.Drain();
    EXPECT_TRUE(queue.Failed());
    ASSERT_TRUE(queue.TakeHandedPosition(guid));
    EXPECT_EQ(guid, PositionOf(1));
    ASSERT_EQ(handed.aBatches.size(), 2u);   // 0 and 1

    queue.Reset();
    EXPECT_FALSE(queue.Failed());
    CXStream z(0, 0, 0);
    ReceiveBatch(2, z);
    queue.Add(z);
    queue.Drain();
    ASSERT_TRUE(queue.TakeHandedPosition(guid));
    EXPECT_EQ(guid, PositionOf(2));
    ASSERT_EQ(handed.aBatches.size(), 3u);
    EXPECT_EQ(handed.aBatches[2], PlainFields(2));
}

} // namespace
