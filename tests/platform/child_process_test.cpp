// The child process of the tests and benchmarks: its standard streams each way, the
// environment given, the exit status, a program that cannot start, and the bound of a wait.
#include "HostTestSupport.h"

#include "platform/files/ChildProcess.h"
#include "support/TestFolder.h"

#include <csignal>
#include <cstdlib>
#include <fstream>

namespace {

using namespace std::chrono_literals;

// Gives each test a temporary folder and the path of the built helper program, whose first
// argument (copy, exit or hang) picks what the child does.
class CChildProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = MakeTestFolder("lxchild");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Fills in argv alone; streams and environment stay at their defaults until the test sets
    // them.
    CChildProcess::SETUP Helper(std::vector<std::string> args) const
    {
        CChildProcess::SETUP setup;
        setup.argv = {m_strHelper};
        setup.argv.insert(setup.argv.end(), args.begin(), args.end());
        return setup;
    }

    const std::string m_strHelper = BuiltProgram("tests/process_helper");
    std::filesystem::path m_dir;
};

TEST_F(CChildProcessTest, InputTextAndTheCapturedOutputsPassWholeWithTheEnvironmentGiven)
{
    // More than a pipe holds, each way: neither side may wait for the other.
    std::string strBig(1 << 20, 'x');
    // Marks at uneven places make a lost or moved piece visible: offset 0 gets 'a', and offset 997
    // gets 'j', since 997 % 26 is 9.
    for (size_t i = 0; i < strBig.size(); i += 997)
        strBig[i] = static_cast<char>('a' + i % 26);
    const struct {
        const char* pszName;
        std::string strInput;
        std::optional<std::vector<std::string>> env;
        std::string strErr;
    } cases[] = {
        {"a line, the caller's environment", "one line\n", std::nullopt, "(none)"},
        {"nothing", "", std::vector<std::string>{"LX_HELPER_TEXT=given"}, "given"},
        {"a megabyte", strBig, std::vector<std::string>{"LX_HELPER_TEXT=big"}, "big"},
    };
    // strErr is what the helper writes to its error stream: the value of LX_HELPER_TEXT, or
    // "(none)" without it. The first case thus needs the variable to be unset in the caller.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        CChildProcess::SETUP setup = Helper({"copy"});
        setup.env = c.env;
        setup.input = CChildProcess::Input::text;
        setup.strInput = c.strInput;
        setup.out = setup.err = CChildProcess::Output::capture;
        const CChildProcess::RESULT r = CChildProcess::Run(setup);
        EXPECT_EQ(r.nStatus, 0);
        // EXPECT_TRUE with the sizes keeps a mismatch from printing a megabyte of text.
        EXPECT_TRUE(r.strOut == c.strInput) << r.strOut.size() << " bytes of " << c.strInput.size();
        EXPECT_EQ(r.strErr, c.strErr);
    }
}

TEST_F(CChildProcessTest, APipedInputIsReadWhileTheChildRunsAndItsOutputCanBeWaitedFor)
{
    CChildProcess child;
    CChildProcess::SETUP setup = Helper({"copy"});
    setup.input = CChildProcess::Input::pipe;
    setup.out = CChildProcess::Output::capture;
    setup.err = CChildProcess::Output::discard;
    ASSERT_TRUE(child.Start(setup));
    EXPECT_GT(child.Pid(), 0);
    ASSERT_TRUE(child.WriteInput("first "));
    // The input is still open here, so the text can only arrive if the child copies as it reads.
    EXPECT_TRUE(child.WaitForOutput([](const std::string& out, const std::string&) { return out == "first "; }));
    EXPECT_TRUE(child.IsRunning());
    ASSERT_TRUE(child.WriteInput("second"));
    // The child copies until the end of its input, so without this the wait would not see it
    // finish by itself.
    child.CloseInput();
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(child.Out(), "first second");
    // After the wait the pid is cleared and writing fails, but the captured output stays readable.
    EXPECT_EQ(child.Pid(), 0);
    EXPECT_FALSE(child.IsRunning());
    EXPECT_FALSE(child.WriteInput("late"));
    // Output that never comes: the wait ends with the stream.
    EXPECT_FALSE(child.WaitForOutput([](const std::string& out, const std::string&) { return out.size() > 100; }));
}

TEST_F(CChildProcessTest, OutputsAppendToAFileAndInputComesFromAFile)
{
    const std::filesystem::path input = m_dir / "in", output = m_dir / "out";
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the child starts.
    std::ofstream(input) << "from the file\n";
    std::ofstream(output) << "before\n";
    CChildProcess::SETUP setup = Helper({"copy"});
    setup.env = std::vector<std::string>{"LX_HELPER_TEXT=errors"};
    setup.input = CChildProcess::Input::file;
    setup.strInput = input.string();
    setup.out = CChildProcess::Output::file;
    setup.strOutFile = output.string();
    // Both streams go to one file; the helper's error text comes after the copied input.
    setup.err = CChildProcess::Output::asOutput;
    EXPECT_EQ(CChildProcess::Run(setup).nStatus, 0);
    EXPECT_EQ(ReadText(output), "before\nfrom the file\nerrors");

    // Without an input the child reads an end at once.
    setup.input = CChildProcess::Input::null;
    EXPECT_EQ(CChildProcess::Run(setup).nStatus, 0);
    // The second run adds just its error text, which is why "errors" stands twice.
    EXPECT_EQ(ReadText(output), "before\nfrom the file\nerrorserrors");
}

TEST_F(CChildProcessTest, ExitStatusesAndProgramsThatCannotStart)
{
    // 255 is the largest status that fits in the eight bits a parent receives.
    for (int n : {0, 3, 255})
        EXPECT_EQ(CChildProcess::Run(Helper({"exit", std::to_string(n)})).nStatus, n);

    CChildProcess child;
    CChildProcess::SETUP setup;
    setup.argv = {(m_dir / "no such program").string()};
    // The failure to execute reaches the caller as Start's result and an errno, not as a child
    // with an odd exit status.
    EXPECT_FALSE(child.Start(setup));
    EXPECT_EQ(child.StartError(), ENOENT);
    EXPECT_EQ(child.Pid(), 0);
    EXPECT_EQ(child.Wait(), -1);
    // An empty argv names no program and is refused with EINVAL.
    EXPECT_FALSE(child.Start(CChildProcess::SETUP{}));
    EXPECT_EQ(child.StartError(), EINVAL);
    setup.input = CChildProcess::Input::file;
    setup.strInput = (m_dir / "no such input").string();
    // The program is now one that exists, so the -1 comes from the missing input file.
    setup.argv = {m_strHelper, "copy"};
    EXPECT_EQ(CChildProcess::Run(setup).nStatus, -1);
}

TEST_F(CChildProcessTest, AChildThatDoesNotEndWithinTheBoundIsKilledAndOneEndedByASignalHasNoStatus)
{
    CChildProcess child;
    ASSERT_TRUE(child.Start(Helper({"hang"})));
    // The helper would hang on; the bound makes Wait kill it and return -1. The same object can
    // then start another child.
    EXPECT_EQ(child.Wait(100ms), -1);
    EXPECT_EQ(child.Pid(), 0);

    ASSERT_TRUE(child.Start(Helper({"hang"})));
    // Taken before the wait, which sets Pid() back to 0.
    const pid_t pid = child.Pid();
    EXPECT_TRUE(child.Signal(SIGTERM));
    EXPECT_EQ(child.Wait(), -1);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1); // reaped: no longer a child of this process
    EXPECT_FALSE(child.Signal(SIGTERM));

    // The destructor ends what still runs.
    pid_t pidLeft = 0;
    {
        CChildProcess left;
        ASSERT_TRUE(left.Start(Helper({"hang"})));
        pidLeft = left.Pid();
    }
    // A child still running would give 0, and one ended but not collected would give its pid; -1
    // shows that the destructor also reaped it.
    EXPECT_EQ(waitpid(pidLeft, nullptr, WNOHANG), -1);
}

TEST(ChildProcessEnvironment, DropsTheEntriesOfThePrefixes)
{
    setenv("LX_CHILD_TEST_A", "1", 1);
    setenv("LX_CHILD_TEST_AB", "2", 1);
    setenv("LX_CHILD_TEST_B", "3", 1);
    // Prefixes are matched against whole NAME=value entries. With its "=" the first drops just
    // LX_CHILD_TEST_A and spares LX_CHILD_TEST_AB; the second, without one, would drop longer
    // names too.
    const std::vector<std::string> env = CChildProcess::Environment({"LX_CHILD_TEST_A=", "LX_CHILD_TEST_B"});
    auto has = [&](const char* psz) { return std::find(env.begin(), env.end(), psz) != env.end(); };
    EXPECT_FALSE(has("LX_CHILD_TEST_A=1"));
    EXPECT_TRUE(has("LX_CHILD_TEST_AB=2"));
    EXPECT_FALSE(has("LX_CHILD_TEST_B=3"));
    // Exactly two entries are gone, so the rest of the environment was passed on.
    EXPECT_EQ(env.size() + 2, CChildProcess::Environment().size());
    for (const char* psz : {"LX_CHILD_TEST_A", "LX_CHILD_TEST_AB", "LX_CHILD_TEST_B"})
        unsetenv(psz);
}

} // namespace
