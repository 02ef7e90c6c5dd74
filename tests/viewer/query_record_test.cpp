// The query: its defaults, copies, field settings, headings, menu texts and its record in a
// workspace stream, with damaged records repaired and broken ones refused.
#include "viewer/LXQuery.h"

#include "core/MasterSelectors.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "support/RecordTestSupport.h"
#include "viewer/ViewerStrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using Positions = std::array<BYTE, FIELD_COUNT>;

// The default fields as record words, field id order: sort byte, position, width.
const Bytes kDefaultFieldWords = {
    0x0E, 0x00, 0x00, 0x3C, // Type
    0x0E, 0x09, 0x00, 0x3C, // Line
    0x0E, 0x0A, 0x00, 0x3C, // PID
    0x0E, 0x0B, 0x00, 0x3C, // TID
    0x0E, 0x0E, 0x00, 0x87, // GMT
    0x0E, 0x01, 0x00, 0x87, // Local Time
    0x0E, 0x0E, 0x00, 0x87, // Source Time
    0x0E, 0x03, 0x00, 0x5A, // Component
    0x0E, 0x04, 0x00, 0x46, // Context
    0x0E, 0x08, 0x00, 0x3C, // File
    0x0E, 0x05, 0x00, 0x4B, // Machine
    0x0E, 0x02, 0x00, 0xAF, // Message
    0x0E, 0x07, 0x00, 0x46, // Module
    0x0E, 0x06, 0x00, 0x4B, // Process
};
// The position bytes of kDefaultFieldWords, in field id order. The two 14s (GMT and Source Time)
// mean hidden; the other twelve fields hold 0 to 11, each once.
constexpr Positions kDefaultPositions = {0, 9, 10, 11, 14, 1, 14, 3, 4, 8, 5, 2, 7, 6};
// A short name that keeps the tables of sort bytes readable; its value is 14, the 0x0E of the
// default field words.
constexpr BYTE NO = FIELDINFO::SORT_NONE;
constexpr Positions kUnsorted = {NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO};

// Writing and reading must use the same type and version, so every stream here is made alike. Each
// call gives a new stream, in which string numbers start again at 0.
CXStream WorkspaceStream()
{
    return CXStream(XTYPE_WORKSPACE, 'F', EX_META_VERSION);
}

// Lets an expected record be written as its parts, in the order they stand in the body.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes& part : parts)
        b.insert(b.end(), part.begin(), part.end());
    return b;
}

// Selectors are compared by address and not by content, so a record read back matches only if its
// indexes led to the same objects. The frame pointer is not compared, since copies and records do
// not carry it.
void ExpectSameQuery(const CLXQuery& a, const CLXQuery& b)
{
    EXPECT_EQ(a.m_strName, b.m_strName);
    EXPECT_EQ(a.m_bAutoRefresh, b.m_bAutoRefresh);
    EXPECT_EQ(a.m_bAutoDelete, b.m_bAutoDelete);
    EXPECT_EQ(a.m_bAutoSort, b.m_bAutoSort);
    EXPECT_EQ(a.m_bOpen, b.m_bOpen);
    for (int i = 0; i < FIELD_COUNT; i++) {
        EXPECT_EQ(a.m_aFields[i].usWidth, b.m_aFields[i].usWidth) << "field " << i;
        EXPECT_EQ(a.m_aFields[i].bPosition, b.m_aFields[i].bPosition) << "field " << i;
        EXPECT_EQ(a.m_aFields[i].bSort, b.m_aFields[i].bSort) << "field " << i;
    }
    EXPECT_EQ(a.m_astrTimeFormats, b.m_astrTimeFormats);
    EXPECT_EQ(a.m_filter.m_blInclusion, b.m_filter.m_blInclusion);
    // ASSERT, because the loop indexes both lists by the size of the first.
    ASSERT_EQ(a.m_filter.m_asMain.GetSize(), b.m_filter.m_asMain.GetSize());
    for (ULONG i = 0; i < a.m_filter.m_asMain.GetSize(); i++)
        EXPECT_EQ(a.m_filter.m_asMain[i], b.m_filter.m_asMain[i]);
    ASSERT_EQ(a.m_filter.m_asExcept.GetSize(), b.m_filter.m_asExcept.GetSize());
    for (ULONG i = 0; i < a.m_filter.m_asExcept.GetSize(); i++)
        EXPECT_EQ(a.m_filter.m_asExcept[i], b.m_filter.m_asExcept[i]);
}

// The fields keep what every user of a query relies on: the shown positions are 0 to n-1
// and the sort priorities 0 to m-1, each once; everything else is hidden or not sorted.
void ExpectSoundFields(const CLXQuery& q)
{
    std::vector<int> positions, priorities;
    for (const FIELDINFO& fi : q.m_aFields) {
        if (fi.bPosition != FIELDINFO::POSITION_HIDDEN)
            positions.push_back(fi.bPosition);
        // The priority is taken without the direction bit, so 0x82 and 0x02 both count as 2.
        if (fi.bSort != FIELDINFO::SORT_NONE)
            priorities.push_back(fi.GetPriority());
    }
    std::sort(positions.begin(), positions.end());
    std::sort(priorities.begin(), priorities.end());
    // Once sorted, each value must equal its index, which finds gaps and repeats alike: 0, 2 fails
    // at index 1, and 0, 1, 1 fails at index 2.
    for (size_t i = 0; i < positions.size(); i++)
        EXPECT_EQ(positions[i], static_cast<int>(i));
    for (size_t i = 0; i < priorities.size(); i++)
        EXPECT_EQ(priorities[i], static_cast<int>(i));
}

// A query that differs from the default everywhere: name, flags, formats, fields, filter.
CLXQuery SampleQuery(CSelector* pMain, CSelector* pExcept)
{
    CLXQuery q;
    q.m_strName = u"Errors";
    q.m_bAutoDelete = FALSE;
    // The copy constructor closes a query, so FALSE here also keeps the result the same whether or
    // not the return makes a copy.
    q.m_bOpen = FALSE;
    q.m_astrTimeFormats = {u"%H:%M", u"", u"%d.%m.%Y %3."};
    q.m_aFields[fieldLocalTime].SetSort(0, TRUE);
    q.m_aFields[fieldGMT].SetSort(1, FALSE); // hidden, but sorted
    q.m_aFields[fieldMessage].Set(300, 2, FIELDINFO::SORT_NONE, TRUE);
    q.m_filter.m_blInclusion = TRUE;
    q.m_filter.m_asMain.Add(pMain);
    q.m_filter.m_asExcept.Add(pExcept);
    return q;
}

class QueryRecordTest : public ::testing::Test {
protected:
    // Registered once for the suite, before any test asks for a heading or a menu text.
    static void SetUpTestSuite() { RegisterViewerStrings(); }
};

// Pins the bytes as well as the values: a change made alike in Write and Read would pass a round
// trip but fail here.
TEST_F(QueryRecordTest, DefaultRecordHasTheTableValuesAndItsExactBytes)
{
    const CLXQuery q;
    EXPECT_TRUE(q.m_strName.empty());
    EXPECT_TRUE(q.m_bAutoRefresh && q.m_bAutoDelete && q.m_bAutoSort && q.m_bOpen);
    EXPECT_FALSE(q.IsSorted());
    EXPECT_EQ(q.m_pFrame, nullptr);
    EXPECT_FALSE(q.m_filter.m_blInclusion);
    EXPECT_EQ(q.m_filter.m_asMain.GetGrowBy(), 8u);
    EXPECT_EQ(q.m_astrTimeFormats, (std::array<std::u16string, 3>{}));

    // The empty text is the stream's string 0: its data follows its first use only.
    const Bytes filter = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    CXStream x = WorkspaceStream();
    q.Write(x);
    // Flags 0x000F come first, all four being on. The name is string number 0 with a count of 1
    // for its terminator and the two bytes of that unit. The three formats are a count of 3 and
    // then number 0 three times, without data.
    EXPECT_EQ(BodyOf(x), Concat({{0x00, 0x0F},
                                 {0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
                                 {0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                 kDefaultFieldWords,
                                 filter}));
    MakeReadable(x);
    CLXQuery read;
    // Name and open flag start different from the record's, so Read has to overwrite them.
    read.m_strName = u"before";
    read.m_bOpen = FALSE;
    read.Read(x);
    ExpectSameQuery(read, q);
    // Read must take exactly what Write gave, or whatever follows a query in a stream would be
    // read from the wrong place.
    EXPECT_EQ(x.NumReadableBytesRemaining(), 0u);

    CLXQuery named;
    named.m_strName = u"Q";
    CXStream y = WorkspaceStream();
    named.Write(y);
    // Here "Q" takes number 0, with a count of 2 units including the terminator. The empty text
    // therefore becomes number 1, and its data stands after the first of the three formats only.
    EXPECT_EQ(BodyOf(y), Concat({{0x00, 0x0F},
                                 {0, 0, 0, 0, 0, 0, 0, 2, 'Q', 0, 0, 0},
                                 {0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1},
                                 kDefaultFieldWords,
                                 filter}));
    MakeReadable(y);
    CLXQuery readNamed;
    readNamed.Read(y);
    ExpectSameQuery(readNamed, named);
}

TEST_F(QueryRecordTest, RecordRoundTripsEveryMemberWithSelectorsByIndex)
{
    CLXRefArray<CSelector> asMaster;
    CLXRefPtr<CSelector> pA = new CSelector, pB = new CSelector;
    asMaster.Add(pA);
    asMaster.Add(pB);
    // Selectors are stored as indexes into this list, so the scope has to cover both Write and
    // Read.
    CMasterSelectorScope scope(&asMaster);
    // The order is crossed, main list index 1 and except list index 0, so that swapped lists or a
    // fixed index would show.
    const CLXQuery q = SampleQuery(pB, pA);

    CXStream x = WorkspaceStream();
    q.Write(x);
    const Bytes body = BodyOf(x);
    ASSERT_GE(body.size(), 2u);
    EXPECT_EQ(body[0], 0x00);
    // 0x05 is 0x0F without the two bits of the flags that SampleQuery turns off, automatic
    // deletion and open.
    EXPECT_EQ(body[1], 0x05);
    // Local Time as the primary ascending key; the hidden GMT as second descending key.
    const Bytes localTime = {0x80, 0x01, 0x00, 0x87}, gmt = {0x01, 0x0E, 0x00, 0x87};
    // The words are searched for and not indexed, as the strings before them set their offset.
    // 0x80 is priority 0 ascending, 0x01 is priority 1 descending, and the position and width
    // bytes are still the defaults.
    EXPECT_NE(std::search(body.begin(), body.end(), localTime.begin(), localTime.end()), body.end());
    EXPECT_NE(std::search(body.begin(), body.end(), gmt.begin(), gmt.end()), body.end());

    MakeReadable(x);
    CLXQuery read;
    read.Read(x);
    ExpectSameQuery(read, q);
    EXPECT_EQ(read.m_aFields[fieldGMT].bSort, 0x01); // hidden but sorted keeps its priority
    EXPECT_TRUE(read.IsSorted());
}

// Assignment and copy construction differ: assigning empties the name, keeps the target's own
// frame and takes over the open flag, while a copy keeps the name, is closed and has no frame.
TEST_F(QueryRecordTest, AssignmentEmptiesTheNameAndCopiesAreClosed)
{
    CLXRefPtr<CSelector> pA = new CSelector, pB = new CSelector;
    const CLXQuery source = SampleQuery(pA, pB);
    CLXQuery open = source;
    // Set after copying, because the copy itself comes out closed; without it the checks of the
    // open flag below would prove nothing.
    open.m_bOpen = TRUE;

    CLXQuery target;
    target.m_strName = u"target";
    CLXFrame* const pFrame = reinterpret_cast<CLXFrame*>(&target); // only compared, never used
    target.m_pFrame = pFrame;
    target = open;
    EXPECT_TRUE(target.m_strName.empty());
    EXPECT_EQ(target.m_pFrame, pFrame);
    EXPECT_TRUE(target.m_bOpen);
    // The name is given back by hand so that the comparison covers all the rest.
    target.m_strName = open.m_strName;
    ExpectSameQuery(target, open); // the filter shares the source's selectors

    // Gives the source a frame, so that the null in the copy is shown to be the constructor's
    // doing.
    open.m_pFrame = pFrame;
    const CLXQuery copy(open);
    EXPECT_EQ(copy.m_strName, u"Errors");
    EXPECT_FALSE(copy.m_bOpen);
    EXPECT_EQ(copy.m_pFrame, nullptr);
    EXPECT_EQ(copy.m_filter.m_asMain[0], pA.Get());
    EXPECT_EQ(copy.m_aFields[fieldLocalTime].bSort, 0x80);
}

// The sort byte holds the priority in its low bits and 0x80 for ascending, so 13 ascending is
// 0x8D. For 14, not sorted, the direction is dropped and both rows give 14.
TEST_F(QueryRecordTest, SortByteAndSortedState)
{
    struct CASE {
        int nPriority;
        BOOL bAscending;
        BYTE bSort;
    } const cases[] = {
        {14, TRUE, 14}, {14, FALSE, 14}, {0, TRUE, 0x80}, {0, FALSE, 0x00}, {13, TRUE, 0x8D}, {5, FALSE, 0x05},
    };
    for (const CASE& c : cases) {
        FIELDINFO fi;
        fi.Set(42, 3, c.nPriority, c.bAscending);
        EXPECT_EQ(fi.bSort, c.bSort) << c.nPriority << " " << c.bAscending;
        EXPECT_EQ(fi.usWidth, 42);
        EXPECT_EQ(fi.bPosition, 3);
    }

    CLXQuery q;
    q.m_aFields[fieldSourceTime].SetSort(1, TRUE);
    EXPECT_FALSE(q.IsSorted()); // only priority 0 makes a query sorted
    q.m_aFields[fieldGMT].SetSort(0, FALSE);
    EXPECT_TRUE(q.IsSorted());
}

// Headings count priorities from 1, so priority 12 descending reads "(13-)". The size includes the
// terminator: "Local Time (1+)" has 15 characters, fits in 16 and loses its last one in 15.
TEST_F(QueryRecordTest, HeadingsNameTheSortKeyAndStayInTheirBuffer)
{
    CLXQuery q;
    q.m_aFields[fieldLocalTime].SetSort(0, TRUE);
    q.m_aFields[fieldMessage].SetSort(12, FALSE);
    q.m_aFields[fieldGMT].SetSort(1, FALSE);
    struct CASE {
        int nField;
        int cch;
        const char16_t* pszHeading;
    } const cases[] = {
        {fieldLocalTime, 64, u"Local Time (1+)"},
        {fieldMessage, 64, u"Message (13-)"},
        {fieldGMT, 64, u"GMT (2-)"}, // hidden, still sorted
        {fieldLine, 64, u"Line"},
        {fieldLocalTime, 16, u"Local Time (1+)"},
        {fieldLocalTime, 15, u"Local Time (1+"},
        {fieldLocalTime, 5, u"Loca"},
        {fieldLocalTime, 1, u""},
        {FIELD_COUNT, 64, u""},
        {-1, 64, u""},
    };
    for (const CASE& c : cases) {
        // One unit more than the function is told of; the last '#' shows whether it wrote past its
        // size.
        std::vector<WCHAR> buffer(static_cast<size_t>(c.cch) + 1, u'#');
        q.GetFieldHeading(c.nField, buffer.data(), c.cch);
        // The buffer is filled with '#', so this also requires a terminator, even for a field
        // number out of range.
        EXPECT_EQ(std::u16string(buffer.data()), c.pszHeading) << c.nField << " in " << c.cch;
        EXPECT_EQ(buffer.back(), u'#') << "past the buffer: " << c.nField << " in " << c.cch;
    }
    WCHAR untouched = u'#';
    // With a size of 0 there is no room for a terminator either, so nothing may be written.
    q.GetFieldHeading(fieldType, &untouched, 0);
    EXPECT_EQ(untouched, u'#');
}

TEST_F(QueryRecordTest, FieldMenuOrderAndTexts)
{
    const char16_t* const texts[] = {
        u"Typ&e",      u"&Local Time", u"&Source Time", u"&GMT",     u"&PID",  u"TI&D",  u"&Component",
        u"Conte&xt",   u"Mac&hine",    u"P&rocess",     u"Mod&ule",  u"&File", u"Li&ne", u"&Message",
    };
    // Marks the fields already met; with FIELD_COUNT positions and no repeat, every field is in
    // the menu exactly once.
    std::vector<bool> seen(FIELD_COUNT, false);
    for (int p = 0; p < FIELD_COUNT; p++) {
        const int nField = CLXQuery::GetMenuField(p);
        // ASSERT on both bounds, since the number indexes the vector next.
        ASSERT_GE(nField, 0);
        ASSERT_LT(nField, FIELD_COUNT);
        EXPECT_FALSE(seen[static_cast<size_t>(nField)]) << "field " << nField << " twice";
        seen[static_cast<size_t>(nField)] = true;
        EXPECT_EQ(CLXQuery::GetFieldMenuText(nField), texts[p]) << "menu position " << p;
    }
    // Positions on either side of the menu answer -1, and a field number past the last one has an
    // empty text.
    EXPECT_EQ(CLXQuery::GetMenuField(-1), -1);
    EXPECT_EQ(CLXQuery::GetMenuField(FIELD_COUNT), -1);
    EXPECT_EQ(CLXQuery::GetFieldMenuText(FIELD_COUNT), u"");
}

// A damaged record as it could lie in a workspace: everything given, an empty filter.
struct DAMAGED {
    const char* name;
    // The position and sort bytes as written, by field id; the members ending in Read are what
    // must come back.
    Positions positions;
    Positions sorts;
    // A vector, because a damaged record may hold any number of formats, while a query has three.
    std::vector<std::u16string> formats;
    Positions positionsRead;
    Positions sortsRead;
    std::array<std::u16string, 3> formatsRead;
};

// Values out of range become hidden or unsorted; the rest are ranked by value, then by field id,
// and numbered from 0. So sort bytes 0x85, 0x03, 0x83 and 0x0C, with priorities 5, 3, 3 and 12,
// come back as 0x82, 0x00, 0x81 and 0x03, each with its direction.
TEST_F(QueryRecordTest, DamagedRecordsAreReadSound)
{
    const std::vector<std::u16string> three(3);
    const std::array<std::u16string, 3> none{};
    const DAMAGED cases[] = {
        {"positions out of range are hidden",
         {200, 9, 10, 11, 14, 15, 14, 3, 4, 8, 5, 2, 7, 6}, kUnsorted, three,
         {14, 7, 8, 9, 14, 14, 14, 1, 2, 6, 3, 0, 5, 4}, kUnsorted, none},
        {"repeated positions follow field order",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kUnsorted, three,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, kUnsorted, none},
        {"positions with gaps close up",
         {13, 5, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14}, kUnsorted, three,
         {1, 0, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14}, kUnsorted, none},
        {"priorities with gaps and repeats keep their direction",
         kDefaultPositions, {0x85, 0x03, 0x83, NO, 0x0C, NO, NO, NO, NO, NO, NO, NO, NO, NO}, three,
         kDefaultPositions, {0x82, 0x00, 0x81, NO, 0x03, NO, NO, NO, NO, NO, NO, NO, NO, NO}, none},
        {"priorities out of range are not sorted",
         kDefaultPositions, {0x8E, 0xFF, 0x0F, 0x01, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO}, three,
         kDefaultPositions, {NO, NO, NO, 0x00, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO}, none},
        {"too few time formats", kDefaultPositions, kUnsorted, {u"%H"},
         kDefaultPositions, kUnsorted, {u"%H", u"", u""}},
        {"no time formats", kDefaultPositions, kUnsorted, {}, kDefaultPositions, kUnsorted, none},
        {"too many time formats", kDefaultPositions, kUnsorted, {u"A", u"B", u"A", u"D", u"E"},
         kDefaultPositions, kUnsorted, {u"A", u"B", u"A"}},
    };
    for (const DAMAGED& c : cases) {
        CXStream x = WorkspaceStream();
        // The record is written piece by piece, since Write starts from a query and could not
        // produce, say, five time formats.
        x.WriteUSHORT(0x000F);
        x.WriteIndexedString(std::u16string_view(u"damaged"));
        x.WriteStringArray(c.formats);
        // One word per field: sort byte on top, then the position, then the width. The width is 77
        // throughout, so a repair that disturbs it is noticed.
        for (int i = 0; i < FIELD_COUNT; i++)
            x.WriteULONG((ULONG{c.sorts[i]} << 24) | (ULONG{c.positions[i]} << 16) | 77);
        CFilter().Write(x);
        MakeReadable(x);

        CLXQuery q;
        q.Read(x);
        Positions positions, sorts;
        for (int i = 0; i < FIELD_COUNT; i++) {
            positions[i] = q.m_aFields[i].bPosition;
            sorts[i] = q.m_aFields[i].bSort;
            EXPECT_EQ(q.m_aFields[i].usWidth, 77) << c.name;
        }
        EXPECT_EQ(positions, c.positionsRead) << c.name;
        EXPECT_EQ(sorts, c.sortsRead) << c.name;
        EXPECT_EQ(q.m_astrTimeFormats, c.formatsRead) << c.name;
        EXPECT_EQ(q.m_strName, u"damaged") << c.name;
        // Checks the general rule apart from the table, so a mistaken expected row cannot hide
        // unsound fields.
        ExpectSoundFields(q);
    }
}

// Unlike the repairable damage above, these records must make Read throw, and the query must then
// be as it was before.
TEST_F(QueryRecordTest, BrokenRecordsAreRefusedAndChangeNothing)
{
    CLXRefArray<CSelector> asMaster;
    CLXRefPtr<CSelector> pA = new CSelector;
    asMaster.Add(pA);
    CMasterSelectorScope scope(&asMaster);
    CXStream written = WorkspaceStream();
    SampleQuery(pA, pA).Write(written);
    const Bytes whole = BodyOf(written);

    const CLXQuery before = SampleQuery(pA, pA);
    auto refused = [&](const Bytes& body, const std::string& what) {
        CXStream x = WorkspaceStream();
        LoadBody(x, body);
        // A copy is closed, and still equals before only because SampleQuery is closed as well.
        CLXQuery q = before;
        EXPECT_EQ(CodeOf([&] { q.Read(x); }), XERR_CORRUPT) << what;
        ExpectSameQuery(q, before);
    };
    // Tries every length from 0 to one byte short of the whole; the full length is left out
    // because it is a good record.
    for (size_t cb = 0; cb < whole.size(); cb++)
        refused(Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cb)), "cut to " + std::to_string(cb));

    // The filter's main list names selector 1 of a list of one.
    Bytes pastTheList = whole;
    // The filter ends the record: 2 bytes of inclusion flag, then a count and one index of 4 bytes
    // each for both lists, 18 in all.
    const size_t cbFilter = 2 + 4 + 4 + 4 + 4;
    // Bytes 6 to 9 of the filter are the main list's index, high byte first, so setting byte 9
    // turns index 0 into 1.
    pastTheList[pastTheList.size() - cbFilter + 9] = 1;
    refused(pastTheList, "selector index past the list");

    // A time-format count that the body cannot hold, and a string number never given.
    Bytes countTooLarge = Concat({{0, 0x0F, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}});
    // The zeros leave plenty to read after the count, so it is the count that must be refused and
    // not a body that simply stops there.
    countTooLarge.resize(countTooLarge.size() + 256, 0);
    refused(countTooLarge, "time format count past the body");
    // The name refers to string 7 in a stream that has given no string yet; the zeros after it
    // keep the body from ending at that number.
    refused(Concat({{0, 0x0F, 0, 0, 0, 7}, Bytes(80, 0)}), "name by a number never given");
}

} // namespace
