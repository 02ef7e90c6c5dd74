/*
 * Keeps the workspace file's texts in a constant array and adds them to the shared string table on
 * the first call of RegisterWorkspaceFileStrings; a thread that calls it meanwhile waits until the
 * registration has finished.
 */
#include "viewer/WorkspaceFileStrings.h"

#include "platform/base/StringResource.h"

#include <array>
#include <mutex>

namespace {

// A reworded text must keep its single %s: PathText passes exactly one argument, the path, when it
// formats IDP_WORKSPACE_BAD_VERSION and IDP_WORKSPACE_CORRUPT.
constexpr std::array<STRING_RESOURCE, 6> kWorkspaceFileStrings{{
    {IDS_WORKSPACE_SAVED, u"Saved workspace '%s'."},
    {IDS_WORKSPACE_OPENED, u"Opened workspace '%s'."},
    {IDP_WORKSPACE_SYSTEM_ERROR, u"Unable to comply.  An unknown system error has occured."},
    {IDP_WORKSPACE_BAD_VERSION, u"Unable to open file '%s'.  Invalid version."},
    {IDP_WORKSPACE_CORRUPT, u"Unable to open file '%s'.  The file is corrupt or is not a valid LX workspace."},
    {IDP_WORKSPACE_CONVERT, u"The workspace '%s' is an earlier version than this viewer.\nContinuing will convert to "
                            u"the latest version.  The workspace will then not be readable by earlier viewers."},
}};

} // namespace

void RegisterWorkspaceFileStrings() noexcept
{
    static std::once_flag once;
    try {
        std::call_once(once, [] { RegisterStringTable(kWorkspaceFileStrings.data(), kWorkspaceFileStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
