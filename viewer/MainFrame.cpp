#include "viewer/MainFrame.h"

#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/QtString.h"

CMainFrame::CMainFrame(QWidget* pParent)
    : QMainWindow(pParent)
{
    setWindowTitle(LoadQString(AFX_IDS_APP_TITLE));
}
