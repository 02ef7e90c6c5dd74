// A menu: a handle on a QMenu whose items (QActions) carry their command ids, addressed by
// command id (MF_BYCOMMAND, which also searches the popups) or by position (MF_BYPOSITION), as
// the framework's menus are. A menu made here (LoadMenu, LoadMenuIndirect, CreatePopupMenu) is
// owned by its CMenu and destroyed with it unless detached; a CMenu made from a QMenu* only
// borrows it.
//
// A menu's items send their commands to the frame window the menu belongs to: the frame whose
// menu bar shows it, or the frame given to TrackPopupMenu while that popup is open. When one of
// its popups is about to show, that frame updates the popup's items (CFrameWnd::OnInitMenuPopup),
// and a highlighted item shows its prompt in the frame's status bar.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/MenuTable.h"

#include <QString>

#include <vector>

class CFrameWnd;
class QAction;
class QMenu;

inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
// CFrameWnd::OnMenuSelect's flags when the menus close.
inline constexpr UINT MF_CLOSED = 0xFFFF;
// The answer of GetMenuState, EnableMenuItem and CheckMenuItem for an item that does not exist.
inline constexpr UINT MF_NOITEM = 0xFFFFFFFF;

inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
// TrackPopupMenu returns the chosen command instead of sending it.
inline constexpr UINT TPM_RETURNCMD = 0x0100;

class CMenu {
public:
    CMenu() = default;
    // Borrows the menu.
    explicit CMenu(QMenu* pMenu) noexcept : m_pMenu(pMenu) {}
    CMenu(CMenu&& other) noexcept;
    CMenu& operator=(CMenu&& other) noexcept;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    ~CMenu();

    // Builds the registered menu of the resource id (FALSE when none is registered).
    BOOL LoadMenu(UINT nIDResource);
    // Builds the menu of a table: its top-level entries are the menu's items (for a menu bar,
    // its popups).
    BOOL LoadMenuIndirect(const std::vector<MENUITEMDEF>& items);
    // An empty popup menu.
    BOOL CreatePopupMenu();
    // Destroys the menu if this handle owns it; the handle is empty afterwards.
    void DestroyMenu();
    // Gives up ownership: the caller destroys the menu.
    QMenu* Detach() noexcept;

    QMenu* GetSafeQMenu() const noexcept { return m_pMenu; }

    // The number of items; MF_NOITEM without a menu.
    UINT GetMenuItemCount() const;
    // The command id at the position; 0 for a separator; (UINT)-1 for a popup or no item.
    UINT GetMenuItemID(int nPos) const;
    // The popup at the position as a borrowed handle; an empty handle when there is none.
    CMenu GetSubMenu(int nPos) const;
    // The item's text (with its "&" and "\t"); its length, 0 when the item does not exist.
    int GetMenuString(UINT nIDItem, QString& rString, UINT nFlags) const;
    // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP of the item; MF_NOITEM.
    UINT GetMenuState(UINT nID, UINT nFlags) const;

    // New items: a command (MF_STRING) or a separator (MF_SEPARATOR), enabled unless
    // MF_GRAYED or MF_DISABLED is given, checked with MF_CHECKED. InsertMenu places the item
    // before the given one (by position, or before the item of that command); a position at
    // or past the end appends.
    BOOL AppendMenu(UINT nFlags, UINT nIDNewItem = 0, const QString& strNewItem = {});
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT nIDNewItem = 0, const QString& strNewItem = {});
    // Gives an existing command item a new id and text (and state from the flags).
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT nIDNewItem, const QString& strNewItem);
    // RemoveMenu takes the item out (a popup survives, owned by whoever had it);
    // DeleteMenu also destroys a popup.
    BOOL RemoveMenu(UINT nPosition, UINT nFlags);
    BOOL DeleteMenu(UINT nPosition, UINT nFlags);
    // Both answer the previous state (MF_GRAYED or MF_CHECKED), or MF_NOITEM.
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);

    // Shows the menu as a popup at the global position (x, y) and returns when it closes. Its
    // items are updated and send their commands through pWnd. With TPM_RETURNCMD the chosen
    // command is returned instead of sent (0 when none was chosen); otherwise TRUE when a
    // command was chosen.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CFrameWnd* pWnd);

    // The item's action (a popup's is its menu action); nullptr when there is none.
    QAction* GetMenuAction(UINT nItem, UINT nFlags) const;

    // The command id an action of a menu, tool bar or accelerator table carries; 0 for none.
    static UINT GetActionId(const QAction* pAction);
    // An action that carries the command id (its text set); a menu's own items are made so.
    static void SetActionId(QAction* pAction, UINT nID);
    // The frame that the menu's commands go to: the frame given to TrackPopupMenu while it
    // is open, else the frame whose menu bar shows it (or a menu it is a popup of); nullptr.
    static CFrameWnd* GetCommandWindow(const QMenu* pMenu);

private:
    QMenu* m_pMenu = nullptr;
    bool m_bOwned = false;
};
