// The framework's most-recently-used file list: at most a fixed number of paths, newest
// first, kept in a program's profile as the section "Recent File List" with the entries
// "File1" (the newest) up to "File<size>". Paths compare exactly (Linux file names are case
// sensitive); an empty entry is an unused place.
#pragma once

#include "platform/base/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

class CAppProfile;

class CRecentFileList {
public:
    static constexpr const char16_t* kSection = u"Recent File List";
    static constexpr const char16_t* kEntryFormat = u"File";   // followed by the place from 1

    explicit CRecentFileList(int nSize);

    int GetSize() const { return static_cast<int>(m_astrNames.size()); }
    // The path at place nIndex (0 the newest); empty for an unused or missing place.
    const std::u16string& operator[](int nIndex) const;

    // Puts the path first; the same path further down moves up, and the oldest falls off when
    // the list is full. An empty path changes nothing.
    void Add(std::u16string_view strPath);
    // Removes the path at place nIndex; those after it move up.
    void Remove(int nIndex);

    // Reads the entries from the profile (missing ones are unused places).
    void ReadList(const CAppProfile& profile);
    // Writes the used places and removes the entries of the unused ones; TRUE when all was written.
    BOOL WriteList(const CAppProfile& profile) const;

private:
    static std::u16string EntryName(int nIndex);

    std::vector<std::u16string> m_astrNames;
};
