// The smaller UI services: the screen's work area, print setup, the help pages, the message-type
// icons, the about box, and the normal cursor over a box or dialog shown during a wait.
#include "core/LogMsg.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/LXDialog.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/PrintSetup.h"
#include "platform/qt/ScreenWorkArea.h"
#include "platform/qt/WaitCursor.h"
#include "platform/qt/WebPageOpener.h"
#include "viewer/AboutDlg.h"
#include "viewer/HelpPages.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/ViewerIcons.h"
#include "viewer/ViewerStrings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

namespace {

// Runs the action on the modal window that the call brings up (over the modal window pOver
// already up, if any), once it is up, at a turn of its own loop (looked for again at each turn
// until it is there); the action must close it.
void WithModal(const std::function<void()>& call, const std::function<void(QWidget*)>& action,
               const QWidget* pOver = nullptr)
{
    // The timer is local and its handler captures by reference, which works because call() blocks
    // until the window has closed. If call() returns without bringing a window up, the timer dies
    // with this function and the action never runs, so a caller must check something that the
    // action recorded.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* pModal = QApplication::activeModalWidget();
        // While an outer dialog is up it stays the active modal window until the inner one
        // appears. Without the test against pOver a nested use would run its action on the outer
        // dialog.
        if (pModal == nullptr || pModal == pOver) {
            // A single-shot timer runs again only when restarted here, so the action runs at most
            // once, even though it may itself run nested event loops.
            timer.start(0);
            return;
        }
        action(pModal);
    });
    // The timer must be started before the call, since the call does not return until its modal
    // loop ends.
    timer.start(0);
    call();
}

// The event goes straight to the widget, whichever widget has the focus, and is handled before
// this returns. No key release follows, as a QDialog already closes on the press of Escape.
void PressKey(QWidget* pWidget, int nKey)
{
    QKeyEvent press(QEvent::KeyPress, nKey, Qt::NoModifier);
    QCoreApplication::sendEvent(pWidget, &press);
}

Qt::CursorShape OverrideShape()
{
    const QCursor* pCursor = QGuiApplication::overrideCursor();
    // Qt gives a null pointer when no override cursor is set. Mapping that to a shape lets the
    // tests compare and collect "none" like any other value, as long as no real override is a
    // bitmap cursor.
    return pCursor == nullptr ? Qt::BitmapCursor : pCursor->shape(); // BitmapCursor: none
}

TEST(ScreenWorkAreaTest, TheScreensAvailableAreaOrWhatATestSets)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_FALSE(available.isEmpty());
    std::optional<RECT> rc = GetScreenWorkArea();
    ASSERT_TRUE(rc.has_value());
    // Right and bottom are exclusive: the width is right - left.
    EXPECT_EQ(rc->left, available.left());
    EXPECT_EQ(rc->top, available.top());
    // Widths are compared because QRect::right() is left + width - 1: for an area 1920 wide at
    // left 0 it gives 1919, where the exclusive rc->right is 1920.
    EXPECT_EQ(rc->right - rc->left, available.width());
    EXPECT_EQ(rc->bottom - rc->top, available.height());

    SetTestWorkArea(RECT{10, 20, 810, 620});
    rc = GetScreenWorkArea();
    ASSERT_TRUE(rc.has_value());
    EXPECT_EQ(rc->left, 10);
    EXPECT_EQ(rc->bottom, 620);
    // An empty optional is a setting of its own: the query then answers that there is no work
    // area. It does not bring the real screen back; ClearTestWorkArea does that.
    SetTestWorkArea(std::nullopt);
    EXPECT_FALSE(GetScreenWorkArea().has_value());
    // The setting is held outside the test, so it has to be cleared before the real screen can be
    // read again, here and in later tests.
    ClearTestWorkArea();
    ASSERT_TRUE(GetScreenWorkArea().has_value());
    EXPECT_EQ(GetScreenWorkArea()->right, available.left() + available.width());
}

class PrintSetupTest : public ::testing::Test {
protected:
    // The replacement dialogs capture locals of the test by reference and would outlive them.
    // Clearing the hook also gives the next test the real dialog.
    void TearDown() override { CPrintSetup::SetDialog(nullptr); }
};

TEST_F(PrintSetupTest, TheDialogSetsUpTheApplicationsPrinterAndItKeepsTheChoice)
{
    std::vector<QPrinter*> printers;
    QWidget parent;
    CPrintSetup::SetDialog([&](QPrinter& printer, QWidget* pParent) {
        printers.push_back(&printer);
        EXPECT_EQ(pParent, &parent);
        printer.setPageOrientation(QPageLayout::Landscape);
        // The cast makes the lambda return an int dialog code instead of the enumerator's own
        // type.
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(CPrintSetup::OnFilePrintSetup(&parent));
    CPrintSetup::SetDialog([&](QPrinter& printer, QWidget*) {
        printers.push_back(&printer);
        // The landscape set by the first dialog is seen here because both calls work on one
        // lasting printer, not on a fresh one each time.
        EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape); // the last choice
        printer.setPageOrientation(QPageLayout::Portrait);
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(CPrintSetup::OnFilePrintSetup(&parent));
    ASSERT_EQ(printers.size(), 2u);
    EXPECT_EQ(printers[0], &CPrintSetup::GetPrinter());
    EXPECT_EQ(printers[1], &CPrintSetup::GetPrinter());
    // The printer outlives this test, so its orientation is put back for whatever uses it next.
    CPrintSetup::GetPrinter().setPageOrientation(QPageLayout::Portrait);
}

TEST_F(PrintSetupTest, TheRealDialogIsModalAndCancelled)
{
    // A false result alone would also come from a call that showed nothing; this flag proves that
    // a dialog was up and that Escape ended it.
    bool bSeen = false;
    WithModal([] { EXPECT_FALSE(CPrintSetup::OnFilePrintSetup()); },
              [&](QWidget* pModal) {
                  bSeen = qobject_cast<QDialog*>(pModal) != nullptr;
                  PressKey(pModal, Qt::Key_Escape);
              });
    EXPECT_TRUE(bSeen);
}

class HelpPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFrameworkStrings();
        RegisterViewerStrings();
        CWebPageOpener::SetOpener([this](const QUrl& url) {
            m_opened.push_back(url.toString());
            // The answer stands for whether the desktop took the page; a test sets m_bOpens to
            // false to play a failure. The address is recorded either way.
            return m_bOpens;
        });
    }
    // The opener holds a pointer to this fixture, so it must be removed before the fixture is
    // destroyed.
    void TearDown() override { CWebPageOpener::SetOpener(nullptr); }

    std::vector<QString> m_opened;
    bool m_bOpens = true;
    CMessageBoxRecorder m_recorder;
};

TEST_F(HelpPagesTest, TheCommandsOpenTheConfiguredPages)
{
    CLXViewerApp app;
    app.OnHelpHomePage();
    app.OnHelpContact();
    app.OnHelpSupport();
    // The direct call opens the same page as the support command just before it, which is why the
    // support address is expected twice.
    EXPECT_TRUE(CHelpPages::OpenSupportPage());
    EXPECT_EQ(m_opened, (std::vector<QString>{QStringLiteral(LX_VIEWER_HOME_PAGE), QStringLiteral(LX_VIEWER_CONTACT_PAGE),
                                              QStringLiteral(LX_VIEWER_SUPPORT_PAGE), QStringLiteral(LX_VIEWER_SUPPORT_PAGE)}));
    EXPECT_TRUE(m_recorder.Boxes().empty());
}

TEST_F(HelpPagesTest, OnlyWebAddressesAreOpened)
{
    struct CASE {
        const char* pszAddress;
        bool bOpened;
    };
    // The scheme is matched without regard to case. The refusals cover other schemes, a missing
    // scheme, a missing host, a space within the host and an empty text.
    const CASE cases[] = {
        {"https://lexvan.example/support?topic=a%20b", true},
        {"HTTP://Lexvan.Example/", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"ftp://lexvan.example/", false},
        {"mailto:support@lexvan.example", false},
        {"https://", false},
        {"lexvan.example/support", false},
        {"http://lexvan .example/", false},
        {"", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszAddress);
        // Both records are emptied for each case, so that the counts below belong to this address
        // alone.
        m_opened.clear();
        m_recorder.Clear();
        const QString strAddress = QString::fromUtf8(c.pszAddress);
        EXPECT_EQ(CHelpPages::Open(strAddress), c.bOpened);
        EXPECT_EQ(m_opened.size(), c.bOpened ? 1u : 0u);
        if (c.bOpened) {
            EXPECT_TRUE(m_recorder.Boxes().empty());
            continue;
        }
        // A refused address is named in an error box, which is not numbered.
        ASSERT_EQ(m_recorder.Boxes().size(), 1u);
        // The stop icon marks an address that was refused before any attempt to open it; an
        // attempt that failed shows the exclamation icon instead.
        EXPECT_EQ(m_recorder.Boxes()[0].nIcon, MB_ICONSTOP);
        EXPECT_EQ(m_recorder.Boxes()[0].strText,
                  "The help page is not opened: its address \"" + strAddress + "\" is not a web address (http or https).");
    }
}

TEST_F(HelpPagesTest, APageTheDesktopCannotOpenIsReported)
{
    m_bOpens = false;
    EXPECT_FALSE(CHelpPages::Open(QStringLiteral("https://lexvan.example/")));
    // The address passed the check and reached the opener once: a failure is reported and not
    // tried again.
    EXPECT_EQ(m_opened.size(), 1u);
    ASSERT_EQ(m_recorder.Boxes().size(), 1u);
    EXPECT_EQ(m_recorder.Boxes()[0].nIcon, MB_ICONEXCLAMATION);
    EXPECT_EQ(m_recorder.Boxes()[0].strText,
              "The help page https://lexvan.example/ could not be opened: no web browser took it.");
}

// Whether the icon draws something at its centre in 16 x 16 pixels.
bool Draws(const QIcon& icon)
{
    const QImage image = icon.pixmap(16, 16).toImage();
    // The centre is taken from the image's real size, which can exceed 16 pixels on a high-density
    // screen. One pixel is enough to tell, but an icon with a clear centre would count as drawing
    // nothing.
    return !image.isNull() && image.pixelColor(image.width() / 2, image.height() / 2).alpha() > 0;
}

TEST(TypeIconTest, EveryTypeIndexHasItsIconAndAnyOtherTheInvalidOne)
{
    // Equal cache keys mean that two QIcons share the same data. The comparisons below therefore
    // need LoadTypeIcon to hand out copies of one kept icon; an icon built anew at each call would
    // have a new key.
    const qint64 invalidKey = CLXViewerApp::LoadTypeIcon(typeIndexInvalid).cacheKey();
    std::set<qint64> ownKeys;
    for (int nIndex = typeIndexVerbose; nIndex <= typeIndexInvalid; ++nIndex) {
        SCOPED_TRACE(nIndex);
        const QIcon icon = CLXViewerApp::LoadTypeIcon(nIndex);
        EXPECT_TRUE(Draws(icon));
        if (nIndex != typeIndexInvalid) {
            EXPECT_NE(icon.cacheKey(), invalidKey);
        }
        // Info, warning and error are left out of the count of distinct icons; they need only draw
        // something and differ from the invalid icon, which is itself one of those counted.
        if (nIndex != typeIndexInfo && nIndex != typeIndexWarning && nIndex != typeIndexError)
            ownKeys.insert(icon.cacheKey());
    }
    // Two types sharing an icon would put one key in the set twice and leave it smaller than
    // eight.
    EXPECT_EQ(ownKeys.size(), 8u); // the eight own icons are eight
    for (int nIndex : {11, -1, 0x7FFFFFFF})
        EXPECT_EQ(CLXViewerApp::LoadTypeIcon(nIndex).cacheKey(), invalidKey) << nIndex;
    EXPECT_FALSE(LoadViewerIcon(IDR_MAINFRAME).pixmap(128, 128).isNull());
    // An unknown icon id gives a null icon, whereas an unknown type index falls back to the
    // invalid icon.
    EXPECT_TRUE(LoadViewerIcon(1).isNull());
}

TEST(TypeIconTest, TheMainWindowCarriesTheApplicationsIcon)
{
    CLXViewerApp app;
    ASSERT_TRUE(app.InitInstance());
    ASSERT_NE(app.GetMainWnd(), nullptr);
    EXPECT_EQ(app.GetMainWnd()->windowIcon().cacheKey(), LoadViewerIcon(IDR_MAINFRAME).cacheKey());
    app.ExitInstance();
}

TEST(AboutBoxTest, ShowsTheProgramAndItsVersionLine)
{
    RegisterFrameworkStrings();
    RegisterViewerStrings();
    struct CASE {
        DWORD dwVersion;
        const char* pszLine;
    };
    // The top three bytes are shown and the lowest is dropped: 0x01020304 gives 1.2.3. They are
    // read as unsigned, so 0xFF shows as 255. Only a value of zero as a whole means that there is
    // no version, so 1 still shows 0.0.0.
    const CASE cases[] = {
        {0x01020304, "Version 1.2.3"},
        {0xFFFEFD00, "Version 255.254.253"},
        {0x00000001, "Version 0.0.0"},
        {0, "(Version information not available)"},
    };
    for (const CASE& c : cases) {
        CAboutDlg dlg(c.dwVersion);
        EXPECT_EQ(dlg.windowTitle(), "About Lexvan");
        EXPECT_EQ(dlg.GetProductText(), "Lexvan Message Viewer");
        EXPECT_EQ(dlg.GetVersionText(), c.pszLine);
        const QList<QLabel*> labels = dlg.findChildren<QLabel*>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* p) { return !p->pixmap().isNull(); }))
            << "the application's icon";
    }
}

TEST(AboutBoxTest, TheCommandShowsItModalAndOkClosesIt)
{
    CLXViewerApp app;
    app.m_dwVersion = 0x02050700;
    QString strLine;
    WithModal([&] { app.OnAppAbout(); },
              [&](QWidget* pModal) {
                  auto* pAbout = qobject_cast<CAboutDlg*>(pModal);
                  ASSERT_NE(pAbout, nullptr);
                  // The line is copied out while the box is up, to be checked after the command
                  // has returned.
                  strLine = pAbout->GetVersionText();
                  auto* pButtons = pAbout->findChild<QDialogButtonBox*>();
                  ASSERT_NE(pButtons, nullptr);
                  pButtons->button(QDialogButtonBox::Ok)->click();
              });
    EXPECT_EQ(strLine, "Version 2.5.7");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The cursor over the real boxes and dialogs: the arrow while one shown during a wait is up,
// the wait cursor again when it closes.
class ModalCursorTest : public ::testing::Test {
protected:
    // An override cursor left by an earlier test would distort every shape read here, so the test
    // does not start with one.
    void SetUp() override { ASSERT_EQ(OverrideShape(), Qt::BitmapCursor); }
    void TearDown() override
    {
        // By now the test's own waits have gone out of scope, so a depth other than zero means
        // that a wait was begun and not ended.
        EXPECT_EQ(CWaitCursor::WaitDepth(), 0);
        EXPECT_EQ(OverrideShape(), Qt::BitmapCursor);
    }
};

TEST_F(ModalCursorTest, ABoxShownDuringAWaitHasTheArrowUntilItCloses)
{
    CWaitCursor wait;
    Qt::CursorShape underBox = Qt::BitmapCursor;
    WithModal([] { AfxMessageBox(QStringLiteral("Busy"), MB_OK, 0); },
              [&](QWidget* pBox) {
                  underBox = OverrideShape();
                  PressKey(pBox, Qt::Key_Escape);
              });
    EXPECT_EQ(underBox, Qt::ArrowCursor);
    // The wait object is still alive, so closing the box must bring its cursor back and not merely
    // remove the arrow.
    EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
    // Again: the closed box is forgotten, the next one is noted anew.
    WithModal([] { AfxMessageBox(QStringLiteral("Busy"), MB_OK, 0); },
              [&](QWidget* pBox) {
                  underBox = OverrideShape();
                  PressKey(pBox, Qt::Key_Escape);
              });
    EXPECT_EQ(underBox, Qt::ArrowCursor);
    EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
}

TEST_F(ModalCursorTest, ADialogShownDuringAWaitHasTheArrowUnlessItWaitsItself)
{
    std::vector<Qt::CursorShape> shapes;
    {
        // The wait begins before the dialog is shown, which is what gives the dialog the arrow.
        // The inner block ends it before the shapes are compared.
        CWaitCursor wait;
        CLXDialog dlg;
        WithModal([&] { dlg.exec(); },
                  [&](QWidget* pModal) {
                      shapes.push_back(OverrideShape());
                      {
                          CWaitCursor busy; // the dialog's own work
                          shapes.push_back(OverrideShape());
                          // A box from that work has the arrow, and the work's wait cursor after it.
                          WithModal([] { AfxMessageBox(QStringLiteral("Inner"), MB_OK, 0); },
                                    [&](QWidget* pBox) {
                                        shapes.push_back(OverrideShape());
                                        PressKey(pBox, Qt::Key_Escape);
                                    },
                                    pModal);
                          shapes.push_back(OverrideShape());
                      }
                      shapes.push_back(OverrideShape());
                      PressKey(pModal, Qt::Key_Escape);
                  });
        shapes.push_back(OverrideShape());
    }
    // In order: over the dialog, during its own work, over the inner box, after that box, after
    // the work, and after the dialog closes with the outer wait still running.
    EXPECT_EQ(shapes, (std::vector<Qt::CursorShape>{Qt::ArrowCursor, Qt::WaitCursor, Qt::ArrowCursor, Qt::WaitCursor,
                                                    Qt::ArrowCursor, Qt::WaitCursor}));
}

TEST_F(ModalCursorTest, WithoutAWaitOrBeforeOneTheCursorIsLeftAlone)
{
    std::vector<Qt::CursorShape> shapes;
    CLXDialog dlg;
    WithModal([&] { dlg.exec(); },
              [&](QWidget* pModal) {
                  shapes.push_back(OverrideShape());
                  {
                      // A wait begun in a dialog shown before it: the wait cursor over the dialog.
                      CWaitCursor busy;
                      shapes.push_back(OverrideShape());
                  }
                  shapes.push_back(OverrideShape());
                  PressKey(pModal, Qt::Key_Escape);
              });
    // With no wait running when the dialog is shown, no arrow is set over it: there is no override
    // before the inner wait and none after it.
    EXPECT_EQ(shapes, (std::vector<Qt::CursorShape>{Qt::BitmapCursor, Qt::WaitCursor, Qt::BitmapCursor}));
}

} // namespace
