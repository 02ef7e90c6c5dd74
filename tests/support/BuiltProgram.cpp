/*
 * Finds the build folder from the environment or by climbing from the running executable.
 */
#include "support/BuiltProgram.h"

#include <cstdlib>

std::filesystem::path BuildDir()
{
    if (const char* psz = std::getenv("LX_TEST_BIN_DIR"))
        return psz;
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::canonical("/proc/self/exe", ec).parent_path();
    // Without a CMakeCache.txt on the way up, the climb ends at the root folder.
    while (!dir.empty() && dir != dir.root_path() && !std::filesystem::exists(dir / "CMakeCache.txt", ec))
        dir = dir.parent_path();
    return dir;
}

std::filesystem::path BuiltProgram(const std::string& strRelative)
{
    return BuildDir() / strRelative;
}
