#include "platform/qt/CmdUI.h"

#include "platform/qt/CmdTarget.h"

void CCmdUI::Enable(BOOL bOn)
{
    (void)bOn;
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck)
{
    (void)nCheck;
}

void CCmdUI::SetRadio(BOOL bOn)
{
    (void)bOn;
}

void CCmdUI::SetText(const QString& strText)
{
    (void)strText;
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    if (pTarget == nullptr)
        return FALSE;
    m_bEnableChanged = FALSE;
    const BOOL bResult = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this);
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info;
        Enable(pTarget->OnCmdMsg(m_nID, CN_COMMAND, &info));
    }
    return bResult;
}
