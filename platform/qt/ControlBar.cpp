/*
 * Keeps a bar and its frame linked from both sides, so that a destroyed bar leaves its frame's
 * list.
 */
#include "platform/qt/ControlBar.h"

#include "platform/qt/FrameWnd.h"

CControlBar::~CControlBar()
{
    if (m_pFrame != nullptr)
        m_pFrame->RemoveControlBar(this);
}

void CControlBar::OnIdleUpdateCmdUI()
{
    if (m_pFrame != nullptr && IsBarVisible())
        OnUpdateCmdUI(m_pFrame, m_pFrame->m_bAutoMenuEnable);
}

void CControlBar::AttachToFrame(CFrameWnd* pFrame)
{
    if (m_pFrame == pFrame)
        return;
    // The old frame is left first, so a bar moves between frames without staying in both.
    if (m_pFrame != nullptr)
        m_pFrame->RemoveControlBar(this);
    m_pFrame = pFrame;
    if (m_pFrame != nullptr)
        m_pFrame->AddControlBar(this);
}
