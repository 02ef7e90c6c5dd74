// The framework's MDI frame: a frame window (CFrameWnd) whose central widget is a QMdiArea
// holding the child frames (CMDIChildWnd). Commands go to the active child first (its view,
// document, template, then the child itself), then to the frame's own table, then to the
// application.
//
// Menus: the frame's default menu (its resource's) is shown while no child is active; an
// active child shows its template's shared menu (the framework's set-menu of the MDI client,
// MDISetMenu). The Window menu, the last popup of the menu bar that holds a window command
// (ID_WINDOW_NEW ... ID_WINDOW_SPLIT), gets the list of child windows each time it opens: a
// separator, "&1 title" up to "&9 title" in the order the windows were made, the active one
// checked, and "&More Windows..." when there are more than nine, which chooses one from a list.
// The frame handles Cascade, Tile (horizontally: one above the other; vertically: side by
// side), Arrange Icons, New Window (a new frame on the active child's document) and those
// list entries.
//
// Files dropped on the frame are opened one by one as File Open does. Closing the main window
// asks every document SaveModified and closes them all; a refusal keeps the window open. The
// end of the desktop session asks OnQueryEndSession and tells OnEndSession (CWinApp).
// Use on the UI thread.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/FrameWnd.h"
#include "platform/qt/Menu.h"

#include <QPointer>

#include <vector>

class CMDIChildWnd;
class QMdiArea;
class QMdiSubWindow;

// The window commands by which the Window popup is recognised.
inline constexpr UINT AFX_IDM_WINDOW_FIRST = 0xE130;
inline constexpr UINT AFX_IDM_WINDOW_LAST = 0xE13F;
// The Window menu's list: the first nine windows, then "More Windows...".
inline constexpr int AFX_MDI_WINDOW_LIST_MAX = 9;
inline constexpr UINT AFX_IDM_MORE_WINDOWS = AFX_IDM_FIRST_MDICHILD + AFX_MDI_WINDOW_LIST_MAX;

class CMDIFrameWnd : public CFrameWnd {
    Q_OBJECT

public:
    explicit CMDIFrameWnd(QWidget* pParent = nullptr);
    ~CMDIFrameWnd() override;

    // The frame's resource: its default menu (a registered menu of the id; none: an empty menu
    // bar) and accelerators. FALSE when the frame was loaded already.
    virtual BOOL LoadFrame(UINT nIDResource);

    QMdiArea* MDIGetArea() const { return m_pMdiArea; }
    // The active child (nullptr when none); pbMaximized tells whether it is maximised.
    CMDIChildWnd* MDIGetActive(BOOL* pbMaximized = nullptr) const;
    // The children that are not destroyed, in the order they were made.
    std::vector<CMDIChildWnd*> GetChildFrames() const;
    void MDIActivate(CMDIChildWnd* pChild);
    void MDIMaximize(CMDIChildWnd* pChild);
    void MDIRestore(CMDIChildWnd* pChild);
    void MDINext();
    void MDICascade();
    // bHorizontal: one above the other, each the area's width; else side by side.
    void MDITile(BOOL bHorizontal);
    // The minimised children in a row along the area's bottom.
    void MDIIconArrange();
    // Shows the menu (nullptr: the one shown stays) and asks for the idle update.
    void MDISetMenu(QMenu* pFrameMenu);
    // The menu for the frame's state: the active child's template's shared menu, else pMenuAlt
    // or the default menu.
    virtual void OnUpdateFrameMenu(QMenu* pMenuAlt);
    QMenu* GetDefaultMenu() const { return m_menuDefault.GetSafeQMenu(); }
    // The frame's title: the application's name, " - " and the active child's document title.
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);

    CCmdTarget* GetActiveCmdTarget() const override;
    void OnInitMenuPopup(CMenu* pPopupMenu) override;
    // The Window popup of the menu shown: from the last popup on, the first that holds a
    // window command; nullptr when none does.
    QMenu* GetWindowMenuPopup() const;
    // The idle update of the bars, then, for the main window, the application's idle hook
    // (CWinApp::OnIdle with 0).
    void OnIdleUpdateCmdUI() override;

    // New Window: a new frame for the active child's document, shown.
    virtual void OnWindowNew();
    // The main window is asked to close: FALSE keeps it open.
    virtual BOOL OnClose();
    // The session asks whether it may end (the framework asks every document); FALSE refuses.
    virtual BOOL OnQueryEndSession();
    // The session ends (bEnding) or goes on: when it ends, the documents are closed.
    virtual void OnEndSession(BOOL bEnding);
    // The files dropped on the frame: each opened by the application.
    virtual void OnDropFiles(const QStringList& astrPaths);

    // A child frame was destroyed (CMDIChildWnd::DestroyWindow).
    void OnChildDestroyed(CMDIChildWnd* pChild);

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;

    CMenu m_menuDefault;

private:
    void OnSubWindowActivated(QMdiSubWindow* pWindow);
    // Fills the Window popup's list of children.
    void UpdateWindowList(CMenu* pWindowMenu);
    void OnMoreWindows();

    QMdiArea* m_pMdiArea;
    UINT m_nIDResource = 0;
    UINT m_nIDAccelerators = 0;   // the resource whose keys are installed
    bool m_bLoaded = false;
};
