// The viewer application's settings, the local server's last-known-good values, the socket
// error and version texts, and the fault report: each test under a sandbox LEXVAN_ROOT of its own.
#include "core/XErrors.h"
#include "platform/base/WinError.h"
#include "platform/files/ChildProcess.h"
#include "platform/files/FaultReport.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/registry/RegistryHelpers.h"
#include "support/TestFolder.h"
#include "support/TestRoot.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "ViewerProcess.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char16_t* kSettingsKey = u"Software\\Tandrel\\LXViewer\\Settings";
constexpr const char16_t* kLKGKey = u"SOFTWARE\\Tandrel\\Lexvan\\LKG";
constexpr auto kWait = std::chrono::seconds(30);

// Each test gets a new, empty registry, because m_testRoot sets LEXVAN_ROOT while the fixture is
// being constructed, before the test body makes a viewer application.
class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a folder LEXVAN_ROOT would keep its earlier value, and the test would work on
        // settings shared with other tests; it stops here instead.
        ASSERT_FALSE(m_root.empty());
    }

    // A value that cannot be read gives nullopt, so comparing it with an expected number fails
    // even when that number is 0.
    static std::optional<DWORD> StoredNumber(const char16_t* pszValue)
    {
        DWORD dw = 0;
        if (GetRegValue(&dw, HKEY_CURRENT_USER, kSettingsKey, pszValue) != ERROR_SUCCESS)
            return std::nullopt;
        return dw;
    }

    // Starts the program, lets the test change it, closes its main window and runs to the end.
    template <class F>
    static void RunProgram(F&& whileRunning)
    {
        CLXViewerApp app;
        ASSERT_TRUE(app.InitInstance());
        whileRunning(app);
        // Queued, so that the close is handled by the event loop that Run starts and not before
        // it. An ASSERT that fails above leaves just this helper, not the calling test.
        QMetaObject::invokeMethod(app.GetMainWnd(), &QWidget::close, Qt::QueuedConnection);
        EXPECT_EQ(app.Run(), 0);
    }

    CTestRoot m_testRoot{"lxviewer-settings"};
    // Refers into m_testRoot, so it must stay declared after it.
    const std::filesystem::path& m_root = m_testRoot.Path();
};

TEST_F(AppSettingsTest, AFirstStartWritesTheDefaultsAtExit)
{
    QRect rcWindow;
    RunProgram([&rcWindow](CLXViewerApp& app) {
        EXPECT_EQ(app.m_rcMain.left, -1);
        EXPECT_TRUE(app.m_strLastWorkspace.empty());
        EXPECT_TRUE(app.m_bHexUserTypes && app.m_bShowIcons && app.m_bLoadLastWorkspace && app.m_bReconnect);
        EXPECT_FALSE(app.m_bMaximized || app.m_bUnattended || app.m_bGridLines);
        EXPECT_EQ(app.m_dwFindFlags, 0x87Fu);
        EXPECT_NE(app.m_dwVersion, 0u);
        rcWindow = app.GetMainWnd()->geometry();
    });
    // Four bits are set (0x800, 0x40, 0x10 and 0x8), as many as the settings found TRUE above;
    // 0x1, the maximised bit, is clear.
    EXPECT_EQ(StoredNumber(u"Flags"), 0x858u);
    // The window's place when it closed, to come back at the next start.
    EXPECT_EQ(StoredNumber(u"Left"), static_cast<DWORD>(rcWindow.left()));
    EXPECT_EQ(StoredNumber(u"Top"), static_cast<DWORD>(rcWindow.top()));
    // Right and bottom are stored as left plus width and top plus height, one more than
    // QRect::right() and bottom() give: left 100 and width 900 store 1000, while right() is 999.
    EXPECT_EQ(StoredNumber(u"Right"), static_cast<DWORD>(rcWindow.left() + rcWindow.width()));
    EXPECT_EQ(StoredNumber(u"Bottom"), static_cast<DWORD>(rcWindow.top() + rcWindow.height()));
    // Starts as "x", so the empty text expected below can only come from the read.
    WCHAR sz[8] = {u'x'};
    DWORD cb = sizeof sz;
    ASSERT_EQ(GetRegStringW(sz, HKEY_CURRENT_USER, kSettingsKey, u"Last workspace", &cb), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(sz), u"");
}

TEST_F(AppSettingsTest, FlagsAreDecodedBitByBitAndTheUnusedBitIsDropped)
{
    struct Case {
        DWORD dwStored;
        DWORD dwWritten;
    };
    // Bit 0x80 is lost on the way through: 0xFFE becomes 0xF7E, and 0x80 alone becomes 0. Bits
    // above 0x800 are dropped too, so 0xFFFFFFFF comes back as 0xF7F.
    for (const Case& c : {Case{0xFFE, 0xF7E}, Case{0x80, 0}, Case{0x1, 0x1}, Case{0xFFFFFFFF, 0xF7F}}) {
        SCOPED_TRACE(c.dwStored);
        ASSERT_EQ(SetRegValue(HKEY_CURRENT_USER, kSettingsKey, u"Flags", c.dwStored, TRUE), ERROR_SUCCESS);
        // Loading and saving need no window, so InitInstance is not called, and the flags written
        // come straight from those loaded.
        CLXViewerApp app;
        app.LoadSettings();
        EXPECT_EQ(app.m_bMaximized, (c.dwStored & 0x1) != 0);
        EXPECT_EQ(app.m_bFullPathProcess, (c.dwStored & 0x400) != 0);
        app.SaveSettings();
        EXPECT_EQ(StoredNumber(u"Flags"), c.dwWritten);
    }
}

TEST_F(AppSettingsTest, TheMainWindowOpensMaximisedWhenItClosedSo)
{
    // The two values differ in bit 0x1 alone. Finding the same value after the exit shows that the
    // window's state at closing was written back and the other flags were kept.
    for (DWORD dwFlags : {0x858u, 0x859u}) {
        SCOPED_TRACE(dwFlags);
        ASSERT_EQ(SetRegValue(HKEY_CURRENT_USER, kSettingsKey, u"Flags", dwFlags, TRUE), ERROR_SUCCESS);
        RunProgram([dwFlags](CLXViewerApp& app) {
            EXPECT_EQ(app.GetMainWnd()->isMaximized(), (dwFlags & 0x1) != 0);
            EXPECT_TRUE(app.GetMainWnd()->isVisible());
        });
        EXPECT_EQ(StoredNumber(u"Flags"), dwFlags);
    }
}

TEST_F(AppSettingsTest, TheWindowAndTheLastWorkspaceComeBack)
{
    ASSERT_EQ(SetRegValue(HKEY_CURRENT_USER, kSettingsKey, u"Left", 10u, TRUE), ERROR_SUCCESS);
    ASSERT_EQ(SetRegValue(HKEY_CURRENT_USER, kSettingsKey, u"Bottom", 700u, TRUE), ERROR_SUCCESS);
    ASSERT_EQ(SetRegValue(HKEY_CURRENT_USER, kSettingsKey, u"Last workspace", u"/w/last.lxw", TRUE), ERROR_SUCCESS);
    CLXViewerApp app;
    app.LoadSettings();
    EXPECT_EQ(app.m_rcMain.left, 10);
    // Top was never stored and reads as 0 once other places exist, whereas a first start, with
    // none stored, has -1 in left.
    EXPECT_EQ(app.m_rcMain.top, 0);
    EXPECT_EQ(app.m_rcMain.bottom, 700);
    EXPECT_EQ(app.m_strLastWorkspace, u"/w/last.lxw");
    // A negative place, as on a screen left of the main one, must survive storage as a DWORD: -5
    // is kept as 0xFFFFFFFB and has to be read back signed.
    app.m_rcMain = {-5, 20, 800, 600};
    app.m_strLastWorkspace = u"/w/other.lxw";
    app.SaveSettings();
    // A second object, so the values checked come from the registry and not from the members just
    // set.
    CLXViewerApp again;
    again.LoadSettings();
    EXPECT_EQ(again.m_rcMain.left, -5);
    EXPECT_EQ(again.m_rcMain.right, 800);
    EXPECT_EQ(again.m_strLastWorkspace, u"/w/other.lxw");
}

TEST_F(AppSettingsTest, TheSettingsFileAfterExitHoldsTheNineRecentFiles)
{
    RunProgram([](CLXViewerApp& app) {
        for (int i = 0; i <= 10; ++i)
            app.GetRecentFileList().Add(u"/w/ws" + ToU16String(QString::number(i)) + u".lxw");
        // The same path again moves up; the oldest two fell off.
        app.GetRecentFileList().Add(u"/w/ws5.lxw");
    });
    // The registry is kept as folders with lower-case key names, and the values of a key are in
    // its .values file.
    const std::string strText =
        ReadFileText(m_root / "registry/user/software/tandrel/lxviewer/recent file list/.values");
    // Newest first. Adding ws0 to ws10 makes eleven paths, of which nine stay, ws10 down to ws2;
    // ws5, added again, then moves to the front. The search in the file shows only that each is
    // there; the order is checked on the reloaded list.
    const char* const aExpected[] = {"ws5", "ws10", "ws9", "ws8", "ws7", "ws6", "ws4", "ws3", "ws2"};
    for (const char* psz : aExpected)
        EXPECT_NE(strText.find(std::string("/w/") + psz + ".lxw"), std::string::npos) << psz << "\n" << strText;
    for (const char* psz : {"/w/ws0.lxw", "/w/ws1.lxw", "File10"})
        EXPECT_EQ(strText.find(psz), std::string::npos) << psz;

    CLXViewerApp app;
    app.LoadSettings();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(app.GetRecentFileList()[i], u"/w/" + ToU16String(QString::fromLatin1(aExpected[i])) + u".lxw") << i;
    // Removing a place moves the later ones up and leaves the last place unused, also on disk.
    app.GetRecentFileList().Remove(0);
    EXPECT_EQ(app.GetRecentFileList()[0], u"/w/ws10.lxw");
    EXPECT_TRUE(app.GetRecentFileList()[8].empty());
    app.SaveSettings();
    // Eight paths are left after the removal, so saving must delete the stored ninth value, or the
    // old last path would come back at the next load.
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, u"Software\\Tandrel\\LXViewer\\Recent File List", u"File9"));
}

TEST_F(AppSettingsTest, TheLocalServersLastKnownGoodValues)
{
    struct Case {
        const char* pszName;
        std::optional<DWORD> port;
        std::optional<std::u16string> address;
        DWORD dwPort;
        std::u16string strAddress;
    };
    // The port decides whether there is a server: without one the address is ignored. With a port,
    // an address that is missing, empty or too long (here 300 characters) gives way to 127.0.0.1.
    const Case aCases[] = {
        {"no server", std::nullopt, std::nullopt, 0, u""},
        {"address without port", std::nullopt, u"127.0.0.2", 0, u""},
        {"port without address", 4711u, std::nullopt, 4711, u"127.0.0.1"},
        {"empty address", 4711u, u"", 4711, u"127.0.0.1"},
        {"both", 5000u, u"127.0.0.2", 5000, u"127.0.0.2"},
        {"address too long", 5000u, std::u16string(300, u'a'), 5000, u"127.0.0.1"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // The cases share one sandbox, so the values of the case before must go, or "port without
        // address" could find an older address.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kLKGKey);
        if (c.port) {
            ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, kLKGKey, u"Port", *c.port, TRUE), ERROR_SUCCESS);
        }
        if (c.address) {
            ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, kLKGKey, u"IP address", c.address->c_str(), TRUE), ERROR_SUCCESS);
        }
        CLXViewerApp app;
        app.ReadLastKnownGood();
        EXPECT_EQ(app.m_dwLKGPort, c.dwPort);
        EXPECT_EQ(std::u16string(app.m_szLKGAddress), c.strAddress);
    }
}

TEST(AppTextsTest, SocketErrorTexts)
{
    struct Case {
        LONG lCode;
        const char* pszText;
    };
    // Three codes for damaged data share one text. The save codes, 0 and 10061 have no text of
    // their own and get the unknown one.
    const Case aCases[] = {
        {XERR_HEADER, "socket received corrupted data"}, {XERR_CORRUPT, "socket received corrupted data"},
        {XERR_SIGNATURE, "socket received corrupted data"}, {XERR_MEMORY, "out of memory"},
        {XERR_SEND, "socket send error"},                 {XERR_PROTOCOL, "protocol error"},
        {XERR_VERSION, "invalid version for this request"}, {XERR_RECEIVE, "socket receive error"},
        {XERR_CONNECT, "socket connection attempt failed"}, {XERR_CREATE, "socket creation error"},
        {XERR_UNKNOWN, "unknown socket error"},           {-9, "unknown socket error"},
        {XERR_SAVE_FAILED, "unknown socket error"},       {XERR_SAVE_RESTORE_FAILED, "unknown socket error"},
        {0, "unknown socket error"},                      {10061, "unknown socket error"},
    };
    CLXViewerApp app;   // its texts are in the table
    for (const Case& c : aCases) {
        // Filled beforehand, so a code for which the text was left untouched would show up as
        // "old".
        QString strText = QStringLiteral("old");
        CLXViewerApp::GetSocketErrorText(strText, c.lCode);
        EXPECT_EQ(strText, QString::fromUtf8(c.pszText)) << c.lCode;
    }
}

TEST(AppTextsTest, TheAboutBoxsVersionLine)
{
    CLXViewerApp app;
    EXPECT_EQ(CLXViewerApp::GetVersionLine(0x03000005), "Version 3.0.0");
    // The top three bytes are shown in decimal and the lowest is left out: 0x01022C04 is 1, 2 and
    // 0x2C, which is 44, without the 04. A version of 0 counts as not available.
    EXPECT_EQ(CLXViewerApp::GetVersionLine(0x01022C04), "Version 1.2.44");
    EXPECT_EQ(CLXViewerApp::GetVersionLine(0xFFFFFFFF), "Version 255.255.255");
    EXPECT_EQ(CLXViewerApp::GetVersionLine(0), "(Version information not available)");
}

// An object whose handler of user events throws.
class CThrowingObject : public QObject {
public:
    // Throws out of event(), so the exception passes up into the code that delivers Qt's events,
    // as one from a real handler would.
    bool event(QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::User)
            throw std::runtime_error("thrown by a handler");
        return QObject::event(pEvent);
    }
};

TEST(AppTextsTest, AnExceptionThatReachesTheEventLoopShowsTheFaultBoxOnce)
{
    CLXViewerApp app;
    // InitInstance is not run here, so the filter that gives the viewer's boxes their text is set
    // by hand.
    CMessageBoxService::SetTextFilter(&CLXViewerApp::DoMessageBox);
    CMessageBoxRecorder recorder;
    CThrowingObject object;
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    // A second event that throws too: the count of one box below shows that the fault is reported
    // once, not once for each exception.
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&object, QEvent::User);
    ASSERT_EQ(recorder.Boxes().size(), 1u);
    const QString strText = recorder.Boxes()[0].strText;
    EXPECT_TRUE(strText.startsWith("Notification # 5003:\n\nAn unhandled exception of type e06d7363 has occurred in LXViewer."))
        << strText.toStdString();
    EXPECT_EQ(recorder.Boxes()[0].nIcon, MB_ICONSTOP);
    EXPECT_EQ(recorder.Boxes()[0].nIDHelp, 5003u);
    // Then the event loop ends with exit code 1 (2 from the guard when it does not end).
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    guard.start(kWait);
    EXPECT_EQ(QCoreApplication::exec(), 1);
}

// The fault report in a child process: its exit status, and what it wrote to its standard error.
struct CFaultRun {
    int nStatus = -1;
    std::string strErr;
};

// Waits for the child to end, for at most kWait; -1 when it did not.
int WaitForChild(pid_t pid)
{
    // Polls with WNOHANG, because a plain waitpid has no time limit and a child that hangs would
    // hang the test.
    const auto limit = std::chrono::steady_clock::now() + kWait;
    int nStatus = 0;
    while (std::chrono::steady_clock::now() < limit) {
        const pid_t r = waitpid(pid, &nStatus, WNOHANG);
        if (r == pid)
            return nStatus;
        if (r < 0)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The child is killed and then waited for, so that neither a running process nor a zombie is
    // left. WIFEXITED is false for the -1 returned, so the callers' assertions fail on it.
    kill(pid, SIGKILL);
    waitpid(pid, &nStatus, 0);
    return -1;
}

// A write to a page that allows none: a real SIGSEGV.
void FaultNow()
{
    // The page is mapped but without any access, so the store faults reliably; volatile keeps the
    // compiler from dropping a write whose result is never read.
    void* p = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(p) = 1;
}

// A child whose standard error is the pipe's write end fds[1]: it installs the viewer's fault
// report writing strReport and faults (exit 3: the report could not be installed; 4: no
// fault came). The parent's pid of it, or -1.
pid_t ForkAFaultingChild(const int fds[2], const std::string& strReport)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // Both pipe ends are closed after the copy, so standard error is the child's only write
        // end and the parent sees the end of the pipe when the child ends.
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        // _exit leaves without the exit handlers and buffered output that the child copied from
        // the test program at the fork.
        if (!InstallFaultReport(&CLXViewerApp::ViewerExceptionFilter, strReport))
            _exit(3);
        FaultNow();
        _exit(4);
    }
    return pid;
}

TEST_F(AppSettingsTest, AFaultGivesTheReportAndExitCodeOne)
{
    CLXViewerApp app;   // its texts are in the table
    const std::string strReport = CLXViewerApp::GetFaultReportPath();
    EXPECT_EQ(std::filesystem::path(strReport).parent_path(), m_root / "registry");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = ForkAFaultingChild(fds, strReport);
    ASSERT_GE(pid, 0);
    // The parent's copy of the write end must be closed, or the read loop below would never see
    // the end of the pipe.
    close(fds[1]);
    std::string strErr;
    char buffer[4096];
    // The pipe is emptied before the wait: a child blocked on a full pipe could not end, and
    // WaitForChild would run into its limit.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        strErr.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    const int nStatus = WaitForChild(pid);
    ASSERT_TRUE(WIFEXITED(nStatus)) << nStatus;
    EXPECT_EQ(WEXITSTATUS(nStatus), 1);
    EXPECT_NE(strErr.find("An unhandled exception of type c0000005 has occurred in LXViewer."), std::string::npos)
        << strErr;
    EXPECT_NE(strErr.find("Signal: SIGSEGV\n"), std::string::npos) << strErr;
    // The file and standard error must hold the same bytes, not just the same lines looked for
    // above.
    EXPECT_EQ(ReadFileText(strReport), strErr);
}

TEST_F(AppSettingsTest, ASecondFaultDuringTheReportEndsAtOnce)
{
    CLXViewerApp app;
    const std::string strReport = CLXViewerApp::GetFaultReportPath();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // A full pipe as standard error: the report blocks after it wrote its file.
    ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    // While non-blocking, the pipe takes blocks until a write fails, which means it is full.
    // Blocking mode is then restored, as the child shares this setting through the fork and its
    // report has to block there, not fail with EAGAIN.
    const std::string strFill(4096, 'f');
    while (write(fds[1], strFill.data(), strFill.size()) > 0) {
    }
    ASSERT_EQ(fcntl(fds[1], F_SETFL, 0), 0);
    const pid_t pid = ForkAFaultingChild(fds, strReport);
    ASSERT_GE(pid, 0);
    close(fds[1]);
    // The file is written in full before the report turns to standard error.
    const auto limit = std::chrono::steady_clock::now() + kWait;
    // Ends on the signal line or at the limit; the assertion after the loop tells the two apart.
    while (ReadFileText(strReport).find("Signal: SIGSEGV\n") == std::string::npos &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_NE(ReadFileText(strReport).find("Signal: SIGSEGV\n"), std::string::npos);
    // The report stays blocked until the child ends: only the second fault can end it.
    ASSERT_EQ(kill(pid, SIGSEGV), 0);
    const int nStatus = WaitForChild(pid);
    // The read end is kept open until the child has ended: with no reader left, the blocked write
    // would fail or raise SIGPIPE, and the second fault would no longer be what ends the child.
    close(fds[0]);
    ASSERT_TRUE(WIFEXITED(nStatus)) << nStatus;
    // An exit with 1, not a death by signal, shows that the second fault was still handled.
    EXPECT_EQ(WEXITSTATUS(nStatus), 1);
}

TEST_F(AppSettingsTest, TheProgramReportsAFaultAndEndsWithOne)
{
    // The whole program this time, not a forked copy of the test: it inherits the sandbox
    // LEXVAN_ROOT, which is why its report is looked for under m_root.
    CChildProcess viewer;
    ASSERT_TRUE(StartViewer(viewer)) << viewer.StartError();
    // The program installs its fault report before it catches SIGTERM.
    ASSERT_TRUE(WaitUntilItCatches(viewer, SIGTERM)) << viewer.Err();
    // Sent from outside, so no instruction of the viewer faults, yet the handler must give the
    // same report and exit code.
    ASSERT_TRUE(viewer.Signal(SIGSEGV)) << viewer.Err();
    EXPECT_EQ(viewer.Wait(), 1) << viewer.Err();
    EXPECT_NE(viewer.Err().find("An unhandled exception of type c0000005 has occurred in LXViewer."), std::string::npos)
        << viewer.Err();
    EXPECT_NE(ReadFileText(m_root / "registry/lxviewer-fault-report.txt").find("Signal: SIGSEGV"), std::string::npos);
}

} // namespace
