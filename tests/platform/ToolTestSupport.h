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
CRun RunTool(const std::string& path, const std::vector<std::string>& args, const char* pszRoot = nullptr);
