/*
 * Runs a tool to its end through CChildProcess and hands back its exit status and both captured
 * outputs.
 */
#include "ToolTestSupport.h"

CRun RunTool(const std::string& path, const std::vector<std::string>& args, const char* pszRoot)
{
    EXPECT_EQ(access(path.c_str(), X_OK), 0) << path << " is not built";
    CChildProcess::SETUP setup;
    setup.argv = {path};
    setup.argv.insert(setup.argv.end(), args.begin(), args.end());
    if (pszRoot) {
        // The inherited entry is dropped before the new one is added, since two LEXVAN_ROOT
        // entries would make the child's choice uncertain.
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
