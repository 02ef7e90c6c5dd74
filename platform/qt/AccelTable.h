// Accelerator tables: keys of a window that send commands. A table is a list of (key,
// modifiers, command); installed on a window, each key sends its command through a frame as a
// menu item would (the command's update is asked first: a disabled command does nothing). The
// keys work while the window is the active one, and not while a modal dialog is up. A key
// listed twice keeps its first command. Tables are registered by resource id like menus.
#pragma once

#include "platform/base/WinTypes.h"

#include <QAction>
#include <QPointer>
#include <Qt>

#include <vector>

class CFrameWnd;

class QWidget;

struct ACCELDEF {
    int nKey = 0;                                   // a Qt::Key
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    UINT nCmd = 0;
};

void RegisterAcceleratorResource(UINT nIDResource, std::vector<ACCELDEF> table);
const std::vector<ACCELDEF>* FindAcceleratorResource(UINT nIDResource);

class CAccelTable {
public:
    CAccelTable() = default;
    CAccelTable(const CAccelTable&) = delete;
    CAccelTable& operator=(const CAccelTable&) = delete;
    ~CAccelTable();

    // Replaces the installed keys with the table's, on pWindow, sending through pSink.
    BOOL Install(QWidget* pWindow, CFrameWnd* pSink, const std::vector<ACCELDEF>& table);
    // Removes the keys.
    void Remove();

    // The keys' actions, in the table's order (for tests and for help texts).
    std::vector<QAction*> Actions() const;

private:
    // The window owns them too: one destroyed with it is not deleted again.
    std::vector<QPointer<QAction>> m_actions;
};
