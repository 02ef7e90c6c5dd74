/*
 * Passes a command's state on to one button's QAction; with m_pAction null, no button is changed.
 */
#include "platform/qt/ToolCmdUI.h"

#include <QAction>

void CToolCmdUI::Enable(BOOL bOn)
{
    m_bEnableChanged = TRUE;
    if (m_pAction != nullptr)
        m_pAction->setEnabled(bOn != FALSE);
}

void CToolCmdUI::SetCheck(int nCheck)
{
    if (m_pAction == nullptr)
        return;
    // Qt ignores setChecked on an action that is not checkable.
    if (nCheck != 0 && !m_pAction->isCheckable())
        m_pAction->setCheckable(true);
    if (m_pAction->isCheckable())
        m_pAction->setChecked(nCheck != 0);
}

void CToolCmdUI::SetRadio(BOOL bOn)
{
    SetCheck(bOn ? 1 : 0);
}

void CToolCmdUI::SetText(const QString&)
{
}
