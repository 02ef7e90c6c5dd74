/*
 * Hands the filter editor's texts to the shared string table, where they are found by id. The
 * texts sit in a constant table whose ids are checked for duplicates at compile time, and one
 * function registers that table, so it has to run before the first of these ids is looked up.
 */
#include "viewer/FilterStrings.h"

#include "core/UniqueKeys.h"
#include "platform/base/StringResource.h"

#include <array>
#include <mutex>

namespace {

// The array size is fixed at 16, so a new text needs the count raised as well. The tab captions
// take the ids 813, 814 and 815 in a row and 816 is already the inclusion explanation, so a fourth
// tab could not simply take the next id.
constexpr std::array<STRING_RESOURCE, 16> kFilterStrings{{
    {IDS_FILTER_USER_TYPE, u"User 0x%04X"},
    {IDS_FILTER_SELECTORS, u"&Selectors in workspace:"},
    {IDS_FILTER_TAB_GENERAL, u"&General"},
    {IDS_FILTER_TAB_GENERAL + 1, u"&Text Fields"},
    {IDS_FILTER_TAB_GENERAL + 2, u"&Date/Time"},
    {IDS_FILTER_EXPLAIN_INCLUSION, u"Include only those messages that match one or more checked selectors - except "
                                   u"those that match one or more unchecked selectors."},
    {IDS_FILTER_EXPLAIN_EXCLUSION, u"Exclude only those messages that match one or more checked selectors - except "
                                   u"those that match one or more unchecked selectors."},
    {IDS_FILTER_APPLYING, u"Applying changes..."},
    {IDP_FILTER_PAGE_FAILED, u"Unable to comply.  An unknown system error has occured."},
    {IDP_FILTER_LIST_ERROR, u"A list box error has occured, possibly due to insufficient memory."},
    {IDP_FILTER_ACTIVE_CONNECTIONS, u"The changes made affect one or more active connections.\nThe changes will take "
                                    u"affect at the next re-connect."},
    {IDP_FILTER_BAD_ID, u"Please enter a number in hexadecimal format between 0 and 0xFFFFFFFF."},
    {IDP_FILTER_NO_INCLUSION, u"An inclusion filter with no inclusion elements will never pass any "
                              u"messages.\nPlease try again."},
    {IDP_FILTER_NULL_SELECTOR, u"The selector is null and cannot be saved."},
    {IDP_FILTER_NO_EXCLUSION, u"An exclusion filter with no exclusion elements will never fail any "
                              u"messages.\nPlease try again."},
    {IDS_FILTER_NEW_SELECTOR, u"Selector %d"},
}};
static_assert(KeysAreUnique(kFilterStrings, &STRING_RESOURCE::nID), "a filter editor text id is given twice");

} // namespace

void RegisterFilterStrings() noexcept
{
    static std::once_flag once;
    try {
        // A call that arrives while the first is still registering waits for it to finish. If the
        // registration throws, the flag stays unset and the next call tries again.
        std::call_once(once, [] { RegisterStringTable(kFilterStrings.data(), kFilterStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
