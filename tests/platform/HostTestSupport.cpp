/*
 * Starts programs from one argv-style list through RunTool, and polls every 10 ms for a file that
 * another process is to create.
 */
#include "HostTestSupport.h"

#include "support/TestFolder.h"

std::string ReadText(const std::filesystem::path& path)
{
    return ReadFileText(path);
}

std::string WaitForFileText(const std::filesystem::path& path, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadText(path);
}

CProgramRun RunProgram(const std::vector<std::string>& args)
{
    // args needs at least the program: both args[0] and begin() + 1 rely on it.
    return RunTool(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
}
