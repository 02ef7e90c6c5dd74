/*
 * Applies an update handler's calls to the QAction of a menu item, and runs the routing that leads
 * to them. DoUpdate sends the message to a target with this object as its payload; the handler
 * that answers calls back into Enable, SetCheck, SetRadio or SetText, and these look the action up
 * by position at each call, so m_nIndex must be current. Without a menu only m_bEnableChanged is
 * touched.
 */
#include "platform/qt/CmdUI.h"

#include "platform/qt/CmdTarget.h"
#include "platform/qt/Menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

// The menu item being updated (a popup's menu action for a popup item).
QAction* MenuItemOf(const CCmdUI& state)
{
    if (state.m_pMenu == nullptr)
        return nullptr;
    return state.m_pMenu->GetMenuAction(state.m_nIndex, MF_BYPOSITION);
}

// A radio item shows a dot: it is alone in a group of its own.
void SetRadioLook(QAction* pAction, bool bRadio)
{
    QActionGroup* pGroup = pAction->actionGroup();
    if (bRadio && pGroup == nullptr) {
        pGroup = new QActionGroup(pAction);
        // ExclusiveOptional lets a click switch the group's one item off again; plain exclusion
        // would hold it on.
        pGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        // The group's parent is the action itself, which marks it as made here: a group with
        // another parent is neither dissolved nor deleted below.
        pAction->setActionGroup(pGroup);
    } else if (!bRadio && pGroup != nullptr && pGroup->parent() == pAction) {
        pAction->setActionGroup(nullptr);
        delete pGroup;
    }
}

}  // namespace

void CCmdUI::Enable(BOOL bOn)
{
    if (QAction* pAction = MenuItemOf(*this))
        pAction->setEnabled(bOn != FALSE);
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck)
{
    QAction* pAction = MenuItemOf(*this);
    if (pAction == nullptr || pAction->menu() != nullptr)
        return;
    SetRadioLook(pAction, false);
    if (nCheck != 0 && !pAction->isCheckable())
        pAction->setCheckable(true);
    // Unchecking an item that was never checkable leaves it so.
    if (pAction->isCheckable())
        pAction->setChecked(nCheck != 0);
}

void CCmdUI::SetRadio(BOOL bOn)
{
    QAction* pAction = MenuItemOf(*this);
    if (pAction == nullptr || pAction->menu() != nullptr)
        return;
    if (bOn && !pAction->isCheckable())
        pAction->setCheckable(true);
    SetRadioLook(pAction, bOn != FALSE);
    if (pAction->isCheckable())
        pAction->setChecked(bOn != FALSE);
}

void CCmdUI::SetText(const QString& strText)
{
    QAction* pAction = MenuItemOf(*this);
    if (pAction != nullptr && pAction->text() != strText)
        pAction->setText(strText);
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    if (pTarget == nullptr)
        return FALSE;
    // Cleared for each update, so that an Enable for an earlier item does not count for this one.
    m_bEnableChanged = FALSE;
    const BOOL bResult = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this);
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info;
        Enable(pTarget->OnCmdMsg(m_nID, CN_COMMAND, &info));
    }
    return bResult;
}
