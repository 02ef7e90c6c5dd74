// The viewer's start with its workspace template and main frame: the command line's workspace,
// the last workspace, and the recent files; each test under a sandbox LEXVAN_ROOT of its own.
#include "platform/base/WinError.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/Menu.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/QtString.h"
#include "platform/qt/WebPageOpener.h"
#include "platform/registry/RegistryHelpers.h"
#include "support/TestFolder.h"
#include "support/TestRoot.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/LXViewerApp.h"
#include "viewer/HelpPages.h"
#include "viewer/MainFrame.h"
#include "viewer/ViewerCommandIds.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace {

// The key under HKEY_CURRENT_USER that holds both values these tests use, "Flags" and "Last
// workspace". They are written before the program starts and read back after it has ended.
constexpr const char16_t* kSettingsKey = u"Software\\Tandrel\\LXViewer\\Settings";

// Each test gets a new fixture object, and so its own root folder and an empty list of recorded
// boxes. A test usually prepares files and settings, sets the arguments, calls InitInstance,
// checks the state and finishes with End.
class ViewerStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // root folder.
        ASSERT_FALSE(m_root.empty());
        m_strFolder = QString::fromStdString(m_root.string());
    }

    // Returns the path of a workspace in the test's folder and, unless bCreate is false, writes an
    // empty workspace there, replacing what the file held. With false nothing is touched, which
    // gives the path of a file that is not there.
    QString Workspace(const QString& strName, bool bCreate = true) const
    {
        const QString strPath = m_strFolder + u'/' + strName;
        if (bCreate) {
            // An empty workspace: the version block, a first record of no stream, the end.
            static const unsigned char kEmpty[] = {
                0x00, 0x58, 0x00, 0x4C, 0x01, 0x03, 0x00, 0x00, 0xFF, 0xA7, 0xFF, 0xB3, 0xFE, 0xFC, 0xFF, 0xFF,
                0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
            QFile file(strPath);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            EXPECT_EQ(file.write(reinterpret_cast<const char*>(kEmpty), sizeof kEmpty), qint64(sizeof kEmpty));
        }
        return strPath;
    }
    // Stores the settings a plain start reads, so it has to run before InitInstance. The default
    // flags 0x858 and the 0x848 used further down differ only in bit 0x10, the preference for
    // opening the last workspace.
    static void SetLastWorkspace(const QString& strPath, DWORD dwFlags = 0x858)
    {
        ASSERT_EQ(SetRegValue(HKEY_CURRENT_USER, kSettingsKey, u"Flags", dwFlags, TRUE), ERROR_SUCCESS);
        ASSERT_EQ(SetRegValue(HKEY_CURRENT_USER, kSettingsKey, u"Last workspace", ToU16String(strPath).c_str(), TRUE),
                  ERROR_SUCCESS);
    }
    static std::u16string StoredLastWorkspace()
    {
        WCHAR sz[512] = {};
        // The size is given in bytes, not in characters.
        DWORD cb = sizeof sz;
        if (GetRegStringW(sz, HKEY_CURRENT_USER, kSettingsKey, u"Last workspace", &cb) != ERROR_SUCCESS)
            return u"<none>";
        return sz;
    }
    // Closes the main window and runs the program to its end.
    static void End(CLXViewerApp& app)
    {
        // The close is queued, so it is carried out by the event loop that Run starts on the next
        // line. The main window must still exist when this is called.
        QMetaObject::invokeMethod(app.GetMainWnd(), &QWidget::close, Qt::QueuedConnection);
        EXPECT_EQ(app.Run(), 0);
    }

    // Must be declared before m_root, which is a reference bound to this object's path. Members
    // are initialised in the order of their declaration.
    CTestRoot m_testRoot{"lxviewer-start"};
    const std::filesystem::path& m_root = m_testRoot.Path();
    QString m_strFolder;
    // Lives as long as the test and collects the message boxes, so a test can check their number
    // and text.
    CMessageBoxRecorder m_boxes;
};

// Both files exist and the flags ask for the last workspace, so only the priority of the command
// line explains the result: one open document, and it is the given one.
TEST_F(ViewerStartTest, AWorkspaceOnTheCommandLineOpensAndNotTheLastOne)
{
    SetLastWorkspace(Workspace("last.lxw"));
    const QString strGiven = Workspace("given.lxw");
    CLXViewerApp app;
    // The first argument stands for the program's name, and the file comes second. The arguments
    // have to be set before InitInstance.
    app.SetArguments({"LXViewer", strGiven});
    ASSERT_TRUE(app.InitInstance());
    ASSERT_NE(app.GetDocument(), nullptr);
    EXPECT_EQ(app.GetDocument()->GetPathName(), strGiven);
    EXPECT_EQ(app.GetOpenDocumentCount(), 1);
    EXPECT_EQ(app.GetViewCount(), 1);
    EXPECT_NE(app.GetActiveView(), nullptr);
    // The active query window's query.
    auto* pFrame = dynamic_cast<CLXFrame*>(app.GetMainWnd()->MDIGetActive());
    ASSERT_NE(pFrame, nullptr);
    ASSERT_NE(pFrame->m_pQuery, nullptr);
    EXPECT_EQ(app.GetActiveQuery(), pFrame->m_pQuery);
    // The workspace's menu and title.
    EXPECT_EQ(app.GetMainWnd()->GetMenu(), app.GetDocTemplate()->m_hMenuShared);
    EXPECT_EQ(app.GetMainWnd()->windowTitle(), "LXViewer - given.lxw");
    EXPECT_EQ(ToQString(app.GetRecentFileList()[0]), strGiven);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    // The workspace's File menu: the framework's commands, saving and the workspace's dialogs
    // are on.
    CMenu bar(app.GetMainWnd()->GetMenu());
    CMenu file = bar.GetSubMenu(0);
    // Opening the popup is what brings its items up to date, so this call comes before their
    // states are read.
    app.GetMainWnd()->OnInitMenuPopup(&file);
    for (UINT nID : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_IMPORT,
                     ID_FILE_MESSAGE_KEYS, ID_FILE_SELECTORS, ID_FILE_CONFIGURATIONS})
        EXPECT_EQ(file.GetMenuState(nID, MF_BYCOMMAND) & MF_GRAYED, 0u) << nID;
    End(app);
}

// A file named on the command line that is missing makes InitInstance return false after one box.
// This is stricter than a missing last workspace, with which the program still starts. End is not
// called, as the start has failed.
TEST_F(ViewerStartTest, AFileOnTheCommandLineThatCannotBeOpenedEndsTheStart)
{
    {
        CLXViewerApp app;
        app.SetArguments({"LXViewer", Workspace("missing.lxw", false)});
        EXPECT_FALSE(app.InitInstance());
        ASSERT_EQ(m_boxes.Boxes().size(), 1u);
        EXPECT_EQ(m_boxes.Boxes()[0].strText, Workspace("missing.lxw", false) + " was not found.");
    }
    // So does an option the program does not know (it is reported on standard error).
    CLXViewerApp other;
    other.SetArguments({"LXViewer", "--bogus"});
    EXPECT_FALSE(other.InitInstance());
    EXPECT_EQ(other.GetDocument(), nullptr);
}

// Each row starts the program anew and checks it twice: while it runs (bOpened, bKept) and after
// it has ended (bStored). In the second row the name is still in m_strLastWorkspace before End,
// but the stored value is empty afterwards.
TEST_F(ViewerStartTest, APlainStartOpensTheLastWorkspaceWhenAskedAndForgetsOneThatFails)
{
    const struct {
        const char* pszName;
        bool bExists;
        DWORD dwFlags;
        bool bOpened;
        bool bKept;
        bool bStored;
    } cases[] = {
        {"last.lxw", true, 0x858, true, true, true},
        // The preference is off: the name stays while the program runs, and closing the main
        // window forgets it.
        {"last.lxw", true, 0x848, false, true, false},
        {"gone.lxw", false, 0x858, false, false, false},  // cannot be opened: forgotten
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        SCOPED_TRACE(test.dwFlags);
        // The recorder is shared by all rows, so the boxes of an earlier row must not count in
        // this one.
        m_boxes.Clear();
        const QString strPath = Workspace(QString::fromUtf8(test.pszName), test.bExists);
        SetLastWorkspace(strPath, test.dwFlags);
        CLXViewerApp app;
        app.SetArguments({"LXViewer"});
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(app.GetDocument() != nullptr, test.bOpened);
        EXPECT_EQ(app.m_strLastWorkspace.empty(), !test.bKept);
        // Only the missing file brings up a box. With the preference off, the start is silent.
        EXPECT_EQ(m_boxes.Boxes().size(), test.bExists ? 0u : 1u);
        if (!test.bOpened) {
            EXPECT_EQ(app.GetMainWnd()->GetMenu(), app.GetMainWnd()->GetDefaultMenu());
        }
        End(app);
        EXPECT_EQ(StoredLastWorkspace(), test.bStored ? ToU16String(strPath) : std::u16string());
    }
}

// The command id selects the list entry: ID_FILE_MRU_FILE1 is entry 0 and the next id is entry 1.
TEST_F(ViewerStartTest, ARecentFileThatIsOpenDoesNothingAndOneThatFailsLeavesTheList)
{
    const QString strOpen = Workspace("open.lxw");
    CLXViewerApp app;
    app.SetArguments({"LXViewer", strOpen});
    ASSERT_TRUE(app.InitInstance());
    CLXDoc* pDoc = app.GetDocument();
    ASSERT_NE(pDoc, nullptr);
    const QString strGone = Workspace("gone.lxw", false);
    // The file added last comes first, so the missing file is added before the open one: entry 0
    // is open.lxw and entry 1 is gone.lxw. The open file was already listed from the start, and
    // adding it again moves it instead of listing it twice, as the empty entry 1 at the end shows.
    app.GetRecentFileList().Add(ToU16String(strGone));
    app.GetRecentFileList().Add(ToU16String(strOpen));

    ASSERT_TRUE(app.GetMainWnd()->SendCommand(ID_FILE_MRU_FILE1));
    // The same document pointer and a count of one show that the file was neither reloaded nor
    // opened a second time.
    EXPECT_EQ(app.GetDocument(), pDoc);
    EXPECT_EQ(app.GetOpenDocumentCount(), 1);
    EXPECT_TRUE(m_boxes.Boxes().empty());

    ASSERT_TRUE(app.GetMainWnd()->SendCommand(ID_FILE_MRU_FILE1 + 1));
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(ToQString(app.GetRecentFileList()[0]), strOpen);
    EXPECT_TRUE(app.GetRecentFileList()[1].empty());
    End(app);
}

// The help commands reach their pages through the main window's routing: the application's
// three pages, and the support page for Help Topics and the help key.
TEST_F(ViewerStartTest, TheHelpCommandsOpenTheirPages)
{
    std::vector<QString> opened;
    // The opener notes the address and reports success, so no browser is started. It holds a
    // reference to the local vector and has to be taken out again before the test returns.
    CWebPageOpener::SetOpener([&](const QUrl& url) {
        opened.push_back(url.toString());
        return true;
    });
    CLXViewerApp app;
    app.SetArguments({"LXViewer"});
    ASSERT_TRUE(app.InitInstance());
    // The order matters, because the pages are compared as a sequence: home, contact, then the
    // support page three times for the last three commands.
    for (const UINT nID : {ID_HELP_HOME_PAGE, ID_HELP_CONTACT, ID_HELP_SUPPORT, ID_HELP_FINDER, ID_HELP})
        EXPECT_TRUE(app.GetMainWnd()->SendCommand(nID)) << nID;
    const QString strSupport = CHelpPages::SupportPage();
    EXPECT_EQ(opened, (std::vector<QString>{CHelpPages::HomePage(), CHelpPages::ContactPage(), strSupport, strSupport,
                                            strSupport}));
    EXPECT_TRUE(m_boxes.Boxes().empty());
    CWebPageOpener::SetOpener(nullptr);
    End(app);
}

} // namespace
