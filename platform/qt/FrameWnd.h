// A frame window: a QMainWindow that is a command target, with its menu bar, tool bars and
// status bar. A command from its menus, tool bars or accelerators (SendCommand) first asks its
// update whether it is enabled, and then goes through OnCmdMsg: the active target in front of
// the frame (GetActiveCmdTarget, none here; an MDI frame answers its active child window),
// then the frame's own table, then the application's target (AfxGetAppCmdTarget). A popup of
// its menus is updated through the same routing when it is about to show; an item whose command
// nobody handles is disabled, one with a command handler but no update handler is enabled. Its
// bars are updated at idle time (CIdleUpdate).
//
// The status bar's message pane shows the prompt of the highlighted menu item or tool-bar
// button (GetMessageString) and otherwise the idle prompt, string AFX_IDS_IDLEMESSAGE, through
// the same GetMessageString, so that a frame can change or empty it.
//
// The frame handles ID_VIEW_TOOLBAR and ID_VIEW_STATUS_BAR: each shows or hides its bar
// (AFX_IDW_TOOLBAR, AFX_IDW_STATUS_BAR), and its menu item is checked while the bar is shown.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/AccelTable.h"
#include "platform/qt/CmdTarget.h"

#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <vector>

class CControlBar;
class CMenu;
class CStatusBar;

class CFrameWnd : public QMainWindow, public CCmdTarget {
    Q_OBJECT

public:
    explicit CFrameWnd(QWidget* pParent = nullptr, Qt::WindowFlags flags = {});
    ~CFrameWnd() override;

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;
    // The target that gets commands before the frame; nullptr here.
    virtual CCmdTarget* GetActiveCmdTarget() const;

    // Sends the command as a menu item does: nothing when its update disables it; TRUE when a
    // handler ran.
    virtual BOOL SendCommand(UINT nID);

    // The menu whose items become the menu bar's (borrowed: its owner keeps it alive while it
    // is shown); nullptr empties the menu bar.
    void SetMenu(QMenu* pMenu);
    QMenu* GetMenu() const noexcept { return m_pMenu.data(); }

    // Updates a popup's items through the routing, as it is about to show. A handler may
    // insert or remove items after its own (see CCmdUI).
    virtual void OnInitMenuPopup(CMenu* pPopupMenu);
    // A menu item (nFlags 0), a popup (MF_POPUP) or nothing (nItemID 0) is highlighted, or the
    // menus closed (MF_CLOSED): the message pane shows the matching prompt.
    virtual void OnMenuSelect(UINT nItemID, UINT nFlags);

    // The accelerator table of the resource id, or a table, for this window's keys.
    BOOL LoadAccelTable(UINT nIDResource);
    BOOL SetAccelTable(const std::vector<ACCELDEF>& table);

    // The prompt of a command: the string of the id up to its "\n" (after it comes the tool
    // tip); empty when the id has no string.
    virtual void GetMessageString(UINT nID, QString& rMessage) const;
    // Shows a text, or the prompt of an id, in the message pane.
    void SetMessageText(const QString& strText);
    void SetMessageText(UINT nID);
    // The prompt of the id becomes the one to show (a highlighted item; AFX_IDS_IDLEMESSAGE
    // for none), at once.
    void SetTrackingPrompt(UINT nID);
    // The status bar whose first pane is the message pane; nullptr when the frame has none.
    CStatusBar* GetMessageBar() const;
    // The frame's bar of the id; nullptr when it has none.
    CControlBar* GetControlBar(UINT nID) const;

    // The idle-time update: the idle prompt when it is due, then every shown bar's items.
    virtual void OnIdleUpdateCmdUI();

    // Disables menu items and tool-bar buttons whose command nobody handles.
    BOOL m_bAutoMenuEnable = TRUE;

private:
    friend class CControlBar;
    void AddControlBar(CControlBar* pBar);
    void RemoveControlBar(CControlBar* pBar);

    QPointer<QMenu> m_pMenu;
    CAccelTable m_accelerators;
    std::vector<CControlBar*> m_bars;
    // The prompt to show and the one shown (ids; 0 is an empty prompt).
    UINT m_nIDTracking;
    UINT m_nIDLastMessage = 0;
};
