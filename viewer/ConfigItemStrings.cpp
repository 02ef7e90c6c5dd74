/*
 * Keeps the texts of the handler and forwarder pages in a constant table and hands it to the
 * string table, which looks them up by id. The list page's constructor makes the call, before a
 * default name is built.
 */
#include "viewer/ConfigItemStrings.h"

#include "core/UniqueKeys.h"
#include "platform/base/StringResource.h"

#include <array>
#include <mutex>

namespace {

constexpr std::array<STRING_RESOURCE, 8> kConfigItemStrings{{
    {IDS_HANDLER_FILTER_CAPTION, u"Create / Edit / Choose Selectors to Build a Filter for Message Handler '%s'"},
    {IDS_FORWARDER_FILTER_CAPTION, u"Create / Edit / Choose Selectors to Build a Filter for Forwarder '%s'"},
    {IDS_DETAIL_TAB_FILTER, u"Fi&lter"},
    {IDS_DETAIL_TAB_RETRIES, u"Retry Sc&hedule"},
    {IDS_DETAIL_TAB_KEYS, u"Message &Keys"},
    {IDP_HANDLER_OBJECT_ID_REQUIRED,
     u"Please enter a ProgID or CLSID (enclosed in braces) to identify the message handler."},
    {IDS_HANDLER_NEW_NAME, u"Message Handler %d"},
    {IDS_FORWARDER_NEW_NAME, u"Message Server %d"},
}};
static_assert(KeysAreUnique(kConfigItemStrings, &STRING_RESOURCE::nID), "a handler or forwarder page text id is given twice");

} // namespace

void RegisterConfigItemStrings() noexcept
{
    // A caller that arrives while the table is being registered waits for it; an exception leaves
    // the flag unset, so a later call tries again.
    static std::once_flag once;
    // The function is noexcept, so an exception that got out would end the program.
    try {
        std::call_once(once, [] { RegisterStringTable(kConfigItemStrings.data(), kConfigItemStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
