/*
 * Exercises the path from raw IPC blocks to log messages, then on to the cache and the delivery
 * threads. Records are built as bytes and packed into blocks, CDistThread parses them, and the
 * tests compare the messages and the service notices, told apart by type and code. The first group
 * of tests calls the thread object's methods directly on the test's own thread. The second group
 * starts the thread and drives it with posted messages, waiting for recorded replies before
 * looking. Both share the state in gbls: the block queue, the pending arrays, the cache and the
 * list of consumers. Once the thread runs, that state is read under its locks.
 */
#include "ServerTestSupport.h"

#include "core/XTypes.h"
#include "platform/base/Guid.h"
#include "platform/files/ServerHelpers.h"
#include "server/ServiceMsg.h"

#include <memory>
#include <string>
#include <vector>

namespace {
// Offsets added to it are FILETIME ticks of 100 ns, so kT0 + 1 is the next time that can be told
// apart.
constexpr DWORDLONG kT0 = 130000000000000000ull; // a FILETIME in 2012

// Owns a CDistThread that is constructed but not started, so a test can call its methods without
// another thread touching the same data.
class CDistTest : public CServerTest {
protected:
    void SetUp() override
    {
        CServerTest::SetUp();
        // The same name goes into gbls and into the thread object. NewMsg uses it by default too,
        // which makes its messages count as this machine's own where placement by time depends on
        // the machine.
        WcsCpy(gbls.m_szMachine, u"SERVER");
        m_pDist = std::make_unique<CDistThread>(u"SERVER");
    }
    void TearDown() override
    {
        // The reverse of SetUp: the thread object goes while the state the base class set up is
        // still there.
        m_pDist.reset();
        CServerTest::TearDown();
    }

    // Parses the blocks, in this order, into messages.
    CLXRefArray<CLogMsg> Parse(std::initializer_list<CIPCBlock*> blocks)
    {
        // The callers pass raw pointers and never delete them. The empty array after the parse
        // shows that the blocks were consumed, so a test must not use a block once it has been
        // through here.
        CLXPtrArray<CIPCBlock> apBlocks;
        for (CIPCBlock* p : blocks)
            apBlocks.Add(p);
        CLXRefArray<CLogMsg> aplm;
        m_pDist->ParseIPCBlocks(apBlocks, aplm);
        EXPECT_TRUE(apBlocks.IsEmpty());
        return aplm;
    }

    // Each message gets a GUID of its own because subscriptions and the purge index find messages
    // by GUID. The default type is not _LX_INTERNAL, so the message counts as a logged one and not
    // as a service message.
    static CLXRefPtr<CLogMsg> NewMsg(DWORDLONG dwlGMT, LPCWSTR pszMachine = u"SERVER", ULONG ulType = 0x4)
    {
        CLXRefPtr<CLogMsg> plm(new CLogMsg);
        plm->m_dwlGMT = dwlGMT;
        plm->m_lxsMachine = CLXString(pszMachine);
        plm->m_ulType = ulType;
        CoCreateGuid(&plm->m_guid);
        return plm;
    }

    std::unique_ptr<CDistThread> m_pDist;
};

// Reduces messages to a list that can be compared in one go: a service message gives its code,
// which it carries in m_ulLine, and anything else gives 0. {0, 1011} thus means a client's message
// followed by notice 1011. The type is compared as a whole, so _LX_INTERNAL joined with another
// flag also gives 0.
std::vector<ULONG> Codes(const CLXRefArray<CLogMsg>& aplm)
{
    std::vector<ULONG> codes;
    for (const CLXRefPtr<CLogMsg>& plm : aplm)
        codes.push_back(plm->m_ulType == _LX_INTERNAL ? plm->m_ulLine : 0);
    return codes;
}

// The fields differ from one another, so a parser that mixes two of them up is noticed. The
// machine is not the server's name, which shows whether a name came from the record or was filled
// in. Formats and encryptions the parser does not know can be passed too, to build records it has
// to discard.
TestRecord FullRecord(USHORT usFormat, USHORT usEncryption)
{
    TestRecord r;
    r.usFormat = usFormat;
    r.usEncryption = usEncryption;
    r.dwlGMT = kT0 + 12345;
    r.ulType = 0x20;
    r.ulLine = 77;
    r.ulPID = 4242;
    r.ulTID = 17;
    // Negative, so that reading the bias as unsigned would show.
    r.sBias = -60;
    r.strKey = u"key1";
    r.strComponent = u"Component";
    r.strContext = u"Context";
    r.strProcess = u"app.exe";
    r.strModule = u"lib.dll";
    r.strMachine = u"CLIENTPC";
    r.strFile = u"main.cpp";
    // The last character does not fit into one byte, so losing the high half of a UTF-16 unit
    // would change the text.
    r.strMessage = u"Hello \u00e9\u4e16";
    return r;
}
// Appends a full record (format 2, plain) for each text, with its component and message set
// from the text.
void AppendRecords(std::vector<BYTE>& data, const std::vector<std::u16string>& astr, const std::u16string& strComponentEnd,
                   const std::u16string& strMessageEnd)
{
    for (const std::u16string& str : astr) {
        TestRecord r = FullRecord(2, ENCRYPTION_TYPE_NONE);
        r.strComponent = str + strComponentEnd;
        r.strMessage = str + strMessageEnd;
        const std::vector<BYTE> b = r.Bytes();
        data.insert(data.end(), b.begin(), b.end());
    }
}
} // namespace

TEST_F(CDistTest, RecordsBecomeTheMessagesTheirFieldsSay)
{
    // The formats and encryptions are crossed because each pair has to give the same message,
    // apart from the machine name.
    for (USHORT usFormat : {1, 2}) {
        for (USHORT usEncryption : {ENCRYPTION_TYPE_NONE, ENCRYPTION_TYPE_4BYTE}) {
            SCOPED_TRACE(testing::Message() << "format " << usFormat << " encryption " << usEncryption);
            const TestRecord r = FullRecord(usFormat, usEncryption);
            CLXRefArray<CLogMsg> aplm = Parse({NewTestBlock(r.Bytes())});
            ASSERT_EQ(aplm.GetSize(), 1u);
            const CLogMsg& lm = *aplm[0];
            // The returned array holds the one reference; one kept by the parser would make this 2
            // and the message would never be freed.
            EXPECT_EQ(lm.GetRefCount(), 1);
            EXPECT_EQ(lm.m_dwlGMT, kT0 + 12345);
            EXPECT_EQ(lm.m_ulType, 0x20u);
            EXPECT_EQ(lm.m_ulLine, 77u);
            EXPECT_EQ(lm.m_ulPID, 4242u);
            EXPECT_EQ(lm.m_ulTID, 17u);
            EXPECT_EQ(lm.m_sBias, -60);
            EXPECT_EQ(Text(lm.m_lxsKey), "key1");
            EXPECT_EQ(Text(lm.m_lxsComponent), "Component");
            EXPECT_EQ(Text(lm.m_lxsContext), "Context");
            EXPECT_EQ(Text(lm.m_lxsProcess), "app.exe");
            EXPECT_EQ(Text(lm.m_lxsModule), "lib.dll");
            EXPECT_EQ(Text(lm.m_lxsFile), "main.cpp");
            EXPECT_EQ(Text(lm.m_lxsMessage), "Hello \u00e9\u4e16");
            // Format 1 gives the server's name although the test record was filled with CLIENTPC;
            // format 2 delivers the name from the record.
            EXPECT_EQ(Text(lm.m_lxsMachine), usFormat == 1 ? "SERVER" : "CLIENTPC");
            // FullRecord sets no GUID, so this one comes from the parse. Without it a consumer's
            // cookie could not name the message.
            EXPECT_NE(lm.m_guid, GUID_NULL);
        }
    }
}

TEST_F(CDistTest, EachRecordKeepsItsOwnTextsWhereTheRecordBeforeDiffers)
{
    // Fields are compared with the record before: equal, longer, shorter, a prefix, empty.
    const std::vector<std::u16string> texts = {u"abc", u"abc", u"abcd", u"abc", u"ab", u"", u"", u"abd", u"x"};
    std::vector<BYTE> data;
    // With the suffix the message is never empty while the component sometimes is, so one run
    // covers both an empty and a one-character text after a longer one.
    AppendRecords(data, texts, u"", u"!");
    CLXRefArray<CLogMsg> aplm = Parse({NewTestBlock(data)});
    ASSERT_EQ(aplm.GetSize(), texts.size());
    for (size_t i = 0; i < texts.size(); i++) {
        EXPECT_EQ(aplm[i]->m_lxsComponent.View(), texts[i]) << i;
        EXPECT_EQ(aplm[i]->m_lxsMessage.View(), texts[i] + u"!") << i;
        // Compares the string objects and not just their characters, so the parser's string has to
        // equal one made independently of it.
        EXPECT_EQ(aplm[i]->m_lxsComponent, CLXString(std::u16string_view(texts[i]))) << i; // interned
    }
}

TEST_F(CDistTest, TextsAtOddAddressesReadAsAnyOther)
{
    // A record of odd length puts the texts of the records after it at odd addresses.
    std::vector<BYTE> data = FullRecord(2, ENCRYPTION_TYPE_NONE).Bytes();
    data.push_back(0);
    // The first four bytes of a record hold its whole length. They have to count the added byte,
    // or the walk would look for the next record one byte too early.
    StoreLE32(data.data(), static_cast<DWORD>(data.size()));
    const std::vector<std::u16string> texts = {u"at an odd address", u"", u"and the next"};
    AppendRecords(data, texts, u"+", u"");
    CLXRefArray<CLogMsg> aplm = Parse({NewTestBlock(data)});
    ASSERT_EQ(aplm.GetSize(), 1 + texts.size());
    EXPECT_EQ(Text(aplm[0]->m_lxsMessage), "Hello \u00e9\u4e16");
    for (size_t i = 0; i < texts.size(); i++) {
        EXPECT_EQ(aplm[i + 1]->m_lxsMessage.View(), texts[i]) << i;
        EXPECT_EQ(aplm[i + 1]->m_lxsMessage, CLXString(std::u16string_view(texts[i]))) << i;
        EXPECT_EQ(aplm[i + 1]->m_lxsComponent.View(), texts[i] + u"+") << i;
    }
}

TEST_F(CDistTest, FormatTwoWithoutMachineGetsTheServersName)
{
    TestRecord r = FullRecord(2, ENCRYPTION_TYPE_NONE);
    r.strMachine.clear();
    // The second record brings its own name, which shows that the server's name filled in for the
    // first is not carried over to the next.
    CLXRefArray<CLogMsg> aplm = Parse({NewTestBlock(Concat({r.Bytes(), FullRecord(2, 0).Bytes()}))});
    ASSERT_EQ(aplm.GetSize(), 2u);
    EXPECT_EQ(Text(aplm[0]->m_lxsMachine), "SERVER");
    EXPECT_EQ(Text(aplm[1]->m_lxsMachine), "CLIENTPC");
}

TEST_F(CDistTest, TypeZeroGetsANoticeOneTickEarlier)
{
    for (USHORT usFormat : {1, 2}) {
        TestRecord r = FullRecord(usFormat, ENCRYPTION_TYPE_4BYTE);
        r.ulType = 0;
        // One record gives two messages here, the notice and then the message it is about.
        CLXRefArray<CLogMsg> aplm = Parse({NewTestBlock(r.Bytes())});
        ASSERT_EQ(aplm.GetSize(), 2u);
        const CLogMsg& notice = *aplm[0];
        EXPECT_EQ(notice.m_ulType, _LX_INTERNAL);
        // The notice's own code takes the place of the line number, so the line of the faulty
        // record, 77, appears in the text instead.
        EXPECT_EQ(notice.m_ulLine, 1018u);
        EXPECT_EQ(Text(notice.m_lxsMessage), "The message logged at line number 77 contained an invalid message type.  "
                                             "The message type was changed to _LX_INVALID.");
        // One tick less than the record's time keeps the notice ahead of its message when the two
        // are put in order of time.
        EXPECT_EQ(notice.m_dwlGMT, kT0 + 12345 - 1);
        EXPECT_EQ(notice.m_sBias, -60);
        // The notice takes the process, module, file, process ID, machine and bias from the
        // record, but has a component of its own and neither context nor key.
        EXPECT_EQ(Text(notice.m_lxsComponent), "API");
        EXPECT_TRUE(notice.m_lxsContext.IsEmpty());
        EXPECT_TRUE(notice.m_lxsKey.IsEmpty());
        EXPECT_EQ(Text(notice.m_lxsProcess), "app.exe");
        EXPECT_EQ(Text(notice.m_lxsModule), "lib.dll");
        EXPECT_EQ(Text(notice.m_lxsFile), "main.cpp");
        EXPECT_EQ(notice.m_ulPID, 4242u);
        EXPECT_EQ(Text(notice.m_lxsMachine), usFormat == 1 ? "SERVER" : "CLIENTPC");
        EXPECT_EQ(aplm[1]->m_ulType, 0u);
    }
}

TEST_F(CDistTest, BadChecksumDropsTheRecordsAndCountsTheBytes)
{
    const std::vector<BYTE> data = FullRecord(2, 0).Bytes();
    CIPCBlock* pBlock = NewTestBlock(data);
    // The block comes with a sum that fits its data, so one more is enough to make it differ while
    // the records themselves stay well formed.
    pBlock->m_header.pairChecksum.Set(pBlock->m_header.pairChecksum.ulValue + 1);
    CLXRefArray<CLogMsg> aplm = Parse({pBlock});
    // The record could be read without trouble, yet no 0 appears: a wrong sum discards the whole
    // block and leaves one notice. The bytes it reports are the block's full data, length fields
    // included.
    ASSERT_EQ(Codes(aplm), std::vector<ULONG>{1012});
    EXPECT_EQ(Text(aplm[0]->m_lxsMessage), "The IPC buffer became corrupted and was reset.  " +
                                               std::to_string(data.size()) + " bytes of data were lost.");
    EXPECT_EQ(Text(aplm[0]->m_lxsComponent), "IPC buffer");
    EXPECT_EQ(Text(aplm[0]->m_lxsMachine), "SERVER");
}

TEST_F(CDistTest, UnknownFormatsAndEncryptionsAreCountedAtTheEnd)
{
    TestRecord enc16 = FullRecord(2, 16);
    TestRecord fmt7 = FullRecord(7, 0);
    const std::vector<BYTE> good = FullRecord(2, 0).Bytes();
    // Discarded records do not end the walk, so the good record behind them still arrives. The
    // counts run over both blocks: fmt7 occurs once in each and makes 2, enc16 occurs twice and
    // once and makes 3. The two notices follow after the last block, not after each one.
    CIPCBlock* pFirst = NewTestBlock(Concat({enc16.Bytes(), fmt7.Bytes(), good, enc16.Bytes()}));
    CIPCBlock* pSecond = NewTestBlock(Concat({fmt7.Bytes(), enc16.Bytes(), good}));
    CLXRefArray<CLogMsg> aplm = Parse({pFirst, pSecond});
    EXPECT_EQ(Codes(aplm), (std::vector<ULONG>{0, 0, 1010, 1015}));
    EXPECT_EQ(Text(aplm[2]->m_lxsMessage),
              "The IPC buffer contained 2 messages of an unknown format.  The messages were discarded.");
    EXPECT_EQ(Text(aplm[3]->m_lxsMessage),
              "The IPC buffer contained 3 messages with an unknown encryption type.  The messages were discarded.");
}

TEST_F(CDistTest, SemaphoreFailuresGiveBeginAndEndPlacedByTime)
{
    TestRecord early = FullRecord(2, 0), middle = FullRecord(2, 0), late = FullRecord(2, 0), other = FullRecord(2, 0);
    early.dwlGMT = kT0 + 100;
    middle.dwlGMT = kT0 + 300;
    late.dwlGMT = kT0 + 500;
    // Without a machine name they become the server's own messages, and those are the ones that
    // decide where an incident is placed.
    early.strMachine = middle.strMachine = late.strMachine = u"";
    other.dwlGMT = kT0 + 50; // another machine's message does not place them
    CIPCBlock* pBlock = NewTestBlock(Concat({early.Bytes(), other.Bytes(), middle.Bytes(), late.Bytes()}));
    IPCHEADER& hdr = pBlock->m_header;
    // A count above one gives a begin and an end message, each with its own time and bias from the
    // header. A count of one gives a single message.
    hdr.pairSemFailures.Set(3);
    // An error of zero is reported as a wait that timed out, as the end message's text below
    // shows.
    hdr.ulSemError = 0;
    hdr.aftIncidents[IPC_TIME_FIRST_SEM_FAILURE] = U64ToFileTime(kT0 + 200);
    hdr.aftIncidents[IPC_TIME_LAST_SEM_FAILURE] = U64ToFileTime(kT0 + 400);
    hdr.asBiases[IPC_TIME_FIRST_SEM_FAILURE] = 120;
    hdr.asBiases[IPC_TIME_LAST_SEM_FAILURE] = 60;
    hdr.pairMemOverruns.Set(1);
    // Later than all the records, so this incident finds nothing to stand before and goes to the
    // end.
    hdr.aftIncidents[IPC_TIME_FIRST_OVERRUN] = U64ToFileTime(kT0 + 600);

    CLXRefArray<CLogMsg> aplm = Parse({pBlock});
    // The begin message at +200 goes before the record at +300 and the end message at +400 before
    // the one at +500. The foreign record at +50 stays where the block had it, behind the one at
    // +100.
    ASSERT_EQ(Codes(aplm), (std::vector<ULONG>{0, 0, 1001, 0, 1002, 0, 1003}));
    const CLogMsg& begin = *aplm[2];
    EXPECT_EQ(Text(begin.m_lxsMessage), "Semaphore failure (begin).");
    EXPECT_EQ(begin.m_dwlGMT, kT0 + 200);
    EXPECT_EQ(begin.m_sBias, 120);
    EXPECT_EQ(Text(begin.m_lxsComponent), "IPC buffer");
    const CLogMsg& end = *aplm[4];
    EXPECT_EQ(Text(end.m_lxsMessage),
              "Semaphore failure (end), 3 messages, components, or contexts lost:  The wait timed out.");
    EXPECT_EQ(end.m_dwlGMT, kT0 + 400);
    EXPECT_EQ(end.m_sBias, 60);
    EXPECT_EQ(Text(aplm[6]->m_lxsMessage), "Memory over-run.");
}

TEST_F(CDistTest, OneSemaphoreFailureNamesItsError)
{
    // A block without records still has its header read, so incidents are reported even if no
    // message got through.
    CIPCBlock* pBlock = NewTestBlock({});
    pBlock->m_header.pairSemFailures.Set(1);
    pBlock->m_header.ulSemError = ERROR_ACCESS_DENIED;
    pBlock->m_header.pairAccessViolations.Set(2);
    CLXRefArray<CLogMsg> aplm = Parse({pBlock});
    // One semaphore failure gives the single code 1000, two access violations give the pair 1007
    // and 1008.
    ASSERT_EQ(Codes(aplm), (std::vector<ULONG>{1000, 1007, 1008}));
    EXPECT_EQ(Text(aplm[0]->m_lxsMessage), "Semaphore failure:  " + ErrorText(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Text(aplm[2]->m_lxsMessage), "Access violations in the library (end), 2 errors.");
}

TEST_F(CDistTest, DamagedBlocksAndNoticesInTheirOrder)
{
    CIPCBlock* pDamaged = NewTestBlock({});
    pDamaged->m_blDamaged = TRUE;
    pDamaged->m_header.pairNotices.Set(7); // a damaged block's header is not read
    CIPCBlock* pNotices = NewTestBlock(FullRecord(2, 0).Bytes());
    pNotices->m_header.pairNotices.Set(IPC_NOTICE_SHRUNK | IPC_NOTICE_CORRUPT | IPC_NOTICE_RECREATED);
    CLXRefArray<CLogMsg> aplm = Parse({pDamaged, pNotices});
    // The first 1011 stands for the damaged block. The second block gives its record, then a
    // notice for each of its three flags in a fixed order.
    EXPECT_EQ(Codes(aplm), (std::vector<ULONG>{1011, 0, 1009, 1011, 1016}));
}

TEST_F(CDistTest, MalformedRecordsEndTheWalkOfTheirBlock)
{
    const std::vector<BYTE> good = FullRecord(2, ENCRYPTION_TYPE_4BYTE).Bytes();
    struct Case {
        const char* name;
        std::vector<BYTE> bad;
    };
    // Overwrites four bytes of a plain, well-formed record with a little-endian value. Offset 0 is
    // the record's length; the other offsets used below hold the position of a string within the
    // record.
    auto patched = [&](size_t offset, DWORD value) {
        std::vector<BYTE> b = FullRecord(2, 0).Bytes();
        StoreLE32(b.data() + offset, value);
        return b;
    };
    std::vector<BYTE> noNul = FullRecord(1, 0).Bytes();
    // Both bytes of each UTF-16 unit become non-zero, so a search for the terminator has to stop
    // at the record's end and not run on into the next record. The length at the front stays
    // intact.
    for (size_t i = 62; i < noNul.size(); i++)
        noNul[i] = 'a'; // no string ends inside the record
    // The length cases matter because the walk advances by that value: a length of 0 would keep it
    // at the same record for ever, and one that is too large would lead it out of the block. An
    // offset one byte before the record's end leaves less than one UTF-16 unit to read.
    const Case cases[] = {
        {"length 0", patched(0, 0)},
        {"length below the prefix", patched(0, 7)},
        {"length below the fixed fields", patched(0, 65)},
        {"length past the used bytes", patched(0, 100000)},
        {"offset outside the record", patched(40, 5000)},
        {"offset at the record's end", patched(60, static_cast<DWORD>(FullRecord(2, 0).Bytes().size()))},
        {"no NUL inside the record", noNul},
        {"string cut by the record's end", patched(60, static_cast<DWORD>(FullRecord(2, 0).Bytes().size() - 1))},
        {"three bytes left", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record before is kept; nothing after the damage is read.
        std::vector<BYTE> data = Concat({good, c.bad, good});
        // The checksum is made from the data as spoilt, so it fits, and the walk itself has to
        // find the damage. That is why the notice is 1011 and not 1012.
        CIPCBlock* pBlock = NewTestBlock(data);
        pBlock->m_header.pairMemOverruns.Set(1);
        // Later than the record that is kept, so the overrun notice lands behind it.
        pBlock->m_header.aftIncidents[IPC_TIME_FIRST_OVERRUN] = U64ToFileTime(kT0 + 999999);
        CLXRefArray<CLogMsg> aplm = Parse({pBlock, NewTestBlock(good)});
        // The damage ends the walk of this block's records and nothing else: the incident in its
        // header is still reported, and the next block is read as usual.
        EXPECT_EQ(Codes(aplm), (std::vector<ULONG>{0, 1011, 1003, 0}));
        ASSERT_GE(aplm.GetSize(), 1u);
        EXPECT_EQ(Text(aplm[0]->m_lxsMessage), "Hello \u00e9\u4e16");
    }
}

TEST_F(CDistTest, ALargeBlockGivesItsRecordsInOrderWhereverTheWalkEnds)
{
    // A block far larger than CDistThread::PARALLEL_FROM, whose records are read in parts:
    // the outcome is that of one walk from the first record to the end or to the damage.
    constexpr size_t kRecords = 3000;
    // The remainders mix formats, encryptions, types and records to discard throughout the block.
    // A number divisible by 11 and by 13, such as 143, counts as an unknown format only. Record 77
    // has type 0 but gives no notice 1018, because a discarded record's type is not looked at.
    auto record = [](size_t i) {
        TestRecord r = FullRecord(i % 3 == 0 ? 1 : 2, i % 2 ? ENCRYPTION_TYPE_4BYTE : ENCRYPTION_TYPE_NONE);
        r.strMessage = u"m" + Utf8ToUtf16(std::to_string(i));
        r.ulType = i % 7 == 0 ? 0 : 0x4;
        if (i % 11 == 0)
            r.usFormat = 7;
        else if (i % 13 == 0)
            r.usEncryption = 16;
        return r;
    };
    // None of 100, 1500 and 2900 is divisible by 7, 11 or 13, so each damaged record would
    // otherwise have been an ordinary message. It therefore adds one 1011 to the expected codes
    // and nothing else.
    const struct {
        const char* name;
        size_t iDamaged; // kRecords: none
        size_t cbField;  // the field of the damaged record that is spoilt
        DWORD dwValue;
    } cases[] = {
        {"whole", kRecords, 0, 0},
        {"a string outside its record near the start", 100, 40, 5000},
        {"a string outside its record near the end", 2900, 40, 5000},
        {"a length past the block's end in the middle", 1500, 0, 100000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> data;
        std::vector<ULONG> expected;
        std::vector<std::string> texts;
        ULONG ulFormats = 0, ulEncryptions = 0;
        // Builds the data and the expected outcome in step. With the damage at 100, the numbers 0,
        // 11 to 99 make 10 unknown formats, and 13, 26 to 91 make 7 unknown encryptions.
        for (size_t i = 0; i < kRecords; i++) {
            TestRecord r = record(i);
            // Encryption is turned off so that the plain value written over the field is the one
            // the parser reads.
            if (i == c.iDamaged)
                r.usEncryption = ENCRYPTION_TYPE_NONE;
            std::vector<BYTE> b = r.Bytes();
            if (i == c.iDamaged) {
                StoreLE32(b.data() + c.cbField, c.dwValue);
                expected.push_back(1011);
                data.insert(data.end(), b.begin(), b.end());
                break;
            }
            data.insert(data.end(), b.begin(), b.end());
            if (r.usFormat == 7) {
                ulFormats++;
            } else if (r.usEncryption == 16) {
                ulEncryptions++;
            } else {
                if (r.ulType == 0)
                    expected.push_back(1018);
                expected.push_back(0);
                texts.push_back("m" + std::to_string(i));
            }
        }
        // These records would add messages and raise both counts if a part that starts behind the
        // damage were allowed to contribute. For the undamaged case the loop starts past kRecords
        // and does nothing.
        for (size_t i = c.iDamaged + 1; i < kRecords; i++) { // never read
            const std::vector<BYTE> b = record(i).Bytes();
            data.insert(data.end(), b.begin(), b.end());
        }
        expected.push_back(1010);
        expected.push_back(1015);
        // Guards the test itself: if the threshold rises or the records shrink, this fails, where
        // otherwise the block might be read in one walk and the parallel path would go untested.
        ASSERT_GE(data.size(), 4 * size_t{CDistThread::PARALLEL_FROM});

        CLXRefArray<CLogMsg> aplm = Parse({NewTestBlock(data, 100000000)});
        EXPECT_EQ(Codes(aplm), expected);
        // Codes shows a client's message as a plain 0, so the texts are compared separately to
        // prove the order across the parts.
        std::vector<std::string> got;
        for (const CLXRefPtr<CLogMsg>& plm : aplm)
            if (plm->m_ulType != _LX_INTERNAL)
                got.push_back(Text(plm->m_lxsMessage));
        EXPECT_EQ(got, texts);
        ASSERT_GE(aplm.GetSize(), 2u);
        EXPECT_EQ(Text(aplm[aplm.GetSize() - 2]->m_lxsMessage),
                  "The IPC buffer contained " + std::to_string(ulFormats) +
                      " messages of an unknown format.  The messages were discarded.");
        // The space before the number matters: without it, 7 would also be found in "17 messages".
        EXPECT_NE(Text(aplm[aplm.GetSize() - 1]->m_lxsMessage).find(" " + std::to_string(ulEncryptions) + " messages"),
                  std::string::npos);
    }
}

TEST_F(CDistTest, ALargeBlocksChecksumCoversEveryPartWhereverItIsCut)
{
    // A block read in parts, its records' lengths whole words or not (another writer's
    // padding): every message in order, and a sum that differs gives the checksum notice alone.
    constexpr size_t kRecords = 3000;
    for (const ULONG cbExtra : {0u, 2u}) {
        SCOPED_TRACE(cbExtra);
        std::vector<BYTE> data;
        for (size_t i = 0; i < kRecords; i++) {
            TestRecord r = FullRecord(2, ENCRYPTION_TYPE_NONE);
            r.strMessage = u"m" + Utf8ToUtf16(std::to_string(i));
            std::vector<BYTE> b = r.Bytes();
            b.resize(b.size() + cbExtra, 0);
            // The padding belongs to the record, so the length has to include it for the walk to
            // reach the next one.
            StoreLE32(b.data(), static_cast<ULONG>(b.size()));
            data.insert(data.end(), b.begin(), b.end());
        }
        ASSERT_GE(data.size(), 4 * size_t{CDistThread::PARALLEL_FROM});
        // As the pick-up of an earlier buffer makes it, and as a reader that scanned its copy
        // in two ranges does.
        for (const bool blScanned : {false, true}) {
            SCOPED_TRACE(blScanned);
            // Builds a new block for each parse, since a parse consumes the one it is given.
            auto make = [&] {
                CIPCBlock* pBlock = NewTestBlock(data, 100000000);
                if (blScanned) {
                    CBlockScan scan;
                    const ULONG cbData = static_cast<ULONG>(data.size());
                    // Rounded down to a multiple of four, so the first range consists of whole
                    // 32-bit words: 333 becomes 332. The cut may still fall inside a record.
                    const ULONG ulEarly = (cbData / 3) & ~3u;
                    // The ranges are given as start and end, in order and without a gap, so that
                    // together they cover the data once.
                    scan.Add(pBlock->m_pData.get(), 0, ulEarly);
                    scan.Add(pBlock->m_pData.get(), ulEarly, cbData);
                    scan.MoveTo(*pBlock);
                    EXPECT_TRUE(pBlock->m_blScanned);
                }
                return pBlock;
            };
            CLXRefArray<CLogMsg> aplm = Parse({make()});
            ASSERT_EQ(aplm.GetSize(), kRecords);
            // A sample is enough here since the number of messages is already checked. Steps of 97
            // end at 2910, which is why the last message is checked separately.
            for (size_t i = 0; i < kRecords; i += 97)
                EXPECT_EQ(Text(aplm[i]->m_lxsMessage), "m" + std::to_string(i));
            EXPECT_EQ(Text(aplm[kRecords - 1]->m_lxsMessage), "m" + std::to_string(kRecords - 1));

            CIPCBlock* pSpoilt = make();
            pSpoilt->m_header.pairChecksum.Set(pSpoilt->m_header.pairChecksum.ulValue + 1);
            aplm = Parse({pSpoilt});
            // The header's sum is compared for a block scanned beforehand as well, and none of the
            // messages read from its parts is let out.
            EXPECT_EQ(Codes(aplm), std::vector<ULONG>{1012});
        }
    }
}

TEST_F(CDistTest, APassTakesTheQueuedBlocksUpToItsBytes)
{
    // The zeros are no valid records, which does not matter here as the blocks are counted by size
    // and never parsed.
    const std::vector<BYTE> data(300 * 1024, 0);
    for (int i = 0; i < 3; i++)
        gbls.m_apIPCBlocks.Add(NewTestBlock(data));
    CIPCBlock* const pThird = gbls.m_apIPCBlocks[2];
    CLXPtrArray<CIPCBlock> apBlocks;
    // The result tells whether blocks are still queued. A block is added as long as the total is
    // below the limit, so a pass can exceed it by part of its last block.
    EXPECT_TRUE(CDistThread::TakeBlocks(apBlocks, 512 * 1024));
    EXPECT_EQ(apBlocks.GetSize(), 2u); // 300 KiB do not reach the pass, 600 KiB do
    ASSERT_EQ(gbls.m_apIPCBlocks.GetSize(), 1u);
    // The oldest blocks are taken first, so the one left over is the last that was queued.
    EXPECT_EQ(gbls.m_apIPCBlocks[0], pThird);
    // Taking a block from the queue passes its ownership to the caller, and no parse follows here
    // that would consume it.
    for (CIPCBlock* p : apBlocks)
        delete p;
    apBlocks.RemoveAll();
    // The remaining 300 KiB do not fill a pass, but the queue runs out, so the call ends with what
    // there is and reports nothing left.
    EXPECT_FALSE(CDistThread::TakeBlocks(apBlocks, 512 * 1024));
    EXPECT_EQ(apBlocks.GetSize(), 1u);
    EXPECT_TRUE(gbls.m_apIPCBlocks.IsEmpty());
    delete apBlocks[0];
    apBlocks.RemoveAll();

    for (int i = 0; i < 3; i++)
        gbls.m_apIPCBlocks.Add(NewTestBlock(data));
    // A limit of 0 means no limit, not an empty pass.
    EXPECT_FALSE(CDistThread::TakeBlocks(apBlocks, 0)); // the final pass: all of them
    EXPECT_EQ(apBlocks.GetSize(), 3u);
    for (CIPCBlock* p : apBlocks)
        delete p;
}

TEST_F(CDistTest, ABacklogsNextPassIsBegunBeforeThePassBeforeIsHandedOnAndKeepsItsPlace)
{
    // Blocks of about 300 KiB, read in parts: two of them make a pass.
    auto block = [](int iBlock) {
        std::vector<BYTE> data;
        for (int i = 0; data.size() < 300 * 1024; i++) {
            TestRecord r = FullRecord(2, ENCRYPTION_TYPE_NONE);
            // The text names the block and the record, as in b2r17, so that the position of a
            // message can be checked from its text alone.
            r.strMessage = u"b" + Utf8ToUtf16(std::to_string(iBlock) + "r" + std::to_string(i));
            const std::vector<BYTE> b = r.Bytes();
            data.insert(data.end(), b.begin(), b.end());
        }
        return NewTestBlock(data);
    };
    // The texts of the cache: each block's records in order, block after block.
    auto cacheInOrder = [] {
        int iBlock = 0, iRecord = 0;
        for (const CLXRefPtr<CLogMsg>& plm : gbls.m_aplm) {
            const std::string strText = Text(plm->m_lxsMessage);
            const std::string strNext = "b" + std::to_string(iBlock) + "r" + std::to_string(iRecord);
            if (strText == strNext) {
                iRecord++;
            } else if (strText == "b" + std::to_string(iBlock + 1) + "r0") {
                iBlock++;
                // Record 0 of the new block has just been seen, so the next one expected is 1.
                iRecord = 1;
            } else {
                ADD_FAILURE() << strText << " where " << strNext << " was next";
                return -1;
            }
        }
        return gbls.m_aplm.IsEmpty() ? 0 : iBlock + 1; // the blocks cached
    };
    for (int i = 0; i < 4; i++)
        gbls.m_apIPCBlocks.Add(block(i));

    // The first pass is handed on; the second is taken and read meanwhile.
    m_pDist->OnNewData(0, FALSE);
    // Blocks 0 and 1 are in the cache. Blocks 2 and 3 have left the queue but are not cached yet,
    // so at this point they exist only in the pass that was begun.
    EXPECT_EQ(cacheInOrder(), 2);
    EXPECT_TRUE(gbls.m_apIPCBlocks.IsEmpty());
    gbls.m_apIPCBlocks.Add(block(4));
    m_pDist->OnNewData(0, FALSE);
    // The begun pass with blocks 2 and 3 is handed on before block 4, which was queued later.
    EXPECT_EQ(cacheInOrder(), 4);
    EXPECT_TRUE(gbls.m_apIPCBlocks.IsEmpty()); // the fifth block begun

    // After the stop the final pass takes the begun pass first, then what is queued.
    gbls.m_apIPCBlocks.Add(block(5));
    gbls.SetState(SERVER_STOPPED);
    // Once the server is stopped, a pass not marked as final changes nothing, so the begun block
    // stays out of the cache until the final one.
    m_pDist->OnNewData(0, FALSE);
    EXPECT_EQ(cacheInOrder(), 4);
    m_pDist->OnNewData(0, TRUE);
    // Block 4, begun earlier, has to come before block 5 from the queue. Leaving out the begun
    // pass would lose messages that are no longer queued anywhere.
    EXPECT_EQ(cacheInOrder(), 6);
    EXPECT_TRUE(gbls.m_apIPCBlocks.IsEmpty());
}

TEST_F(CDistTest, InsertByTimePlacesAmongThisMachinesLaterLoggedMessages)
{
    CLXRefArray<CLogMsg> aplm;
    aplm.Add(NewMsg(kT0 + 10));
    aplm.Add(NewMsg(kT0 + 50, u"OTHER"));
    aplm.Add(NewMsg(kT0 + 40, u"SERVER", _LX_INTERNAL)); // service messages do not place
    aplm.Add(NewMsg(kT0 + 30, u"SERVER", _LX_INTERNAL | _LX_ERROR));
    aplm.Add(NewMsg(kT0 + 60));
    CLXRefPtr<CLogMsg> plm = NewMsg(kT0 + 20, u"SERVER", _LX_INTERNAL);
    InsertByTime(aplm, plm);
    // The walk passes the message at +10 as too early, the one at +50 as another machine's and the
    // one at +40 as a service message. It stops at +30, whose type has _LX_ERROR added and so is
    // not plain _LX_INTERNAL. That is position 3.
    EXPECT_EQ(aplm.Find(plm), 3u);
    // One reference is held here and one by the array.
    EXPECT_EQ(plm->GetRefCount(), 2);
    CLXRefPtr<CLogMsg> plmLast = NewMsg(kT0 + 60);
    // The last message has the same time, +60. Only a later one counts, so equal times keep the
    // order in which they were inserted.
    InsertByTime(aplm, plmLast); // nothing later: appended
    EXPECT_EQ(aplm.Find(plmLast), aplm.GetSize() - 1);
}

TEST_F(CDistTest, ServiceMsgKindsGiveTheirTexts)
{
    CLXRefPtr<CLogMsg> plm = m_pDist->MakeServiceMsg(SMT_WAIT_FAILED, nullptr, 5);
    ASSERT_TRUE(plm);
    EXPECT_EQ(plm->m_ulLine, 1021u);
    EXPECT_EQ(Text(plm->m_lxsMessage), "Warning:  wait object failure:  5");
    plm = m_pDist->MakeServiceMsg(SMT_NO_MEMORY, nullptr, 0);
    EXPECT_EQ(plm->m_ulLine, 1013u);
    EXPECT_EQ(Text(plm->m_lxsComponent), "Message server");
    plm = m_pDist->MakeServiceMsg(SMT_TAXING_RESOURCES, nullptr, 0);
    EXPECT_EQ(plm->m_ulLine, 1017u);
    EXPECT_EQ(Text(plm->m_lxsComponent), "IPC buffer");
    // With a null second argument this kind gives no message, and neither does the unknown kind
    // 99, so the result can be null and has to be checked.
    EXPECT_FALSE(m_pDist->MakeServiceMsg(SMT_BAD_MSG_TYPE, nullptr, 0));
    EXPECT_FALSE(m_pDist->MakeServiceMsg(99, nullptr, 0));
}

// The running thread.

class CRunningDistTest : public CDistTest {
protected:
    // Prepares what the distribution thread needs but does not start it, so a test can queue data
    // or fill the cache first and then call StartDist.
    void SetUp() override
    {
        CDistTest::SetUp();
        // Manual reset and not signalled at first, so it stays set once the thread has reported
        // its start.
        gbls.m_hevtStart = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        // A recorder takes the maintenance thread's place, so the purge messages the distribution
        // thread posts can be waited for and counted.
        gbls.m_pMaintThread = &m_maint;
        m_maint.Start();
    }
    void TearDown() override
    {
        // The distribution thread has to end before the recorder it posts to and the event it uses
        // are gone. A test may have stopped it already, which does no harm, as waiting for an
        // ended thread returns at once.
        StopDist();
        m_maint.Quit();
        CloseHandle(gbls.m_hevtStart);
        gbls.m_hevtStart = nullptr;
        CDistTest::TearDown();
    }
    void StartDist()
    {
        // Set before the thread is created, so that messages can be posted to it through gbls from
        // its first moment.
        gbls.m_pDistThread = m_pDist.get();
        ASSERT_TRUE(m_pDist->CreateThread());
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(WaitForSingleObject(gbls.m_hevtStart, 30000), WAIT_OBJECT_0);
    }
    void StopDist()
    {
        // Does nothing if the thread was never created, so TearDown can call it after any test.
        if (m_pDist && m_pDist->m_hThread) {
            m_pDist->PostThreadMessage(MSG_DIST_STOP, 0, 0);
            // Waits without a limit because the object must not be destroyed while its thread
            // still runs.
            WaitForSingleObject(m_pDist->m_hThread, INFINITE);
        }
    }
    // Waits until the distribution thread has handled everything posted so far: a service
    // message queued now enters the cache after it.
    void Sync()
    {
        // Compares counts, not mere presence, so that it can be called more than once in a test.
        // It gives up after 3000 waits of 10 ms, about 30 seconds, without a failure of its own;
        // the checks that follow then fail.
        const ULONG ulBefore = CacheCountOf(1024);
        gbls.AddServiceMsg(u"", 1024, u"sync");
        for (int i = 0; i < 3000 && CacheCountOf(1024) == ulBefore; i++)
            Sleep(10);
    }
    static ULONG CacheCountOf(ULONG ulCode)
    {
        CCriticalSectionLock lock(gbls.m_csCache);
        ULONG n = 0;
        for (const CLXRefPtr<CLogMsg>& plm : gbls.m_aplm)
            n += plm->m_ulType == _LX_INTERNAL && plm->m_ulLine == ulCode;
        return n;
    }
    // The delivery has its cookie, is in the list and is running before the request is posted,
    // because the distribution thread may answer at once.
    void Subscribe(CRecordingDelivery& delivery, const GUID& guid)
    {
        delivery.m_iType = RT_TYPE_VIEWER;
        delivery.SetCookie(guid);
        gbls.m_rtl.Add(&delivery);
        delivery.Start();
        // The pointer travels as an LPARAM, which loses its type. It is converted to the base
        // class first, so that the address is right when it is read back as a CRequestThread.
        gbls.PostDistMessage(MSG_DIST_INIT_REQUEST, 0, reinterpret_cast<LPARAM>(static_cast<CRequestThread*>(&delivery)));
    }
    // Puts messages straight into the cache without distributing them, so what a consumer gets
    // later comes from its subscription.
    void FillCache(ULONG n)
    {
        CCriticalSectionLock lock(gbls.m_csCache);
        for (ULONG i = 0; i < n; i++)
            gbls.m_aplm.Add(NewMsg(kT0 + i));
    }
    // Returns a copy taken under the lock, which stays good when the cache changes afterwards.
    static GUID CachedGuid(ULONG i)
    {
        CCriticalSectionLock lock(gbls.m_csCache);
        return gbls.m_aplm[i]->m_guid;
    }
    // Gives 0 for a batch that does not exist as well as for an empty one, so a test that expects
    // 0 checks that no messages were delivered.
    static ULONG BatchSize(CDeliveryThread& dt, ULONG i)
    {
        CCriticalSectionLock lock(dt.m_cs);
        return i < dt.m_apaplmBatches.size() ? dt.m_apaplmBatches[i]->GetSize() : 0;
    }

    CRecordingThread m_maint;
};

TEST_F(CRunningDistTest, QueuedDataIsTakenAtStartAndDistributedToActiveThreads)
{
    // Queued before the thread runs: the pending message, then an IPC block.
    gbls.AddServiceMsg(u"", 1014, u"The cache file could not be read at message server start.");
    {
        CCriticalSectionLock lock(gbls.m_csIPCBlocks);
        // Unlike the 16 used above for records to be discarded, encryption 17 is one the parser
        // reads, so this block gives two messages.
        gbls.m_apIPCBlocks.Add(NewTestBlock(Concat({FullRecord(2, 0).Bytes(), FullRecord(1, 17).Bytes()})));
    }
    CRecordingDelivery active, inactive;
    active.m_iType = RT_TYPE_VIEWER;
    inactive.m_iType = RT_TYPE_VIEWER;
    active.m_blActive = TRUE;
    gbls.m_rtl.Add(&active);
    // Never started, since nothing should be sent to it: being in the list is not enough to
    // receive data.
    gbls.m_rtl.Add(&inactive);
    active.Start();
    StartDist();
    EXPECT_EQ(active.WaitFor(1).at(0).message, MSG_RT_NEW_DATA);
    {
        CCriticalSectionLock lock(gbls.m_csCache);
        ASSERT_GE(gbls.m_aplm.GetSize(), 3u);
        EXPECT_EQ(gbls.m_aplm[0]->m_ulType, 0x20u); // the IPC blocks first, then the pending arrays
        EXPECT_EQ(gbls.m_aplm[1]->m_ulType, 0x20u);
        EXPECT_EQ(gbls.m_aplm[2]->m_ulLine, 1014u);
    }
    // The two records and the pending message arrive together as one batch.
    EXPECT_EQ(BatchSize(active, 0), 3u);
    EXPECT_EQ(BatchSize(inactive, 0), 0u);
}

TEST_F(CRunningDistTest, SubscriptionWithGuidEndGetsNoBacklog)
{
    StartDist();
    CRecordingDelivery empty;
    Subscribe(empty, GUID_END);
    MSG msg = empty.WaitFor(1).at(0);
    EXPECT_EQ(msg.message, MSG_RT_NEW_DATA);
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.lParam, TRUE);
    // An empty cache has no newest message to point at, so the cookie becomes GUID_NULL, the value
    // that stands for a start from the beginning.
    EXPECT_EQ(empty.GetCookie(), GUID_NULL);
    EXPECT_TRUE(empty.m_blActive);

    FillCache(500);
    CRecordingDelivery late;
    Subscribe(late, GUID_END);
    late.WaitFor(1);
    // With 500 messages cached the cookie moves to the newest, at position 499, so the subscriber
    // continues behind it and skips what was there before.
    EXPECT_EQ(late.GetCookie(), CachedGuid(499));
    EXPECT_EQ(BatchSize(late, 0), 0u);
}

TEST_F(CRunningDistTest, SubscriptionBacklogFollowsTheCookie)
{
    FillCache(20);
    StartDist();
    CRecordingDelivery fromStart, fromTen, rolledOff;
    Subscribe(fromStart, GUID_NULL);
    // The cookie names the last message the consumer already has, so 9 leads to positions 10 to
    // 19, which are ten messages.
    Subscribe(fromTen, CachedGuid(9));
    GUID unknown;
    CoCreateGuid(&unknown);
    Subscribe(rolledOff, unknown);

    EXPECT_EQ(fromStart.WaitFor(1).at(0).wParam, 0u);
    EXPECT_EQ(BatchSize(fromStart, 0), 20u);
    EXPECT_EQ(fromTen.WaitFor(1).at(0).wParam, 0u);
    EXPECT_EQ(BatchSize(fromTen, 0), 10u);
    {
        CCriticalSectionLock lock(fromTen.m_cs);
        EXPECT_EQ((*fromTen.m_apaplmBatches[0])[0]->m_guid, CachedGuid(10));
    }
    const MSG msg = rolledOff.WaitFor(1).at(0);
    // The cookie's message is not in the cache, so the consumer is told that it may have lost some
    // and gets everything still there. Its cookie stays as it was given.
    EXPECT_EQ(msg.wParam, 1u); // missed
    EXPECT_EQ(msg.lParam, TRUE);
    EXPECT_EQ(BatchSize(rolledOff, 0), 20u);
    EXPECT_EQ(rolledOff.GetCookie(), unknown);
}

TEST_F(CRunningDistTest, PurgeIndexFollowsTheActiveConsumers)
{
    FillCache(50);
    StartDist();
    GUID unknown;
    CoCreateGuid(&unknown);
    // Recorded before any case runs, because messages move to other positions when some are
    // removed from the front.
    std::vector<GUID> aguid; // the cached messages' GUIDs by their first position
    for (ULONG i = 0; i < 50; i++)
        aguid.push_back(CachedGuid(i));
    constexpr int kUnknown = -1;
    // Before a case the cache may change as it does while the server runs.
    enum class EStep { kNone, kAppendUnknown, kRemoveFive };
    // The active consumers' cookies (the first positions of their messages), and the purge
    // index they give: one past the oldest cookie found in the cache. The thread remembers
    // where it found each cookie, so the cases follow each other.
    const struct {
        EStep eStep;
        std::vector<int> aiCookies;
        // For {40, 10} this is 11: the messages up to position 10 have reached both consumers,
        // while the one at 11 is still needed by the slower one.
        ULONG ulIndex;
    } cases[] = {
        {EStep::kNone, {40, 10}, 11},
        {EStep::kNone, {10, 40}, 11},           // where they were found the time before
        {EStep::kNone, {49}, 50},               // at the newest message: everything may go
        {EStep::kNone, {30, 10, 10}, 11},       // two consumers at one place, one found before
        {EStep::kNone, {kUnknown, 25}, 26},     // a cookie not in the cache holds nothing back
        {EStep::kNone, {kUnknown, kUnknown}, 50},
        {EStep::kAppendUnknown, {kUnknown}, 51}, // the message not found before has come, and one more
        {EStep::kNone, {0, 49, 20, 49}, 1},
        {EStep::kNone, {45, kUnknown}, 46},
        {EStep::kRemoveFive, {20, 45}, 16},     // five places further down now
        {EStep::kNone, {2, 30}, 26},            // gone from the cache with the five
        {EStep::kNone, {2}, 47},
    };
    // The list in gbls keeps plain pointers to these threads. Holding them through unique_ptr
    // keeps their addresses the same when the vector grows.
    std::vector<std::unique_ptr<CTestDeliveryThread>> apThreads;
    auto add = [&](const GUID& guid, BOOL blActive) {
        apThreads.push_back(std::make_unique<CTestDeliveryThread>());
        CTestDeliveryThread& dt = *apThreads.back();
        dt.m_iType = RT_TYPE_VIEWER;
        dt.m_blActive = blActive;
        dt.SetCookie(guid);
        gbls.m_rtl.Add(&dt);
    };
    add(CachedGuid(2), FALSE); // an inactive consumer holds nothing back
    size_t cPurges = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case with index " << c.ulIndex);
        {
            // The consumers of earlier cases stay in the list and are switched off instead. The
            // lock is needed because the distribution thread is running and reads these flags.
            CCriticalSectionLock lock(gbls.m_rtl.m_csDelivery);
            for (auto& pdt : apThreads)
                pdt->m_blActive = FALSE;
        }
        for (int iCookie : c.aiCookies)
            add(iCookie == kUnknown ? unknown : aguid[static_cast<size_t>(iCookie)], TRUE);
        {
            CCriticalSectionLock lock(gbls.m_csCache);
            if (c.eStep == EStep::kAppendUnknown) {
                CLXRefPtr<CLogMsg> plm = NewMsg(kT0 + 50);
                // Gives the new message the GUID that was looked for in vain before. It stands at
                // position 50 and another follows, so the index becomes 51 and not the full 52.
                plm->m_guid = unknown;
                gbls.m_aplm.Add(plm);
                gbls.m_aplm.Add(NewMsg(kT0 + 51));
            } else if (c.eStep == EStep::kRemoveFive) {
                // As the maintenance thread's purge does.
                gbls.m_aplm.RemoveAt(0, 5);
                // The count goes up together with the removal, under one lock, so that positions
                // remembered from before can be corrected. The message first at 20 is now at 15,
                // which gives the index 16.
                gbls.m_ullRemoved += 5;
            }
            // So that the index changes and the maintenance thread is told.
            gbls.m_ulIdxOfFirstNotToPurge = 0;
        }
        gbls.PostDistMessage(MSG_DIST_UPDATE_IDX, 0, 0);
        cPurges++;
        // The recorder keeps its messages, so each case waits for one more than the last. The
        // index is read after that, when it has been updated.
        EXPECT_EQ(m_maint.WaitFor(cPurges).at(cPurges - 1).message, MSG_MAINT_PURGE);
        CCriticalSectionLock lock(gbls.m_csCache);
        EXPECT_EQ(gbls.m_ulIdxOfFirstNotToPurge, c.ulIndex);
    }

    // Without active consumers the whole cache may go.
    {
        CCriticalSectionLock lock(gbls.m_rtl.m_csDelivery);
        for (auto& pdt : apThreads)
            pdt->m_blActive = FALSE;
    }
    {
        CCriticalSectionLock lock(gbls.m_csCache);
        gbls.m_ulIdxOfFirstNotToPurge = 0;
    }
    gbls.PostDistMessage(MSG_DIST_UPDATE_IDX, 0, 0);
    cPurges++;
    EXPECT_EQ(m_maint.WaitFor(cPurges).size(), cPurges);
    {
        CCriticalSectionLock lock(gbls.m_csCache);
        // The size of the cache by now: 50 messages, two added and five removed.
        EXPECT_EQ(gbls.m_ulIdxOfFirstNotToPurge, 47u);
    }
    // The thread has to be stopped before the consumers leave the list and are destroyed, as it
    // could still be going through them.
    StopDist();
    for (auto& pdt : apThreads)
        gbls.m_rtl.Remove(pdt.get());
}

TEST_F(CRunningDistTest, ABatchSaysWhetherNoneOfItsMessagesHasAKey)
{
    CRecordingDelivery active;
    active.m_iType = RT_TYPE_VIEWER;
    active.m_blActive = TRUE;
    gbls.m_rtl.Add(&active);
    active.Start();
    StartDist();
    // The second batch has a key on one of its two messages, which is enough to clear the flag for
    // the whole batch.
    for (const bool blKeyed : {false, true}) {
        auto* paplm = new CLXRefArray<CLogMsg>;
        paplm->Add(NewMsg(kT0));
        paplm->Add(NewMsg(kT0 + 1));
        if (blKeyed)
            (*paplm)[1]->m_lxsKey = CLXString(u"K");
        // The array is handed over with the call and not deleted here.
        gbls.QueueMessages(paplm);
        // Waits for each batch before the next is queued, since arrays waiting together could be
        // distributed as one.
        active.WaitFor(MSG_RT_NEW_DATA, blKeyed ? 2 : 1);
    }
    CCriticalSectionLock lock(active.m_cs);
    ASSERT_EQ(active.m_apaplmBatches.size(), 2u);
    EXPECT_TRUE(active.m_apaplmBatches[0]->m_blNoKeys);
    EXPECT_FALSE(active.m_apaplmBatches[1]->m_blNoKeys);
}

TEST_F(CRunningDistTest, ServiceMsgFromAnotherThreadEntersTheCache)
{
    StartDist();
    // The first parameter is the number shown in the text, the second the kind of message.
    gbls.PostDistMessage(MSG_DIST_SERVICE_MSG, 5, SMT_WAIT_FAILED);
    Sync();
    CCriticalSectionLock lock(gbls.m_csCache);
    ASSERT_GE(gbls.m_aplm.GetSize(), 1u);
    EXPECT_EQ(gbls.m_aplm[0]->m_ulLine, 1021u);
    EXPECT_EQ(Text(gbls.m_aplm[0]->m_lxsMessage), "Warning:  wait object failure:  5");
}

TEST_F(CRunningDistTest, FinalPassAfterTheStopCachesBlocksAndPendingArraysWithoutDistributing)
{
    StartDist();
    // With the thread ended, the test can call OnNewData itself and read gbls without locks.
    StopDist();
    // Queued after the thread's last pass: a service message from before the stop and a
    // forwarded batch from its last moment (its sender's position is already past it).
    gbls.AddServiceMsg(u"", 1014, u"queued before the stop");
    gbls.SetState(SERVER_STOPPED);
    auto* paplmForwarded = new CLXRefArray<CLogMsg>;
    paplmForwarded->Add(NewMsg(kT0 + 1, u"UPSTREAM"));
    paplmForwarded->Add(NewMsg(kT0 + 2, u"UPSTREAM"));
    gbls.QueueMessages(paplmForwarded);
    CTestDeliveryThread active;
    active.m_iType = RT_TYPE_VIEWER;
    active.m_blActive = TRUE;
    gbls.m_rtl.Add(&active);
    gbls.m_apIPCBlocks.Add(NewTestBlock(FullRecord(2, 0).Bytes()));

    // A pass that is not the final one leaves everything queued for it.
    m_pDist->OnNewData(0, FALSE);
    EXPECT_TRUE(gbls.m_aplm.IsEmpty());
    // The service message and the forwarded batch are two separate arrays, and both have to wait
    // for the final pass.
    EXPECT_EQ(gbls.m_apaplmPending.GetSize(), 2u);

    m_pDist->OnNewData(0, TRUE);
    ASSERT_EQ(gbls.m_aplm.GetSize(), 4u);
    EXPECT_EQ(gbls.m_aplm[0]->m_ulType, 0x20u); // the IPC blocks first, then the pending arrays
    EXPECT_EQ(gbls.m_aplm[1]->m_ulLine, 1014u);
    EXPECT_EQ(gbls.m_aplm[2]->m_dwlGMT, kT0 + 1);
    EXPECT_EQ(gbls.m_aplm[3]->m_dwlGMT, kT0 + 2);
    // Forwarded messages keep the machine they came from; the server's name is not put in its
    // place.
    EXPECT_EQ(Text(gbls.m_aplm[3]->m_lxsMachine), "UPSTREAM");
    EXPECT_TRUE(gbls.m_apIPCBlocks.IsEmpty());
    EXPECT_TRUE(gbls.m_apaplmPending.IsEmpty());
    // The consumer is active and in the list, yet the final pass gives it nothing and only fills
    // the cache.
    EXPECT_EQ(BatchSize(active, 0), 0u);
}
