#include "viewer/MainFrame.h"

#include "platform/qt/CommandIds.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "viewer/HelpPages.h"
#include "viewer/LXDoc.h"
#include "viewer/WorkspaceStrings.h"

#include <QGuiApplication>
#include <QScreen>

CMainFrame::CMainFrame(QWidget* pParent)
    : CMDIFrameWnd(pParent)
{
    RegisterWorkspaceStrings();
    setWindowTitle(LoadQString(AFX_IDS_APP_TITLE));
    // Without a place of its own the window takes the desktop's default one: two thirds of the
    // screen's work area (not the few pixels that its empty contents ask for).
    if (const QScreen* pScreen = QGuiApplication::primaryScreen())
        resize(pScreen->availableGeometry().size() * 2 / 3);
    // Help Topics and the help key open the support page.
    OnCommand(ID_HELP_FINDER, [] { CHelpPages::OpenSupportPage(); });
    OnCommand(ID_HELP, [] { CHelpPages::OpenSupportPage(); });
}

void CMainFrame::OnNotice(UINT nMsg, WPARAM, LPARAM)
{
    if (nMsg == WM_LX_MESSAGES_LOST)
        AfxMessageBox(IDP_MESSAGES_LOST, MB_OK | MB_ICONERROR);
}
