#include "support/TestFolder.h"

#include <cstdlib>
#include <unistd.h>

std::filesystem::path MakeTestFolder(const std::string& strPrefix)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + strPrefix + "-XXXXXX";
    return mkdtemp(templ.data()) ? std::filesystem::path(templ) : std::filesystem::path();
}
