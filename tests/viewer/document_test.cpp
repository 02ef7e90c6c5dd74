// The framework's documents, templates, views and MDI windows, on real widgets offscreen: a
// small application with one template of a test document that keeps a file, its child frames
// in the MDI frame, the boxes answered by the recorder and the file dialogs by theirs.
#include "platform/base/StringResource.h"
#include "platform/qt/CmdUI.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/Document.h"
#include "platform/qt/FileDialogRecorder.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MDIChildWnd.h"
#include "platform/qt/MDIFrameWnd.h"
#include "platform/qt/Menu.h"
#include "platform/qt/MenuTable.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/MultiDocTemplate.h"
#include "platform/qt/QtString.h"
#include "platform/qt/View.h"
#include "platform/qt/WinApp.h"
#include "platform/registry/RecentFileList.h"
#include "ShowWatcher.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QInputDialog>
#include <QMdiArea>
#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Resource ids of the test's own: one for the frame's menu without a document, one for the
// template's menu and string.
constexpr UINT IDR_TESTFRAME = 9128;
constexpr UINT IDR_TESTDOC = 9129;

// The template's string has seven fields separated by newlines. "Doc" is the base of new titles
// such as Doc1, and the fourth and fifth fields give the dialog's filter and the extension .tst.
constexpr STRING_RESOURCE kTestStrings[] = {
    {IDR_TESTDOC, u"\nDoc\nDoc\nTest Files (*.tst)\n.tst\nTest.Document\nTest Doc"},
};

// Who handled a routed command, in order.
std::vector<std::string> g_handled;

// A document whose file must exist to be opened; its save writes the file unless told to fail.
class CTestDoc : public CDocument {
public:
    // A missing file is refused before the framework's part runs. This gives the recent file test
    // an entry that fails to open.
    BOOL OnOpenDocument(const QString& strPathName) override
    {
        if (!QFile::exists(strPathName))
            return FALSE;
        return CDocument::OnOpenDocument(strPathName);
    }
    BOOL OnSaveDocument(const QString& strPathName) override
    {
        // The failure comes before the file is opened, because opening with WriteOnly empties an
        // existing file. A failed save therefore leaves the old file as it was.
        if (m_bFailSave)
            return FALSE;
        QFile file(strPathName);
        if (!file.open(QIODevice::WriteOnly))
            return FALSE;
        // The framework's part runs once the file exists on disk, and its result is the result of
        // the save.
        return CDocument::OnSaveDocument(strPathName);
    }
    bool m_bFailSave = false;
};

// Each routed target handles the commands from 9000 up to its own number, so that command n is
// handled by the first target asked whose number is n or more.
void HandleFrom(CCmdTarget& target, UINT nLast, const char* pszName)
{
    // The view, for instance, takes 9000 alone and the child 9000 to 9003, so 9002 passes the view
    // and the document and stops at the template. The handler keeps only the pointer to the name,
    // so callers pass string literals.
    for (UINT nID = 9000; nID <= nLast; ++nID)
        target.OnCommand(nID, [pszName] { g_handled.emplace_back(pszName); });
}

class CTestView : public CView {
public:
    CTestView() { HandleFrom(*this, 9000, "view"); }
    void OnInitialUpdate() override
    {
        // Counted so that a test can tell that a new view is initialised once and not again.
        ++m_nInitialUpdates;
        CView::OnInitialUpdate();
    }
    int m_nInitialUpdates = 0;
};

class CTestChild : public CMDIChildWnd {
public:
    CTestChild() { HandleFrom(*this, 9003, "child"); }
};

// Supplies the three factories the framework calls for a new document: one for the document, one
// for the child frame and one for the view. The document gets its handlers in its factory, while
// the view and the child register theirs in their constructors.
class CTestTemplate : public CMultiDocTemplate {
public:
    CTestTemplate()
        : CMultiDocTemplate(
              IDR_TESTDOC,
              [] {
                  auto* pDoc = new CTestDoc;
                  HandleFrom(*pDoc, 9001, "document");
                  return pDoc;
              },
              [] { return new CTestChild; }, [] { return new CTestView; })
    {
        // The template is a command target as well, asked after the document and before the child
        // frame.
        HandleFrom(*this, 9002, "template");
    }
};

// Takes the widest range of commands. Of the targets here it alone handles 9005, so that number
// shows a command has gone the whole way.
class CTestApp : public CWinApp {
public:
    CTestApp() { HandleFrom(*this, 9005, "app"); }
};

// Builds a small application around each test: a frame without documents and a template to open
// them with. The recorders answer message boxes and file dialogs, so nothing waits for a user.
class DocumentTest : public ::testing::Test {
protected:
    // Strings and menus are registered once for the suite, since the tests read them and do not
    // change them.
    static void SetUpTestSuite()
    {
        RegisterStringTable(kTestStrings, std::size(kTestStrings));
        // The menu shown while no document is open. Its fourth entry, "Recent File", is the
        // placeholder that the recent files replace.
        RegisterMenuResource(IDR_TESTFRAME, {MenuPopup("&File", {MenuItem(ID_FILE_NEW, "&New"), MenuItem(ID_FILE_OPEN, "&Open..."),
                                                                 MenuSeparator(), MenuItem(ID_FILE_MRU_FILE1, "Recent File")})});
        // The menu shown with a document. Tests address its popups by position: 0 is File, 1 is
        // Query and 2 is Window.
        RegisterMenuResource(IDR_TESTDOC,
                             {MenuPopup("&File", {MenuItem(ID_FILE_NEW, "&New"), MenuItem(ID_FILE_CLOSE, "&Close")}),
                              // A window command outside the Window menu.
                              MenuPopup("&Query", {MenuItem(ID_WINDOW_NEW, "C&opy Query")}),
                              MenuPopup("&Window", {MenuItem(ID_WINDOW_NEW, "&New Window"), MenuItem(ID_WINDOW_CASCADE, "&Cascade"),
                                                    MenuItem(ID_WINDOW_TILE_HORZ, "&Tile"), MenuItem(ID_WINDOW_ARRANGE, "&Arrange Icons")})});
    }

    void SetUp() override
    {
        // The list is global, so what an earlier test left in it must go first.
        g_handled.clear();
        m_folder = MakeTestFolder("lxdocument");
        ASSERT_FALSE(m_folder.empty());
        m_strFolder = QString::fromStdString(m_folder.string());
        m_app = std::make_unique<CTestApp>();
        // The application gets a pointer to the fixture's list. The list is a member and TearDown
        // resets the application, so the pointer stays valid as long as it is needed.
        m_app->SetRecentFileList(&m_recent);
        m_pTemplate = new CTestTemplate;
        m_app->AddDocTemplate(m_pTemplate);
        m_pFrame = new CMDIFrameWnd;
        // The frame is the framework's plain class, so its handlers are added from outside instead
        // of in a constructor.
        HandleFrom(*m_pFrame, 9004, "frame");
        m_pFrame->LoadFrame(IDR_TESTFRAME);
        m_app->m_pMainWnd = m_pFrame;
        m_pFrame->resize(800, 600);
        // Qt reports a child as visible only while its parents are, so the frame must be shown
        // before tests check isVisible on the children.
        m_pFrame->show();
    }
    void TearDown() override
    {
        // The frame goes before the application. Objects that were only marked for deletion are
        // then flushed while the application still exists.
        delete m_pFrame;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_app.reset();
        std::error_code ec;
        // The form with an error code does not throw, so a folder that cannot be removed does not
        // end the test run.
        std::filesystem::remove_all(m_folder, ec);
    }

    QString Path(const QString& strName) const { return m_strFolder + u'/' + strName; }
    // Makes an empty file. That is enough for CTestDoc, which checks only that the file exists
    // before opening it.
    void Touch(const QString& strName) const
    {
        QFile file(Path(strName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The application's name as the frame's title shows it.
    static QString AppTitle()
    {
        const QString strTitle = LoadQString(AFX_IDS_APP_TITLE);
        // Falls back to Qt's application name when no title string is registered, so the expected
        // title holds in both cases.
        return strTitle.isEmpty() ? QCoreApplication::applicationName() : strTitle;
    }
    // An empty path asks the template for a new, untitled document instead of a file.
    CDocument* NewDocument() { return m_pTemplate->OpenDocumentFile(QString()); }
    int DocumentCount() const { return m_app->GetOpenDocumentCount(); }
    // Lets the frames destroyed so far go.
    static void DeleteDestroyed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // The texts of the popup at the position of the frame's menu bar, after its update.
    QStringList PopupTexts(int nPosition)
    {
        CMenu bar(m_pFrame->GetMenu());
        CMenu popup = bar.GetSubMenu(nPosition);
        m_pFrame->OnInitMenuPopup(&popup);
        QStringList astrTexts;
        // The count is read after the update, which adds or replaces items. A separator comes out
        // as an empty text.
        for (UINT i = 0; i < popup.GetMenuItemCount(); ++i) {
            QString strText;
            popup.GetMenuString(i, strText, MF_BYPOSITION);
            if ((popup.GetMenuState(i, MF_BYPOSITION) & MF_CHECKED) != 0)
                strText += QStringLiteral(" [x]");
            astrTexts.append(strText);
        }
        return astrTexts;
    }

    std::filesystem::path m_folder;
    QString m_strFolder;
    // A list with room for four files.
    CRecentFileList m_recent{4};
    std::unique_ptr<CTestApp> m_app;
    CTestTemplate* m_pTemplate = nullptr;
    CMDIFrameWnd* m_pFrame = nullptr;
    CMessageBoxRecorder m_boxes;
    CFileDialogRecorder m_dialogs;
};

// Follows the numbers in titles: one per new document from the template's count, and one per
// window while a document has several.
TEST_F(DocumentTest, NewDocumentsAreNumberedAndTheirFramesToo)
{
    CDocument* pFirst = NewDocument();
    ASSERT_NE(pFirst, nullptr);
    CDocument* pSecond = NewDocument();
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(pFirst->GetTitle(), "Doc1");
    EXPECT_EQ(pSecond->GetTitle(), "Doc2");
    EXPECT_EQ(m_pTemplate->m_nUntitledCount, 2u);
    EXPECT_TRUE(pFirst->GetPathName().isEmpty());
    auto* pView = static_cast<CTestView*>(pFirst->GetViews().front());
    // The framework initialises the view once while it opens the document, before the test gets
    // the pointer.
    EXPECT_EQ(pView->m_nInitialUpdates, 1);
    CMDIChildWnd* pFrame1 = pView->GetParentFrame();
    ASSERT_NE(pFrame1, nullptr);
    EXPECT_EQ(pFrame1->windowTitle(), "Doc1");
    EXPECT_TRUE(pFrame1->isVisible());
    EXPECT_EQ(m_pFrame->MDIGetActive(), pSecond->GetViews().front()->GetParentFrame());

    // A second window on the first document: both numbered; closing one takes the number off.
    m_pFrame->MDIActivate(pFrame1);
    // New Window works on the active child, which is why the first document's frame is activated
    // before the command.
    ASSERT_TRUE(m_pFrame->SendCommand(ID_WINDOW_NEW));
    ASSERT_EQ(pFirst->GetViews().size(), 2u);
    CMDIChildWnd* pFrame2 = pFirst->GetViews().back()->GetParentFrame();
    // The first window is renamed too: with a second view on the document both titles carry a
    // number, Doc1:1 and Doc1:2.
    EXPECT_EQ(pFrame1->windowTitle(), "Doc1:1");
    EXPECT_EQ(pFrame2->windowTitle(), "Doc1:2");
    EXPECT_EQ(m_pFrame->MDIGetActive(), pFrame2);
    pFrame2->close();
    EXPECT_EQ(pFirst->GetViews().size(), 1u);
    // Another child becomes the active one, with the workspace's menu.
    EXPECT_NE(m_pFrame->MDIGetActive(), nullptr);
    EXPECT_NE(m_pFrame->MDIGetActive(), pFrame2);
    EXPECT_EQ(m_pFrame->GetMenu(), m_pTemplate->m_hMenuShared);
    // With one view left the number is dropped again, so the title is back to plain Doc1.
    EXPECT_EQ(pFrame1->windowTitle(), "Doc1");
    EXPECT_EQ(DocumentCount(), 2);

    // A new window opens maximised when the active one is.
    pFrame1->MDIActivate();
    pFrame1->MDIMaximize();
    // Opened while the active child is maximised, and expected to take over that state.
    CMDIChildWnd* pThird = NewDocument()->GetViews().front()->GetParentFrame();
    EXPECT_TRUE(pThird->isMaximized());
    EXPECT_EQ(m_pFrame->MDIGetActive(), pThird);
    pThird->MDIRestore();
    EXPECT_FALSE(pThird->isMaximized());
    pThird->close();
    // Closed frames are deleted later by Qt. Flushing them here makes the document count below
    // reflect the close.
    DeleteDestroyed();

    // The last frame of a document that deletes itself closes it (unmodified: no question).
    pFrame1->close();
    DeleteDestroyed();
    // Doc1 lost its last window and went. Doc2 is still open, which leaves one.
    EXPECT_EQ(DocumentCount(), 1);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// Runs the save question through its outcomes. The return value tells the caller whether it may go
// on closing, which is not the same as whether a file was written.
TEST_F(DocumentTest, SaveModifiedAsksYesNoCancel)
{
    // Each row gives the answer to the box, whether the file dialog gets a name, the expected
    // result and whether a file should exist. Answering No lets the close go on without saving.
    const struct {
        int nAnswer;
        bool bChooseFile;
        BOOL bExpected;
        bool bSaved;
    } cases[] = {
        {IDYES, true, TRUE, true},     // saved under the chosen name
        {IDYES, false, FALSE, false},  // the save dialog cancelled
        {IDNO, false, TRUE, false},
        {IDCANCEL, false, FALSE, false},
    };
    int nCase = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.nAnswer);
        CDocument* pDoc = NewDocument();
        ASSERT_NE(pDoc, nullptr);
        pDoc->SetModifiedFlag();
        m_boxes.Clear();
        m_boxes.Answer(test.nAnswer);
        // A fresh name for each case, saved1 to saved4, so that a file written by one case cannot
        // pass for the result of another.
        const QString strName = QStringLiteral("saved%1").arg(++nCase);
        const QString strTitle = pDoc->GetTitle();
        // Without a queued choice the file dialog counts as cancelled, which turns the answer Yes
        // into a refusal to go on.
        if (test.bChooseFile)
            m_dialogs.Choose(Path(strName));
        EXPECT_EQ(pDoc->SaveModified(), test.bExpected);
        ASSERT_EQ(m_boxes.Boxes().size(), 1u);
        EXPECT_EQ(m_boxes.Boxes()[0].strText, "Save changes to " + strTitle + "?");
        EXPECT_EQ(m_boxes.Boxes()[0].nButtons, MB_YESNOCANCEL);
        // The name is chosen without an extension, and the save adds .tst from the template:
        // "saved1" becomes "saved1.tst".
        EXPECT_EQ(QFile::exists(Path(strName + ".tst")), test.bSaved);
        // Only a real save clears the flag. After No the document is still modified, although
        // SaveModified returned TRUE.
        EXPECT_EQ(pDoc->IsModified(), test.bSaved ? FALSE : TRUE);
        pDoc->SetModifiedFlag(FALSE);
    }
    // An unmodified document is not asked.
    m_boxes.Clear();
    EXPECT_TRUE(NewDocument()->SaveModified());
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(DocumentTest, SaveAsProposesTheTitleWithTheExtensionAndTakesThePath)
{
    CDocument* pDoc = NewDocument();
    ASSERT_NE(pDoc, nullptr);
    Touch("taken.tst");
    m_dialogs.Choose(Path("taken"));    // the extension makes it the existing file
    m_boxes.Answer(IDNO);               // not replaced: the dialog again
    m_dialogs.Choose(Path("fresh"));
    ASSERT_TRUE(pDoc->DoSave(QString()));
    // "taken" became "taken.tst", which exists, and the replacement was declined. The dialog
    // therefore came up a second time and got "fresh".
    ASSERT_EQ(m_dialogs.Requests().size(), 2u);
    const FILEDIALOGREQUEST& first = m_dialogs.Requests()[0];
    EXPECT_FALSE(first.bOpen);
    EXPECT_EQ(first.strTitle, "Save As");
    // The proposed name joins the untitled document's title and the template's extension: "Doc1"
    // and ".tst".
    EXPECT_EQ(first.strFileName, "Doc1.tst");
    EXPECT_EQ(first.astrNameFilters, (QStringList{"Test Files (*.tst)", "All Files (*)"}));
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].strText, Path("taken.tst") + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(pDoc->GetPathName(), Path("fresh.tst"));
    EXPECT_EQ(pDoc->GetTitle(), "fresh.tst");
    // Taking the new path carries through to the document's title, the window's title and the
    // front of the recent file list.
    EXPECT_EQ(pDoc->GetViews().front()->GetParentFrame()->windowTitle(), "fresh.tst");
    EXPECT_EQ(ToQString(m_recent[0]), Path("fresh.tst"));

    // A failed save under an existing name leaves that file in place and the path unchanged.
    static_cast<CTestDoc*>(pDoc)->m_bFailSave = true;
    m_dialogs.Choose(Path("taken.tst"));
    m_boxes.Answer(IDYES);
    // The replacement is agreed to this time, so the save itself is what fails.
    EXPECT_FALSE(pDoc->DoSave(QString()));
    EXPECT_TRUE(QFile::exists(Path("taken.tst")));
    // The path changes only after a save that worked, so the document still belongs to fresh.tst.
    EXPECT_EQ(pDoc->GetPathName(), Path("fresh.tst"));
}

TEST_F(DocumentTest, MenusSwitchWithTheActiveDocument)
{
    const QMenu* pDefault = m_pFrame->GetDefaultMenu();
    ASSERT_NE(pDefault, nullptr);
    // With no child open, the frame shows its own menu.
    EXPECT_EQ(m_pFrame->GetMenu(), pDefault);
    CDocument* pDoc = NewDocument();
    ASSERT_NE(pDoc, nullptr);
    ASSERT_NE(m_pTemplate->m_hMenuShared, nullptr);
    // The frame shows the template's shared menu itself, not a copy, so the pointers can be
    // compared.
    EXPECT_EQ(m_pFrame->GetMenu(), m_pTemplate->m_hMenuShared);
    EXPECT_EQ(m_pFrame->windowTitle(), AppTitle() + " - Doc1");
    // OnCloseDocument closes the document together with its window. The flush afterwards removes
    // the child, so that the frame can fall back to its own menu and title.
    pDoc->OnCloseDocument();
    DeleteDestroyed();
    EXPECT_EQ(m_pFrame->GetMenu(), pDefault);
    EXPECT_EQ(m_pFrame->windowTitle(), AppTitle());
}

// Covers the window list at the end of the Window popup: its texts, its check mark, its commands
// and the dialog that takes over beyond nine windows.
TEST_F(DocumentTest, TheWindowMenuListsTheChildrenAndActivatesThem)
{
    std::vector<CMDIChildWnd*> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(NewDocument()->GetViews().front()->GetParentFrame());
    // A title with an ampersand, which the menu must show doubled so that it is not read as a
    // mnemonic.
    frames[1]->GetActiveDocument()->SetTitle("R&D");
    m_pFrame->MDIActivate(frames[1]);
    // The Query popup also holds ID_WINDOW_NEW but gets no window list, so that command alone does
    // not make a popup the Window menu.
    EXPECT_EQ(PopupTexts(1), QStringList{"C&opy Query"});
    EXPECT_EQ(PopupTexts(2), (QStringList{"&New Window", "&Cascade", "&Tile", "&Arrange Icons", "", "&1 Doc1", "&2 R&&D [x]", "&3 Doc3"}));
    // The offset counts from zero, so first + 2 is the third child, Doc3.
    ASSERT_TRUE(m_pFrame->SendCommand(AFX_IDM_FIRST_MDICHILD + 2));
    EXPECT_EQ(m_pFrame->MDIGetActive(), frames[2]);
    // Shown again: the list is made anew, not added to.
    EXPECT_EQ(PopupTexts(2).mid(4), (QStringList{"", "&1 Doc1", "&2 R&&D", "&3 Doc3 [x]"}));

    // Beyond nine windows: "More Windows...".
    for (int i = 0; i < 7; ++i)
        NewDocument();
    const QStringList astrTexts = PopupTexts(2);
    // Three windows and seven more make ten. The popup has its 4 fixed items, a separator, 9
    // windows and the "More" entry, 15 in all.
    ASSERT_EQ(astrTexts.size(), 4 + 1 + 9 + 1);
    // The windows start at index 5, after the fixed items and the separator, so the ninth is at
    // 13.
    EXPECT_EQ(astrTexts[13], "&9 Doc9");
    EXPECT_EQ(astrTexts.back(), "&More Windows...");
    // It lists every window; the one chosen becomes active.
    bool bSeen = false;
    // The dialog is modal and SendCommand does not return until it ends, so the watcher must be in
    // place beforehand to check and accept it.
    CShowWatcher<QInputDialog> watcher([&](QInputDialog* pDialog) {
        bSeen = true;
        EXPECT_EQ(pDialog->windowTitle(), "Select Window");
        EXPECT_EQ(pDialog->comboBoxItems().size(), 10);
        EXPECT_EQ(pDialog->comboBoxItems().value(2), "3 Doc3");
        // Index 9 is the tenth window, the one the menu itself could not list.
        pDialog->setTextValue(pDialog->comboBoxItems().value(9));
        pDialog->accept();
    });
    ASSERT_TRUE(m_pFrame->SendCommand(AFX_IDM_MORE_WINDOWS));
    // The checks inside the watcher run only if the dialog appears. Without this flag a dialog
    // that never came would go unnoticed.
    EXPECT_TRUE(bSeen);
    ASSERT_NE(m_pFrame->MDIGetActive(), nullptr);
    EXPECT_EQ(m_pFrame->MDIGetActive()->windowTitle(), "Doc10");

    // Without a child the window commands are off.
    m_app->CloseAllDocuments(FALSE);
    DeleteDestroyed();
    EXPECT_EQ(m_pFrame->MDIGetActive(), nullptr);
    // SendCommand reports FALSE for a command that is disabled.
    EXPECT_FALSE(m_pFrame->SendCommand(ID_WINDOW_CASCADE));
}

TEST_F(DocumentTest, CommandsRouteThroughTheActiveChildThenTheFrameAndTheApplication)
{
    // Without a child the targets below it are gone. The frame handles up to 9004, so the numbers
    // 9000 to 9003 fall to it, and 9005 still reaches the application.
    const struct {
        UINT nID;
        const char* pszWithChild;
        const char* pszWithout;
    } cases[] = {
        {9000, "view", "frame"},   {9001, "document", "frame"}, {9002, "template", "frame"},
        {9003, "child", "frame"}, {9004, "frame", "frame"},    {9005, "app", "app"},
    };
    ASSERT_NE(NewDocument(), nullptr);
    // The round with a child comes first, as the second one closes the documents.
    for (bool bWithChild : {true, false}) {
        if (!bWithChild) {
            m_app->CloseAllDocuments(FALSE);
            DeleteDestroyed();
        }
        for (const auto& test : cases) {
            SCOPED_TRACE(test.nID);
            g_handled.clear();
            EXPECT_TRUE(m_pFrame->OnCmdMsg(test.nID, CN_COMMAND, nullptr));
            // Comparing the whole list also shows that one target handled the command and that it
            // was not passed on after that.
            EXPECT_EQ(g_handled, std::vector<std::string>{bWithChild ? test.pszWithChild : test.pszWithout});
        }
    }
}

TEST_F(DocumentTest, RecentFilesOpenAndAFailedOneIsRemoved)
{
    Touch("a.tst");
    // The newest entry goes to the front. With the missing file added first and a.tst second,
    // a.tst is at index 0 and the missing one at index 1.
    m_recent.Add(u"/nowhere/gone.tst");
    m_recent.Add(ToU16String(Path("a.tst")));
    // The menu: the list in place of its entry.
    EXPECT_EQ(PopupTexts(0).mid(3), (QStringList{"&1 " + CWinApp::AbbreviateName(Path("a.tst"), 30), "&2 /nowhere/gone.tst"}));

    // TRUE means that the command was handled, not that a file was opened: the file is missing and
    // no document results.
    ASSERT_TRUE(m_app->OnOpenRecentFile(ID_FILE_MRU_FILE1 + 1));
    EXPECT_EQ(DocumentCount(), 0);
    EXPECT_EQ(ToQString(m_recent[0]), Path("a.tst"));
    // The failed entry was removed, so the second place is empty again.
    EXPECT_TRUE(m_recent[1].empty());

    ASSERT_TRUE(m_app->OnOpenRecentFile(ID_FILE_MRU_FILE1));
    ASSERT_EQ(DocumentCount(), 1);
    // Opening it again activates the open document.
    CDocument* pOpen = m_app->OpenDocumentFile(Path("a.tst"));
    // The path is matched against the open documents first, so a second open gives back the
    // existing document instead of another copy.
    EXPECT_EQ(DocumentCount(), 1);
    ASSERT_NE(pOpen, nullptr);
    EXPECT_EQ(pOpen->GetTitle(), "a.tst");

    // An empty list shows the disabled placeholder.
    m_recent.Remove(0);
    m_app->CloseAllDocuments(FALSE);
    DeleteDestroyed();
    // With no files left the popup shows its original entry again, so the placeholder has to
    // survive the earlier replacement.
    EXPECT_EQ(PopupTexts(0).mid(3), QStringList{"Recent File"});
}

TEST_F(DocumentTest, AbbreviatedPathsKeepTheRootAndTheName)
{
    // The limit is 30 characters. The second path has 37, and dropping its first two folders for
    // "/..." gives 28. In the third the long folder would bring it to 38, so only the name stays.
    // The last name exceeds the limit by itself and is shown uncut, without a root.
    const struct {
        const char* pszPath;
        const char* pszShown;
    } cases[] = {
        {"/short/path.lxw", "/short/path.lxw"},
        {"/home/someone/projects/logs/today.lxw", "/.../projects/logs/today.lxw"},
        {"/home/someone/a-very-long-folder-name/today.lxw", "/.../today.lxw"},
        {"/x/a-file-name-longer-than-thirty-characters.lxw", "a-file-name-longer-than-thirty-characters.lxw"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(CWinApp::AbbreviateName(QString::fromUtf8(test.pszPath), 30), QString::fromUtf8(test.pszShown));
}

TEST_F(DocumentTest, TheSessionEndIsCancelledByCancel)
{
    CDocument* pDoc = NewDocument();
    ASSERT_NE(pDoc, nullptr);
    pDoc->SetModifiedFlag();
    m_boxes.Answer(IDCANCEL);
    // FALSE tells the caller that the session should not end, and the document stays open.
    EXPECT_FALSE(m_app->OnCommitDataRequest());
    EXPECT_EQ(DocumentCount(), 1);
    m_boxes.Answer(IDNO);
    // The document is still modified, so the question comes again. No discards the changes and the
    // documents are closed.
    EXPECT_TRUE(m_app->OnCommitDataRequest());
    DeleteDestroyed();
    EXPECT_EQ(DocumentCount(), 0);
    EXPECT_EQ(m_boxes.Boxes().size(), 2u);
}

TEST_F(DocumentTest, ClosingTheMainWindowAsksAndCancelKeepsIt)
{
    CDocument* pDoc = NewDocument();
    ASSERT_NE(pDoc, nullptr);
    pDoc->SetModifiedFlag();
    m_boxes.Answer(IDCANCEL);
    // QWidget::close returns false when the close event is refused, which here follows from the
    // Cancel.
    EXPECT_FALSE(m_pFrame->close());
    EXPECT_TRUE(m_pFrame->isVisible());
    EXPECT_EQ(DocumentCount(), 1);
    m_boxes.Answer(IDNO);
    // After No the close goes through and takes the document with it, without saving.
    EXPECT_TRUE(m_pFrame->close());
    DeleteDestroyed();
    EXPECT_EQ(DocumentCount(), 0);
}

TEST_F(DocumentTest, DroppedFilesOpenLikeFileOpen)
{
    Touch("one.tst");
    Touch("two.tst");
    QMimeData data;
    // Two local files and one web address. The address must be passed over, so two documents are
    // expected and not three.
    data.setUrls({QUrl::fromLocalFile(Path("one.tst")), QUrl::fromLocalFile(Path("two.tst")), QUrl("https://example.invalid/x.tst")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The events are sent directly to the frame and handled before sendEvent returns. The mime
    // data on the stack therefore outlives their use.
    QCoreApplication::sendEvent(m_pFrame, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pFrame, &drop);
    EXPECT_EQ(DocumentCount(), 2);
    ASSERT_NE(m_pFrame->MDIGetActive(), nullptr);
    // The files are opened in the order of the list, which leaves the second one active.
    EXPECT_EQ(m_pFrame->MDIGetActive()->windowTitle(), "two.tst");

    // File Open: the filter of the template and every file; a cancelled dialog opens nothing.
    m_dialogs.Cancel();
    EXPECT_TRUE(m_pFrame->SendCommand(ID_FILE_OPEN));
    ASSERT_EQ(m_dialogs.Requests().size(), 1u);
    EXPECT_TRUE(m_dialogs.Requests()[0].bOpen);
    // The same filters as in the Save As dialog: the template's own first, then one for any file.
    EXPECT_EQ(m_dialogs.Requests()[0].astrNameFilters, (QStringList{"Test Files (*.tst)", "All Files (*)"}));
    EXPECT_EQ(DocumentCount(), 2);
}

} // namespace
