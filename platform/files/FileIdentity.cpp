/*
 * Answers with two stat calls and a comparison of their results, without opening either file.
 */
#include "platform/files/FileIdentity.h"

#include <sys/stat.h>

BOOL CFileIdentity::IsSameFile(const std::string& strPathA, const std::string& strPathB) noexcept
{
    if (strPathA.empty() || strPathB.empty())
        return FALSE;
    struct stat stA{};
    struct stat stB{};
    if (::stat(strPathA.c_str(), &stA) != 0 || ::stat(strPathB.c_str(), &stB) != 0)
        return FALSE;
    // Inode numbers are unique only within one device, so both must match.
    return stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino ? TRUE : FALSE;
}
