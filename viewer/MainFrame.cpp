#include "viewer/MainFrame.h"

#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/QtString.h"

#include <QGuiApplication>
#include <QScreen>

CMainFrame::CMainFrame(QWidget* pParent)
    : CMDIFrameWnd(pParent)
{
    setWindowTitle(LoadQString(AFX_IDS_APP_TITLE));
    // Without a place of its own the window takes the desktop's default one: two thirds of the
    // screen's work area (not the few pixels that its empty contents ask for).
    if (const QScreen* pScreen = QGuiApplication::primaryScreen())
        resize(pScreen->availableGeometry().size() * 2 / 3);
}
