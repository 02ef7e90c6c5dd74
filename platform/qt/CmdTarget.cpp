/*
 * Dispatches commands and update requests to handlers registered for ranges of ids. Commands and
 * updates have separate tables, both searched from the newest entry back, so a later registration
 * overrides an earlier one where they overlap: after 100-200 and then 150, id 150 goes to the
 * second and 151 to the first. The application target is a plain pointer that is not owned, and
 * destroying the target does not reset it.
 */
#include "platform/qt/CmdTarget.h"

#include "platform/qt/CmdUI.h"

#include <utility>

namespace {

CCmdTarget* g_pAppCmdTarget = nullptr;

}  // namespace

CCmdTarget::CCmdTarget() = default;

CCmdTarget::~CCmdTarget() = default;

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra)
{
    return OnOwnCmdMsg(nID, nCode, pExtra);
}

BOOL CCmdTarget::OnOwnCmdMsg(UINT nID, int nCode, void* pExtra)
{
    if (nCode == CN_UPDATE_COMMAND_UI) {
        for (auto it = m_updates.rbegin(); it != m_updates.rend(); ++it) {
            if (nID < it->nFirst || nID > it->nLast)
                continue;
            auto* pCmdUI = static_cast<CCmdUI*>(pExtra);
            // Cleared first, so the request counts as handled unless the handler sets it again. In
            // that case FALSE is returned without trying older entries here.
            pCmdUI->m_bContinueRouting = FALSE;
            // A copy: the handler may change the table.
            UpdateHandler fn = it->fn;
            fn(pCmdUI);
            return pCmdUI->m_bContinueRouting ? FALSE : TRUE;
        }
        return FALSE;
    }
    if (nCode == CN_COMMAND) {
        for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it) {
            if (nID < it->nFirst || nID > it->nLast)
                continue;
            // With pExtra given this is only a question of who handles the command: the target is
            // reported and no handler runs.
            if (pExtra != nullptr) {
                static_cast<AFX_CMDHANDLERINFO*>(pExtra)->pTarget = this;
                return TRUE;
            }
            CommandRangeHandler fn = it->fn;
            fn(nID);
            return TRUE;
        }
    }
    return FALSE;
}

void CCmdTarget::OnCommand(UINT nID, CommandHandler fn)
{
    OnCommandRange(nID, nID, [fn = std::move(fn)](UINT) { fn(); });
}

void CCmdTarget::OnCommandRange(UINT nFirst, UINT nLast, CommandRangeHandler fn)
{
    if (nFirst > nLast || !fn)
        return;
    m_commands.push_back({nFirst, nLast, std::move(fn)});
}

void CCmdTarget::OnUpdate(UINT nID, UpdateHandler fn)
{
    OnUpdateRange(nID, nID, std::move(fn));
}

void CCmdTarget::OnUpdateRange(UINT nFirst, UINT nLast, UpdateHandler fn)
{
    if (nFirst > nLast || !fn)
        return;
    m_updates.push_back({nFirst, nLast, std::move(fn)});
}

CCmdTarget* AfxGetAppCmdTarget() noexcept
{
    return g_pAppCmdTarget;
}

void AfxSetAppCmdTarget(CCmdTarget* pTarget) noexcept
{
    g_pAppCmdTarget = pTarget;
}
