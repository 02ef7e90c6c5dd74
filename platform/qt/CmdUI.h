// The state of one user-interface item whose command is being updated: a menu item, a
// tool-bar button or a status-bar pane. The update asks the routing (CN_UPDATE_COMMAND_UI) for
// the item's command; the handler that answers sets the state through Enable, SetCheck,
// SetRadio and SetText.
//
// For a menu, m_pMenu is the menu being updated and m_nIndex the item's position in it, out of
// m_nIndexMax items. A handler may insert and remove items of m_pMenu after its own (a list
// that grows with the document): it then sets m_nIndexMax to the new count and m_nIndex to its
// last item, and the update goes on after them. For a popup item, m_pSubMenu is the popup and
// m_nID the id of the popup's first item; its state is set by position.
//
// For a tool-bar button or a status-bar pane, m_pMenu is nullptr and m_pOther the bar; the
// bars derive their own CCmdUI for their items.
#pragma once

#include "platform/base/WinTypes.h"

#include <QString>

class CCmdTarget;
class CMenu;
class QObject;

class CCmdUI {
public:
    CCmdUI() = default;
    CCmdUI(const CCmdUI&) = delete;
    CCmdUI& operator=(const CCmdUI&) = delete;
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL bOn = TRUE);
    // 0 unchecked, 1 checked, 2 indeterminate (a menu item shows it as checked).
    virtual void SetCheck(int nCheck = 1);
    // A dot instead of a check mark.
    virtual void SetRadio(BOOL bOn = TRUE);
    // A menu item's text keeps "&" mnemonics and "\t" before its accelerator text.
    virtual void SetText(const QString& strText);

    // Lets the update go on to the next target after this handler.
    void ContinueRouting() noexcept { m_bContinueRouting = TRUE; }

    // Routes the update to pTarget. With bDisableIfNoHndler, an item whose state no handler
    // set is enabled when some target has a command handler for it and disabled otherwise.
    // Returns TRUE when an update handler answered.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    UINT m_nIndexMax = 0;
    CMenu* m_pMenu = nullptr;
    CMenu* m_pSubMenu = nullptr;
    QObject* m_pOther = nullptr;

    // Set by Enable (a handler that set the state is not overruled by bDisableIfNoHndler).
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;
};
