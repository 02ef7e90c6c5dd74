// A folder of a test's own, and the files in it.
#pragma once

#include <filesystem>
#include <string>

// A new folder in $TMPDIR (/tmp when it is not set), named strPrefix-XXXXXX; empty when none
// can be made.
std::filesystem::path MakeTestFolder(const std::string& strPrefix);

// The whole text of the file ("" when it cannot be read).
std::string ReadFileText(const std::filesystem::path& path);
