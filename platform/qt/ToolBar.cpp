/*
 * Builds a row of actions from button tables kept by resource id, sends their clicks to the frame
 * as commands and refreshes them at command update. LoadToolBar finds a table registered earlier
 * and hands it to SetButtons, which makes the actions and watches their button widgets so that
 * hovering shows a prompt in the frame. m_buttons has an entry for each table row, separators
 * included, so an index means the same place in the table and in the update loop.
 */
#include "platform/qt/ToolBar.h"

#include "platform/qt/FrameWnd.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/Menu.h"
#include "platform/qt/QtString.h"
#include "platform/qt/ToolCmdUI.h"

#include <QAction>
#include <QEvent>
#include <QWidget>

#include <map>
#include <utility>

namespace {

std::map<UINT, std::vector<TOOLBUTTONDEF>>& ToolBarResources()
{
    // Created on first use, so tables can be registered during static initialisation in any order.
    static std::map<UINT, std::vector<TOOLBUTTONDEF>> resources;
    return resources;
}

}  // namespace

void RegisterToolBarResource(UINT nIDResource, std::vector<TOOLBUTTONDEF> buttons)
{
    // A second registration under the same id replaces the first table.
    ToolBarResources()[nIDResource] = std::move(buttons);
}

const std::vector<TOOLBUTTONDEF>* FindToolBarResource(UINT nIDResource)
{
    auto& resources = ToolBarResources();
    auto it = resources.find(nIDResource);
    return it == resources.end() ? nullptr : &it->second;
}

CToolBar::CToolBar(QWidget* pParent) : QToolBar(pParent)
{
    setMovable(true);
    setFloatable(true);
    setAllowedAreas(Qt::AllToolBarAreas);
}

CToolBar::~CToolBar() = default;

BOOL CToolBar::Create(CFrameWnd* pParentWnd, UINT nID, Qt::ToolBarArea area)
{
    if (pParentWnd == nullptr)
        return FALSE;
    m_nBarID = nID;
    // The name under which the window's state keeps the bar's place.
    setObjectName(QStringLiteral("toolbar%1").arg(nID));
    pParentWnd->addToolBar(area, this);
    AttachToFrame(pParentWnd);
    return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT nIDResource)
{
    const std::vector<TOOLBUTTONDEF>* pButtons = FindToolBarResource(nIDResource);
    // An unknown id returns FALSE and leaves the present buttons as they are.
    return pButtons != nullptr && SetButtons(*pButtons);
}

BOOL CToolBar::SetButtons(const std::vector<TOOLBUTTONDEF>& buttons)
{
    // Removes the old actions, so the bar can be loaded again without doubling its buttons.
    for (QAction* pAction : m_buttons) {
        removeAction(pAction);
        delete pAction;
    }
    m_buttons.clear();
    for (const TOOLBUTTONDEF& button : buttons) {
        QAction* pAction = nullptr;
        if (button.nID == ID_SEPARATOR) {
            pAction = addSeparator();
        } else {
            pAction = new QAction(button.icon, QString(), this);
            CMenu::SetActionId(pAction, button.nID);
            const QString strText = LoadQString(button.nID);
            // The tip is what follows the first line break: "Print the page\nPrint" gives "Print",
            // and a string without a break gives no tip.
            const qsizetype nNewLine = strText.indexOf(u'\n');
            const QString strTip = nNewLine < 0 ? QString() : strText.mid(nNewLine + 1);
            pAction->setText(strTip);
            pAction->setToolTip(strTip);
            // Copied by value because button refers into the caller's list, which may be gone when
            // the click comes.
            const UINT nCmd = button.nID;
            connect(pAction, &QAction::triggered, this, [this, nCmd] {
                // The frame is looked up at each click; without one the click does nothing.
                if (CFrameWnd* pFrame = GetDockingFrame())
                    pFrame->SendCommand(nCmd);
            });
            addAction(pAction);
            // The button widget exists only once the action has been added to the bar.
            if (QWidget* pButton = widgetForAction(pAction))
                pButton->installEventFilter(this);
        }
        m_buttons.push_back(pAction);
    }
    return TRUE;
}

UINT CToolBar::GetItemID(int nIndex) const
{
    QAction* pAction = GetButtonAction(nIndex);
    // A bad index also reads as ID_SEPARATOR, so the result alone does not tell the two apart.
    return pAction == nullptr || pAction->isSeparator() ? ID_SEPARATOR : CMenu::GetActionId(pAction);
}

int CToolBar::CommandToIndex(UINT nIDFind) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (GetItemID(i) == nIDFind)
            return i;
    }
    return -1;
}

QAction* CToolBar::GetButtonAction(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_buttons[static_cast<std::size_t>(nIndex)] : nullptr;
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    // One update object serves the whole loop, so its action and id are set afresh for each button
    // before DoUpdate.
    CToolCmdUI state;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_pAction = GetButtonAction(static_cast<int>(state.m_nIndex));
        state.m_nID = GetItemID(static_cast<int>(state.m_nIndex));
        if (state.m_nID != ID_SEPARATOR)
            state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}

BOOL CToolBar::IsBarVisible() const
{
    return isVisible();
}

bool CToolBar::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pEvent->type() == QEvent::Enter || pEvent->type() == QEvent::Leave) {
        CFrameWnd* pFrame = GetDockingFrame();
        auto* pButton = qobject_cast<QWidget*>(pWatched);
        // The event names just the widget, so the buttons are searched for the action it belongs
        // to. Entering shows that command's prompt; leaving puts the idle message back.
        for (QAction* pAction : m_buttons) {
            if (pFrame != nullptr && pButton != nullptr && widgetForAction(pAction) == pButton) {
                pFrame->SetTrackingPrompt(pEvent->type() == QEvent::Enter ? CMenu::GetActionId(pAction)
                                                                          : AFX_IDS_IDLEMESSAGE);
                break;
            }
        }
    }
    // The event is passed on, so the button still gets its own hover handling.
    return QToolBar::eventFilter(pWatched, pEvent);
}
