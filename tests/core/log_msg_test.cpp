/*
 * Checks the stream form of log messages, message batches, the hello header and server
 * information. Most tests write into one stream, hand its sealed header and body to a second one,
 * and compare what is read there. The format letter and the form passed to the call decide
 * together whether a message's key and GUID travel, and the stream version decides whether a
 * placeholder is cut short. Damaged batches must fail with XERR_CORRUPT and leave the caller's
 * array as it was.
 */
#include "core/LogMsg.h"
#include "core/MessageBatch.h"
#include "core/ServerInfo.h"
#include "core/XStream.h"
#include "core/XTypes.h"
#include "core/XVersion.h"

#include "support/RecordTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Seals the stream, then receives it into a new one as a socket or file reader does.
void Transfer(CXStream& x, CXStream& y)
{
    // Sealing comes before the copies, because the receiver verifies the body against the header
    // and both must be in their sealed state. It may also add up to three pad bytes to the body.
    x.Seal(ENCRYPTION_TYPE_4BYTE);
    const Bytes body = BodyOf(x);
    // Load takes the body size from the header and returns where the bytes go, so the header has
    // to be handed over first.
    std::copy(body.begin(), body.end(), y.Load(x.GetHeader()));
    ASSERT_TRUE(y.Verify());
}

CLogMsg* NewMessage(int i)
{
    CLogMsg* p = new CLogMsg;
    // Odd messages have a key and even ones an empty key, so a batch of several covers both.
    p->m_lxsKey = CLXString(i % 2 ? u"key" : u"");
    p->m_guid = {0x10000000u + static_cast<DWORD>(i), 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, static_cast<BYTE>(i)}};
    // Message 2 alone has a different type, so a batch mixes types.
    p->m_ulType = i == 2 ? 0x20000 : _LX_WARNING;
    p->m_dwlGMT = 0x01D2000000000000ull + static_cast<DWORDLONG>(i);
    // A negative bias shows whether the sign survives the two-byte field.
    p->m_sBias = -60;
    p->m_ulLine = 100u + static_cast<ULONG>(i);
    p->m_ulPID = 4321;
    p->m_ulTID = 77;
    p->m_lxsComponent = CLXString(u"Component");
    p->m_lxsContext = CLXString(u"Context");
    p->m_lxsMachine = CLXString(u"MACHINE");
    p->m_lxsProcess = CLXString(u"/usr/bin/app");
    p->m_lxsModule = CLXString(u"/usr/lib/libapp.so");
    p->m_lxsFile = CLXString(u"app.cpp");
    p->m_lxsMessage = CLXString(std::u16string_view(u"message " + std::u16string(1, static_cast<WCHAR>(u'0' + i))));
    return p;
}

// Leaves out the key and the GUID, which travel in some formats only; callers compare them where
// they apply.
void ExpectSameFields(const CLogMsg& a, const CLogMsg& b)
{
    EXPECT_EQ(a.m_ulType, b.m_ulType);
    EXPECT_EQ(a.m_dwlGMT, b.m_dwlGMT);
    EXPECT_EQ(a.m_sBias, b.m_sBias);
    EXPECT_EQ(a.m_ulLine, b.m_ulLine);
    EXPECT_EQ(a.m_ulPID, b.m_ulPID);
    EXPECT_EQ(a.m_ulTID, b.m_ulTID);
    EXPECT_TRUE(a.m_lxsComponent == b.m_lxsComponent && a.m_lxsContext == b.m_lxsContext &&
                a.m_lxsMachine == b.m_lxsMachine && a.m_lxsProcess == b.m_lxsProcess &&
                a.m_lxsModule == b.m_lxsModule && a.m_lxsFile == b.m_lxsFile && a.m_lxsMessage == b.m_lxsMessage);
}

} // namespace

TEST(MessageBatch, EmptyBatchIsTwentyBytes)
{
    CXStream x(XTYPE_MESSAGES, 'V', EX_LI_VERSION);
    CMessageBatchWriter w(x, CLogMsg::formServer);
    w.EndBatch(GUID_END);
    // Four bytes of message count, zero here, and the 16 bytes of the position GUID.
    EXPECT_EQ(BodyOf(x), (Bytes{0, 0, 0, 0, 0x7D, 0x58, 0x16, 0x05, 0x40, 0x00, 0x10, 0x94,
                                0x11, 0xD2, 0xA4, 0xBA, 0xDE, 0x51, 0xA2, 0xB0}));
    // The zeros are replaced by the type, format and version of the header that Load receives.
    CXStream y(0, 0, 0);
    Transfer(x, y);
    CLXRefArray<CLogMsg> aplm;
    GUID guid = GUID_NULL;
    ReadMessageBatch(y, CLogMsg::formViewer, aplm, guid);
    EXPECT_EQ(aplm.GetSize(), 0u);
    EXPECT_EQ(guid, GUID_END);
}

TEST(Hello, HeaderBytes)
{
    CXStream x(XTYPE_HELLO, 'S', EX_LI_VERSION);
    x.Seal(ENCRYPTION_TYPE_4BYTE);
    BYTE ab[40];
    x.GetHeader().Store(ab);
    // The last twenty bytes are the bitwise complement of the first twenty: 0x11 is answered by
    // 0xEE, 'S' (0x53) by 0xAC and the type 10 by 0xF5.
    EXPECT_EQ(Bytes(ab, ab + 40),
              (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x11, 0x02, 'S', 0, 0, 0, 10, 0x03, 0, 0, 0,
                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEE, 0xFD, 0xAC,
                     0xFF, 0xFF, 0xFF, 0xF5, 0xFC, 0xFF, 0xFF, 0xFF}));
    CXStream y(0, 0, 0);
    // A hello has no body, so nothing is copied after Load and the stream can be verified at once.
    y.Load(x.GetHeader());
    ASSERT_TRUE(y.Verify());
    EXPECT_EQ(y.GetType(), XTYPE_HELLO);
    EXPECT_EQ(y.GetFormat(), 'S');
    EXPECT_EQ(y.GetVersion(), EX_LI_VERSION);
    EXPECT_EQ(y.NumReadableBytesRemaining(), 0u);
}

TEST(MessageBatch, RoundTripsInEveryFormat)
{
    // The key and GUID need both the server form and a format other than 'V'; the last case shows
    // that the server form alone is not enough.
    struct Case {
        BYTE bFormat;
        CLogMsg::EForm eWrite;
        CLogMsg::EForm eRead;
        bool bKeyTravels;
    } cases[] = {
        {'V', CLogMsg::formServer, CLogMsg::formViewer, false}, // server to viewer
        {'S', CLogMsg::formServer, CLogMsg::formServer, true},  // server to a forwarder
        {'F', CLogMsg::formServer, CLogMsg::formServer, true},  // the cache file
        {'F', CLogMsg::formViewer, CLogMsg::formViewer, false}, // the workspace
        {'V', CLogMsg::formServer, CLogMsg::formServer, false}, // a 'V' batch has no key in either form
    };
    CLXRefArray<CLogMsg> aplmSent;
    for (int i = 0; i < 4; i++)
        aplmSent.Add(NewMessage(i));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.bFormat)) + (c.bKeyTravels ? " with key" : " without key"));
        CXStream x(XTYPE_MESSAGES, c.bFormat, EX_LI_VERSION);
        CMessageBatchWriter w(x, c.eWrite);
        for (ULONG i = 0; i < aplmSent.GetSize(); i++)
            w.Add(*aplmSent[i]);
        EXPECT_EQ(w.GetCount(), 4u);
        // The position is written apart from the records, so it arrives even in a 'V' batch whose
        // messages have no GUID.
        w.EndBatch(aplmSent[3]->m_guid);
        CXStream y(0, 0, 0);
        Transfer(x, y);
        CLXRefArray<CLogMsg> aplm;
        GUID guid;
        ReadMessageBatch(y, c.eRead, aplm, guid);
        EXPECT_LT(y.NumReadableBytesRemaining(), 4u); // only the pad bytes are left
        EXPECT_EQ(guid, aplmSent[3]->m_guid);
        ASSERT_EQ(aplm.GetSize(), 4u);
        for (ULONG i = 0; i < 4; i++) {
            ExpectSameFields(*aplm[i], *aplmSent[i]);
            EXPECT_EQ(aplm[i]->GetRefCount(), 1);
            if (c.bKeyTravels) {
                // Messages 0 and 2 have empty keys, so only 1 and 3 prove that keys travel; the
                // GUID check covers all four.
                EXPECT_TRUE(aplm[i]->m_lxsKey == aplmSent[i]->m_lxsKey);
                EXPECT_EQ(aplm[i]->m_guid, aplmSent[i]->m_guid);
            } else {
                EXPECT_TRUE(aplm[i]->m_lxsKey.IsEmpty());
                EXPECT_EQ(aplm[i]->m_guid, GUID_NULL);
            }
        }
    }
}

TEST(MessageBatch, CacheListWithoutPosition)
{
    CXStream x(XTYPE_CACHE, 'F', EX_META_VERSION);
    CLXRefArray<CLogMsg> aplmSent;
    aplmSent.Add(NewMessage(1));
    // The count is written by hand because this list has no position GUID after its records,
    // unlike what the batch writer produces.
    x.WriteULONG(1);
    aplmSent[0]->Write(x, CLogMsg::formServer);
    CXStream y(0, 0, 0);
    Transfer(x, y);
    CLXRefArray<CLogMsg> aplm;
    EXPECT_EQ(ReadMessageList(y, CLogMsg::formServer, aplm), 1u);
    EXPECT_EQ(aplm[0]->m_guid, aplmSent[0]->m_guid);
    EXPECT_LT(y.NumReadableBytesRemaining(), 4u);
}

TEST(MessageBatch, PlaceholdersEndAfterTheirTypeFromVersionOneThree)
{
    CLogMsg lm;
    lm.m_ulType = _LX_PLACEHOLDER;
    lm.m_lxsKey = CLXString(u"k");
    lm.m_guid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    lm.m_ulLine = 5;
    lm.m_lxsMessage = CLXString(u"dropped");
    {
        CXStream x(XTYPE_MESSAGES, 'V', EX_META_VERSION);
        lm.Write(x, CLogMsg::formServer);
        // Only the type is left: the 'V' format drops the key and GUID, and the newer version
        // drops all that follows the type.
        EXPECT_EQ(BodyOf(x), (Bytes{0, 0, 0x20, 0}));
    }
    {
        CXStream x(XTYPE_MESSAGES, 'V', EX_LOWEST_VERSION);
        // At this version a placeholder is written in full. Its 22 bytes of numbers are the time
        // (8), the bias (2), and the line, process ID and thread ID (4 each).
        lm.Write(x, CLogMsg::formServer);
        // A full record: type, 22 bytes of numbers, the empty string (number and data: 10
        // bytes), five more references to it (4 each), and "dropped" (4 + 4 + 16).
        EXPECT_EQ(x.GetSize(), 4u + 22 + 10 + 5 * 4 + 24);
        CXStream y(0, 0, 0);
        Transfer(x, y);
        CLogMsg read(y, CLogMsg::formViewer);
        EXPECT_EQ(read.m_ulLine, 5u);
        EXPECT_EQ(read.m_lxsMessage.View(), u"dropped");
    }
    // A server-form placeholder keeps its key and GUID; the rest reads as zero and empty.
    CXStream x(XTYPE_MESSAGES, 'S', EX_LI_VERSION);
    // The record is put together by hand in the order the server form reads it: key, GUID, type.
    x.WriteIndexedString(CLXString(u"k"));
    x.WriteGUID(lm.m_guid);
    x.WriteULONG(_LX_PLACEHOLDER);
    x.WriteULONG(0xABCD); // the next record begins here
    CXStream y(0, 0, 0);
    Transfer(x, y);
    CLogMsg read;
    // Old values are set first so that the checks below prove the read clears fields the stream
    // does not supply.
    read.m_ulLine = 9;
    read.m_lxsFile = CLXString(u"old");
    read.Read(y, CLogMsg::formServer);
    EXPECT_EQ(read.m_lxsKey.View(), u"k");
    EXPECT_EQ(read.m_guid, lm.m_guid);
    EXPECT_EQ(read.m_ulLine, 0u);
    EXPECT_TRUE(read.m_lxsFile.IsEmpty());
    // Getting this value back shows that the read stopped right after the type and took nothing
    // from the next record.
    EXPECT_EQ(y.ReadULONG(), 0xABCDu);
}

TEST(MessageBatch, CorruptBatchesReleaseWhatWasRead)
{
    CLXRefArray<CLogMsg> aplmSent;
    aplmSent.Add(NewMessage(0));
    aplmSent.Add(NewMessage(1));
    CXStream x(XTYPE_MESSAGES, 'V', EX_LI_VERSION);
    CMessageBatchWriter w(x, CLogMsg::formServer);
    w.Add(*aplmSent[0]);
    w.Add(*aplmSent[1]);
    w.EndBatch(GUID_END);
    // Taken before any sealing, so there are no pad bytes and the cuts below count from the true
    // end of the position.
    const Bytes full = BodyOf(x);

    // Cutting 30 bytes removes the 16 of the position and 14 of the 20 that hold the text "message
    // 1", so the first record is read whole before the failure. Cutting one byte fails after both
    // records were read.
    struct Case {
        const char* name;
        Bytes body;
    } cases[] = {
        {"cut in the second record", Bytes(full.begin(), full.end() - 30)},
        {"cut in the position", Bytes(full.begin(), full.end() - 1)},
        {"count beyond the body", [&] {
             Bytes b = full;
             // Changes the count from 2 to 0x7F000002, far more records than the body can hold.
             b[0] = 0x7F;
             return b;
         }()},
        {"only a count", Bytes{0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        XHEADER h{};
        h.ulSize = static_cast<ULONG>(c.body.size());
        // A checksum that fits the damaged body lets Verify succeed, so the batch reader itself
        // has to find the damage.
        h.ulChecksum = StreamChecksum(c.body.data(), h.ulSize);
        h.bCharSize = 2;
        h.bFormat = 'V';
        h.ulType = XTYPE_MESSAGES;
        h.ulVersion = EX_LI_VERSION;
        CXStream y(0, 0, 0);
        std::copy(c.body.begin(), c.body.end(), y.Load(h));
        ASSERT_TRUE(y.Verify());
        CLXRefArray<CLogMsg> aplm;
        aplm.Add(aplmSent[0]); // held before the call: stays
        GUID guid = GUID_NULL;
        EXPECT_EQ(CodeOf([&] { ReadMessageBatch(y, CLogMsg::formViewer, aplm, guid); }), XERR_CORRUPT) << c.name;
        // Messages read before the failure are not handed over: the array still has just the one
        // it held.
        EXPECT_EQ(aplm.GetSize(), 1u) << c.name;
        // The two references are those of aplmSent and aplm.
        EXPECT_EQ(aplmSent[0]->GetRefCount(), 2) << c.name;
    }
}

TEST(ServerInfo, RoundTrip)
{
    const CServerInfo si(CLXString(u"COMPUTERNAME015"), CLXString(u"Main server"), 0x03000005);
    CXStream x(XTYPE_SERVER_INFO, 'V', EX_LI_VERSION);
    si.Write(x);
    CXStream y(0, 0, 0);
    Transfer(x, y);
    CServerInfo read;
    read.Read(y);
    EXPECT_EQ(read.m_lxsComputerName.View(), u"COMPUTERNAME015");
    EXPECT_TRUE(read.m_lxsServerName == si.m_lxsServerName);
    EXPECT_EQ(read.m_dwVersion, 0x03000005u);
    // With their NULs the names take 16 and 12 units, 32 and 24 bytes, so the body is a multiple
    // of four and needs no pad bytes.
    EXPECT_EQ(y.NumReadableBytesRemaining(), 0u);
}
