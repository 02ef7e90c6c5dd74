#include "viewer/DisplaySettingsStrings.h"

#include "core/UniqueKeys.h"
#include "platform/base/StringResource.h"

#include <array>
#include <mutex>

namespace {

constexpr std::array<STRING_RESOURCE, 1> kDisplaySettingsStrings{{
    {IDP_DISPLAY_LIST_ERROR, u"A list box error has occured, possibly due to insufficient memory."},
}};
static_assert(KeysAreUnique(kDisplaySettingsStrings, &STRING_RESOURCE::nID), "a display settings text id is given twice");

} // namespace

void RegisterDisplaySettingsStrings() noexcept
{
    static std::once_flag once;
    try {
        std::call_once(once, [] { RegisterStringTable(kDisplaySettingsStrings.data(), kDisplaySettingsStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
