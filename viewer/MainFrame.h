// The viewer's main window: the MDI frame whose children are the query windows (CLXFrame).
// Beyond the framework's frame it
// - keeps its rectangle inside the screen's work area (PreCreateWindow) and remembers it in the
//   application (m_rcMain, m_bMaximized) when it goes;
// - carries the tool bar and the status bar, whose four panes after the message pane show the
//   workspace's message count ("W %d", "No WS" without a workspace), the active list's row
//   count ("Q %d") and focused line ("L %d"), and the connections ("C  <name>" for the one
//   connected, "%d connections", "Not connected.");
// - routes commands to the workspace (and through it to the template) when no query window is
//   active, shows the workspace's menu while a workspace is open (its default menu otherwise),
//   and keeps the workspace's title in its own;
// - gives the prompts of the dynamic menu items and of the Fields popup's items, and an empty
//   idle prompt;
// - takes the posted notices: the end of a connection's conversation (the connection of the
//   socket id is disconnected with its re-connect mark cleared; a notice of a socket that is no
//   longer any connection's is dropped) and the messages lost for want of memory (5114);
// - closes the connections and remembers or forgets the last workspace when it closes, and
//   passes the end of the desktop session on to the workspace;
// - toggles the type icons and the grid lines, and opens the help pages.
// Use on the UI thread.
#pragma once

#include "platform/base/Rect.h"
#include "platform/qt/MDIFrameWnd.h"
#include "platform/qt/NoticeTarget.h"
#include "platform/qt/StatusBar.h"
#include "platform/qt/ToolBar.h"

#include <QPointer>

class CCmdUI;
class CLXDoc;
class CLXFrame;
class CLXView;
class CLXViewerApp;

// The status bar's pane widths after the message pane (workspace, query, line, connection).
inline constexpr int LX_PANE_WIDTH_COUNT = 60;
inline constexpr int LX_PANE_WIDTH_CONNECTION = 100;
// How far inside the work area a window wider (or higher) than the work area is put.
inline constexpr LONG LX_WORK_AREA_MARGIN = 10;

class CMainFrame : public CMDIFrameWnd, public CNoticeTarget {
    Q_OBJECT

public:
    explicit CMainFrame(QWidget* pParent = nullptr);
    // Remembers the window's placement in the application, as the window goes.
    ~CMainFrame() override;

    // The framework's frame (menu, keys), the saved rectangle fitted to the work area, then the
    // tool bar and the status bar; FALSE when a bar cannot be made.
    BOOL LoadFrame(UINT nIDResource) override;
    // The saved rectangle (CLXViewerApp::m_rcMain, left -1: none) fitted to the primary
    // screen's work area, stored back and given to the window; nothing without a saved
    // rectangle or a readable work area.
    void PreCreateWindow();
    // The placement rule: a rectangle that fits is moved (without changing its size) so that
    // it lies inside the work area on each axis; one that does not fit on an axis spans the
    // work area there, 10 pixels inside each edge.
    static RECT FitToWorkArea(const RECT& rcSaved, const RECT& rcWorkArea);

    // The menu shown while no query window is active: pMenu, or (nullptr) the frame's default.
    void SetDefaultMenu(QMenu* pMenu);
    // Without an active query window: the menu SetDefaultMenu gave, else the workspace's menu
    // while a workspace is open, else the default menu; with the keys of the menu shown.
    void OnUpdateFrameMenu(QMenu* pMenuAlt) override;
    // With bAddToTitle the workspace's title follows the application's name, even without an
    // active query window.
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;

    // The Fields items' updates are the main frame's; then, with no query window active, the
    // workspace first; then the framework's routing.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;
    void GetMessageString(UINT nID, QString& rMessage) const override;

    // The connections are closed and the last workspace remembered (or forgotten), then the
    // framework's close; FALSE keeps the window open.
    BOOL OnClose() override;
    BOOL OnQueryEndSession() override;
    void OnEndSession(BOOL bEnding) override;

    // Options...: the preferences dialog, modal over the window.
    void OnViewOptions();

    // WM_LX_CONNECTION_END and WM_LX_MESSAGES_LOST.
    void OnNotice(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

    // The bars, owned by the window (a status bar that replaces this one deletes it).
    QPointer<CStatusBar> m_pwndStatusBar;
    QPointer<CToolBar> m_pwndToolBar;

private:
    static CLXViewerApp* App();
    static CLXDoc* Workspace();
    // The active query window, and its active pane; nullptr when none.
    CLXFrame* ActiveQueryFrame() const;
    CLXView* ActivePane() const;
    // The normal rectangle and the maximised state into the application.
    void SavePlacement();
    void OnConnectionEnd(WPARAM wParam, LPARAM lParam);
    void OnUpdateQueryField(CCmdUI* pCmdUI);
    void OnUpdateWorkspacePane(CCmdUI* pCmdUI);
    void OnUpdateQueryPane(CCmdUI* pCmdUI);
    void OnUpdateLinePane(CCmdUI* pCmdUI);
    void OnUpdateConnectionPane(CCmdUI* pCmdUI);

    QPointer<QMenu> m_pDefaultMenu;   // SetDefaultMenu's
    bool m_bWorkspaceKeys = false;    // the workspace's keys are installed without a child
    bool m_bPlacementSaved = false;
};
