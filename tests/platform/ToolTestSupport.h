// The programs of tools/ run from tests: where the build put them, and one run with its
// outputs and exit status.
#pragma once

#include "RegistryTestSupport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <vector>

extern char** environ;

struct CRun {
    int status = -1;
    std::string out, err;
};

// The build folder.
inline std::filesystem::path BuildDir()
{
    if (const char* dir = std::getenv("LX_TEST_BIN_DIR"))
        return dir;
    // Run by hand: the tests' folder is one below it.
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path();
}

// The path of a file the build put in build/tools (a program or a module).
inline std::string ToolPath(const std::string& strName) { return (BuildDir() / "tools" / strName).string(); }

inline std::string ReadAll(int fd)
{
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

// Runs the program with the arguments; pszRoot, when given, replaces LEXVAN_ROOT.
inline CRun RunTool(const std::string& path, const std::vector<std::string>& args, const char* pszRoot = nullptr)
{
    CRun run;
    EXPECT_EQ(access(path.c_str(), X_OK), 0) << path << " is not built";
    std::string program = path;
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copies(args);
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (!pszRoot || std::strncmp(*e, "LEXVAN_ROOT=", 12) != 0)
            env.emplace_back(*e);
    }
    if (pszRoot)
        env.push_back(std::string("LEXVAN_ROOT=") + pszRoot);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    run.out = ReadAll(out[0]);   // the outputs are small: one pipe after the other
    run.err = ReadAll(err[0]);
    run.status = WaitChild(pid);
    return run;
}
