/*
 * Tests the event log from the text of a message to the line in the file. The first tests format
 * message texts directly, with their inserts, escapes and line widths. The others register a
 * message table, report through an event source and read back log/events.log below a temporary
 * directory. LEXVAN_ROOT must name that directory before the report, and it is shared by the whole
 * process, so each of these tests removes it again.
 */
#include "platform/service/EventLog.h"
#include "platform/base/Utf16.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::u16string Format(LPCWSTR text, std::initializer_list<LPCWSTR> inserts, int width = FORMAT_WIDTH_NATURAL)
{
    std::vector<LPCWSTR> v(inserts);
    std::u16string out;
    EXPECT_TRUE(FormatMessageText(text, static_cast<WORD>(v.size()), v.data(), width, out));
    return out;
}
} // namespace

TEST(FormatMessageText, InsertsAndEscapes)
{
    struct Case {
        LPCWSTR text;
        std::u16string expected;
    } cases[] = {
        {u"Cannot access registry value '%1':  %2\r\n", u"Cannot access registry value 'A':  B\r\n"},
        {u"%2 before %1%0 dropped", u"B before A"},
        {u"100%% sure%n%tnext", u"100% sure\r\n\tnext"},
        {u"insert %12 absent", u""},
    };
    for (const auto& c : cases) {
        std::vector<LPCWSTR> inserts = {u"A", u"B"};
        std::u16string out;
        // An empty expectation stands for a call that must fail. %12 is read as insert twelve, not
        // as insert one followed by a 2, and only two are given.
        bool ok = FormatMessageText(c.text, 2, inserts.data(), FORMAT_WIDTH_NATURAL, out);
        if (c.expected.empty())
            EXPECT_FALSE(ok) << ToUtf8(c.text);
        else
            EXPECT_EQ(out, c.expected) << ToUtf8(c.text);
    }
}

TEST(FormatMessageText, WidthsBreakAtWordsAndDropWrittenLineEnds)
{
    EXPECT_EQ(Format(u"MS Init\r\n", {}, FORMAT_WIDTH_NO_BREAKS), u"MS Init");
    // "aaaa bbbb" is exactly 9 characters and fits, while the next word would make 14 and moves to
    // a new line. The %n breaks the line at any width, and the line end written at the close of
    // the text is dropped.
    std::u16string wrapped = Format(u"aaaa bbbb cccc%ndd\r\n", {}, 9);
    EXPECT_EQ(wrapped, u"aaaa bbbb\r\ncccc\r\ndd");
    // No line of the wrapped text is longer than the width unless one word is.
    std::u16string longText = Format(
        u"The Lexvan message server could not be initialized.  Cannot access registry value '%1':  %2\r\n",
        {u"Config path", u"The system cannot find the file specified."}, 80);
    size_t start = 0;
    while (start < longText.size()) {
        size_t end = longText.find(u"\r\n", start);
        if (end == std::u16string::npos)
            end = longText.size();
        EXPECT_LE(end - start, 80u);
        // Skips the two characters of the line end. After the last line, which has none, this
        // passes the size and ends the loop.
        start = end + 2;
    }
}

TEST(EventLog, ReportWritesOneLineWithCategoryNameAndInserts)
{
    // mkdtemp writes the directory's name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/lxevtXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string root = tmpl;
    setenv("LEXVAN_ROOT", root.c_str(), 1);
    static const MESSAGE_TABLE_ENTRY table[] = {
        {2, u"MS Init\r\n"},
        {0xC00000CBu, u"The server could not be initialized.  Cannot access registry value '%1':  %2\r\n"},
    };
    RegisterMessageTable(u"LexvanTest", table, 2);
    HANDLE h = RegisterEventSourceW(nullptr, u"LexvanTest");
    ASSERT_NE(h, nullptr);
    LPCWSTR inserts[] = {u"Config path", u"tab\there"};
    EXPECT_TRUE(ReportEventW(h, EVENTLOG_ERROR_TYPE, 2, 0xC00000CBu, nullptr, 2, 0, inserts, nullptr));
    EXPECT_TRUE(DeregisterEventSource(h));
    unsetenv("LEXVAN_ROOT");

    std::ifstream in(root + "/log/events.log");
    std::string line, extra;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_FALSE(std::getline(in, extra));
    size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos);
    // The time stamp before the first tab changes with each run and is left out. The tab inside
    // the insert appears as a backslash and a t, both in the message and in the insert's own
    // field, so that real tabs only separate fields.
    EXPECT_EQ(line.substr(tab + 1),
              "LexvanTest\tError\tMS Init\t0xC00000CB\tThe server could not be initialized.  Cannot access registry "
              "value 'Config path':  tab\\there\tConfig path\ttab\\there");
    std::system(("rm -rf " + root).c_str());
}

TEST(EventLog, TheFileIsNotForEveryAccount)
{
    char tmpl[] = "/tmp/lxevtXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = tmpl;
    const std::string path = root + "/log/events.log";
    setenv("LEXVAN_ROOT", root.c_str(), 1);
    static const MESSAGE_TABLE_ENTRY table[] = {{0x8000012Du, u"Could not open:  %1\r\n"}};
    RegisterMessageTable(u"LexvanModeTest", table, 1);
    auto report = [] {
        HANDLE h = RegisterEventSourceW(nullptr, u"LexvanModeTest");
        LPCWSTR inserts[] = {u"why"};
        EXPECT_TRUE(ReportEventW(h, EVENTLOG_WARNING_TYPE, 3, 0x8000012Du, nullptr, 1, 0, inserts, nullptr));
        DeregisterEventSource(h);
    };
    auto mode = [&] {
        struct stat st{};
        EXPECT_EQ(stat(path.c_str(), &st), 0);
        // The mask drops the file type and keeps the permission bits together with the set-id and
        // sticky bits.
        return st.st_mode & 07777;
    };
    // A umask of zero takes no bits away, so the 0640 below must come from the logging code
    // itself. The mask belongs to the whole process and is put back at the end.
    const mode_t umaskOld = umask(0);
    // Made 0640 whatever the umask allows.
    report();
    EXPECT_EQ(mode(), 0640u);
    // A log made wider (by hand, or by an earlier version) is narrowed by its owner's next
    // report; a narrower one stays as it is.
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    report();
    EXPECT_EQ(mode(), 0640u);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    report();
    EXPECT_EQ(mode(), 0600u);
    umask(umaskOld);
    unsetenv("LEXVAN_ROOT");
    std::ifstream in(path);
    size_t cLines = 0;
    for (std::string line; std::getline(in, line);)
        cLines++;
    // One line for each of the three reports shows that narrowing the mode kept the earlier
    // contents.
    EXPECT_EQ(cLines, 3u);
    std::filesystem::remove_all(root);
}
