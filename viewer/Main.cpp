// LXViewer: the message viewer.
#include "viewer/LXViewerApp.h"
#include "viewer/ViewerApplication.h"

// theApp is declared after application, so it is destroyed first. A failed start returns 1.
int main(int argc, char** argv)
{
    CViewerApplication application(argc, argv);
    CLXViewerApp theApp;
    if (!theApp.InitInstance())
        return 1;
    return theApp.Run();
}
