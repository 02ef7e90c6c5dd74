/*
 * Keeps the notice, status and error texts of the server connections in a compile-time table and
 * adds them to the string table on the first call.
 */
#include "viewer/ConnectionStrings.h"

#include "core/UniqueKeys.h"
#include "platform/base/StringResource.h"

#include <array>
#include <mutex>

namespace {

// The order of the placeholders is a contract with the code that formats each text, and it differs
// between entries: the send failure takes the error number before the name, the receive failure
// the name before the number. Long texts are adjacent literals that the compiler joins, so a piece
// that breaks between words has to end in its own space.
constexpr std::array<STRING_RESOURCE, 14> kConnectionStrings{{
    {IDS_MESSAGES_MISSED, u"The connection missed an unknown number of messages from the message server listed in "
                          u"the machine field.  The messages rolled off the server cache while the viewer was not "
                          u"connected."},
    {IDS_NO_NEW_MESSAGES, u"No new messages."},
    {IDS_RECEIVED_MESSAGES, u"Received %d messages."},
    {IDP_CONNECTION_PROTOCOL, u"Connection '%s' has received an invalid command and is shutting down."},
    {IDP_CONNECTION_UNKNOWN, u"Connection '%s' closing due to unrecoverable error on this side, error code %d, last "
                             u"error %d."},
    {IDP_CONNECTION_CLOSED, u"Connection '%s' closed by other side (%d)."},
    {IDP_CONNECTION_SEND, u"Socket send failure %d.  Closing connection '%s'."},
    {IDP_CONNECTION_HEADER, u"Connection '%s' received an invalid header and is shutting down."},
    {IDP_CONNECTION_CORRUPT, u"Connection '%s' received a corrupt stream and is shutting down."},
    {IDP_CONNECTION_CONNECT, u"Failed to establish connection '%s', error %d."},
    {IDP_CONNECTION_MEMORY, u"Connection '%s' encountered a memory exception while receiving data and is shutting "
                            u"down."},
    {IDP_CONNECTION_VERSION, u"Failed to establish connection '%s'.\nThe protocol version used by the specified "
                             u"server (%d.%d.%d) is incompatible with this viewer."},
    {IDP_CONNECTION_CREATE, u"Failed to establish connection '%s':  socket creation failed %d."},
    {IDP_CONNECTION_RECEIVE, u"Connection %s closing due to error %d during receive."},
}};
// Checked at compile time, within this table only; an id shared with another table is not noticed
// here.
static_assert(KeysAreUnique(kConnectionStrings, &STRING_RESOURCE::nID), "a connection text id is given twice");

} // namespace

void RegisterConnectionStrings() noexcept
{
    // Makes repeated and concurrent calls harmless: one registers the table, the others wait for
    // it and return.
    static std::once_flag once;
    try {
        std::call_once(once, [] { RegisterStringTable(kConnectionStrings.data(), kConnectionStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
