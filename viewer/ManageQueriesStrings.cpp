#include "viewer/ManageQueriesStrings.h"

#include "core/UniqueKeys.h"
#include "platform/base/StringResource.h"

#include <array>
#include <mutex>

namespace {

constexpr std::array<STRING_RESOURCE, 1> kManageQueriesStrings{{
    {IDP_MANAGE_QUERIES_LIST_ERROR, u"A list box error has occured, possibly due to insufficient memory."},
}};
static_assert(KeysAreUnique(kManageQueriesStrings, &STRING_RESOURCE::nID), "a text id is given twice");

} // namespace

void RegisterManageQueriesStrings() noexcept
{
    static std::once_flag once;
    try {
        std::call_once(once,
                       [] { RegisterStringTable(kManageQueriesStrings.data(), kManageQueriesStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
