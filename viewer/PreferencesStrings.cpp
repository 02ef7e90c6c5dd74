#include "viewer/PreferencesStrings.h"

#include "core/UniqueKeys.h"
#include "platform/base/StringResource.h"

#include <array>
#include <mutex>

namespace {

constexpr std::array<STRING_RESOURCE, 3> kPreferencesStrings{{
    {IDS_ST_DESCRIPTION, u"Description"},
    {IDS_ST_AUSTRALIAN, u"Message Key"},
    {IDP_NO_SUCH_ITEM, u"The specified item number does not exist."},
}};
static_assert(KeysAreUnique(kPreferencesStrings, &STRING_RESOURCE::nID), "a preferences text id is given twice");

} // namespace

void RegisterPreferencesStrings() noexcept
{
    static std::once_flag once;
    try {
        std::call_once(once, [] { RegisterStringTable(kPreferencesStrings.data(), kPreferencesStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
