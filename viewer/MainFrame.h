// The viewer's main window: the MDI frame whose children are the query windows. It carries the
// application's name as its title (and the workspace's, the framework's way) and opens at two
// thirds of the screen's work area unless a place is given; closing it ends the program (the
// application quits when its last window closes), after the workspace was asked. The viewer's
// posted notices come to it (NoticeId).
#pragma once

#include "platform/qt/MDIFrameWnd.h"
#include "platform/qt/NoticeTarget.h"

class CMainFrame : public CMDIFrameWnd, public CNoticeTarget {
    Q_OBJECT

public:
    explicit CMainFrame(QWidget* pParent = nullptr);

    // WM_LX_MESSAGES_LOST: the box that received messages were lost.
    void OnNotice(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
};
