// LXViewer starts with its main window and ends cleanly: in this process when the main window
// closes, and as a program of its own on the signals that ask a program to end.
#include "core/LogMsg.h"
#include "platform/files/ChildProcess.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "ViewerProcess.h"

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
        // The texts of a message's fields are there from the start (the lists show them).
        CLogMsg msg;
        msg.m_ulType = _LX_WARNING;
        WCHAR szText[FIELD_TEXT_CCH];
        EXPECT_EQ(std::u16string(msg.GetFieldText(fieldType, szText)), u"WARN");
    }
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

TEST(ViewerAppTest, TheProgramEndsWithZeroOnASignalToEnd)
{
    for (int nSignal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(nSignal);
        CChildProcess viewer;
        ASSERT_TRUE(StartViewer(viewer)) << viewer.StartError();
        // The signal is sent once the program catches it; before that it would only kill it.
        ASSERT_TRUE(WaitUntilItCatches(viewer, nSignal)) << viewer.Err();
        ASSERT_TRUE(viewer.Signal(nSignal)) << viewer.Err();
        EXPECT_EQ(viewer.Wait(), 0) << viewer.Err();
    }
}

} // namespace
