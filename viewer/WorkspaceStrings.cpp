/*
 * Holds the workspace document's texts in a constant array whose ids are checked at compile time,
 * and adds them to the shared string table on the first successful call of
 * RegisterWorkspaceStrings.
 */
#include "viewer/WorkspaceStrings.h"

#include "core/UniqueKeys.h"
#include "platform/base/StringResource.h"

#include <array>
#include <mutex>

namespace {

// The array size is written out, so it changes together with the rows: one row too many fails to
// compile, while one too few leaves a value-initialized entry that is registered as well.
constexpr std::array<STRING_RESOURCE, 7> kWorkspaceStrings{{
    {IDS_LOCAL_CONNECTION, u"Local"},
    {IDS_FILTER_QUERY_CAPTION, u"Create / Edit / Choose Selectors to Build a Filter for Query '%s'"},
    {IDS_OPERATION_CANCELLED, u"Operation cancelled."},
    {IDS_CLOSING_CONNECTIONS, u"Closing active connections..."},
    {IDP_DELETE_ALL_MESSAGES, u"Delete all messages from current workspace?"},
    {IDP_RESTORE_DELETED_FIRST, u"This action will permanently delete items marked as deleted.\n"
                                u"Do you wish to restore them first?"},
    {IDP_MESSAGES_LOST, u"A memory allocation failure occurred while receiving data over an active connection.  "
                        u"An unknown number of messages were lost."},
}};
// Compares the ids within this table only, not with those of other tables.
static_assert(KeysAreUnique(kWorkspaceStrings, &STRING_RESOURCE::nID), "a workspace text id is given twice");

} // namespace

void RegisterWorkspaceStrings() noexcept
{
    static std::once_flag once;
    try {
        std::call_once(once, [] { RegisterStringTable(kWorkspaceStrings.data(), kWorkspaceStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
