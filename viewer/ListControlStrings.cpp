/*
 * Keeps the ids and texts in a compile-time table and hands the whole table to the string table
 * once per process.
 */
#include "viewer/ListControlStrings.h"

#include "core/UniqueKeys.h"
#include "platform/base/StringResource.h"

#include <array>
#include <mutex>

namespace {

// The size is part of the type: a fourteenth entry does not compile, while a removed one leaves a
// zeroed entry at the end unless the number is lowered too.
constexpr std::array<STRING_RESOURCE, 13> kListControlStrings{{
    {IDS_FILTER_INCLUSION, u"Inclusion Filter"},
    {IDS_FILTER_EXCLUSION, u"Exclusion Filter"},
    {IDS_RETRY_COLUMN_ATTEMPTS, u"Attempts"},
    {IDS_ST_DESCRIPTION, u"Description"},
    {IDS_ST_AUSTRALIAN, u"Message Key"},
    {IDS_RETRY_INFINITE, u"Infinite"},
    {IDS_RETRY_COLUMN_INTERVAL, u"Interval"},
    {IDS_RETRY_LOG_EACH, u"Each"},
    {IDS_RETRY_LOG_ONCE, u"Once"},
    {IDS_RETRY_LOG_NEVER, u"Never"},
    {IDS_RETRY_COLUMN_LOG, u"Logging"},
    {IDP_LIST_BOX_ERROR, u"A list box error has occured, possibly due to insufficient memory."},
    {IDP_DIRECTORY_INVALID, u"Please enter a fully qualified directory (without quotation marks).\nThe path must be "
                            u"valid in the context of the target message server and must not contain any network "
                            u"elements."},
}};
static_assert(KeysAreUnique(kListControlStrings, &STRING_RESOURCE::nID), "a list control text id is given twice");

} // namespace

void RegisterListControlStrings() noexcept
{
    // Threads that arrive during the first registration wait for its end. If it throws, the flag
    // stays unset and the next call tries again.
    static std::once_flag once;
    try {
        std::call_once(once, [] { RegisterStringTable(kListControlStrings.data(), kListControlStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
