// Helpers of the host and process tests: the programs they start and the files they wait for.
#pragma once

#include "ToolTestSupport.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

std::string ReadText(const std::filesystem::path& path);

// Waits (polling, up to the limit) until the file exists; its text, or "" after the limit.
std::string WaitForFileText(const std::filesystem::path& path, std::chrono::seconds limit = std::chrono::seconds(60));

using CProgramRun = CRun;

// Runs a program with the arguments (argv[0] is the program), its standard output and error
// caught.
CProgramRun RunProgram(const std::vector<std::string>& args);
