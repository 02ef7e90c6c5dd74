// Helpers of the host and process tests: the programs they start and the files they wait for.
#pragma once

#include "RegistryTestSupport.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// A program built beside the tests: "tools/lxwndmsg", "tests/process_helper".
inline std::string BuiltProgram(const std::string& relative)
{
    if (const char* dir = std::getenv("LX_TEST_BIN_DIR"))
        return std::string(dir) + "/" + relative;
    // Run by hand: the build folder is the test program's folder's parent.
    return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / relative).string();
}

// Runs a test's body in a child process, so that the threads and signal handlers it leaves
// behind (a window's, a service's) never reach the test program or the children it forks later;
// the child's failures are printed by the child and fail the test.
template <class F>
void RunInChild(F&& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    EXPECT_EQ(WaitChild(pid), 0) << "the test's child process failed";
}

inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits (polling, up to the limit) until the file exists; its text, or "" after the limit.
inline std::string WaitForFileText(const std::filesystem::path& path, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadText(path);
}

struct CProgramRun {
    int status = -1; // the exit status, -1 when the program did not exit normally
    std::string out, err;
};

// Runs a program with the arguments (argv[0] is the program), its standard output and error
// caught in files of the folder.
inline CProgramRun RunProgram(const std::vector<std::string>& args, const std::filesystem::path& folder)
{
    CProgramRun run;
    const std::string outPath = (folder / "program.out").string();
    const std::string errPath = (folder / "program.err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> copies(args);
    std::vector<char*> argv;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(err, 0) << args[0];
    if (err != 0)
        return run;
    run.status = WaitChild(pid);
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    return run;
}
