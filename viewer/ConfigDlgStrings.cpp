/*
 * Keeps the configuration editor's texts in a constant table, checked at build time for ids given
 * twice, and hands the whole table to the string resources on the first call.
 */
#include "viewer/ConfigDlgStrings.h"

#include "core/UniqueKeys.h"
#include "platform/base/StringResource.h"

#include <array>
#include <mutex>

namespace {

// The tab texts take consecutive ids from IDS_CONFIG_TAB_GENERAL: 832 General, 833 Settings, 834
// Message Handlers, 835 Forwarders. A new id must stay clear of them.
constexpr std::array<STRING_RESOURCE, 9> kConfigDlgStrings{{
    {IDS_CONFIG_CONFIGS, u"C&onfigurations:"},
    {IDS_CONFIG_TAB_GENERAL, u"&General"},
    {IDS_CONFIG_TAB_GENERAL + 1, u"&Settings"},
    {IDS_CONFIG_TAB_GENERAL + 2, u"&Message Handlers"},
    {IDS_CONFIG_TAB_GENERAL + 3, u"&Forwarders"},
    {IDP_CONFIG_SYSTEM_ERROR, u"Unable to comply.  An unknown system error has occured."},
    {IDP_CONFIG_LIST_ERROR, u"A list box error has occured, possibly due to insufficient memory."},
    {IDP_CONFIG_ABORT_UPLOADS, u"Abort unfinished uploads?"},
    {IDS_CONFIG_NEW_NAME, u"Configuration %d"},
}};
static_assert(KeysAreUnique(kConfigDlgStrings, &STRING_RESOURCE::nID), "a configuration editor text id is given twice");

} // namespace

void RegisterConfigDlgStrings() noexcept
{
    static std::once_flag once;
    // The function is noexcept, so an exception that got out would end the program.
    try {
        std::call_once(once, [] { RegisterStringTable(kConfigDlgStrings.data(), kConfigDlgStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
