#include "viewer/ViewerApplication.h"

#include "viewer/LXViewerApp.h"

CViewerApplication::CViewerApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool CViewerApplication::notify(QObject* pReceiver, QEvent* pEvent)
{
    try {
        return QApplication::notify(pReceiver, pEvent);
    } catch (...) {
        CLXViewerApp::OnUnhandledException();
        return false;
    }
}
