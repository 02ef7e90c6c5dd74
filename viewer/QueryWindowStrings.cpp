#include "viewer/QueryWindowStrings.h"

#include "core/UniqueKeys.h"
#include "platform/base/StringResource.h"

#include <array>
#include <mutex>

namespace {

constexpr std::array<STRING_RESOURCE, 2> kQueryWindowStrings{{
    {IDS_DISPLAY_SETTINGS_CAPTION, u"Display Settings for query '%s'"},
    {IDS_PASSED_END_OF_LIST, u"Passed the end of the list."},
}};
static_assert(KeysAreUnique(kQueryWindowStrings, &STRING_RESOURCE::nID), "a query window text id is given twice");

} // namespace

void RegisterQueryWindowStrings() noexcept
{
    static std::once_flag once;
    try {
        std::call_once(once, [] { RegisterStringTable(kQueryWindowStrings.data(), kQueryWindowStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
