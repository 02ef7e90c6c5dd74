/*
 * Supplies the selector pages' word for the present day and their two input error texts,
 * registered by id from one constant table however many callers ask.
 */
#include "viewer/SelectorPageStrings.h"

#include "core/UniqueKeys.h"
#include "platform/base/StringResource.h"

#include <array>
#include <mutex>

namespace {

constexpr std::array<STRING_RESOURCE, 3> kSelectorPageStrings{{
    {IDS_SELECTOR_TODAY, u"TODAY"},
    {IDP_SELECTOR_INVALID_DATE, u"Please enter a valid date or leave this field blank."},
    {IDP_SELECTOR_INVALID_TIME, u"Please enter a valid time or leave this field blank."},
}};
// Giving two entries the same id stops the build.
static_assert(KeysAreUnique(kSelectorPageStrings, &STRING_RESOURCE::nID), "a selector page text id is given twice");

} // namespace

void RegisterSelectorPageStrings() noexcept
{
    static std::once_flag once;
    try {
        // Threads that call at the same time wait here until the running registration has ended.
        std::call_once(once, [] { RegisterStringTable(kSelectorPageStrings.data(), kSelectorPageStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
