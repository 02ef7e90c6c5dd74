// Helpers of the host and process tests: the programs they start and the files they wait for.
#pragma once

#include "RegistryTestSupport.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

// A program built beside the tests: "tools/lxwndmsg", "tests/process_helper".
inline std::string BuiltProgram(const std::string& relative)
{
    if (const char* dir = std::getenv("LX_TEST_BIN_DIR"))
        return std::string(dir) + "/" + relative;
    // Run by hand: the build folder is the test program's folder's parent.
    return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / relative).string();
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
