/*
 * Makes uniquely named folders with mkdtemp and reads files whole, a failure coming back as an
 * empty path or text.
 */
#include "support/TestFolder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

std::filesystem::path MakeTestFolder(const std::string& strPrefix)
{
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as not set. mkdtemp writes the final name over the X's in templ
    // itself, so the path is made from templ after the call.
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + strPrefix + "-XXXXXX";
    return mkdtemp(templ.data()) ? std::filesystem::path(templ) : std::filesystem::path();
}

std::string ReadFileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
