#include "viewer/ViewerApplication.h"

#include "platform/base/LargeBlocks.h"
#include "viewer/LXViewerApp.h"

namespace {

// Before Qt's own first blocks: the windows' lists of a million rows grow by remapping.
int& MappedLargeBlocks(int& argc)
{
    UseMappedLargeBlocks();
    return argc;
}

} // namespace

CViewerApplication::CViewerApplication(int& argc, char** argv) : QApplication(MappedLargeBlocks(argc), argv) {}

bool CViewerApplication::notify(QObject* pReceiver, QEvent* pEvent)
{
    try {
        return QApplication::notify(pReceiver, pEvent);
    } catch (...) {
        CLXViewerApp::OnUnhandledException();
        return false;
    }
}
