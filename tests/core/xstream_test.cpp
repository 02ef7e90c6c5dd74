/*
 * Pins the wire format of streams, their string numbering, their scrambling and their headers, by
 * comparing raw bytes and by reading written values back. A round trip writes into one CXStream,
 * takes its bytes with BodyOf and hands them to a second stream through Load, a copy into the
 * returned buffer, and Verify; reads come after Verify. Expected bytes are spelled out as
 * literals, so a change of format fails here even when writer and reader still agree with each
 * other. Malformed bodies must end in an error code, not in a read beyond the body.
 */
#include "core/XStream.h"

#include "core/ByteOrder.h"
#include "platform/base/MemoryException.h"

#include "support/RecordTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A plain stream whose body is the given bytes, as a receiver has it after Verify.
void LoadPlain(CXStream& x, const Bytes& body, BYTE bCharSize = 2, ULONG ulVersion = 0x01030000)
{
    // The encryption type stays zero, so Verify takes the bytes as plain. The size and checksum
    // must describe exactly these bytes, and the complements are set last because they are derived
    // from the other fields.
    XHEADER xhdr{};
    xhdr.ulSize = static_cast<ULONG>(body.size());
    xhdr.ulChecksum = StreamChecksum(body.data(), xhdr.ulSize);
    xhdr.bCharSize = bCharSize;
    xhdr.bFormat = 'V';
    xhdr.ulVersion = ulVersion;
    xhdr.SetComplements();
    // Load takes the header first and returns the buffer for the body; the caller fills it with
    // ulSize bytes before Verify looks at them.
    BYTE* pb = x.Load(xhdr);
    std::copy(body.begin(), body.end(), pb);
    // A failed ASSERT leaves this helper only, not the test that called it; the reads that follow
    // in the test then fail on their own.
    ASSERT_TRUE(x.Verify());
}

} // namespace

// Numbers travel with the highest byte first. A GUID travels as its little-endian memory image
// read backwards: the last byte of Data4 comes first and Data1 comes last, as 00 11 22 33.
TEST(XStream, NumbersAndGuidsHaveTheirWireBytes)
{
    const GUID guid = {0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
    struct Case {
        const char* name;
        void (*write)(CXStream&);
        Bytes bytes;
    } cases[] = {
        {"USHORT", [](CXStream& x) { x.WriteUSHORT(0x1234); }, {0x12, 0x34}},
        {"ULONG", [](CXStream& x) { x.WriteULONG(0x01020304); }, {1, 2, 3, 4}},
        {"DWORDLONG", [](CXStream& x) { x.WriteDWORDLONG(0x0102030405060708ull); }, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"GUID",
         [](CXStream& x) {
             x.WriteGUID({0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}});
         },
         {0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x88, 0x66, 0x77, 0x44, 0x55, 0x00, 0x11, 0x22, 0x33}},
    };
    // Each value gets a stream of its own, so a wrong byte is reported under the name of its type.
    for (const Case& c : cases) {
        CXStream x(0, 'S', 0x03000000);
        c.write(x);
        EXPECT_EQ(BodyOf(x), c.bytes) << c.name;
    }

    // The same values in one stream show that they follow each other without padding: the ULONG
    // starts at offset 2. The reads must repeat the order of the cases, since the body holds no
    // type marks.
    CXStream x(0, 'S', 0x03000000);
    for (const Case& c : cases)
        c.write(x);
    CXStream y(0, 0, 0);
    LoadPlain(y, BodyOf(x));
    EXPECT_EQ(y.ReadUSHORT(), 0x1234);
    EXPECT_EQ(y.ReadULONG(), 0x01020304u);
    EXPECT_EQ(y.ReadDWORDLONG(), 0x0102030405060708ull);
    EXPECT_EQ(y.ReadGUID(), guid);
    EXPECT_EQ(y.NumReadableBytesRemaining(), 0u);
}

// A string is written as its number. If the number is new, the count of units with the final NUL
// and then the units themselves follow, low byte first.
TEST(XStream, IndexedStringsAreWrittenOnceAndThenByNumber)
{
    CXStream x(0, 'S', 0x03000000);
    x.WriteIndexedString(CLXString(u"abc"));
    // Number 0, then 4 units: a, b, c and the NUL.
    EXPECT_EQ(BodyOf(x), (Bytes{0, 0, 0, 0, 0, 0, 0, 4, 'a', 0, 'b', 0, 'c', 0, 0, 0}));
    // Reset must also forget the string numbers. Otherwise the next "abc" would be written as a
    // bare number, without its text.
    x.Reset();
    x.WriteIndexedString(CLXString(u"abc"));
    x.WriteIndexedString(std::u16string_view(u"abc")); // the framework string: same number
    x.WriteIndexedString(CLXString(u"x"));
    x.WriteIndexedString(CLXString());
    // The second "abc" takes just the four bytes of number 0. "x" is number 1 with 2 units, and
    // the empty string is number 2 with 1 unit, its NUL.
    EXPECT_EQ(BodyOf(x), (Bytes{0, 0, 0, 0, 0, 0, 0, 4, 'a', 0, 'b', 0, 'c', 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 0, 1, 0, 0, 0, 2, 'x', 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0}));

    CXStream y(0, 0, 0);
    LoadPlain(y, BodyOf(x));
    EXPECT_EQ(y.ReadIndexedString().View(), u"abc");
    std::u16string str;
    y.ReadIndexedString(str);
    EXPECT_EQ(str, u"abc");
    // This compares text pointers, not characters, so it holds only if equal strings share one
    // text buffer.
    EXPECT_EQ(y.ReadIndexedString().GetText(), CLXString(u"x").GetText());
    EXPECT_TRUE(y.ReadIndexedString().IsEmpty());
}

// LookupOrAdd returns TRUE when it had to add the string. In both cases it sets the number through
// its second argument.
TEST(XStringTable, NumbersDistinctStringsInOrderOfFirstUse)
{
    CXStringTable table;
    // 99 is no number the table could give here, so a call that left the argument alone would be
    // noticed.
    ULONG ul = 99;
    EXPECT_TRUE(table.LookupOrAdd(CLXString(u"one"), ul));
    EXPECT_EQ(ul, 0u);
    EXPECT_TRUE(table.LookupOrAdd(CLXString(u"two"), ul));
    EXPECT_EQ(ul, 1u);
    EXPECT_TRUE(table.LookupOrAdd(CLXString(u"three"), ul));
    EXPECT_EQ(ul, 2u);
    EXPECT_FALSE(table.LookupOrAdd(CLXString(u"one"), ul));
    EXPECT_EQ(ul, 0u);
    // Many strings: the table grows and keeps every number.
    std::vector<CLXString> alxs;
    // The second character runs from 0x100 to 0x1487, which gives 5000 different strings and stays
    // below the surrogates.
    for (int i = 0; i < 5000; i++)
        alxs.emplace_back(std::u16string_view(u"s" + std::u16string(1, static_cast<WCHAR>(0x100 + i))));
    for (size_t i = 0; i < alxs.size(); i++)
        EXPECT_TRUE(table.LookupOrAdd(alxs[i], ul));
    for (size_t i = 0; i < alxs.size(); i++) {
        EXPECT_FALSE(table.LookupOrAdd(alxs[i], ul));
        // Three strings were added before these, so the string at index i has the number 3 + i.
        EXPECT_EQ(ul, 3 + i);
    }
    // After RemoveAll the numbering starts again: "two" had number 1 and now gets 0 as a new
    // string.
    table.RemoveAll();
    EXPECT_TRUE(table.LookupOrAdd(CLXString(u"two"), ul));
    EXPECT_EQ(ul, 0u);
}

// Runs two tables side by side, one that keeps its strings alive itself and one that relies on the
// caller. Both must give the same answers, and the second must leave the reference counts as they
// were.
TEST(XStringTable, StringsHeldByTheCallerAreNumberedAlikeAndTakeNoReference)
{
    // Enough strings for the table to grow twice, each looked up again after the growths.
    std::vector<CLXString> alxs;
    // These strings must outlive their use in tableHeld, which takes no reference. They are
    // declared before the tables and so are destroyed after them.
    for (int i = 0; i < 3000; i++)
        alxs.emplace_back(std::u16string_view(u"h" + std::u16string(1, static_cast<WCHAR>(0x100 + i))));
    // The reference count lies in the CMapData that belongs to the text, found from the text
    // pointer.
    auto Refs = [](const CLXString& lxs) { return CMapData::FromText(lxs.GetText())->m_ulRefs.load(); };
    CXStringTable tableOwn, tableHeld;
    tableHeld.SetHeldByCaller(TRUE);
    for (int round = 0; round < 2; round++) {
        for (size_t i = 0; i < alxs.size(); i++) {
            ULONG ulOwn = 0, ulHeld = 0;
            // The count is compared right after the lookup in tableHeld and before the one in
            // tableOwn, because tableOwn may take a reference of its own.
            const ULONG ulRefs = Refs(alxs[i]);
            const BOOL blNew = tableHeld.LookupOrAdd(alxs[i], ulHeld);
            EXPECT_EQ(Refs(alxs[i]), ulRefs);
            EXPECT_EQ(blNew, tableOwn.LookupOrAdd(alxs[i], ulOwn));
            // The first round adds every string and the second finds every one.
            EXPECT_EQ(blNew, round == 0);
            EXPECT_EQ(ulHeld, ulOwn);
            EXPECT_EQ(ulHeld, i);
        }
        EXPECT_EQ(tableHeld.GetCount(), alxs.size());
    }
    tableHeld.RemoveAll();
    ULONG ul = 99;
    EXPECT_TRUE(tableHeld.LookupOrAdd(alxs[5], ul));
    EXPECT_EQ(ul, 0u);
}

// Reads strings from hand-made bodies, each a string number, a unit count and units. A final NUL
// is not required, and the text ends at the first NUL if there is one; a count is checked against
// the bytes that remain.
TEST(XStream, StringReadsStayInsideTheBody)
{
    struct Case {
        const char* name;
        Bytes body;
        // Zero stands for a read that ends without an error. XERR_CORRUPT covers a count of 4
        // units with only 2 present, and a first string numbered 1, where just 0 can be new. It
        // also covers a count of 0xFFFFFFFF, whose size in bytes no longer fits 32 bits.
        LONG lCode;
        const char16_t* pszText; // when read
    } cases[] = {
        {"units before the first NUL", {0, 0, 0, 0, 0, 0, 0, 3, 'a', 0, 0, 0, 'b', 0}, 0, u"a"},
        {"no NUL among the units", {0, 0, 0, 0, 0, 0, 0, 2, 'h', 0, 'i', 0}, 0, u"hi"},
        {"unit count 0", {0, 0, 0, 0, 0, 0, 0, 0}, 0, u""},
        {"units past the end", {0, 0, 0, 0, 0, 0, 0, 4, 'a', 0, 'b', 0}, XERR_CORRUPT, nullptr},
        {"huge unit count", {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}, XERR_CORRUPT, nullptr},
        {"number skips ahead", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0}, XERR_CORRUPT, nullptr},
        {"number cut short", {0, 0, 0}, XERR_CORRUPT, nullptr},
    };
    for (const Case& c : cases) {
        CXStream x(0, 0, 0);
        LoadPlain(x, c.body);
        // Declared outside the lambda so that the text can be examined after CodeOf has caught any
        // error.
        CLXString lxs;
        EXPECT_EQ(CodeOf([&] { lxs = x.ReadIndexedString(); }), c.lCode) << c.name;
        if (c.pszText) {
            EXPECT_EQ(lxs.View(), c.pszText) << c.name;
        }
    }
}

// A number needs all its bytes, and a count must be possible for the bytes left in the body. A
// count is therefore refused before anything is allocated or looped over on its account.
TEST(XStream, TruncatedNumbersAndHugeCountsAreCorrupt)
{
    struct Case {
        const char* name;
        size_t cbBody;
        void (*read)(CXStream&);
    } cases[] = {
        {"USHORT", 1, [](CXStream& x) { x.ReadUSHORT(); }},
        {"ULONG", 3, [](CXStream& x) { x.ReadULONG(); }},
        {"DWORDLONG", 7, [](CXStream& x) { x.ReadDWORDLONG(); }},
        {"GUID", 15, [](CXStream& x) { x.ReadGUID(); }},
        {"bytes", 7, [](CXStream& x) { x.ReadBytes(8); }},
        {"string array count", 0xC, [](CXStream& x) {
             CLXStringArray a;
             x.ReadStringArray(a);
         }},
        {"step-like count", 12, [](CXStream& x) { x.ReadCount(8); }},
    };
    for (const Case& c : cases) {
        Bytes body(c.cbBody, 0);
        // In the case with items of 8 bytes, 0x40000000 * 8 is 0x200000000, which is 0 when cut to
        // 32 bits. A check by a 32-bit product would let that count pass. Bodies under 4 bytes
        // stay all zero, as they fail by length alone.
        if (c.cbBody >= 4)
            body[0] = 0x40; // a count of 0x40000000
        CXStream x(0, 0, 0);
        LoadPlain(x, body);
        EXPECT_EQ(CodeOf([&] { c.read(x); }), XERR_CORRUPT) << c.name;
    }
    CXStream x(0, 0, 0);
    // The count 1 is followed by 8 bytes, just enough for one item of 8, so the limit itself is
    // allowed.
    LoadPlain(x, {0, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(x.ReadCount(8), 1u); // exactly room for one
}

// The two array overloads share one format and the stream's string numbers: "key2" in the second
// array is written as a number that the first array introduced. The reader must therefore read
// both arrays in the same order.
TEST(XStream, StringArraysInBothTypes)
{
    CLXStringArray alxs;
    alxs.Add(u"key1");
    alxs.Add(u"key2");
    alxs.Add(u"key1");
    CXStream x(1, 'S', 0x03000000);
    x.WriteStringArray(alxs);
    x.WriteStringArray(std::vector<std::u16string>{u"key2", u"new"});
    CXStream y(0, 0, 0);
    LoadPlain(y, BodyOf(x));
    CLXStringArray alxsRead;
    // ReadStringArray must replace what the array held; were it to append, the size below would be
    // 4.
    alxsRead.Add(u"replaced");
    y.ReadStringArray(alxsRead);
    ASSERT_EQ(alxsRead.GetSize(), 3u);
    // Compares the repeated "key1", which was sent by number the second time.
    EXPECT_TRUE(alxsRead[2] == alxs[0]);
    std::vector<std::u16string> astr;
    y.ReadStringArray(astr);
    EXPECT_EQ(astr, (std::vector<std::u16string>{u"key2", u"new"}));
}

TEST(XStream, EightBitStringsUseTheAnsiCodePage)
{
    // A stream built with character size 0 writes its strings converted to the ANSI code
    // page (UTF-8 here); a reader converts such bytes back.
    CXStream x(0, 'F', 0x01010000);
    // The constructor takes no character size, so it is set through the header. Load installs the
    // changed header with an empty body, and Reset makes the stream ready for writing with the
    // size kept.
    XHEADER xhdr = x.GetHeader();
    xhdr.bCharSize = 0;
    x.Load(xhdr);
    x.Reset();
    x.WriteIndexedString(CLXString(u"h\u00E9"));
    // With 8-bit strings the count is one of bytes: h, the two UTF-8 bytes C3 A9 and the NUL make
    // 4, though the text has 2 characters.
    EXPECT_EQ(BodyOf(x), (Bytes{0, 0, 0, 0, 0, 0, 0, 4, 'h', 0xC3, 0xA9, 0}));
    CXStream y(0, 0, 0);
    LoadPlain(y, BodyOf(x), 0);
    EXPECT_EQ(y.ReadIndexedString().View(), u"h\u00E9");
}

// Seal pads the body to whole words, sums the plain words and scrambles them, in that order.
// Verify undoes the scrambling and compares the sum, but it leaves the padding in the body.
TEST(XStream, SealPadsChecksumsAndScrambles)
{
    CXStream x(2, 'V', 0x03000000);
    std::copy_n("\x01\x02\x03\x04\x05", 5, x.Alloc(5));
    x.Seal(ENCRYPTION_TYPE_4BYTE);
    const XHEADER& h = x.GetHeader();
    // 5 bytes are rounded up to 8, and the header carries the padded size.
    EXPECT_EQ(h.ulSize, 8u);
    EXPECT_EQ(h.usEncryptionType, ENCRYPTION_TYPE_4BYTE);
    EXPECT_TRUE(h.IsValid());
    // The pad bytes are the first bytes of the new size as it lies in memory: 08 00 00.
    EXPECT_EQ(h.ulChecksum, 0x04030201u + 0x00000805u);
    // The first word shows the scheme: 0x04030201 plus the key 0x3C5B78C7, made from the word
    // count 2, is 0x405E7AC8, stored low byte first.
    EXPECT_EQ(BodyOf(x), (Bytes{0xC8, 0x7A, 0x5E, 0x40, 0x96, 0x4E, 0xFD, 0xEE}));

    const Bytes sealed = BodyOf(x);
    // Sealing twice must not scramble twice, since one Verify could not undo that.
    x.Seal(ENCRYPTION_TYPE_4BYTE); // already sealed: unchanged
    EXPECT_EQ(BodyOf(x), sealed);
    EXPECT_EQ(x.GetHeader().ulSize, 8u);

    CXStream y(0, 0, 0);
    std::copy(sealed.begin(), sealed.end(), y.Load(h));
    EXPECT_TRUE(y.Verify());
    // The padding 8, 0, 0 stays behind the five data bytes, so a reader needs its own way to know
    // where the data ends.
    EXPECT_EQ(BodyOf(y), (Bytes{1, 2, 3, 4, 5, 8, 0, 0}));
    EXPECT_EQ(y.GetHeader().usEncryptionType, ENCRYPTION_TYPE_NONE);

    // An empty body has no word to sum and needs no padding; its size and checksum both stay 0.
    CXStream empty(10, 'S', 0x03000000);
    empty.Seal(ENCRYPTION_TYPE_4BYTE);
    EXPECT_EQ(empty.GetHeader().ulSize, 0u);
    EXPECT_EQ(empty.GetHeader().ulChecksum, 0u);
}

// One changed bit alters its own plain word and, because each key comes from the plain word
// before, the words after it too. This checks for 128 flips in each body that these changes do not
// cancel out in the sum.
TEST(XStream, EveryBitFlipOfASealedBodyFailsVerify)
{
    const Bytes bodies[] = {
        {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
        Bytes(16, 0x00),
        Bytes(16, 0xFF),
    };
    for (const Bytes& body : bodies) {
        CXStream x(2, 'V', 0x03000000);
        // 16 bytes are whole words already, so Seal adds no padding and the body read back can be
        // compared with the original directly.
        std::copy(body.begin(), body.end(), x.Alloc(16));
        x.Seal(ENCRYPTION_TYPE_4BYTE);
        const Bytes sealed = BodyOf(x);
        for (size_t bit = 0; bit < 8 * sealed.size(); bit++) {
            Bytes changed = sealed;
            changed[bit / 8] ^= static_cast<BYTE>(1u << (bit % 8));
            CXStream y(0, 0, 0);
            // The header is the unchanged one, so the failure must come from the body.
            std::copy(changed.begin(), changed.end(), y.Load(x.GetHeader()));
            EXPECT_FALSE(y.Verify()) << "bit " << bit;
        }
        CXStream y(0, 0, 0);
        std::copy(sealed.begin(), sealed.end(), y.Load(x.GetHeader()));
        EXPECT_TRUE(y.Verify());
        EXPECT_EQ(BodyOf(y), body);
    }
}

// A small buffer survives Reset, as the equal pointers show, and a large one is released, so that
// one big stream does not hold its memory for good. The type and format survive either way.
TEST(XStream, ResetKeepsSmallBuffersOnly)
{
    CXStream x(2, 'V', 0x03000000);
    x.Alloc(200);
    const BYTE* pbSmall = x.GetBody();
    x.Reset();
    EXPECT_EQ(x.GetSize(), 0u);
    x.Alloc(10);
    EXPECT_EQ(x.GetBody(), pbSmall);
    x.Reset();
    x.Alloc(100000);
    x.Reset();
    EXPECT_EQ(x.GetBody(), nullptr);
    EXPECT_EQ(x.GetType(), 2u);
    EXPECT_EQ(x.GetFormat(), 'V');
}

TEST(XStream, ABatchAfterALargerOneOnAReusedBufferCarriesExactlyItsOwnBytes)
{
    // The sealed header and body of a stream of these strings, written fresh or after others.
    auto write = [](CXStream& x, std::initializer_list<std::u16string_view> strings) {
        for (std::u16string_view sv : strings)
            x.WriteIndexedString(sv);
        x.WriteULONG(7);
        x.Seal(ENCRYPTION_TYPE_4BYTE);
        Bytes bytes(XHEADER::WIRE_SIZE + x.GetSize());
        x.GetHeader().Store(bytes.data());
        std::copy(x.GetBody(), x.GetBody() + x.GetSize(), bytes.begin() + XHEADER::WIRE_SIZE);
        return bytes;
    };
    CXStream x(2, 'S', 0x03000000);
    // 30000 units take 60000 bytes, which makes the first body far longer than the 44 bytes of the
    // next one.
    const std::u16string strLong(30000, u'q');
    write(x, {u"one", strLong, u"two", u"one"});
    const BYTE* pbLarge = x.GetBody();
    // The next stream uses a string of the first (numbered anew) and has another format.
    x.Reuse(3, 'V', 0x01010000, 100000);
    EXPECT_EQ(x.GetSize(), 0u);
    const Bytes bytes = write(x, {u"two", u"three", u"two"});
    EXPECT_EQ(x.GetBody(), pbLarge) << "the buffer is kept";
    CXStream fresh(3, 'V', 0x01010000);
    // Equality with a fresh stream shows that no string number, header field or byte of the
    // earlier stream leaks into the reused one.
    EXPECT_EQ(bytes, write(fresh, {u"two", u"three", u"two"}));
    // A buffer reserved for the bound is kept; one beyond it goes.
    x.Reserve(70001);
    const BYTE* pbReserved = x.GetBody();
    x.Reuse(3, 'V', 0x01010000, 70001);
    EXPECT_EQ(x.GetBody(), pbReserved);
    x.Reuse(3, 'V', 0x01010000, 8192);
    EXPECT_EQ(x.GetBody(), nullptr);
    // After its buffer has been released, the stream must still write the same bytes into a new
    // one.
    EXPECT_EQ(write(x, {u"two", u"three", u"two"}), bytes);
}

TEST(XStream, GrowingKeepsTheBody)
{
    CXStream x(2, 'V', 0x03000000);
    for (ULONG ul = 0; ul < 5000; ul++)
        x.WriteULONG(ul);
    // Overwrites the second number, at byte offset 4, and leaves the size of the body alone.
    x.WriteULONGAt(4, 0xAABBCCDD);
    // Only 3 bytes remain from this offset to the end. The four bytes must lie wholly inside the
    // body, and the call throws instead of growing it.
    EXPECT_THROW(x.WriteULONGAt(x.GetSize() - 3, 0), std::out_of_range);
    CXStream y(0, 0, 0);
    LoadPlain(y, BodyOf(x));
    EXPECT_EQ(y.ReadULONG(), 0u);
    EXPECT_EQ(y.ReadULONG(), 0xAABBCCDDu);
    for (ULONG ul = 2; ul < 5000; ul++)
        ASSERT_EQ(y.ReadULONG(), ul);
}

TEST(XStream, ReservedRoomKeepsTheBodyInOneBuffer)
{
    CXStream x(2, 'V', 0x03000000);
    x.WriteULONG(7);
    x.Reserve(100000);
    // The pointer is taken after Reserve, which may move the body. The 4 bytes already written and
    // 24999 * 4 more make exactly 100000.
    const BYTE* pb = x.GetBody();
    for (ULONG ul = 0; ul < 24999; ul++)
        x.WriteULONG(ul);
    EXPECT_EQ(x.GetBody(), pb); // 100000 bytes written without a new buffer
    x.Reserve(10);              // less than the buffer: nothing changes
    EXPECT_EQ(x.GetBody(), pb);
    CXStream y(0, 0, 0);
    LoadPlain(y, BodyOf(x));
    EXPECT_EQ(y.ReadULONG(), 7u);
    for (ULONG ul = 0; ul < 24999; ul++)
        ASSERT_EQ(y.ReadULONG(), ul);
}

TEST(XScrambler, ConstantsAndChecksums)
{
    // The 4-byte scheme's constants, pinned with the example of docs/protocol.md.
    BYTE ab8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ScrambleStream(ab8, 8, ENCRYPTION_TYPE_4BYTE);
    // The first word and the word count are those of the seal test, so the first four bytes agree
    // with it. The second key, 0xEEFD4691, is also the same there, since it depends on the
    // previous plain word alone; only the second plain word differs.
    EXPECT_EQ(Bytes(ab8, ab8 + 8), (Bytes{0xC8, 0x7A, 0x5E, 0x40, 0x96, 0x4C, 0x04, 0xF7}));

    // The 1-byte scheme is only read; its constants are pinned here and in docs/protocol.md.
    BYTE ab[3] = {1, 2, 3};
    ScrambleStream(ab, 3, ENCRYPTION_TYPE_1BYTE);
    EXPECT_EQ(Bytes(ab, ab + 3), (Bytes{0x6A, 0xFF, 0xB6}));
    UnscrambleStream(ab, 3, ENCRYPTION_TYPE_1BYTE);
    EXPECT_EQ(Bytes(ab, ab + 3), (Bytes{1, 2, 3}));

    BYTE abOdd[6] = {1, 2, 3, 4, 5, 6}; // the bytes after the last whole word are left alone
    ScrambleStream(abOdd, 6, ENCRYPTION_TYPE_4BYTE);
    EXPECT_EQ(abOdd[4], 5);
    EXPECT_EQ(abOdd[5], 6);
    UnscrambleStream(abOdd, 6, 99); // unknown type: unchanged
    UnscrambleStream(abOdd, 6, ENCRYPTION_TYPE_4BYTE);
    EXPECT_EQ(Bytes(abOdd, abOdd + 6), (Bytes{1, 2, 3, 4, 5, 6}));
    // An unknown type is ignored when unscrambling but throws when scrambling, so nothing is sent
    // as scrambled that is not.
    EXPECT_THROW(ScrambleStream(abOdd, 6, 99), CMemoryException);

    const BYTE abSum[7] = {1, 0, 0, 0, 2, 3, 4};
    // Kind 1 sums whole words only: of 7 bytes just the first four count, and 3 bytes give 0.
    EXPECT_EQ(CalcChecksum(abSum, 7, 1), 1u);
    EXPECT_EQ(CalcChecksum(abSum, 3, 1), 0u);
    // StreamChecksum also adds the bytes after the last whole word, here 2, 3, 4 as 0x00040302, so
    // a change in the tail is noticed too.
    EXPECT_EQ(StreamChecksum(abSum, 7), 1u + 0x040302u);
    // An unknown kind has no checksum and matches no stored value.
    EXPECT_FALSE(CalcChecksum(abSum, 7, 2).has_value());
    EXPECT_NE(CalcChecksum(abSum, 7, 0), std::optional<ULONG>(0u));
    EXPECT_FALSE(CalcChecksum(abSum, 7, 2) == 0u);
    EXPECT_TRUE(IsEncryptionType4Byte(17));
    EXPECT_FALSE(IsEncryptionType4Byte(16));
}

TEST(XScrambler, BodiesOfEveryLengthScrambleAndSumWordByWord)
{
    // Long bodies are scrambled, unscrambled and summed several words at a time; the result
    // must be the word-by-word one (each word plus the key of the plain word before it, the
    // first keyed by the count of words) at every length and alignment.
    auto key4 = [](DWORD dw) {
        const WORD wLow = static_cast<WORD>((dw & 0xFFFF) * XSCRAMBLE4_MULTIPLIER + XSCRAMBLE4_ADDEND);
        const WORD wHigh = static_cast<WORD>((dw >> 16) * XSCRAMBLE4_MULTIPLIER + XSCRAMBLE4_ADDEND);
        return (static_cast<DWORD>(wHigh) << 16) | wLow;
    };
    // Long bodies are unscrambled in segments (from 1024 words on, eight of them): lengths
    // about that and about a segment's length, and random bytes (every borrow between the
    // halves of a word comes up).
    std::vector<BYTE> abStorage(100000 + 8);
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(16);
    for (size_t cb : {0u, 3u, 4u, 15u, 16u, 17u, 31u, 32u, 33u, 35u, 36u, 4000u, 4003u, 4092u, 4096u, 4100u, 4127u,
                      4128u, 4160u, 4192u, 40000u, 100000u, 99999u}) {
        for (size_t ob : {0u, 1u, 2u}) {
            SCOPED_TRACE(testing::Message() << cb << " bytes at offset " << ob);
            BYTE* const pb = abStorage.data() + ob;
            for (size_t i = 0; i < cb; i++)
                pb[i] = ob == 2 ? static_cast<BYTE>(random()) : static_cast<BYTE>(i * 131 + 7 + (i >> 8));
            const std::vector<BYTE> abPlain(pb, pb + cb);
            std::vector<BYTE> abExpected = abPlain;
            ULONG ulSum = 0;
            // The first word has no predecessor, so the word count stands in for it: 35 bytes give
            // 8 words, and the last 3 bytes stay as they are.
            DWORD dwPrev = static_cast<DWORD>(cb / 4);
            for (size_t i = 0; i + 4 <= cb; i += 4) {
                const DWORD dw = LoadLE32(abPlain.data() + i);
                ulSum += dw;
                StoreLE32(abExpected.data() + i, dw + key4(dwPrev));
                dwPrev = dw;
            }
            EXPECT_EQ(CalcChecksum(pb, static_cast<ULONG>(cb), XCHECKSUM_WORD_SUM), ulSum);
            std::vector<BYTE> abSealed(pb, pb + cb);
            EXPECT_EQ(ScrambleAndSum4(abSealed.data(), static_cast<ULONG>(cb)), ulSum);
            EXPECT_EQ(abSealed, abExpected);
            ScrambleStream(pb, static_cast<ULONG>(cb), ENCRYPTION_TYPE_4BYTE);
            EXPECT_EQ(std::vector<BYTE>(pb, pb + cb), abExpected);
            // Must be copied while pb still holds the scrambled bytes, before the next call
            // restores them.
            std::vector<BYTE> abSummed(pb, pb + cb);
            UnscrambleStream(pb, static_cast<ULONG>(cb), ENCRYPTION_TYPE_4BYTE);
            EXPECT_EQ(std::vector<BYTE>(pb, pb + cb), abPlain);
            // Unscrambled with the sum taken on the way: the same bytes, and the plain sum.
            EXPECT_EQ(UnscrambleAndSum4(abSummed.data(), static_cast<ULONG>(cb)), ulSum);
            EXPECT_EQ(abSummed, abPlain);
        }
    }
}

TEST(XStream, OneByteScrambledStreamsAreVerified)
{
    Bytes body = {0, 0, 0, 7, 9};
    XHEADER xhdr{};
    xhdr.ulSize = 5;
    // The checksum is taken over the plain bytes, before the scrambling below. It includes the
    // fifth byte, which lies outside the one whole word.
    xhdr.ulChecksum = StreamChecksum(body.data(), 5);
    xhdr.usEncryptionType = ENCRYPTION_TYPE_1BYTE;
    xhdr.bCharSize = 2;
    ScrambleStream(body.data(), 5, ENCRYPTION_TYPE_1BYTE);
    CXStream x(0, 0, 0);
    std::copy(body.begin(), body.end(), x.Load(xhdr));
    ASSERT_TRUE(x.Verify());
    EXPECT_EQ(x.ReadULONG(), 7u);
}

TEST(XHeader, WireBytesAndComplements)
{
    XHEADER h{};
    h.ulSize = 0x01020304;
    h.ulChecksum = 0x05060708;
    h.usEncryptionType = 17;
    h.bCharSize = 2;
    h.bFormat = 'V';
    h.ulType = 2;
    h.ulVersion = 0x01030000;
    h.SetComplements();
    EXPECT_TRUE(h.IsValid());
    BYTE ab[40];
    h.Store(ab);
    // Size, checksum, encryption type in two bytes, character size, format, type and version fill
    // the first 20 bytes; the complements fill the other 20 in the same order, so byte 31 answers
    // byte 11.
    EXPECT_EQ(Bytes(ab, ab + 20), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0, 17, 2, 'V', 0, 0, 0, 2, 1, 3, 0, 0}));
    EXPECT_EQ(ab[20], 0xFE);
    EXPECT_EQ(ab[31], static_cast<BYTE>(~'V'));
    XHEADER little{};
    // The same layout can be stored with the low byte first. Load must be told the same order, or
    // the fields come out reversed.
    h.Store(ab, false);
    EXPECT_EQ(ab[0], 4);
    little.Load(ab, false);
    EXPECT_EQ(little.ulSize, h.ulSize);
    EXPECT_TRUE(little.IsValid());
    little.bNotFormat ^= 1; // one wrong complement byte
    EXPECT_FALSE(little.IsValid());
}

// A header is judged before a buffer for its body is needed: the limit itself passes, one more is
// corrupt. The last case has an acceptable size, so its error can come only from the broken
// complement.
TEST(XHeader, ReceivedHeadersAreCheckedBeforeTheBody)
{
    struct Case {
        ULONG ulSize;
        bool bBreakComplement;
        LONG lCode;
    } cases[] = {
        {0, false, 0},
        {XSTREAM_MAX_SOCKET_BODY, false, 0},
        {XSTREAM_MAX_SOCKET_BODY + 1, false, XERR_CORRUPT},
        {0xFFFFFFFF, false, XERR_CORRUPT},
        {16, true, XERR_HEADER},
    };
    for (const Case& c : cases) {
        XHEADER h{};
        h.ulSize = c.ulSize;
        h.bFormat = 'V';
        h.SetComplements();
        if (c.bBreakComplement)
            h.ulNotType ^= 0x100;
        EXPECT_EQ(h.CheckReceived(XSTREAM_MAX_SOCKET_BODY), c.lCode) << c.ulSize;
    }
}
