// LXViewer: the message viewer.
#include "viewer/LXViewerApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    CLXViewerApp theApp;
    if (!theApp.InitInstance())
        return 1;
    return theApp.Run();
}
