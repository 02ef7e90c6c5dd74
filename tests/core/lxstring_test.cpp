#include "core/LXString.h"

#include <cstdlib>
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t CHUNK_FOR_TEST = CSmallBlockHeap::CHUNK_SIZE;

// Lives for the whole test program and is destroyed during exit, in an order relative to the
// core's own statics that the language leaves open.
const CLXString g_lxsStatic(u"static string of the test program");

} // namespace

TEST(LXString, NullAndEmptyAreTheOneEmptyText)
{
    const CLXString lxsNull(static_cast<LPCWSTR>(nullptr));
    const CLXString lxsEmpty(u"");
    const CLXString lxsDefault;
    EXPECT_EQ(lxsNull.GetText(), lxsEmpty.GetText());
    EXPECT_EQ(lxsDefault.GetText(), lxsEmpty.GetText());
    EXPECT_TRUE(lxsNull.IsEmpty());
    EXPECT_EQ(lxsNull.GetText()[0], 0);
}

TEST(LXString, EqualTextsShareOneNodeAndCaseMatters)
{
    const std::u16string strCopy = u"Component";
    const CLXString a(u"Component");
    const CLXString b(strCopy.c_str());
    const CLXString c(u"component");
    EXPECT_EQ(a.GetText(), b.GetText());
    EXPECT_TRUE(a == b);
    EXPECT_NE(a.GetText(), c.GetText());
    EXPECT_FALSE(a == c);
    EXPECT_EQ(a.View(), u"Component");
    EXPECT_EQ(a.GetLength(), 9u);
}

TEST(LXString, ViewIsCutAtTheFirstNul)
{
    const CLXString a(std::u16string_view(u"ab\0cd", 5));
    EXPECT_EQ(a.GetText(), CLXString(u"ab").GetText());
}

TEST(LXString, HashIsTimes33PlusUnitWrapping)
{
    EXPECT_EQ(CLXStringMap::HashKey(u"", 0), 0u);
    EXPECT_EQ(CLXStringMap::HashKey(u"ab", 2), 97u * 33 + 98);
    // Every length around the four-unit steps, with units that make the sums wrap.
    std::u16string str;
    for (int n = 0; n <= 21; n++) {
        ULONG ulExpected = 0;
        for (WCHAR ch : str)
            ulExpected = ulExpected * 33u + ch;
        EXPECT_EQ(CLXStringMap::HashKey(str.data(), str.size()), ulExpected) << n;
        str += n % 3 == 0 ? u'\xFFFF' : static_cast<WCHAR>(u'a' + n);
    }
}

TEST(LXString, LastReleaseRemovesTheNodeAndItsBytes)
{
    CLXStringMap& map = CLXString::m_map;
    const ULONG ulNodes = map.GetCount();
    const ULONG ulBytes = map.GetByteCount();
    {
        CLXString a(u"a text released in this test");
        CLXString b = a;
        EXPECT_EQ(map.GetCount(), ulNodes + 1);
        EXPECT_EQ(map.GetByteCount(), ulBytes + CMapData::NodeSize(28));
        // A 4-byte header, the units and the NUL, rounded up to 8.
        EXPECT_EQ(CMapData::NodeSize(28), 64u);
        EXPECT_EQ(CMapData::NodeSize(1), 8u);
        EXPECT_EQ(CMapData::NodeSize(2), 16u);
        EXPECT_EQ(CMapData::NodeSize(5), 16u);
        EXPECT_EQ(CMapData::NodeSize(6), 24u);
        b = CLXString();
        EXPECT_EQ(map.GetCount(), ulNodes + 1);
    }
    EXPECT_EQ(map.GetCount(), ulNodes);
    EXPECT_EQ(map.GetByteCount(), ulBytes);
}

TEST(LXString, ACopierCountsTheReferencesOfItsCopiesWhenFlushedOrDestroyed)
{
    CLXStringMap& map = CLXString::m_map;
    const ULONG ulNodes = map.GetCount();
    auto refs = [](const CLXString& lxs) { return CMapData::FromText(lxs.GetText())->m_ulRefs.load(); };
    std::vector<CLXString> alxs(1000);
    {
        CLXStringCopier copier;
        CLXString lxsA(u"copied text A");
        for (size_t i = 0; i < 600; i++)
            copier.CopyTo(lxsA, alxs[i]);
        for (size_t i = 0; i < 600; i++)
            ASSERT_EQ(alxs[i], lxsA);
        copier.Flush();
        EXPECT_EQ(refs(lxsA), 1u + 600 + 1); // lxsA, the copies, the copier's own
        {
            CLXString lxsB(u"copied text B"); // another text: A's copies stay counted
            for (size_t i = 600; i < 900; i++)
                copier.CopyTo(lxsB, alxs[i]);
            EXPECT_EQ(refs(lxsA), 1u + 600);
        } // the copier keeps B while it has uncounted copies
        for (size_t i = 900; i < 1000; i++)
            copier.CopyTo(CLXString(), alxs[i]); // the empty text has no count
        EXPECT_EQ(refs(alxs[600]), 300u);
        EXPECT_EQ(map.GetCount(), ulNodes + 2);
    }
    EXPECT_EQ(refs(alxs[600]), 300u);
    EXPECT_TRUE(alxs[999].IsEmpty());
    alxs.clear();
    EXPECT_EQ(map.GetCount(), ulNodes);
}

// Texts of every length of node (the heap's classes of 8 bytes, its larger classes, runs of
// whole chunks) intern to one string per text, read back whole and go when released.
TEST(LXString, TextsOfAnyLengthInternReadBackAndGo)
{
    CLXStringMap& map = CLXString::m_map;
    for (size_t cch : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u, 10u, 251u, 252u, 300u, 2000u, 40000u, 100000u, 1500000u}) {
        SCOPED_TRACE(cch);
        const ULONG ulNodes = map.GetCount();
        const ULONG ulBytes = map.GetByteCount();
        std::u16string str(cch, u'x');
        for (size_t i = 0; i < cch; i += 7)
            str[i] = static_cast<WCHAR>(u'a' + i % 26);
        std::u16string strOther = str;
        strOther.back() = u'#';
        {
            const CLXString a(str), b(str), c(strOther);
            EXPECT_TRUE(a == b);
            EXPECT_FALSE(a == c);
            EXPECT_EQ(a.View(), str);
            EXPECT_EQ(c.View(), strOther);
            EXPECT_EQ(a.GetLength(), cch);
            EXPECT_EQ(map.GetCount(), ulNodes + 2);
            CLXString d = a;
            d = c;
            EXPECT_TRUE(d == c);
        }
        EXPECT_EQ(map.GetCount(), ulNodes);
        EXPECT_EQ(map.GetByteCount(), ulBytes);
    }
}

// When the heap's range is used up, interning a new text fails as out of memory and changes
// nothing: every string made before keeps its text and its identity.
TEST(LXString, AUsedUpRangeFailsAsOutOfMemoryAndKeepsEveryString)
{
    CLXStringMap& map = CLXString::m_map;
    const std::u16string strPad(200, u'.'); // nodes of 408 bytes
    CSmallBlockHeap::SetChunkLimit(CSmallBlockHeap::GetMappedBytes() + CHUNK_FOR_TEST);
    std::vector<CLXString> alxs;
    std::vector<std::u16string> astr;
    bool blFailed = false;
    for (size_t i = 0; i < 10000 && !blFailed; i++) {
        std::u16string str = u"text " + std::u16string(1, static_cast<WCHAR>(u'A' + i % 26)) +
                             std::u16string(1, static_cast<WCHAR>(u'A' + i / 26 % 26)) +
                             std::u16string(1, static_cast<WCHAR>(u'A' + i / 676)) + strPad;
        const ULONG ulNodes = map.GetCount();
        try {
            alxs.emplace_back(str);
            astr.push_back(std::move(str));
        } catch (const std::bad_alloc&) {
            blFailed = true;
            EXPECT_EQ(map.GetCount(), ulNodes);
        }
    }
    CSmallBlockHeap::SetChunkLimit(0);
    ASSERT_TRUE(blFailed);
    EXPECT_GT(alxs.size(), 1000u);
    for (size_t i = 0; i < alxs.size(); i++) {
        ASSERT_EQ(alxs[i].View(), astr[i]) << i;
        ASSERT_TRUE(CLXString(astr[i]) == alxs[i]) << i;
    }
    const CLXString lxsAfter(u"a text after the bound is lifted" + strPad);
    EXPECT_EQ(lxsAfter.View(), u"a text after the bound is lifted" + strPad);
}

// Texts interned in batches: the strings get the texts that one at a time would give them,
// texts repeated within a batch or already in the map share their node, and a batch for which
// memory runs out leaves every string empty and the map as it was.
TEST(LXString, BatchesInternLikeOneAtATimeAndAllOrNothing)
{
    CLXStringMap& map = CLXString::m_map;
    auto refs = [](const CLXString& lxs) { return CMapData::FromText(lxs.GetText())->m_ulRefs.load(); };
    const ULONG ulNodes = map.GetCount();
    const CLXString lxsKnown(u"a text in the map before the batch");
    std::vector<std::u16string> astr;
    for (size_t i = 0; i < 1300; i++) {
        switch (i % 5) {
        case 0:
            astr.push_back(u"a text in the map before the batch");
            break;
        case 1:
            astr.push_back(u""); // the empty text
            break;
        case 2:
            astr.push_back(u"repeated " + std::u16string(1, static_cast<WCHAR>(u'A' + i % 3)));
            break;
        default:
            astr.push_back(u"batch text #" + std::u16string(1, static_cast<WCHAR>(u'A' + i / 26 % 26)) +
                           std::u16string(1, static_cast<WCHAR>(u'A' + i % 26)) + std::u16string(i % 40, u'.'));
        }
    }
    {
        std::vector<CLXString> alxs(astr.size());
        CLXStringBatch batch;
        size_t cFlushes = 0;
        for (size_t i = 0; i < astr.size(); i++)
            if (batch.Add(astr[i], alxs[i])) {
                batch.Flush();
                cFlushes++;
            }
        batch.Flush();
        EXPECT_EQ(cFlushes, astr.size() / CLXStringBatch::MAX_TEXTS);
        for (size_t i = 0; i < astr.size(); i++) {
            ASSERT_EQ(alxs[i].View(), astr[i]) << i;
            ASSERT_TRUE(CLXString(astr[i]) == alxs[i]) << i;
        }
        EXPECT_EQ(refs(lxsKnown), 1u + 260);
        EXPECT_EQ(refs(alxs[2]) + refs(alxs[7]) + refs(alxs[12]), 260u);
        EXPECT_EQ(map.GetCount(), ulNodes + 1 + 3 + 520);
    }
    EXPECT_EQ(map.GetCount(), ulNodes + 1);

    // More new texts than the memory left holds.
    const std::u16string strPad(200, u'.'); // nodes of 408 bytes
    std::vector<std::u16string> astrLarge;
    for (size_t i = 0; i < 17000; i++)
        astrLarge.push_back(u"large " + std::u16string(1, static_cast<WCHAR>(u'A' + i % 26)) +
                            std::u16string(1, static_cast<WCHAR>(u'A' + i / 26 % 26)) +
                            std::u16string(1, static_cast<WCHAR>(u'A' + i / 676)) + strPad);
    std::vector<CLXString> alxsLarge(astrLarge.size());
    CSmallBlockHeap::SetChunkLimit(CSmallBlockHeap::GetMappedBytes() + CHUNK_FOR_TEST);
    bool blFailed = false;
    const ULONG ulBefore = map.GetCount();
    try {
        CLXStringBatch batch;
        for (size_t i = 0; i < astrLarge.size(); i++)
            if (batch.Add(astrLarge[i], alxsLarge[i]))
                batch.Flush();
        batch.Flush();
    } catch (const std::bad_alloc&) {
        blFailed = true;
    }
    CSmallBlockHeap::SetChunkLimit(0);
    ASSERT_TRUE(blFailed);
    // The batches flushed before the failing one hold their texts; the failing one none.
    size_t cHeld = 0;
    while (cHeld < alxsLarge.size() && !alxsLarge[cHeld].IsEmpty())
        cHeld++;
    EXPECT_EQ(cHeld % CLXStringBatch::MAX_TEXTS, 0u);
    for (size_t i = cHeld; i < alxsLarge.size(); i++)
        ASSERT_TRUE(alxsLarge[i].IsEmpty()) << i;
    EXPECT_EQ(map.GetCount(), ulBefore + cHeld);
    for (size_t i = 0; i < cHeld; i++)
        ASSERT_EQ(alxsLarge[i].View(), astrLarge[i]) << i;
}

TEST(LXString, UnitsWithoutNulInternLikeAnyView)
{
    const std::u16string str = u"Distribution";
    const CLXString a(CLXString::UNITS, std::u16string_view(str).substr(0, 7));
    EXPECT_EQ(a.GetText(), CLXString(u"Distrib").GetText());
    EXPECT_EQ(a.View(), u"Distrib");
    EXPECT_TRUE(CLXString(CLXString::UNITS, std::u16string_view()).IsEmpty());
}

namespace {

// The texts of 'count' numbers, all different and of various lengths.
std::vector<std::u16string> NumberedTexts(const char16_t* pszPrefix, size_t count)
{
    std::vector<std::u16string> astr;
    for (size_t i = 0; i < count; i++) {
        std::u16string str = pszPrefix;
        for (size_t n = i;; n /= 10) {
            str += static_cast<WCHAR>(u'0' + n % 10);
            if (n < 10)
                break;
        }
        str.append(i % 13, u'.');
        astr.push_back(std::move(str));
    }
    return astr;
}

} // namespace

TEST(LXString, MapGrowsThroughManyTextsAndEmptiesAgain)
{
    EXPECT_GE(CLXString::m_map.GetBucketCount(), 10007u);
    // One part and many (the process map's first size); through some ten doublings each.
    for (ULONG ulFirst : {1u, 10007u}) {
        CLXStringMap map(ulFirst);
        EXPECT_EQ(map.GetByteCount(), 0u); // no slots before the first text
        const ULONG ulFirstSlots = map.GetBucketCount();
        const std::vector<std::u16string> astr = NumberedTexts(u"text ", 300000);
        std::vector<LPCWSTR> apsz;
        size_t cbNodes = 0;
        for (const std::u16string& str : astr) {
            apsz.push_back(map.Intern(str.c_str()));
            cbNodes += CMapData::NodeSize(str.size());
        }
        const ULONG ulSlots = map.GetBucketCount();
        EXPECT_EQ(map.GetCount(), astr.size());
        EXPECT_GE(ulSlots, ulFirst);
        EXPECT_LE(map.GetCount(), ulSlots * 4 / 5);
        EXPECT_EQ(map.GetByteCount(), cbNodes + sizeof(std::uint64_t) * ulSlots);
        // Every text is found again, then released twice: half of them first, and every
        // remaining text is still found after those deletions.
        for (size_t i = 0; i < astr.size(); i++)
            ASSERT_EQ(map.Intern(astr[i].data(), astr[i].size()), apsz[i]) << i;
        for (size_t i = 0; i < astr.size(); i += 2) {
            map.Release(apsz[i]);
            map.Release(apsz[i]);
        }
        for (size_t i = 1; i < astr.size(); i += 2) {
            ASSERT_EQ(map.InternUnits(astr[i].data(), astr[i].size()), apsz[i]) << i;
            map.Release(apsz[i]);
        }
        for (size_t i = 1; i < astr.size(); i += 2) {
            map.Release(apsz[i]);
            map.Release(apsz[i]);
        }
        EXPECT_EQ(map.GetCount(), 0u);
        EXPECT_EQ(map.GetBucketCount(), ulFirstSlots); // the slots shrank with the texts
        EXPECT_EQ(map.GetByteCount(), sizeof(std::uint64_t) * ulFirstSlots);
        map.Intern(u"kept until RemoveAll");
        map.RemoveAll();
        EXPECT_EQ(map.GetCount(), 0u);
        EXPECT_EQ(map.GetByteCount(), 0u);
        EXPECT_EQ(map.GetBucketCount(), ulFirstSlots);
        EXPECT_NE(map.Intern(u"after RemoveAll"), nullptr);
    }
}

// The oldest texts released (as a purge of the message cache does): the parts shrink down to a
// quarter full at least, and every text left is found where it was.
TEST(LXString, APurgeShrinksTheSlotsAndKeepsTheRest)
{
    CLXStringMap map(10007);
    const std::vector<std::u16string> astr = NumberedTexts(u"purged ", 200000);
    std::vector<LPCWSTR> apsz;
    for (const std::u16string& str : astr)
        apsz.push_back(map.Intern(str.c_str()));
    const ULONG ulFirstSlots = CLXStringMap(10007).GetBucketCount();
    const ULONG ulPeakSlots = map.GetBucketCount();
    const size_t cPurged = astr.size() * 4 / 5;
    for (size_t i = 0; i < cPurged; i++)
        map.Release(apsz[i]);
    const ULONG ulSlots = map.GetBucketCount();
    EXPECT_LT(ulSlots, ulPeakSlots);
    EXPECT_LE(ulSlots, 4 * map.GetCount() + ulFirstSlots);
    EXPECT_EQ(map.GetCount(), astr.size() - cPurged);
    for (size_t i = cPurged; i < astr.size(); i++) {
        ASSERT_EQ(map.Intern(astr[i].c_str()), apsz[i]) << i;
        map.Release(apsz[i]);
        ASSERT_EQ(std::u16string_view(apsz[i]), astr[i]) << i;
    }
}

TEST(LXString, TextsOfOneHashAreDeletedInAnyOrder)
{
    // "Ab" and "BA" have one hash (65 * 33 + 98 = 66 * 33 + 65), so every text of eight
    // such pairs has one hash: 256 texts with one home slot and one tag, in one run of
    // slots far longer than the distance a slot can hold.
    std::vector<std::u16string> astr;
    for (int bits = 0; bits < 256; bits++) {
        std::u16string str;
        for (int i = 0; i < 8; i++)
            str += bits >> i & 1 ? u"BA" : u"Ab";
        astr.push_back(str);
    }
    for (const std::u16string& str : astr)
        ASSERT_EQ(CLXStringMap::HashKey(str.data(), str.size()), CLXStringMap::HashKey(astr[0].data(), astr[0].size()));
    // Texts of other hashes, interleaved with them in the slots.
    const std::vector<std::u16string> astrOther = NumberedTexts(u"", 300);
    for (ULONG ulFirst : {1u, 4096u}) {
        CLXStringMap map(ulFirst);
        const ULONG ulFirstSlots = map.GetBucketCount();
        std::vector<std::pair<const std::u16string*, LPCWSTR>> aEntries;
        for (size_t i = 0; i < astr.size(); i++) {
            aEntries.emplace_back(&astr[i], map.Intern(astr[i].c_str()));
            aEntries.emplace_back(&astrOther[i], map.Intern(astrOther[i].c_str()));
        }
        // Random order, with every remaining text checked after each release (the part
        // shrinks on the way).
        std::mt19937 rng(ulFirst);
        std::shuffle(aEntries.begin(), aEntries.end(), rng);
        while (!aEntries.empty()) {
            map.Release(aEntries.back().second);
            aEntries.pop_back();
            if (aEntries.size() % 7 == 0 || aEntries.size() < 40)
                for (const auto& [pstr, psz] : aEntries) {
                    ASSERT_EQ(map.Intern(pstr->c_str()), psz) << aEntries.size();
                    map.Release(psz);
                }
            ASSERT_EQ(map.GetCount(), aEntries.size());
        }
        EXPECT_EQ(map.GetBucketCount(), ulFirstSlots);
        EXPECT_EQ(map.GetByteCount(), sizeof(std::uint64_t) * ulFirstSlots);
    }
}

TEST(LXString, TextsOfOneHashAndOtherLengthsAreNotConfused)
{
    // 37060 * 33 + 1 = 33^4 + 33^3 + 33^2 + 33 + 1: a short node is compared with a longer
    // text of its hash (and the other way round), read no further than its own end.
    const std::u16string strShort = u"\u90C4\u0001";
    const std::u16string strLong(5, u'\u0001');
    ASSERT_EQ(CLXStringMap::HashKey(strShort.data(), 2), CLXStringMap::HashKey(strLong.data(), 5));
    CLXStringMap map(1);
    LPCWSTR pszShort = map.Intern(strShort.c_str());
    LPCWSTR pszLong = map.Intern(strLong.c_str());
    EXPECT_NE(pszShort, pszLong);
    EXPECT_EQ(map.Intern(strShort.c_str()), pszShort);
    EXPECT_EQ(map.Intern(strLong.c_str()), pszLong);
    EXPECT_EQ(std::u16string_view(pszLong), strLong);
    map.RemoveAll();
}

TEST(LXString, ThreadsInternAndReleaseOverlappingTexts)
{
    // Four threads intern and release texts of which each thread's neighbour uses half, so
    // that last releases race with interning of the same texts and parts grow meanwhile.
    CLXStringMap map(1024);
    const std::vector<std::u16string> astr = NumberedTexts(u"overlap ", 40000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&map, &astr, t] {
            std::mt19937 rng(t);
            std::vector<LPCWSTR> apszHeld;
            for (int round = 0; round < 3; round++) {
                for (size_t i = t * astr.size() / 8; i < (t + 2) * astr.size() / 8 + 1 && i < astr.size(); i++) {
                    LPCWSTR psz = map.Intern(astr[i].c_str());
                    if (std::u16string_view(psz) != astr[i])
                        ADD_FAILURE() << "wrong text for " << i;
                    map.AddRef(psz);
                    map.Release(psz);
                    apszHeld.push_back(psz);
                }
                std::shuffle(apszHeld.begin(), apszHeld.end(), rng);
                for (LPCWSTR psz : apszHeld)
                    map.Release(psz);
                apszHeld.clear();
            }
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.GetByteCount(), sizeof(std::uint64_t) * map.GetBucketCount());
}

TEST(LXString, ThreadsShareTheProcessMap)
{
    const ULONG ulNodes = CLXString::m_map.GetCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([t] {
            std::vector<CLXString> keep;
            for (int i = 0; i < 3000; i++) {
                const std::u16string str = u"shared " + std::u16string(1, static_cast<WCHAR>(u'a' + i % 7));
                CLXString a(str.c_str());
                CLXString b = a;
                keep.push_back(b);
                if (i % 5 == t % 5)
                    keep.clear();
                CLXString own((u"own " + std::u16string(1, static_cast<WCHAR>(u'A' + t))).c_str());
                EXPECT_EQ(a.GetText(), b.GetText());
            }
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(CLXString::m_map.GetCount(), ulNodes);
}

TEST(LXString, StringsStayValidDuringProcessExit)
{
    // A child process ends through exit(): its exit handler makes, compares and drops strings
    // after main has returned, and the static string of the program is released after it.
    // Under ASan a use of a freed node would make the child fail.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        static CLXString s_lxsLate(u"function-local static, destroyed at exit");
        std::atexit([] {
            CLXString a(u"made during exit");
            CLXString b(u"made during exit");
            CLXString c = g_lxsStatic;
            if (a.GetText() != b.GetText() || c.View() != u"static string of the test program" ||
                s_lxsLate.View() != u"function-local static, destroyed at exit")
                _exit(3);
        });
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
