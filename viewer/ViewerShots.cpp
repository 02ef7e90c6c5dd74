// lxviewershots: pictures of the viewer's windows, rendered offscreen, for people to look at
// (scripts/screenshots builds and runs it). It starts the viewer as LXViewer does, on Qt's
// offscreen platform and in the sandbox that LEXVAN_ROOT names (it refuses to run without one,
// so that no user's settings are read or written), grabs each window and writes it as a PNG
// into the folder given, printing each file's path.
//   lxviewershots FOLDER
#include "platform/qt/MessageBoxService.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/ViewerStrings.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// One picture: what brings the window up and hands it to take (nullptr when it cannot be had).
// A modal window is taken from inside its own loop and then closed, so that the call returns.
struct SHOT {
    const char* pszName; // the file's name without ".png"
    std::function<void(CLXViewerApp& app, const std::function<void(QWidget*)>& take)> show;
};

// Takes the modal window that the call brings up, once its loop runs, and closes it. The timer
// lives as long as the call: it looks again at each turn of the call's loop until the window is
// up, and never fires after the call has returned.
void TakeModal(const std::function<void()>& call, const std::function<void(QWidget*)>& take)
{
    bool bTaken = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* pModal = QApplication::activeModalWidget();
        if (!pModal) {
            timer.start(0);
            return;
        }
        take(pModal);
        bTaken = true;
        pModal->close();
    });
    timer.start(0);
    call();
    if (!bTaken)
        take(nullptr);
}

const SHOT g_aShots[] = {
    {"main-window", [](CLXViewerApp& app, const auto& take) { take(app.GetMainWnd()); }},
    // A numbered box with the error icon over the main window.
    {"message-box",
     [](CLXViewerApp&, const auto& take) {
         TakeModal([] { AfxMessageBox(IDP_SOCKETS_INIT_FAILED, MB_ICONHAND); }, take);
     }},
    {"about-box", [](CLXViewerApp& app, const auto& take) { TakeModal([&app] { app.OnAppAbout(); }, take); }},
};

// Qt's offscreen platform warns that it cannot hand size hints to a window manager it does not
// have, for every dialog: that warning says nothing about the pictures.
QtMessageHandler g_pfnQtMessages = nullptr;
void QuietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& strMessage)
{
    if (strMessage == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (g_pfnQtMessages)
        g_pfnQtMessages(type, context, strMessage);
}

int Usage(FILE* pf)
{
    std::fputs("usage: lxviewershots FOLDER\n"
               "Writes PNG pictures of the viewer's windows, rendered offscreen, into FOLDER (made\n"
               "when missing) and prints their paths. LEXVAN_ROOT must name a sandbox folder.\n",
               pf);
    return pf == stdout ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return Usage(stdout);
    if (argc != 2 || argv[1][0] == '-')
        return Usage(stderr);
    const char* pszRoot = std::getenv("LEXVAN_ROOT");
    if (!pszRoot || !*pszRoot) {
        std::fputs("lxviewershots: LEXVAN_ROOT must name a sandbox folder\n", stderr);
        return 2;
    }
    // Never on the user's display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_pfnQtMessages = qInstallMessageHandler(QuietQtMessages);
    QApplication application(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "lxviewershots: cannot make the folder %s\n", argv[1]);
        return 1;
    }

    CLXViewerApp theApp;
    // The folder is this program's word, not a workspace for the viewer to open.
    theApp.SetArguments({QString::fromLocal8Bit(argv[0])});
    if (!theApp.InitInstance()) {
        std::fputs("lxviewershots: the viewer did not start\n", stderr);
        return 1;
    }
    // What the windows show once their events (layout, polish, posted notices) are handled.
    QApplication::processEvents();
    int nStatus = 0;
    for (const SHOT& shot : g_aShots) {
        shot.show(theApp, [&](QWidget* pWindow) {
            const QPixmap picture = pWindow ? pWindow->grab() : QPixmap();
            const QString strPath = folder.absoluteFilePath(QString::fromLatin1(shot.pszName) + ".png");
            if (picture.isNull() || !picture.save(strPath, "PNG")) {
                std::fprintf(stderr, "lxviewershots: no picture of %s\n", shot.pszName);
                nStatus = 1;
                return;
            }
            std::printf("%s (%dx%d)\n", strPath.toLocal8Bit().constData(), picture.width(), picture.height());
        });
    }
    theApp.ExitInstance();
    return nStatus;
}
