/*
 * Keeps the retry dialog's label and range texts in a compile-time table and hands that table to
 * the string resources on the first request.
 */
#include "viewer/RetryDlgStrings.h"

#include "core/UniqueKeys.h"
#include "platform/base/StringResource.h"

#include <array>
#include <mutex>

namespace {

constexpr std::array<STRING_RESOURCE, 5> kRetryDlgStrings{{
    {IDS_RETRY_ATTEMPTS_LABEL, u"Number of attempts*:"},
    {IDS_RETRY_INTERVAL_LABEL, u"Interval (minutes):"},
    {IDS_RETRY_ATTEMPTS_LABEL_KEY, u"&Number of attempts*:"},
    {IDS_RETRY_INTERVAL_LABEL_KEY, u"Int&erval (minutes):"},
    {IDP_RETRY_RANGE, u"Please enter a number between %u and %u."},
}};
static_assert(KeysAreUnique(kRetryDlgStrings, &STRING_RESOURCE::nID), "a retry dialog text id is given twice");

} // namespace

void RegisterRetryDlgStrings() noexcept
{
    // A call that ends in an exception leaves the flag unset, so a later call tries again.
    static std::once_flag once;
    // An exception leaving this noexcept function would end the program.
    try {
        std::call_once(once, [] { RegisterStringTable(kRetryDlgStrings.data(), kRetryDlgStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
