// A sandbox LEXVAN_ROOT of a test's own: a new folder that LEXVAN_ROOT names while the object
// lives; then the variable is given back its old value (or unset) and the folder is removed.
// Make it before anything that reads the root (a fixture member declared first), on the test's
// thread, while no other thread of the test runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

class CTestRoot {
public:
    // The folder is $TMPDIR/strPrefix-XXXXXX; Path() is empty when none could be made (and
    // LEXVAN_ROOT is then left as it was).
    explicit CTestRoot(const std::string& strPrefix);
    ~CTestRoot();
    CTestRoot(const CTestRoot&) = delete;
    CTestRoot& operator=(const CTestRoot&) = delete;

    const std::filesystem::path& Path() const noexcept { return m_root; }

private:
    std::filesystem::path m_root;
    std::optional<std::string> m_previous;
};
