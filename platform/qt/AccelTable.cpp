/*
 * Keeps accelerator tables by resource id in one static map, without a lock, and turns a table
 * into shortcuts on a window. Install makes a QAction for each usable entry, and triggering it
 * sends the entry's command to the frame. The window owns the actions while the table object holds
 * guarded pointers to them, so either may go first.
 */
#include "platform/qt/AccelTable.h"

#include "platform/qt/FrameWnd.h"
#include "platform/qt/Menu.h"

#include <QAction>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

#include <map>
#include <set>
#include <utility>

namespace {

std::map<UINT, std::vector<ACCELDEF>>& AcceleratorResources()
{
    static std::map<UINT, std::vector<ACCELDEF>> resources;
    return resources;
}

}  // namespace

void RegisterAcceleratorResource(UINT nIDResource, std::vector<ACCELDEF> table)
{
    AcceleratorResources()[nIDResource] = std::move(table);
}

const std::vector<ACCELDEF>* FindAcceleratorResource(UINT nIDResource)
{
    auto& resources = AcceleratorResources();
    auto it = resources.find(nIDResource);
    // The pointer survives later registrations of other ids, since map nodes do not move;
    // registering the same id again replaces the vector's contents behind it.
    return it == resources.end() ? nullptr : &it->second;
}

CAccelTable::~CAccelTable()
{
    Remove();
}

BOOL CAccelTable::Install(QWidget* pWindow, CFrameWnd* pSink, const std::vector<ACCELDEF>& table)
{
    // Comes before the argument check, so a failed Install also leaves no keys.
    Remove();
    if (pWindow == nullptr || pSink == nullptr)
        return FALSE;
    QPointer<CFrameWnd> pFrame = pSink;
    std::set<int> keys;
    for (const ACCELDEF& accel : table) {
        const QKeyCombination combination(accel.modifiers, static_cast<Qt::Key>(accel.nKey));
        // A zero command is skipped before its key is recorded: of F5 with 0 and then F5 with 7,
        // the second is installed.
        if (accel.nCmd == 0 || !keys.insert(combination.toCombined()).second)
            continue;
        auto* pAction = new QAction(pWindow);
        pAction->setShortcut(QKeySequence(combination));
        pAction->setShortcutContext(Qt::WindowShortcut);
        CMenu::SetActionId(pAction, accel.nCmd);
        const UINT nCmd = accel.nCmd;
        QObject::connect(pAction, &QAction::triggered, pAction, [pFrame, nCmd] {
            if (pFrame != nullptr)
                pFrame->SendCommand(nCmd);
        });
        pWindow->addAction(pAction);
        m_actions.push_back(pAction);
    }
    return TRUE;
}

void CAccelTable::Remove()
{
    for (const QPointer<QAction>& pAction : m_actions)
        delete pAction.data();
    m_actions.clear();
}

std::vector<QAction*> CAccelTable::Actions() const
{
    std::vector<QAction*> actions;
    for (const QPointer<QAction>& pAction : m_actions) {
        if (pAction != nullptr)
            actions.push_back(pAction.data());
    }
    return actions;
}
