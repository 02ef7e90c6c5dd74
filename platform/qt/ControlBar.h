// What a frame's tool bars and status bar share: the frame they belong to, and the update of
// their items through that frame's routing, which the frame runs at idle time. A bar whose
// state must follow the program while a modal dialog runs (when no idle time comes) is updated
// at once with OnIdleUpdateCmdUI, as a dialog's timer may ask.
#pragma once

#include "platform/base/WinTypes.h"

class CFrameWnd;

class CControlBar {
public:
    CControlBar() = default;
    CControlBar(const CControlBar&) = delete;
    CControlBar& operator=(const CControlBar&) = delete;
    // Leaves its frame.
    virtual ~CControlBar();

    // The frame that owns the bar (set by the bar's Create); nullptr before.
    CFrameWnd* GetDockingFrame() const noexcept { return m_pFrame; }

    // Updates every item through pTarget's routing; with bDisableIfNoHndler an item whose
    // command nobody handles is disabled.
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) = 0;
    // Updates the items now through the owning frame, when the bar is shown.
    void OnIdleUpdateCmdUI();
    // Whether the bar is shown (only a shown bar is updated at idle time).
    virtual BOOL IsBarVisible() const = 0;
    // The bar's id (AFX_IDW_TOOLBAR, AFX_IDW_STATUS_BAR, ...).
    virtual UINT GetBarId() const = 0;

protected:
    // Joins the frame's bars (the derived Create calls it).
    void AttachToFrame(CFrameWnd* pFrame);

private:
    friend class CFrameWnd;
    CFrameWnd* m_pFrame = nullptr;
};
