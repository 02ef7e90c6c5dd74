// Where the build put the programs and modules that the tests run and load.
#pragma once

#include <filesystem>
#include <string>

// The build folder: $LX_TEST_BIN_DIR, which every test gets from ctest, or for a test program
// run by hand the nearest folder above it that holds the build's CMakeCache.txt.
std::filesystem::path BuildDir();

// A program or module of the build, relative to the build folder: "server/LXServer",
// "tools/lxsamplehandler.so", "tests/process_helper".
std::filesystem::path BuiltProgram(const std::string& strRelative);
