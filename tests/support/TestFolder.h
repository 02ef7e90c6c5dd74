// A folder of a test's own.
#pragma once

#include <filesystem>
#include <string>

// A new folder in $TMPDIR (/tmp when it is not set), named strPrefix-XXXXXX; empty when none
// can be made.
std::filesystem::path MakeTestFolder(const std::string& strPrefix);
