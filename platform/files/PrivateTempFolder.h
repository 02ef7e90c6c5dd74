// CPrivateTempFolder: a folder of the temporary directory that only the user can enter (0700),
// made once on first use, holding files that only the user can read and write (0600, never
// executable), each with a name of its own. The folder and everything in it are removed with
// the object (or by Remove). Paths are UTF-8. Failures set the last error to a Windows error
// number. Used by one thread at a time.
#pragma once

#include "platform/base/WinTypes.h"

#include <string>
#include <string_view>

class CPrivateTempFolder {
public:
    // strPrefix names the folder: "<temporary directory>/<prefix>-XXXXXX", the X letters or
    // digits that no other entry there has. Nothing is made yet.
    explicit CPrivateTempFolder(std::string strPrefix);
    CPrivateTempFolder(const CPrivateTempFolder&) = delete;
    CPrivateTempFolder& operator=(const CPrivateTempFolder&) = delete;
    // Removes the folder with its files.
    ~CPrivateTempFolder() { Remove(); }

    // Makes the folder unless it is there already. FALSE with the last error set.
    BOOL Create();
    // The folder's path; empty before Create or after Remove.
    const std::string& GetPath() const noexcept { return m_strPath; }

    // Writes a new file into the folder (made first when needed), named svStem + "-XXXXXX" +
    // svExtension (svExtension with its '.'), holding the cb bytes at pv, written and closed;
    // rstrPath receives its path. A file that could not be written whole is removed again.
    // FALSE with the last error set.
    BOOL WriteFile(std::string_view svStem, std::string_view svExtension, const void* pv, size_t cb,
                   std::string& rstrPath);

    // Removes the folder and everything in it; the next Create or WriteFile makes a new one.
    void Remove() noexcept;

private:
    std::string m_strPrefix;
    std::string m_strPath;
};
