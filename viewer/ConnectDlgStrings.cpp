/*
 * Keeps the texts of the connections dialog and its page in a compile-time table of id and UTF-16
 * text, and hands the whole table to the string table on the first call; the page's constructor
 * makes that call before it loads its first label.
 */
#include "viewer/ConnectDlgStrings.h"

#include "core/UniqueKeys.h"
#include "platform/base/StringResource.h"

#include <array>
#include <mutex>

namespace {

constexpr std::array<STRING_RESOURCE, 12> kConnectDlgStrings{{
    {IDS_CONN_NAME, u"Connection n&ame:"},
    {IDS_CONN_NAME_RO, u"Connection name:"},
    {IDS_CONN_PORT, u"&Port:"},
    {IDS_CONN_PORT_RO, u"Port:"},
    {IDS_CONN_CONNECTIONS, u"C&onnections:"},
    {IDS_CONN_ADDRESS, u"&IP address:"},
    {IDS_CONN_ADDRESS_RO, u"IP address:"},
    {IDS_CONN_FILTER_TITLE, u"Create / Edit / Choose Selectors to Build a Filter for Connection '%s'"},
    {IDS_CONN_NEW_NAME, u"Connection %d"},
    {IDP_CONN_SYSTEM_ERROR, u"Unable to comply.  An unknown system error has occured."},
    {IDP_CONN_LIST_ERROR, u"A list box error has occured, possibly due to insufficient memory."},
    {IDP_CONN_ADDRESS_REQUIRED,
     u"Please enter a machine name or IP address to identify the server to connect to.\nPress F1 for help."},
}};
// A repeated id stops the build here, so each id in this table stands for one text.
static_assert(KeysAreUnique(kConnectDlgStrings, &STRING_RESOURCE::nID), "a connections dialog text id is given twice");

} // namespace

void RegisterConnectDlgStrings() noexcept
{
    // Shared by all calls: a concurrent caller waits here until the first one has finished
    // registering.
    static std::once_flag once;
    try {
        std::call_once(once, [] { RegisterStringTable(kConnectDlgStrings.data(), kConnectDlgStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
