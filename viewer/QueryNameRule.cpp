/*
 * Registers the two refusal texts for query names, tests a wanted name against the names in a
 * workspace and finds the workspace of the active query window; a dialog registers the texts
 * first, so that its boxes find them by id.
 */
#include "viewer/QueryNameRule.h"

#include "core/UniqueKeys.h"
#include "platform/base/StringResource.h"
#include "platform/qt/MDIChildWnd.h"
#include "platform/qt/MDIFrameWnd.h"
#include "platform/qt/WinApp.h"
#include "viewer/LXDoc.h"
#include "viewer/LXQuery.h"

#include <array>
#include <mutex>

namespace {

constexpr std::array<STRING_RESOURCE, 2> kQueryNameStrings{{
    {IDP_OBJECT_NAME_NOT_UNIQUE, u"The specified name already exists in the workspace.\n"
                                 u"Please enter a unique name for the object."},
    {IDP_OBJECT_NAME_REQUIRED, u"Please enter a name to identify the object."},
}};
static_assert(KeysAreUnique(kQueryNameStrings, &STRING_RESOURCE::nID), "a query-name text id is given twice");

} // namespace

void RegisterQueryNameStrings() noexcept
{
    static std::once_flag once;
    try {
        std::call_once(once, [] { RegisterStringTable(kQueryNameStrings.data(), kQueryNameStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}

BOOL IsQueryNameTaken(const CLXDoc* pWorkspace, const QString& strName, const QString& strPresent)
{
    // The present name passes before the search, because the query itself is in m_aQueries and
    // would match its own name. With no workspace there is nothing to search.
    if (pWorkspace == nullptr || strName == strPresent)
        return FALSE;
    const std::u16string strWanted = strName.toStdU16String();
    for (const CLXQuery* pQuery : pWorkspace->m_aQueries) {
        if (pQuery->m_strName == strWanted)
            return TRUE;
    }
    return FALSE;
}

CLXDoc* GetActiveWorkspace()
{
    CMDIFrameWnd* pMainFrame = AfxGetMainMDIFrame();
    CMDIChildWnd* pChild = pMainFrame != nullptr ? pMainFrame->MDIGetActive() : nullptr;
    // A document of another class makes the cast yield nullptr, as no active window does.
    return pChild != nullptr ? dynamic_cast<CLXDoc*>(pChild->GetActiveDocument()) : nullptr;
}
