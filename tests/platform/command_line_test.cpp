// Command lines split and joined by the Windows rules.
#include "platform/base/CommandLine.h"

#include <gtest/gtest.h>

namespace {

// A command line and the arguments expected from it, the program name being the first of them. A
// blank line gives no arguments at all.
struct CSplitCase {
    const char* pszLine;
    std::vector<std::string> args;
};

class CommandLineSplit : public ::testing::TestWithParam<CSplitCase> {};

TEST_P(CommandLineSplit, GivesTheArgumentsOfTheWindowsRuntime)
{
    EXPECT_EQ(SplitCommandLine(GetParam().pszLine), GetParam().args) << GetParam().pszLine;
}

// Before a quote, backslashes count in pairs: three and a quote give one backslash and a plain
// quote, while four and a quote give two and open or close a quoted part. Elsewhere they stand for
// themselves. A doubled quote inside a quoted part gives one quote and the part goes on, so a"b""
// c d is a single argument.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineSplit,
    ::testing::Values(
        CSplitCase{"", {}}, CSplitCase{" \t ", {}}, CSplitCase{"prog", {"prog"}},
        CSplitCase{"  prog  a  ", {"prog", "a"}},
        CSplitCase{"prog a b\tc", {"prog", "a", "b", "c"}},
        // The program name: quotes group and vanish, backslashes are plain.
        CSplitCase{"\"/opt/Lexvan Server/LXServer\" /Simulate", {"/opt/Lexvan Server/LXServer", "/Simulate"}},
        CSplitCase{"\"C:\\dir\\\" x", {"C:\\dir\\", "x"}}, CSplitCase{"a\"b c\"d e", {"ab cd", "e"}},
        // The other arguments, as the runtime's documentation gives them.
        CSplitCase{"p \"abc\" d e", {"p", "abc", "d", "e"}},
        CSplitCase{"p a\\\\\\b d\"e f\"g h", {"p", "a\\\\\\b", "de fg", "h"}},
        CSplitCase{"p a\\\\\\\"b c d", {"p", "a\\\"b", "c", "d"}},
        CSplitCase{"p a\\\\\\\\\"b c\" d e", {"p", "a\\\\b c", "d", "e"}},
        CSplitCase{"p a\"b\"\" c d", {"p", "ab\" c d"}},
        CSplitCase{"p \"\" x \"\"", {"p", "", "x", ""}}, CSplitCase{"p \"a b", {"p", "a b"}},
        CSplitCase{"p dir\\ a\\", {"p", "dir\\", "a\\"}},
        // The control program's command lines as the server builds them.
        CSplitCase{"\"/usr/lib/lexvan/lxsvrctl\" /r \"Lexvan\" 28", {"/usr/lib/lexvan/lxsvrctl", "/r", "Lexvan", "28"}},
        CSplitCase{"\"/usr/lib/lexvan/lxsvrctl\" /b", {"/usr/lib/lexvan/lxsvrctl", "/b"}}));

TEST(CommandLineJoin, QuotesOnlyWhatNeedsIt)
{
    EXPECT_EQ(JoinCommandLineArguments({}), "");
    EXPECT_EQ(JoinCommandLineArguments({"/Simulate"}), "/Simulate");
    EXPECT_EQ(JoinCommandLineArguments({"a b", "", "c"}), "\"a b\" \"\" c");
    EXPECT_EQ(JoinCommandLineArguments({"say \"hi\""}), "\"say \\\"hi\\\"\"");
    // The backslash before the space stays single, but the last one is doubled, or it would escape
    // the closing quote.
    EXPECT_EQ(JoinCommandLineArguments({"dir\\ x\\"}), "\"dir\\ x\\\\\"");
}

TEST(CommandLineJoin, SplitGivesTheArgumentsBack)
{
    const std::vector<std::string> args = {"plain", "two words", "", "q\"uote", "back\\slash", "end\\\\",
                                           "tab\there", "\\\"", "a\\\\\"b"};
    std::vector<std::string> expected = {"prog"};
    expected.insert(expected.end(), args.begin(), args.end());
    // The program name in front is needed because the first argument is split by other rules, in
    // which a backslash never escapes a quote.
    EXPECT_EQ(SplitCommandLine("prog " + JoinCommandLineArguments(args)), expected);
}

} // namespace
