// Whether two paths name the same file: the same device and inode once every symbolic link
// is followed, so a hard link, a link or a path spelled differently counts as the same file.
#pragma once

#include "platform/base/WinTypes.h"

#include <string>

class CFileIdentity {
public:
    CFileIdentity() = delete;

    // TRUE when both paths exist and name one file; FALSE when they differ or either cannot
    // be looked at (a missing file is no file's twin). Paths are UTF-8.
    static BOOL IsSameFile(const std::string& strPathA, const std::string& strPathB) noexcept;
};
