/*
 * Points the process's LEXVAN_ROOT at a new folder and undoes that on destruction; an empty m_root
 * marks that nothing was changed, so the destructor then has nothing to undo.
 */
#include "support/TestRoot.h"

#include "support/TestFolder.h"

#include <cstdlib>
#include <system_error>

CTestRoot::CTestRoot(const std::string& strPrefix)
    : m_root(MakeTestFolder(strPrefix))
{
    if (m_root.empty())
        return;
    if (const char* psz = std::getenv("LEXVAN_ROOT"))
        m_previous = psz;
    setenv("LEXVAN_ROOT", m_root.c_str(), 1);
}

CTestRoot::~CTestRoot()
{
    if (m_root.empty())
        return;
    if (m_previous)
        setenv("LEXVAN_ROOT", m_previous->c_str(), 1);
    else
        unsetenv("LEXVAN_ROOT");
    // With an error_code remove_all reports a failure without throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
}
