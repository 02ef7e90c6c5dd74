#include "core/LXString.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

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
        EXPECT_EQ(CMapData::NodeSize(28), 2 * 28 + 18u); // a 16-byte header, the units and the NUL
        b = CLXString();
        EXPECT_EQ(map.GetCount(), ulNodes + 1);
    }
    EXPECT_EQ(map.GetCount(), ulNodes);
    EXPECT_EQ(map.GetByteCount(), ulBytes);
}

TEST(LXString, ChainsUnlinkAnyNode)
{
    // One bucket: three nodes share the chain (the map grows only beyond two a bucket), so
    // releases unlink its head, middle and tail.
    CLXStringMap map(1);
    EXPECT_EQ(map.GetByteCount(), 0u); // no bucket array before the first text
    LPCWSTR a = map.Intern(u"a");
    LPCWSTR b = map.Intern(u"b");
    LPCWSTR c = map.Intern(u"c");
    EXPECT_EQ(map.GetCount(), 3u);
    EXPECT_EQ(map.GetBucketCount(), 1u);
    EXPECT_EQ(map.GetByteCount(), sizeof(CMapData*) + 3 * CMapData::NodeSize(1));
    EXPECT_EQ(map.Intern(u"b"), b); // found again: two references
    map.Release(b);
    map.Release(b); // middle
    map.Release(c); // head (newest)
    EXPECT_EQ(map.Intern(u"a"), a);
    map.Release(a);
    map.Release(a); // tail, and the last
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.GetByteCount(), sizeof(CMapData*));
    EXPECT_NE(map.Intern(u"b"), nullptr); // a chain emptied in every way takes nodes again
    map.Intern(u"kept until RemoveAll");
    map.RemoveAll();
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.GetByteCount(), 0u);
    EXPECT_EQ(map.GetBucketCount(), 1u);
}

TEST(LXString, BucketsGrowWithTheNodes)
{
    EXPECT_GE(CLXString::m_map.GetBucketCount(), 10007u);
    CLXStringMap map(1);
    std::vector<std::u16string> astr;
    std::vector<LPCWSTR> apsz;
    size_t cbNodes = 0;
    for (int i = 0; i < 100; i++) {
        astr.push_back(u"text " + std::u16string(1, static_cast<WCHAR>(u'A' + i)));
        apsz.push_back(map.Intern(astr.back().c_str()));
        cbNodes += CMapData::NodeSize(astr.back().size());
    }
    const ULONG ulBuckets = map.GetBucketCount();
    EXPECT_GT(ulBuckets, 1u);
    EXPECT_LE(map.GetCount() / 2, ulBuckets);
    EXPECT_EQ(map.GetByteCount(), cbNodes + sizeof(CMapData*) * ulBuckets);
    for (size_t i = 0; i < astr.size(); i++) {
        EXPECT_EQ(map.Intern(astr[i].c_str()), apsz[i]); // every node is found after the growth
        map.Release(apsz[i]);
        map.Release(apsz[i]);
    }
    EXPECT_EQ(map.GetCount(), 0u);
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
