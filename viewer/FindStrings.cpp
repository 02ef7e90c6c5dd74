/*
 * Holds the message texts of the find feature and adds them to the string table a single time,
 * even when several threads ask at once.
 */
#include "viewer/FindStrings.h"

#include "core/UniqueKeys.h"
#include "platform/base/StringResource.h"

#include <array>
#include <mutex>

namespace {

constexpr std::array<STRING_RESOURCE, 3> kFindStrings{{
    {IDP_LIST_BOX_ERROR, u"A list box error has occured, possibly due to insufficient memory."},
    {IDP_FIND_NOT_FOUND, u"Cannot find the string '%s'."},
    {IDP_FIND_NO_FIELD, u"At least one field must be specified to define a search."},
}};
// Stops the build when two rows share an id, which would make a lookup ambiguous.
static_assert(KeysAreUnique(kFindStrings, &STRING_RESOURCE::nID), "a find text id is given twice");

} // namespace

void RegisterFindStrings() noexcept
{
    static std::once_flag once;
    // An exception leaving a noexcept function would end the program.
    try {
        std::call_once(once, [] { RegisterStringTable(kFindStrings.data(), kFindStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
