#include "viewer/LXViewerApp.h"

#include "platform/base/TimeText.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/LocaleTimeText.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "viewer/MainFrame.h"
#include "viewer/ViewerStrings.h"

#include <QApplication>

#include <csignal>

CLXViewerApp::CLXViewerApp() = default;

CLXViewerApp::~CLXViewerApp()
{
    CMessageBoxService::SetTextFilter(nullptr);
    SetDefaultTimeTextFunction(nullptr);
}

BOOL CLXViewerApp::InitInstance()
{
    // A signal that ends the program is caught from the start; without the pipe the program
    // still runs, ended by the signal's own action.
    m_quitOnSignal.Open({SIGTERM, SIGINT, SIGHUP});
    RegisterFrameworkStrings();
    RegisterViewerStrings();
    QCoreApplication::setApplicationName(LoadQString(AFX_IDS_APP_TITLE));
    CMessageBoxService::SetTextFilter(&CLXViewerApp::DoMessageBox);
    SetDefaultTimeTextFunction(&LocaleTimeText);

    m_pMainFrame = std::make_unique<CMainFrame>();
    m_pMainFrame->show();
    return TRUE;
}

int CLXViewerApp::Run()
{
    const int nLoop = QApplication::exec();
    const int nExit = ExitInstance();
    return nLoop != 0 ? nLoop : nExit;
}

int CLXViewerApp::ExitInstance()
{
    m_pMainFrame.reset();
    return 0;
}

CMainFrame* CLXViewerApp::GetMainWnd() const
{
    return m_pMainFrame.get();
}

QString CLXViewerApp::DoMessageBox(const QString& strText, UINT, UINT nIDHelp)
{
    if (nIDHelp < NUMBERED_HELP_ID_FIRST || nIDHelp >= NUMBERED_HELP_ID_END)
        return strText;
    return QString::asprintf(LoadQString(IDS_NOTIFICATION_HEADER).toUtf8().constData(), static_cast<int>(nIDHelp),
                             strText.toUtf8().constData());
}
