// Process creation: command lines to argument vectors, exit codes through the process handle,
// inherited process handles.
#include "HostTestSupport.h"

#include "platform/files/Process.h"
#include "platform/threads/ThreadObject.h"
#include "platform/base/Utf16.h"
#include "platform/objects/Wait.h"

#include <csignal>
#include <sys/stat.h>

namespace {

// Fixture for tests that start real programs. Start fills m_pi, and each successful Start is to be
// followed by one Finish, which waits and closes both handles. Finish leaves the old values in
// m_pi, so the handles must not be used after it.
class ProcessTest : public CSandboxTest {
protected:
    // Starts the command line; the process and thread handles in m_pi.
    BOOL Start(const std::string& line, BOOL bInheritHandles = FALSE)
    {
        // CreateProcessA takes the command line as a writable buffer, hence the copy of the const
        // string.
        std::string copy = line;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        return CreateProcessA(nullptr, copy.data(), nullptr, nullptr, bInheritHandles, NORMAL_PRIORITY_CLASS, nullptr,
                              nullptr, &si, &m_pi);
    }
    // Waits for the started process and gives its exit code.
    DWORD Finish()
    {
        // The wait comes first because a program that is still running would report STILL_ACTIVE
        // instead of its exit code. The limit is 60 seconds, so a hanging child fails the test
        // rather than blocking it.
        EXPECT_EQ(WaitForSingleObject(m_pi.hProcess, 60000), WAIT_OBJECT_0);
        DWORD dwExitCode = 0;
        EXPECT_TRUE(GetExitCodeProcess(m_pi.hProcess, &dwExitCode));
        EXPECT_TRUE(CloseHandle(m_pi.hThread));
        EXPECT_TRUE(CloseHandle(m_pi.hProcess));
        return dwExitCode;
    }
    // The items the helper's echo wrote.
    std::vector<std::string> EchoOutput()
    {
        std::vector<std::string> items;
        const std::string text = WaitForFileText(Root() / "echo.out");
        // Every item ends with a NUL, also the last one, so empty arguments survive: "a", NUL,
        // NUL, "b", NUL gives a, an empty item and b.
        for (size_t b = 0; b < text.size();) {
            const size_t e = text.find('\0', b);
            items.push_back(text.substr(b, e - b));
            b = e + 1;
        }
        return items;
    }
    void SetUp() override
    {
        CSandboxTest::SetUp();
        // The helper learns its output file from the environment, which it inherits because Start
        // passes no environment block.
        setenv("LX_HELPER_OUT", (Root() / "echo.out").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("LX_HELPER_OUT");
        CSandboxTest::TearDown();
    }

    const std::string m_strHelper = BuiltProgram("tests/process_helper");
    PROCESS_INFORMATION m_pi{};
};

TEST_F(ProcessTest, TheChildGetsTheArgumentsOfTheWindowsCommandLine)
{
    // Without the C++ escapes the third argument is a\\\b: backslashes not followed by a quote
    // stay as they are. Quotes may open in the middle of a word, so d"e f"g is the single argument
    // "de fg"; "" is an empty argument, and \" inside quotes is a literal quote.
    ASSERT_TRUE(Start("\"" + m_strHelper + "\" echo a\\\\\\b d\"e f\"g h \"\" \"say \\\"hi\\\"\" $HOME;* |x"))
        << GetLastError();
    EXPECT_EQ(Finish(), 0u);
    // No shell saw the line: $HOME, ; * and | reach the child as they stand.
    const std::vector<std::string> expected = {m_strHelper, "echo", "a\\\\\\b", "de fg", "h", "", "say \"hi\"",
                                               "$HOME;*", "|x", "(none)", "fd3 closed"};
    EXPECT_EQ(EchoOutput(), expected);
}

TEST_F(ProcessTest, WideFormAndApplicationName)
{
    // The application name selects the program to run, while the first word of the command line is
    // still handed over as argument zero. The two differ here, so a mix-up would show in the echo.
    std::u16string line = Utf8ToUtf16("ignored-name echo wide \"two words\"");
    const std::u16string app = Utf8ToUtf16(m_strHelper);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    ASSERT_TRUE(CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &m_pi));
    EXPECT_EQ(Finish(), 0u);
    const std::vector<std::string> expected = {"ignored-name", "echo", "wide", "two words", "(none)", "fd3 closed"};
    EXPECT_EQ(EchoOutput(), expected);
}

TEST_F(ProcessTest, ExitCodeThroughTheProcessHandle)
{
    ASSERT_TRUE(Start("\"" + m_strHelper + "\" exit 7"));
    EXPECT_NE(m_pi.dwProcessId, 0u);
    EXPECT_EQ(Finish(), 7u);

    // A bare name is looked for in PATH.
    ASSERT_TRUE(Start("false"));
    EXPECT_EQ(Finish(), 1u);
}

TEST_F(ProcessTest, RunningThenEndedBySignal)
{
    ASSERT_TRUE(Start("sleep 60"));
    DWORD dwExitCode = 0;
    EXPECT_TRUE(GetExitCodeProcess(m_pi.hProcess, &dwExitCode));
    EXPECT_EQ(dwExitCode, STILL_ACTIVE);
    // A zero timeout only polls. The thread handle stays unsignalled as long as the process runs.
    EXPECT_EQ(WaitForSingleObject(m_pi.hThread, 0), WAIT_TIMEOUT);
    ASSERT_EQ(kill(static_cast<pid_t>(m_pi.dwProcessId), SIGKILL), 0);
    // A death by signal is reported in the shell's manner, as 128 plus the signal number: SIGKILL
    // is 9, giving 137.
    EXPECT_EQ(Finish(), 128u + SIGKILL);
}

TEST_F(ProcessTest, FailuresAreReported)
{
    EXPECT_FALSE(Start((Root() / "no-such-program").string()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(Start("lexvan-no-such-program-in-path"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // The file exists but is created without execute permission, so the error is access denied and
    // not file not found.
    const auto plain = Root() / "plain-file";
    { std::ofstream(plain) << "not a program\n"; }
    EXPECT_FALSE(Start(plain.string()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    EXPECT_FALSE(Start(""));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    std::string line = "true";
    STARTUPINFOA si{};
    char env[] = "A=1\0";
    // A caller's own environment block is refused as unsupported, not silently ignored.
    EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, env, nullptr, &si, &m_pi));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &m_pi));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The control program's restart form: the server passes an inheritable handle of itself, and
// the child waits on it for the server to end.
TEST_F(ProcessTest, InheritedProcessHandleLetsTheChildWaitForTheParent)
{
    const auto result = Root() / "wait.out";
    // The forked process plays the server. It gets its own exit codes, 10 when opening the handle
    // fails and 11 when the start fails, because the parent sees nothing else of it.
    const pid_t pid = ForkChild([&] {
        HANDLE hSelf = OpenProcess(SYNCHRONIZE, TRUE, GetCurrentProcessId());
        if (hSelf == nullptr)
            return 10;
        // The helper cannot guess which handle it inherited, so the number travels as decimal text
        // on the command line.
        const std::string value = std::to_string(reinterpret_cast<std::uintptr_t>(hSelf));
        std::string line = "\"" + m_strHelper + "\" wait-handle " + value + " \"" + result.string() + "\"";
        STARTUPINFOA si{};
        PROCESS_INFORMATION pi{};
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &si,
                            &pi))
            return 11;
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        CloseHandle(hSelf); // the child keeps its inherited copy
        return 0;
    });
    // The server is reaped here, but the helper is its child and may still be running. Its result
    // is therefore awaited through the file.
    EXPECT_EQ(WaitChild(pid), 0);
    EXPECT_EQ(WaitForFileText(result), "ended");
}

TEST_F(ProcessTest, OnlyInheritableHandlesReachTheChild)
{
    // The two handles name the same process and differ just in the inherit flag, so that flag
    // alone decides what the echo lists.
    HANDLE hQuiet = OpenProcess(SYNCHRONIZE, FALSE, GetCurrentProcessId());
    HANDLE hShared = OpenProcess(SYNCHRONIZE, TRUE, GetCurrentProcessId());
    ASSERT_NE(hQuiet, nullptr);
    ASSERT_NE(hShared, nullptr);
    DWORD dwExitCode = 0;
    EXPECT_TRUE(GetExitCodeProcess(hShared, &dwExitCode));
    EXPECT_EQ(dwExitCode, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(hShared, 0), WAIT_TIMEOUT);

    // Without bInheritHandles nothing is inherited.
    ASSERT_TRUE(Start("\"" + m_strHelper + "\" echo"));
    EXPECT_EQ(Finish(), 0u);
    // Items 0 and 1 are the program and "echo"; item 2 lists the inherited handles and item 3
    // tells the state of descriptor 3.
    EXPECT_EQ(EchoOutput().at(2), "(none)");
    // The old output must go before the next start, or EchoOutput could take it for the new one.
    std::filesystem::remove(Root() / "echo.out");

    ASSERT_TRUE(Start("\"" + m_strHelper + "\" echo", TRUE));
    EXPECT_EQ(Finish(), 0u);
    const std::vector<std::string> items = EchoOutput();
    // The whole item is compared, so the test also fails if hQuiet is listed beside hShared.
    EXPECT_EQ(items.at(2), std::to_string(reinterpret_cast<std::uintptr_t>(hShared)) + "=3");
    EXPECT_EQ(items.at(3), "fd3 open");
    std::filesystem::remove(Root() / "echo.out");

    // A closed handle is inherited no more.
    EXPECT_TRUE(CloseHandle(hShared));
    ASSERT_TRUE(Start("\"" + m_strHelper + "\" echo", TRUE));
    EXPECT_EQ(Finish(), 0u);
    EXPECT_EQ(EchoOutput().at(2), "(none)");
    EXPECT_TRUE(CloseHandle(hQuiet));

    EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
