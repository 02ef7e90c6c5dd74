// LXViewer starts with its main window and ends cleanly: in this process when the main window
// closes, and as a program of its own on the signals that ask a program to end.
#include "platform/files/ChildProcess.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "support/BuiltProgram.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

TEST(ViewerAppTest, EndsWithZeroWhenItsMainWindowCloses)
{
    CLXViewerApp app;
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* pFrame = app.GetMainWnd();
    ASSERT_NE(pFrame, nullptr);
    EXPECT_TRUE(pFrame->isVisible());
    EXPECT_EQ(pFrame->windowTitle(), "LXViewer");
    {
        // Its boxes carry its name as title and are numbered.
        CMessageBoxRecorder recorder;
        AfxMessageBox(QStringLiteral("Text"), MB_OK, 5001);
        ASSERT_EQ(recorder.Boxes().size(), 1u);
        EXPECT_EQ(recorder.Boxes()[0].strTitle, "LXViewer");
        EXPECT_EQ(recorder.Boxes()[0].strText, "Notification # 5001:\n\nText");
    }
    QMetaObject::invokeMethod(pFrame, &QWidget::close, Qt::QueuedConnection);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.GetMainWnd(), nullptr);
}

// Whether the process catches the signal (its "SigCgt" mask in /proc).
bool Catches(pid_t pid, int nSignal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) != 0)
            continue;
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        return (mask >> (nSignal - 1)) & 1;
    }
    return false;
}

TEST(ViewerAppTest, TheProgramEndsWithZeroOnASignalToEnd)
{
    for (int nSignal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(nSignal);
        CChildProcess viewer;
        CChildProcess::SETUP setup;
        setup.argv = {BuiltProgram("viewer/LXViewer").string()};
        setup.env = CChildProcess::Environment({"QT_QPA_PLATFORM="});
        setup.env->push_back("QT_QPA_PLATFORM=offscreen");
        setup.input = CChildProcess::Input::null;
        setup.out = CChildProcess::Output::capture;
        setup.err = CChildProcess::Output::capture;
        ASSERT_TRUE(viewer.Start(setup)) << viewer.StartError();
        // The signal is sent once the program catches it; before that it would only kill it.
        const auto limit = std::chrono::steady_clock::now() + CChildProcess::kDefaultWait;
        while (!Catches(viewer.Pid(), nSignal) && viewer.IsRunning() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(viewer.Signal(nSignal)) << viewer.Err();
        EXPECT_EQ(viewer.Wait(), 0) << viewer.Err();
    }
}

} // namespace
