/*
 * Builds menu table entries and keeps the registered tables in one map by resource id.
 */
#include "platform/qt/MenuTable.h"

#include "platform/qt/CommandIds.h"
#include "platform/qt/Menu.h"

#include <map>
#include <utility>

namespace {

std::map<UINT, std::vector<MENUITEMDEF>>& MenuResources()
{
    // Constructed on first use, so registering during static initialization works too.
    static std::map<UINT, std::vector<MENUITEMDEF>> resources;
    return resources;
}

}  // namespace

MENUITEMDEF MenuItem(UINT nID, const QString& strText, UINT nFlags)
{
    // Drops the kind bits: MF_POPUP | MF_CHECKED (0x18) leaves 0x08, a checked command.
    return MENUITEMDEF{nFlags & ~(MF_POPUP | MF_SEPARATOR), nID, strText, {}};
}

MENUITEMDEF MenuPopup(const QString& strText, std::vector<MENUITEMDEF> children)
{
    return MENUITEMDEF{MF_POPUP, 0, strText, std::move(children)};
}

MENUITEMDEF MenuSeparator()
{
    return MENUITEMDEF{MF_SEPARATOR, ID_SEPARATOR, {}, {}};
}

void RegisterMenuResource(UINT nIDResource, std::vector<MENUITEMDEF> items)
{
    MenuResources()[nIDResource] = std::move(items);
}

const std::vector<MENUITEMDEF>* FindMenuResource(UINT nIDResource)
{
    auto& resources = MenuResources();
    auto it = resources.find(nIDResource);
    // Points into the map: registering this id again changes the table under the caller.
    return it == resources.end() ? nullptr : &it->second;
}
