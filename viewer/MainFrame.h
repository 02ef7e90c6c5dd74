// The viewer's main window: the MDI frame whose children are the query windows. It carries the
// application's name as its title (and the workspace's, the framework's way) and opens at two
// thirds of the screen's work area unless a place is given; closing it ends the program (the
// application quits when its last window closes), after the workspace was asked.
#pragma once

#include "platform/qt/MDIFrameWnd.h"

class CMainFrame : public CMDIFrameWnd {
    Q_OBJECT

public:
    explicit CMainFrame(QWidget* pParent = nullptr);
};
