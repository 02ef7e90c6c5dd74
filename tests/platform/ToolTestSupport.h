// The programs of tools/ run from tests: where the build put them, and one run with its
// outputs and exit status.
#pragma once

#include "RegistryTestSupport.h"

#include "platform/files/ChildProcess.h"
#include "support/BuiltProgram.h"

#include <string>
#include <unistd.h>
#include <vector>

struct CRun {
    int status = -1;
    std::string out, err;
};

// The path of a file the build put in build/tools (a program or a module).
inline std::string ToolPath(const std::string& strName) { return (BuildDir() / "tools" / strName).string(); }

// Runs the program with the arguments, its standard output and error caught; pszRoot, when
// given, replaces LEXVAN_ROOT.
inline CRun RunTool(const std::string& path, const std::vector<std::string>& args, const char* pszRoot = nullptr)
{
    EXPECT_EQ(access(path.c_str(), X_OK), 0) << path << " is not built";
    CChildProcess::SETUP setup;
    setup.argv = {path};
    setup.argv.insert(setup.argv.end(), args.begin(), args.end());
    if (pszRoot) {
        setup.env = CChildProcess::Environment({"LEXVAN_ROOT="});
        setup.env->push_back(std::string("LEXVAN_ROOT=") + pszRoot);
    }
    setup.out = setup.err = CChildProcess::Output::capture;
    CChildProcess tool;
    EXPECT_TRUE(tool.Start(setup)) << path;
    CRun run;
    run.status = tool.Wait();
    run.out = tool.Out();
    run.err = tool.Err();
    return run;
}
