/*
 * Wraps QMenu in a handle-like class with command ids, and routes what the user does in a menu to
 * the frame it belongs to. The ids sit in the actions' data; command items and popups made here
 * are hooked, and their signals look up the frame at that moment by climbing from the menu through
 * its parents to a menu bar or a tracked popup. FindItem locates items by position or by command
 * for the item calls. TrackPopupMenu registers its menu in TrackedMenus before opening it, and
 * that entry decides both the receiving frame and who sends the command.
 */
#include "platform/qt/Menu.h"

#include "platform/qt/CommandIds.h"
#include "platform/qt/FrameWnd.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QVariant>

#include <map>
#include <utility>

namespace {

// A chain of popups never nests deeper than this; a cycle of menus ends here.
constexpr int kMaxMenuDepth = 32;

// The popups open in TrackPopupMenu and their frames.
std::map<const QMenu*, QPointer<CFrameWnd>>& TrackedMenus()
{
    static std::map<const QMenu*, QPointer<CFrameWnd>> menus;
    return menus;
}

// The popup menus that contain the action (its menus, or for a menu action the menus it is a
// popup of).
std::vector<QMenu*> MenusOf(const QAction* pAction)
{
    std::vector<QMenu*> menus;
    for (QObject* pObject : pAction->associatedObjects()) {
        if (auto* pMenu = qobject_cast<QMenu*>(pObject))
            menus.push_back(pMenu);
    }
    return menus;
}

// The tracked menu (TrackPopupMenu) that the menu belongs to, or nullptr.
const QMenu* TrackedRoot(const QMenu* pMenu, int nDepth = 0)
{
    if (pMenu == nullptr || nDepth > kMaxMenuDepth)
        return nullptr;
    if (TrackedMenus().count(pMenu) != 0)
        return pMenu;
    // Climbs through the menus that hold this one as a popup, so an item of a nested submenu also
    // leads to the tracked menu.
    for (QMenu* pParent : MenusOf(pMenu->menuAction())) {
        if (pParent != pMenu) {
            if (const QMenu* pRoot = TrackedRoot(pParent, nDepth + 1))
                return pRoot;
        }
    }
    return nullptr;
}

CFrameWnd* FrameOfBar(const QMenuBar* pBar)
{
    for (QWidget* pWidget = pBar->parentWidget(); pWidget != nullptr; pWidget = pWidget->parentWidget()) {
        if (auto* pFrame = qobject_cast<CFrameWnd*>(pWidget))
            return pFrame;
    }
    return nullptr;
}

CFrameWnd* CommandWindowOf(const QMenu* pMenu, int nDepth)
{
    if (pMenu == nullptr || nDepth > kMaxMenuDepth)
        return nullptr;
    // A tracked menu answers with the frame given to TrackPopupMenu, before its place in any menu
    // bar is looked at.
    if (auto it = TrackedMenus().find(pMenu); it != TrackedMenus().end())
        return it->second.data();
    // The menu action is associated with whatever shows this menu: a bar leads straight to its
    // frame, a parent popup is climbed.
    for (QObject* pObject : pMenu->menuAction()->associatedObjects()) {
        if (auto* pBar = qobject_cast<QMenuBar*>(pObject)) {
            if (CFrameWnd* pFrame = FrameOfBar(pBar))
                return pFrame;
        } else if (auto* pParent = qobject_cast<QMenu*>(pObject); pParent != nullptr && pParent != pMenu) {
            if (CFrameWnd* pFrame = CommandWindowOf(pParent, nDepth + 1))
                return pFrame;
        }
    }
    return nullptr;
}

CFrameWnd* CommandWindowOfAction(const QAction* pAction)
{
    for (QMenu* pMenu : MenusOf(pAction)) {
        if (CFrameWnd* pFrame = CommandWindowOf(pMenu, 0))
            return pFrame;
    }
    // A command item at the top of a menu bar.
    for (QObject* pObject : pAction->associatedObjects()) {
        if (auto* pBar = qobject_cast<QMenuBar*>(pObject))
            return FrameOfBar(pBar);
    }
    return nullptr;
}

// A highlighted item shows its prompt; a highlighted popup shows none.
void OnActionHovered(QAction* pAction)
{
    if (CFrameWnd* pFrame = CommandWindowOfAction(pAction))
        pFrame->OnMenuSelect(pAction->menu() != nullptr ? 0 : CMenu::GetActionId(pAction),
                             pAction->menu() != nullptr ? MF_POPUP : 0);
}

void OnActionTriggered(QAction* pAction)
{
    // A tracked popup's command is sent once TrackPopupMenu's loop has ended.
    for (QMenu* pMenu : MenusOf(pAction)) {
        // The signal arrives while exec is still running. Returning here leaves the sending to
        // TrackPopupMenu; otherwise the command would go out twice, and with TPM_RETURNCMD it
        // would go out though the caller wanted only the id.
        if (TrackedRoot(pMenu) != nullptr)
            return;
    }
    const UINT nID = CMenu::GetActionId(pAction);
    if (nID == 0)
        return;
    if (CFrameWnd* pFrame = CommandWindowOfAction(pAction))
        pFrame->SendCommand(nID);
}

bool AnyParentVisible(const QMenu* pMenu, int nDepth = 0)
{
    if (nDepth > kMaxMenuDepth)
        return false;
    for (QMenu* pParent : MenusOf(pMenu->menuAction())) {
        if (pParent != pMenu && (pParent->isVisible() || AnyParentVisible(pParent, nDepth + 1)))
            return true;
    }
    return false;
}

// Every popup made here updates its items through its frame when it is about to show, and
// gives the frame back its idle prompt when the last open menu of the chain closes.
void HookMenu(QMenu* pMenu)
{
    // The menu is both sender and context, so the hook ends with it. The frame is looked up at
    // each showing, since the menu may have been put into another bar since.
    QObject::connect(pMenu, &QMenu::aboutToShow, pMenu, [pMenu] {
        if (CFrameWnd* pFrame = CommandWindowOf(pMenu, 0)) {
            CMenu menu(pMenu);
            pFrame->OnInitMenuPopup(&menu);
        }
    });
    QObject::connect(pMenu, &QMenu::aboutToHide, pMenu, [pMenu] {
        // When a submenu closes back to its open parent, the prompt stays with the parent's items;
        // only the last menu to close reports MF_CLOSED.
        if (AnyParentVisible(pMenu))
            return;
        if (CFrameWnd* pFrame = CommandWindowOf(pMenu, 0))
            pFrame->OnMenuSelect(0, MF_CLOSED);
    });
    QObject::connect(pMenu->menuAction(), &QAction::hovered, pMenu,
                     [pMenu] { OnActionHovered(pMenu->menuAction()); });
}

void HookAction(QAction* pAction)
{
    QObject::connect(pAction, &QAction::triggered, pAction, [pAction] { OnActionTriggered(pAction); });
    QObject::connect(pAction, &QAction::hovered, pAction, [pAction] { OnActionHovered(pAction); });
}

void ApplyState(QAction* pAction, UINT nFlags)
{
    pAction->setEnabled((nFlags & (MF_GRAYED | MF_DISABLED)) == 0);
    if ((nFlags & MF_CHECKED) != 0) {
        pAction->setCheckable(true);
        pAction->setChecked(true);
    } else if (pAction->isCheckable()) {
        // Only items that are checkable already are unchecked; a plain item is not turned into a
        // checkable one.
        pAction->setChecked(false);
    }
}

QAction* MakeItem(QMenu* pMenu, UINT nFlags, UINT nID, const QString& strText)
{
    // The menu becomes the parent, by which RemoveMenu later recognises an item it has to delete.
    auto* pAction = new QAction(pMenu);
    if ((nFlags & MF_SEPARATOR) != 0) {
        pAction->setSeparator(true);
        return pAction;
    }
    pAction->setText(strText);
    CMenu::SetActionId(pAction, nID);
    ApplyState(pAction, nFlags);
    HookAction(pAction);
    return pAction;
}

void BuildItems(QMenu* pMenu, const std::vector<MENUITEMDEF>& items)
{
    for (const MENUITEMDEF& item : items) {
        if ((item.nFlags & MF_POPUP) != 0) {
            auto* pPopup = new QMenu(item.strText, pMenu);
            HookMenu(pPopup);
            BuildItems(pPopup, item.children);
            pPopup->menuAction()->setEnabled((item.nFlags & (MF_GRAYED | MF_DISABLED)) == 0);
            pMenu->addMenu(pPopup);
        } else {
            pMenu->addAction(MakeItem(pMenu, item.nFlags, item.nID, item.strText));
        }
    }
}

// The action of an item by command (searching the popups) or by position, and the menu it is in.
std::pair<QMenu*, QAction*> FindItem(QMenu* pMenu, UINT nItem, UINT nFlags, int nDepth = 0)
{
    if (pMenu == nullptr || nDepth > kMaxMenuDepth)
        return {nullptr, nullptr};
    const QList<QAction*> actions = pMenu->actions();
    // A position counts only in this menu, separators and popups included; only a command id is
    // searched for in the submenus.
    if ((nFlags & MF_BYPOSITION) != 0) {
        if (nItem >= static_cast<UINT>(actions.size()))
            return {nullptr, nullptr};
        return {pMenu, actions[static_cast<qsizetype>(nItem)]};
    }
    // The menu's own items come before those of its popups, so with the same id in both the outer
    // item wins. The menu returned is the one that holds the item, which may be a nested popup.
    for (QAction* pAction : actions) {
        if (pAction->menu() == nullptr && !pAction->isSeparator() && CMenu::GetActionId(pAction) == nItem)
            return {pMenu, pAction};
    }
    for (QAction* pAction : actions) {
        if (QMenu* pPopup = pAction->menu()) {
            if (auto found = FindItem(pPopup, nItem, nFlags, nDepth + 1); found.second != nullptr)
                return found;
        }
    }
    return {nullptr, nullptr};
}

UINT StateOf(const QAction* pAction)
{
    UINT nState = 0;
    if (!pAction->isEnabled())
        nState |= MF_GRAYED;
    if (pAction->isCheckable() && pAction->isChecked())
        nState |= MF_CHECKED;
    if (pAction->isSeparator())
        nState |= MF_SEPARATOR;
    if (pAction->menu() != nullptr)
        nState |= MF_POPUP;
    return nState;
}

}  // namespace

// The source is left empty and not owning, so its destructor deletes nothing and the menu keeps a
// single owner.
CMenu::CMenu(CMenu&& other) noexcept
    : m_pMenu(std::exchange(other.m_pMenu, nullptr)), m_bOwned(std::exchange(other.m_bOwned, false))
{
}

CMenu& CMenu::operator=(CMenu&& other) noexcept
{
    if (this != &other) {
        DestroyMenu();
        m_pMenu = std::exchange(other.m_pMenu, nullptr);
        m_bOwned = std::exchange(other.m_bOwned, false);
    }
    return *this;
}

CMenu::~CMenu()
{
    DestroyMenu();
}

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    const std::vector<MENUITEMDEF>* pItems = FindMenuResource(nIDResource);
    return pItems != nullptr && LoadMenuIndirect(*pItems);
}

BOOL CMenu::LoadMenuIndirect(const std::vector<MENUITEMDEF>& items)
{
    if (!CreatePopupMenu())
        return FALSE;
    BuildItems(m_pMenu, items);
    return TRUE;
}

BOOL CMenu::CreatePopupMenu()
{
    DestroyMenu();
    m_pMenu = new QMenu;
    m_bOwned = true;
    HookMenu(m_pMenu);
    return TRUE;
}

void CMenu::DestroyMenu()
{
    if (m_bOwned) {
        // An entry left behind could match a later menu at the same address. A menu that is not
        // owned is only let go of.
        TrackedMenus().erase(m_pMenu);
        delete m_pMenu;
    }
    m_pMenu = nullptr;
    m_bOwned = false;
}

QMenu* CMenu::Detach() noexcept
{
    m_bOwned = false;
    return std::exchange(m_pMenu, nullptr);
}

UINT CMenu::GetMenuItemCount() const
{
    // MF_NOITEM tells a missing menu from an empty one, which gives 0.
    return m_pMenu == nullptr ? MF_NOITEM : static_cast<UINT>(m_pMenu->actions().size());
}

UINT CMenu::GetMenuItemID(int nPos) const
{
    if (m_pMenu == nullptr || nPos < 0)
        return static_cast<UINT>(-1);
    auto [pMenu, pAction] = FindItem(m_pMenu, static_cast<UINT>(nPos), MF_BYPOSITION);
    // The result -1 stands for no item at the position as well as for a popup, which has no
    // command.
    if (pAction == nullptr || pAction->menu() != nullptr)
        return static_cast<UINT>(-1);
    return pAction->isSeparator() ? ID_SEPARATOR : GetActionId(pAction);
}

CMenu CMenu::GetSubMenu(int nPos) const
{
    if (m_pMenu == nullptr || nPos < 0)
        return CMenu();
    auto [pMenu, pAction] = FindItem(m_pMenu, static_cast<UINT>(nPos), MF_BYPOSITION);
    return CMenu(pAction != nullptr ? pAction->menu() : nullptr);
}

int CMenu::GetMenuString(UINT nIDItem, QString& rString, UINT nFlags) const
{
    auto [pMenu, pAction] = FindItem(m_pMenu, nIDItem, nFlags);
    rString = pAction != nullptr ? pAction->text() : QString();
    return static_cast<int>(rString.size());
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const
{
    auto [pMenu, pAction] = FindItem(m_pMenu, nID, nFlags);
    return pAction != nullptr ? StateOf(pAction) : MF_NOITEM;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT nIDNewItem, const QString& strNewItem)
{
    // The count is one past the last position, so InsertMenu finds no item to insert before and
    // appends: with three items, position 3.
    return InsertMenu(GetMenuItemCount(), nFlags | MF_BYPOSITION, nIDNewItem, strNewItem);
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT nIDNewItem, const QString& strNewItem)
{
    // Popups are refused: the parameters carry no menu to attach.
    if (m_pMenu == nullptr || (nFlags & MF_POPUP) != 0)
        return FALSE;
    QMenu* pInto = m_pMenu;
    QAction* pBefore = nullptr;
    if ((nFlags & MF_BYPOSITION) != 0) {
        const QList<QAction*> actions = m_pMenu->actions();
        if (nPosition < static_cast<UINT>(actions.size()))
            pBefore = actions[static_cast<qsizetype>(nPosition)];
    } else {
        auto [pMenu, pAction] = FindItem(m_pMenu, nPosition, MF_BYCOMMAND);
        if (pAction == nullptr)
            return FALSE;
        // Found by command, the item may sit in a submenu; the new one goes in there, right before
        // it.
        pInto = pMenu;
        pBefore = pAction;
    }
    pInto->insertAction(pBefore, MakeItem(pInto, nFlags, nIDNewItem, strNewItem));
    return TRUE;
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT nIDNewItem, const QString& strNewItem)
{
    auto [pMenu, pAction] = FindItem(m_pMenu, nPosition, nFlags);
    // Only command items can be changed, and only into command items; the hooks made by MakeItem
    // stay on the action and read the new id when it fires.
    if (pAction == nullptr || pAction->menu() != nullptr || pAction->isSeparator() ||
        (nFlags & (MF_POPUP | MF_SEPARATOR)) != 0)
        return FALSE;
    SetActionId(pAction, nIDNewItem);
    pAction->setText(strNewItem);
    ApplyState(pAction, nFlags);
    return TRUE;
}

BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags)
{
    auto [pMenu, pAction] = FindItem(m_pMenu, nPosition, nFlags);
    if (pAction == nullptr)
        return FALSE;
    pMenu->removeAction(pAction);
    // An item made for this menu goes with it; a popup's menu action belongs to the popup.
    if (pAction->parent() == pMenu && pAction->menu() == nullptr)
        delete pAction;
    return TRUE;
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags)
{
    auto [pMenu, pAction] = FindItem(m_pMenu, nPosition, nFlags);
    if (pAction == nullptr)
        return FALSE;
    // Read before RemoveMenu, after which the action may be deleted.
    QMenu* pPopup = pAction->menu();
    if (!RemoveMenu(nPosition, nFlags))
        return FALSE;
    if (pPopup != nullptr) {
        TrackedMenus().erase(pPopup);
        // Nested popups made by BuildItems are children of this one and go with it.
        delete pPopup;
    }
    return TRUE;
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable)
{
    // nEnable serves twice: its position flag steers the search, its grey flags give the new
    // state. The return value is the old state, MF_GRAYED or 0, or MF_NOITEM when nothing was
    // found.
    auto [pMenu, pAction] = FindItem(m_pMenu, nIDEnableItem, nEnable);
    if (pAction == nullptr)
        return MF_NOITEM;
    const UINT nPrevious = StateOf(pAction) & MF_GRAYED;
    pAction->setEnabled((nEnable & (MF_GRAYED | MF_DISABLED)) == 0);
    return nPrevious;
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck)
{
    auto [pMenu, pAction] = FindItem(m_pMenu, nIDCheckItem, nCheck);
    if (pAction == nullptr)
        return MF_NOITEM;
    const UINT nPrevious = StateOf(pAction) & MF_CHECKED;
    // The item is made checkable even for an uncheck, and stays so; StateOf reports a check only
    // for a checkable action.
    pAction->setCheckable(true);
    pAction->setChecked((nCheck & MF_CHECKED) != 0);
    return nPrevious;
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CFrameWnd* pWnd)
{
    // A menu that is already open through this call is refused, since TrackedMenus has room for
    // one frame per menu.
    if (m_pMenu == nullptr || pWnd == nullptr || TrackedMenus().count(m_pMenu) != 0)
        return FALSE;
    // The exec call runs an event loop in which the menu or the frame may be deleted; the
    // QPointers then turn null.
    QPointer<QMenu> pMenu = m_pMenu;
    QPointer<CFrameWnd> pFrame = pWnd;
    // Entered before exec, because aboutToShow already asks for the frame to update the items.
    TrackedMenus()[m_pMenu] = pFrame;
    QPointer<QAction> pChosen = m_pMenu->exec(QPoint(x, y));
    TrackedMenus().erase(pMenu.data());
    const UINT nID = pChosen != nullptr ? GetActionId(pChosen) : 0;
    if ((nFlags & TPM_RETURNCMD) != 0)
        return static_cast<BOOL>(nID);
    if (nID == 0)
        return FALSE;
    if (pFrame != nullptr)
        pFrame->SendCommand(nID);
    return TRUE;
}

QAction* CMenu::GetMenuAction(UINT nItem, UINT nFlags) const
{
    return FindItem(m_pMenu, nItem, nFlags).second;
}

UINT CMenu::GetActionId(const QAction* pAction)
{
    if (pAction == nullptr)
        return 0;
    bool bOk = false;
    // Data that is absent or not a number gives 0, the value that OnActionTriggered and
    // TrackPopupMenu treat as no command.
    const uint nID = pAction->data().toUInt(&bOk);
    return bOk ? static_cast<UINT>(nID) : 0;
}

void CMenu::SetActionId(QAction* pAction, UINT nID)
{
    pAction->setData(QVariant(static_cast<uint>(nID)));
}

CFrameWnd* CMenu::GetCommandWindow(const QMenu* pMenu)
{
    return CommandWindowOf(pMenu, 0);
}
