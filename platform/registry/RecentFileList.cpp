/*
 * Keeps a vector of paths whose length is set at construction and never changes; an empty string
 * marks an unused place. Add and Remove shift paths within that vector, while ReadList and
 * WriteList copy it place by place from and to a profile, so changes last only once WriteList is
 * called.
 */
#include "platform/registry/RecentFileList.h"

#include "platform/registry/AppProfile.h"

#include <algorithm>

namespace {
const std::u16string kEmpty;
}

CRecentFileList::CRecentFileList(int nSize) : m_astrNames(static_cast<size_t>(std::max(nSize, 0))) {}

const std::u16string& CRecentFileList::operator[](int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetSize())
        return kEmpty;
    return m_astrNames[static_cast<size_t>(nIndex)];
}

void CRecentFileList::Add(std::u16string_view strPath)
{
    // An empty path would match an unused place and move it to the front; a list of size 0 has no
    // last place to reuse.
    if (strPath.empty() || m_astrNames.empty())
        return;
    // With A B C D, adding C rotates the first three places to C A B D; adding E reuses D's place
    // and gives E A B C.
    auto it = std::find(m_astrNames.begin(), m_astrNames.end(), strPath);
    if (it == m_astrNames.end())
        it = m_astrNames.end() - 1;   // the oldest place falls off
    // Everything before the place moves down by one; the path goes first.
    std::rotate(m_astrNames.begin(), it, it + 1);
    m_astrNames.front().assign(strPath);
}

void CRecentFileList::Remove(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetSize())
        return;
    m_astrNames.erase(m_astrNames.begin() + nIndex);
    m_astrNames.emplace_back();
}

std::u16string CRecentFileList::EntryName(int nIndex)
{
    std::u16string strName = kEntryFormat;
    for (char c : std::to_string(nIndex + 1))
        strName += static_cast<char16_t>(c);
    return strName;
}

void CRecentFileList::ReadList(const CAppProfile& profile)
{
    for (int i = 0; i < GetSize(); ++i)
        m_astrNames[static_cast<size_t>(i)] = profile.GetProfileString(kSection, EntryName(i));
}

BOOL CRecentFileList::WriteList(const CAppProfile& profile) const
{
    BOOL bAll = TRUE;
    for (int i = 0; i < GetSize(); ++i) {
        const std::u16string& strName = m_astrNames[static_cast<size_t>(i)];
        // An entry left behind for an unused place would come back with the next ReadList. The
        // loop goes on after a failure, so the other places are still written.
        const BOOL bDone = strName.empty() ? profile.DeleteProfileEntry(kSection, EntryName(i))
                                           : profile.WriteProfileString(kSection, EntryName(i), strName);
        bAll = bAll && bDone;
    }
    return bAll;
}
