/*
 * Translates an update handler's calls into style bits and text of the pane at m_nIndex, which the
 * status bar's loop moves from pane to pane.
 */
#include "platform/qt/StatusCmdUI.h"

#include "platform/qt/StatusBar.h"

CStatusCmdUI::CStatusCmdUI(CStatusBar* pBar) : m_pBar(pBar)
{
    m_pOther = pBar;
}

void CStatusCmdUI::Enable(BOOL bOn)
{
    m_bEnableChanged = TRUE;
    const int nIndex = static_cast<int>(m_nIndex);
    const UINT nStyle = m_pBar->GetPaneStyle(nIndex);
    // Changes one bit of the current style, so a raised pane stays raised when disabled.
    m_pBar->SetPaneStyle(nIndex, bOn ? (nStyle & ~SBPS_DISABLED) : (nStyle | SBPS_DISABLED));
}

void CStatusCmdUI::SetCheck(int nCheck)
{
    const int nIndex = static_cast<int>(m_nIndex);
    const UINT nStyle = m_pBar->GetPaneStyle(nIndex);
    m_pBar->SetPaneStyle(nIndex, nCheck != 0 ? (nStyle | SBPS_POPOUT) : (nStyle & ~SBPS_POPOUT));
}

void CStatusCmdUI::SetRadio(BOOL bOn)
{
    SetCheck(bOn ? 1 : 0);
}

void CStatusCmdUI::SetText(const QString& strText)
{
    m_pBar->SetPaneText(static_cast<int>(m_nIndex), strText);
}
