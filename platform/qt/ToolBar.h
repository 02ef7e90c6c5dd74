// A frame's tool bar: buttons from a table of (command id, icon), ID_SEPARATOR for a gap. It is
// flat, has a gripper, and can be docked on any side of its frame or float. A button's tool tip
// and its prompt in the frame's status bar come from the string of its id, "prompt\ntip"; its
// click sends the command through the frame as a menu item does; its state (enabled,
// checked) comes from the command update at idle time, and a button whose command nobody
// handles is disabled. Tables are registered by resource id like menus.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/ControlBar.h"

#include <QIcon>
#include <QToolBar>

#include <vector>

class QAction;

struct TOOLBUTTONDEF {
    UINT nID = ID_SEPARATOR;
    QIcon icon;
};

void RegisterToolBarResource(UINT nIDResource, std::vector<TOOLBUTTONDEF> buttons);
const std::vector<TOOLBUTTONDEF>* FindToolBarResource(UINT nIDResource);

class CToolBar : public QToolBar, public CControlBar {
    Q_OBJECT

public:
    explicit CToolBar(QWidget* pParent = nullptr);
    ~CToolBar() override;

    // Joins the frame, docked on the side given; nID names the bar (AFX_IDW_TOOLBAR for the
    // frame's main one).
    BOOL Create(CFrameWnd* pParentWnd, UINT nID = AFX_IDW_TOOLBAR, Qt::ToolBarArea area = Qt::TopToolBarArea);
    // The buttons of the resource id or of a table (replacing the bar's).
    BOOL LoadToolBar(UINT nIDResource);
    BOOL SetButtons(const std::vector<TOOLBUTTONDEF>& buttons);

    UINT GetBarId() const override { return m_nBarID; }
    int GetCount() const noexcept { return static_cast<int>(m_buttons.size()); }
    UINT GetItemID(int nIndex) const;
    // The button of the command id; -1 when there is none.
    int CommandToIndex(UINT nIDFind) const;
    // The button's action (a separator's too); nullptr for no such button.
    QAction* GetButtonAction(int nIndex) const;

    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    BOOL IsBarVisible() const override;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    UINT m_nBarID = AFX_IDW_TOOLBAR;
    std::vector<QAction*> m_buttons;
};
