// The string table: texts registered by id in several tables, loaded whole or into a buffer
// of the caller's size as the resource call does.
#include "platform/base/StringResource.h"
#include "platform/base/Utf16.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Ids far above the programs' own, so that these tables meet no other.
constexpr UINT kBase = 0x7F000000;

constexpr STRING_RESOURCE kFirst[] = {
    {kBase + 1, u"Hello"},
    {kBase + 2, u""},
    {kBase + 3, nullptr},
    {kBase + 4, u"first"},
};
constexpr STRING_RESOURCE kSecond[] = {
    {kBase + 10, u"second table"},
    {kBase + 4, u"not this one"}, // an id that came before keeps its first text
};

class StringResource : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterStringTable(kFirst, std::size(kFirst));
        RegisterStringTable(kSecond, std::size(kSecond));
    }
};

TEST_F(StringResource, LoadsIntoTheCallersBuffer)
{
    struct Case {
        UINT id;
        int cch;
        int result;
        const char16_t* text;
    } cases[] = {
        {kBase + 1, 64, 5, u"Hello"},
        {kBase + 1, 6, 5, u"Hello"},  // exactly the text and its NUL
        {kBase + 1, 5, 4, u"Hell"},   // one unit short: cut, still terminated
        {kBase + 1, 2, 1, u"H"},
        {kBase + 1, 1, 0, u""},       // room for the NUL only
        {kBase + 2, 64, 0, u""},      // an empty text
        {kBase + 3, 64, 0, u""},      // an entry without a text is no text
        {kBase + 99, 64, 0, u""},     // no text has that id
        {kBase + 10, 64, 12, u"second table"},
        {kBase + 4, 64, 5, u"first"},
    };
    for (const auto& c : cases) {
        WCHAR sz[65]; // one beyond the largest size asked for, to see nothing is written there
        std::fill(std::begin(sz), std::end(sz), u'#');
        EXPECT_EQ(LoadStringW(c.id, sz, c.cch), c.result) << c.id - kBase << " in " << c.cch;
        EXPECT_EQ(std::u16string(sz), c.text) << c.id - kBase << " in " << c.cch;
        EXPECT_EQ(sz[c.cch], u'#') << "written beyond the buffer: " << c.id - kBase << " in " << c.cch;
    }
}

TEST_F(StringResource, WritesNothingWithoutRoom)
{
    WCHAR sz[2] = {u'#', u'#'};
    EXPECT_EQ(LoadStringW(kBase + 1, sz, 0), 0);
    EXPECT_EQ(LoadStringW(kBase + 1, sz, -5), 0);
    EXPECT_EQ(sz[0], u'#');
    EXPECT_EQ(LoadStringW(kBase + 1, nullptr, 10), 0);
}

TEST_F(StringResource, LoadsWholeTexts)
{
    EXPECT_EQ(LoadStringText(kBase + 10), u"second table");
    EXPECT_EQ(LoadStringText(kBase + 4), u"first");
    EXPECT_EQ(LoadStringText(kBase + 99), u"");
    // Registering a table again changes nothing.
    RegisterStringTable(kSecond, std::size(kSecond));
    EXPECT_EQ(LoadStringText(kBase + 4), u"first");
}

TEST_F(StringResource, RegistersWhileOthersLookUp)
{
    // Each thread registers a table of its own while the others look texts up, their own and
    // the first table's; every text is found as soon as its table is in.
    constexpr int kThreads = 8;
    constexpr int kEntries = 200;
    static std::vector<std::u16string> s_texts[kThreads];
    static std::vector<STRING_RESOURCE> s_tables[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEntries; ++i)
            s_texts[t].push_back(ToUtf16(("t" + std::to_string(t) + "." + std::to_string(i)).c_str()));
        for (int i = 0; i < kEntries; ++i) {
            const UINT uID = kBase + 1000 + static_cast<UINT>(t * kEntries + i);
            s_tables[t].push_back({uID, s_texts[t][static_cast<size_t>(i)].c_str()});
        }
    }
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            RegisterStringTable(s_tables[t].data(), s_tables[t].size());
            for (int i = 0; i < kEntries; ++i) {
                WCHAR sz[16];
                if (LoadStringW(s_tables[t][static_cast<size_t>(i)].nID, sz, 16) == 0 ||
                    s_texts[t][static_cast<size_t>(i)] != sz || LoadStringText(kBase + 1) != u"Hello")
                    failures[static_cast<size_t>(t)]++;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[static_cast<size_t>(t)], 0) << "thread " << t;
}

} // namespace
