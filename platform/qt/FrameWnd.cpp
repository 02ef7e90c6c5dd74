/*
 * Routes commands from a main window to their handlers and keeps its menus, bars and message pane
 * up to date. A command and the query for its state take the same path through OnCmdMsg, told
 * apart by the code: the active target, then the frame, then the application. The bars are held as
 * plain pointers, which are listed and dropped as bars come and go and are not deleted here. Menu
 * selection sets the prompt that is due, and the idle update writes it again whenever the pane
 * last showed another id.
 */
#include "platform/qt/FrameWnd.h"

#include "platform/qt/CmdUI.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/ControlBar.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/IdleUpdate.h"
#include "platform/qt/Menu.h"
#include "platform/qt/QtString.h"
#include "platform/qt/StatusBar.h"
#include "platform/qt/TestCmdUI.h"

#include <QMenuBar>

#include <algorithm>

CFrameWnd::CFrameWnd(QWidget* pParent, Qt::WindowFlags flags)
    : QMainWindow(pParent, flags), m_nIDTracking(AFX_IDS_IDLEMESSAGE)
{
    CIdleUpdate::AddFrame(this);
    // The commands that show and hide the frame's bars.
    OnCommandRange(ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, [this](UINT nID) {
        // isHidden tells whether the bar itself was hidden. Before the frame is shown a bar is not
        // visible either, so a test of isVisible would toggle and check it wrongly.
        if (auto* pWidget = dynamic_cast<QWidget*>(GetControlBar(nID)))
            pWidget->setVisible(pWidget->isHidden());
    });
    OnUpdateRange(ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, [this](CCmdUI* pCmdUI) {
        // An id of the range without a bar here is passed on, so that another target can still
        // answer for it.
        if (auto* pWidget = dynamic_cast<QWidget*>(GetControlBar(pCmdUI->m_nID)))
            pCmdUI->SetCheck(pWidget->isHidden() ? 0 : 1);
        else
            pCmdUI->ContinueRouting();
    });
}

CFrameWnd::~CFrameWnd()
{
    CIdleUpdate::RemoveFrame(this);
    // Bars that are child widgets are deleted by Qt's base destructor, after this body has run;
    // without a frame pointer they cannot call back into a frame that is half gone.
    for (CControlBar* pBar : m_bars)
        pBar->m_pFrame = nullptr;
    m_bars.clear();
    m_accelerators.Remove();
    // The menu's popups belong to their menu, which may outlive the frame.
    if (auto* pBar = qobject_cast<QMenuBar*>(menuWidget()))
        pBar->clear();
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra)
{
    // The comparisons with this prevent endless recursion, and the one of pApp with pActive keeps
    // the application from being asked twice when it is the active target.
    CCmdTarget* pActive = GetActiveCmdTarget();
    if (pActive != nullptr && pActive != this && pActive->OnCmdMsg(nID, nCode, pExtra))
        return TRUE;
    if (OnOwnCmdMsg(nID, nCode, pExtra))
        return TRUE;
    CCmdTarget* pApp = AfxGetAppCmdTarget();
    return pApp != nullptr && pApp != this && pApp != pActive && pApp->OnCmdMsg(nID, nCode, pExtra);
}

// Without an active target the routing begins at the frame itself.
CCmdTarget* CFrameWnd::GetActiveCmdTarget() const
{
    return nullptr;
}

BOOL CFrameWnd::SendCommand(UINT nID)
{
    // The state is asked for first, so a command its update handler disables is not run. FALSE
    // therefore means either disabled or not handled.
    CTestCmdUI state(nID);
    OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state);
    if (!state.m_bEnabled)
        return FALSE;
    return OnCmdMsg(nID, CN_COMMAND, nullptr);
}

void CFrameWnd::SetMenu(QMenu* pMenu)
{
    QMenuBar* pBar = menuBar();
    pBar->clear();
    m_pMenu = pMenu;
    if (pMenu != nullptr) {
        // The bar shares the menu's own actions, not copies. An action added to pMenu later does
        // not appear in the bar until SetMenu is called again.
        for (QAction* pAction : pMenu->actions())
            pBar->addAction(pAction);
    }
    CIdleUpdate::RequestUpdate();
}

void CFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu)
{
    if (pPopupMenu == nullptr || pPopupMenu->GetSafeQMenu() == nullptr)
        return;
    CCmdUI state;
    state.m_pMenu = pPopupMenu;
    state.m_nIndexMax = pPopupMenu->GetMenuItemCount();
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = pPopupMenu->GetMenuItemID(static_cast<int>(state.m_nIndex));
        if (state.m_nID == ID_SEPARATOR)
            continue;
        if (state.m_nID == static_cast<UINT>(-1)) {
            // A popup item is updated as the popup's first command, and never disabled for
            // want of a handler.
            CMenu subMenu = pPopupMenu->GetSubMenu(static_cast<int>(state.m_nIndex));
            if (subMenu.GetSafeQMenu() == nullptr)
                continue;
            // A popup whose first item is a separator or another popup has no command to ask about
            // and is left as it is.
            state.m_nID = subMenu.GetMenuItemID(0);
            if (state.m_nID == ID_SEPARATOR || state.m_nID == static_cast<UINT>(-1))
                continue;
            state.m_pSubMenu = &subMenu;
            state.DoUpdate(this, FALSE);
            // subMenu is a local of this pass, so the pointer must not outlive it.
            state.m_pSubMenu = nullptr;
        } else {
            // Ids from ID_SYSTEM_FIRST up are not disabled for want of a handler, whatever
            // m_bAutoMenuEnable says.
            state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < ID_SYSTEM_FIRST);
        }
        // Items the handler removed before the end: go on after the ones of this command.
        const UINT nCount = pPopupMenu->GetMenuItemCount();
        if (nCount < state.m_nIndexMax) {
            const UINT nRemoved = state.m_nIndexMax - nCount;
            // The index is unsigned: with 3 items removed at index 1, a plain subtraction would
            // wrap to a huge number and end the loop early, so it becomes 0.
            state.m_nIndex = state.m_nIndex >= nRemoved ? state.m_nIndex - nRemoved : 0;
            while (state.m_nIndex < nCount &&
                   pPopupMenu->GetMenuItemID(static_cast<int>(state.m_nIndex)) == state.m_nID)
                ++state.m_nIndex;
        }
        // Counted anew, so that items a handler adds further down are visited too.
        state.m_nIndexMax = nCount;
    }
}

void CFrameWnd::OnMenuSelect(UINT nItemID, UINT nFlags)
{
    // A closed menu brings back the idle prompt. Id 0, used for separators and popups, makes
    // GetMessageString give an empty text and so clears the pane.
    if (nFlags == MF_CLOSED)
        SetTrackingPrompt(AFX_IDS_IDLEMESSAGE);
    else if (nItemID == 0 || (nFlags & (MF_SEPARATOR | MF_POPUP)) != 0)
        SetTrackingPrompt(0);
    else
        SetTrackingPrompt(nItemID);
}

BOOL CFrameWnd::LoadAccelTable(UINT nIDResource)
{
    const std::vector<ACCELDEF>* pTable = FindAcceleratorResource(nIDResource);
    // An unknown id gives FALSE before SetAccelTable is reached, so the accelerators already
    // installed stay.
    return pTable != nullptr && SetAccelTable(*pTable);
}

BOOL CFrameWnd::SetAccelTable(const std::vector<ACCELDEF>& table)
{
    return m_accelerators.Install(this, this, table);
}

void CFrameWnd::GetMessageString(UINT nID, QString& rMessage) const
{
    rMessage.clear();
    if (nID == 0)
        return;
    const QString strText = LoadQString(nID);
    // The pane takes the first line alone: "Open a file\nOpen" shows "Open a file".
    const qsizetype nNewLine = strText.indexOf(u'\n');
    rMessage = nNewLine < 0 ? strText : strText.left(nNewLine);
}

void CFrameWnd::SetMessageText(const QString& strText)
{
    // m_nIDLastMessage is not touched, so a text set directly stays until another prompt id is
    // due.
    if (CStatusBar* pBar = GetMessageBar())
        pBar->SetPaneText(0, strText);
}

void CFrameWnd::SetMessageText(UINT nID)
{
    QString strText;
    GetMessageString(nID, strText);
    SetMessageText(strText);
    // Kept even without a status bar. An id other than m_nIDTracking shows only until the next
    // idle update, which puts the tracked prompt back.
    m_nIDLastMessage = nID;
}

void CFrameWnd::SetTrackingPrompt(UINT nID)
{
    m_nIDTracking = nID;
    SetMessageText(nID);
}

CStatusBar* CFrameWnd::GetMessageBar() const
{
    for (CControlBar* pBar : m_bars) {
        if (auto* pStatusBar = dynamic_cast<CStatusBar*>(pBar))
            return pStatusBar;
    }
    return nullptr;
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) const
{
    for (CControlBar* pBar : m_bars) {
        if (pBar->GetBarId() == nID)
            return pBar;
    }
    return nullptr;
}

void CFrameWnd::OnIdleUpdateCmdUI()
{
    if (m_nIDTracking != m_nIDLastMessage)
        SetMessageText(m_nIDTracking);
    // A copy: a handler may destroy a bar.
    const std::vector<CControlBar*> bars = m_bars;
    for (CControlBar* pBar : bars) {
        // Compares the pointer without following it, so a bar already destroyed is skipped,
        // provided it was taken out through RemoveControlBar.
        if (std::find(m_bars.begin(), m_bars.end(), pBar) != m_bars.end())
            pBar->OnIdleUpdateCmdUI();
    }
}

void CFrameWnd::AddControlBar(CControlBar* pBar)
{
    if (std::find(m_bars.begin(), m_bars.end(), pBar) == m_bars.end())
        m_bars.push_back(pBar);
    // A new message pane shows the prompt due at the next idle time.
    m_nIDLastMessage = ~m_nIDTracking;
    // The complement of an id can never equal that id, so the idle update requested here is sure
    // to write the prompt.
    CIdleUpdate::RequestUpdate();
}

void CFrameWnd::RemoveControlBar(CControlBar* pBar)
{
    // Removing a bar that is not listed does nothing.
    std::erase(m_bars, pBar);
}
