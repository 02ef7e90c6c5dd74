// The framework's file dialogs and command line: filter strings in Qt's form, the default
// extension, the replace question, must-exist and the read-only check box, answered by the
// recorder; the program's words read into what it is asked to do at start.
#include "platform/qt/CommandLineInfo.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/FileDialogRecorder.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "ShowWatcher.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>

#include <filesystem>
#include <functional>
#include <system_error>

namespace {

// The two recorders work as scripts: answers are queued with Choose, Cancel and Answer before
// DoModal and used up in order as dialogs and boxes come up. Afterwards the test reads Requests
// and Boxes to see what the user would have been shown.
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = MakeTestFolder("lxfiledialog");
        // Checked before m_strFolder is set: with an empty path, Path("log.lxw") would give
        // "/log.lxw", a name in the root folder.
        ASSERT_FALSE(m_folder.empty());
        m_strFolder = QString::fromStdString(m_folder.string());
    }
    void TearDown() override
    {
        // The error_code form keeps a failed removal from throwing out of TearDown, which
        // GoogleTest runs even when SetUp has failed.
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    QString Path(const QString& strName) const { return m_strFolder + u'/' + strName; }
    void Touch(const QString& strName) const
    {
        QFile file(Path(strName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    std::filesystem::path m_folder;
    QString m_strFolder;
    CFileDialogRecorder m_dialogs;
    CMessageBoxRecorder m_boxes;
};

TEST_F(FileDialogTest, FilterStringsBecomeQtNameFilters)
{
    // Labels and patterns alternate between the bars. Semicolons become spaces, a pattern already
    // in the label is not repeated, and "*.*" turns into "*", since as a Qt wildcard it would ask
    // for a dot in the name. So "Archives|*.lxa;*.lxt||" gives "Archives (*.lxa *.lxt)".
    const struct {
        const char* pszFilter;
        QStringList astrExpected;
    } cases[] = {
        {"Lexvan Workspaces (*.lxw)|*.lxw|All Files (*.*)|*.*||", {"Lexvan Workspaces (*.lxw)", "All Files (*)"}},
        {"Archives|*.lxa;*.lxt||", {"Archives (*.lxa *.lxt)"}},
        {"Text (*.txt)|*.txt|", {"Text (*.txt)"}},
        {"A|*.x||B|*.y||", {"A (*.x)"}},   // "||" ends the string
        {"", {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszFilter);
        EXPECT_EQ(CFileDialog::ParseFilter(QString::fromUtf8(test.pszFilter)), test.astrExpected);
    }
}

TEST_F(FileDialogTest, SaveAddsTheDefaultExtensionOnlyToANameWithout)
{
    // Only the part after the last slash counts: the dot in "sub.d/log" belongs to the folder, so
    // the name still gets its extension, while "log.txt" keeps its own.
    const struct {
        const char* pszTyped;
        const char* pszExpected;
    } cases[] = {{"log", "log.lxw"}, {"log.txt", "log.txt"}, {"sub.d/log", "sub.d/log.lxw"}};
    QDir(m_strFolder).mkdir("sub.d");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszTyped);
        // The extension is given here with its dot and in the other tests without; either way the
        // result has a single dot, "log.lxw".
        CFileDialog dialog(FALSE, ".lxw", {}, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "W (*.lxw)|*.lxw||");
        dialog.SetInitialFolder(m_strFolder);
        m_dialogs.Choose(QString::fromUtf8(test.pszTyped));
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.GetPathName(), Path(QString::fromUtf8(test.pszExpected)));
    }
    // OFN_OVERWRITEPROMPT is set, but choosing a name writes nothing, so none of the names exists
    // and no replace question comes up.
    EXPECT_TRUE(m_boxes.Boxes().empty());
    ASSERT_FALSE(m_dialogs.Requests().empty());
    EXPECT_FALSE(m_dialogs.Requests().back().bOpen);
    EXPECT_EQ(m_dialogs.Requests().back().strTitle, "Save As");
    EXPECT_EQ(m_dialogs.Requests().back().astrNameFilters, QStringList{"W (*.lxw)"});
}

TEST_F(FileDialogTest, ReplacingAFileIsAskedAndNoShowsTheDialogAgain)
{
    Touch("old.lxw");
    CFileDialog dialog(FALSE, "lxw", Path("new.lxw"));
    m_dialogs.Choose("old");   // the default extension makes it the existing file
    // The answers interleave: "old" becomes old.lxw, which exists, No brings the dialog back, and
    // the second "old" followed by Yes ends DoModal with IDOK.
    m_boxes.Answer(IDNO);
    m_dialogs.Choose("old");
    m_boxes.Answer(IDYES);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), Path("old.lxw"));
    ASSERT_EQ(m_boxes.Boxes().size(), 2u);
    EXPECT_EQ(m_boxes.Boxes()[0].strText, Path("old.lxw") + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(m_boxes.Boxes()[0].nButtons, MB_YESNO);
    ASSERT_EQ(m_dialogs.Requests().size(), 2u);
    // The first name's folder is shown first; the second showing keeps the typed name.
    EXPECT_EQ(m_dialogs.Requests()[0].strFolder, m_strFolder);
    EXPECT_EQ(m_dialogs.Requests()[0].strFileName, "new.lxw");
    EXPECT_EQ(m_dialogs.Requests()[1].strFileName, "old.lxw");

    // Cancel after No: nothing chosen.
    CFileDialog again(FALSE, "lxw");
    again.SetInitialFolder(m_strFolder);
    m_dialogs.Choose("old.lxw");
    m_boxes.Answer(IDNO);
    m_dialogs.Cancel();
    // The name refused with No must not survive as the path when the dialog is then cancelled.
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    EXPECT_TRUE(again.GetPathName().isEmpty());
}

TEST_F(FileDialogTest, OpenReportsAMissingFileOrFolderAndGivesTheReadOnlyBox)
{
    Touch("here.lxw");
    // Without OFN_HIDEREADONLY the check box is shown, and OFN_READONLY has it start checked.
    CFileDialog dialog(TRUE, "lxw", {}, OFN_FILEMUSTEXIST | OFN_READONLY, "W|*.lxw|All Files (*.*)|*.*||");
    dialog.SetInitialFolder(m_strFolder);
    // Filter indexes count from 1 in CFileDialog and from 0 in the recorder: this 2 arrives as
    // nFilterIndex 1, and the 1 passed to Choose comes back from GetFilterIndex as 2.
    dialog.SetFilterIndex(2);
    // Three tries in one DoModal: the missing file and the missing folder each give a box and show
    // the dialog again, then "here" is completed to here.lxw and accepted. The second try must
    // blame the path, although the file is missing there too.
    m_dialogs.Choose("gone.lxw");
    m_dialogs.Choose("nofolder/here.lxw");
    m_dialogs.Choose("here", true, 1);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), Path("here.lxw"));
    EXPECT_EQ(dialog.GetFileName(), "here.lxw");
    EXPECT_EQ(dialog.GetFileTitle(), "here");
    EXPECT_EQ(dialog.GetFileExt(), "lxw");
    EXPECT_TRUE(dialog.GetReadOnlyPref());
    EXPECT_EQ(dialog.GetFilterIndex(), 2);
    ASSERT_EQ(m_boxes.Boxes().size(), 2u);
    EXPECT_EQ(m_boxes.Boxes()[0].strText, Path("gone.lxw") + "\nFile not found.\nCheck the file name and try again.");
    EXPECT_EQ(m_boxes.Boxes()[1].strText, Path("nofolder/here.lxw") + "\nPath does not exist.\nCheck the path and try again.");
    ASSERT_EQ(m_dialogs.Requests().size(), 3u);
    EXPECT_TRUE(m_dialogs.Requests()[0].bOpen);
    EXPECT_EQ(m_dialogs.Requests()[0].strTitle, "Open");
    EXPECT_TRUE(m_dialogs.Requests()[0].bShowReadOnly);
    EXPECT_TRUE(m_dialogs.Requests()[0].bReadOnly);
    EXPECT_EQ(m_dialogs.Requests()[0].nFilterIndex, 1);
}

TEST(CommandLineInfoTest, WordsBecomeTheShellCommand)
{
    // The first word is the program itself and is skipped. Only the first file name is kept, "--"
    // makes "-odd.lxw" a file, and an unknown option is reported without its dashes while the
    // words after it still count.
    const struct {
        QStringList astrWords;
        CCommandLineInfo::ShellCommand nCommand;
        const char* pszFile;
        const char* pszPrinter;
        const char* pszError;
    } cases[] = {
        {{"LXViewer"}, CCommandLineInfo::FileNew, "", "", ""},
        {{"LXViewer", "/home/u/w.lxw"}, CCommandLineInfo::FileOpen, "/home/u/w.lxw", "", ""},
        {{"LXViewer", "a.lxw", "b.lxw"}, CCommandLineInfo::FileOpen, "a.lxw", "", ""},
        {{"LXViewer", "-p", "a.lxw"}, CCommandLineInfo::FilePrint, "a.lxw", "", ""},
        {{"LXViewer", "--print-to", "a.lxw", "lp0", "drv", "port"}, CCommandLineInfo::FilePrintTo, "a.lxw", "lp0", ""},
        {{"LXViewer", "--", "-odd.lxw"}, CCommandLineInfo::FileOpen, "-odd.lxw", "", ""},
        {{"LXViewer", "--bogus", "a.lxw"}, CCommandLineInfo::FileOpen, "a.lxw", "", "bogus"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.astrWords.join(u' ').toStdString());
        CCommandLineInfo info;
        info.ParseWords(test.astrWords);
        EXPECT_EQ(info.m_nShellCommand, test.nCommand);
        EXPECT_EQ(info.m_strFileName, QString::fromUtf8(test.pszFile));
        EXPECT_EQ(info.m_strPrinterName, QString::fromUtf8(test.pszPrinter));
        EXPECT_EQ(info.GetError(), QString::fromUtf8(test.pszError));
    }
}

} // namespace

namespace {

// The real dialog: Qt's own, with the read-only check box, answered by a user who checks the
// box and types a name once the dialog is up.
TEST(QtFileDialogPresenterTest, TheRealDialogCarriesTheReadOnlyBoxAndGivesTheTypedName)
{
    // No fixture here: its recorder would answer in place of Qt's dialog.
    const std::filesystem::path folder = MakeTestFolder("lxfiledialog-real");
    ASSERT_FALSE(folder.empty());
    const QString strFolder = QString::fromStdString(folder.string());
    {
        QFile file(strFolder + "/real.lxw");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    bool bSeen = false;
    // Set up before DoModal, which does not return until the callback has closed the dialog.
    CShowWatcher<QFileDialog> watcher([&](QFileDialog* pDialog) {
        bSeen = true;
        EXPECT_EQ(pDialog->windowTitle(), "Open");
        EXPECT_EQ(pDialog->nameFilters(), (QStringList{"W (*.lxw)", "All Files (*)"}));
        auto* pReadOnly = pDialog->findChild<QCheckBox*>();
        // EXPECT and an if, not ASSERT: leaving the callback early would skip accept() and the
        // dialog would stay open.
        EXPECT_NE(pReadOnly, nullptr);
        if (pReadOnly != nullptr)
            pReadOnly->setChecked(true);
        pDialog->selectFile(strFolder + "/real");
        // accept() is protected in QFileDialog and public in QDialog; the cast reaches it, and the
        // virtual call still runs the file dialog's own version.
        static_cast<QDialog*>(pDialog)->accept();   // what OK does
    });
    // OFN_READONLY is not given, so the TRUE read back at the end comes from the box checked in
    // the callback.
    CFileDialog dialog(TRUE, "lxw", {}, OFN_FILEMUSTEXIST, "W|*.lxw|All Files (*.*)|*.*||");
    dialog.SetInitialFolder(strFolder);
    const int nResult = dialog.DoModal();
    EXPECT_TRUE(bSeen);
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(dialog.GetPathName(), strFolder + "/real.lxw");
    EXPECT_TRUE(dialog.GetReadOnlyPref());
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace
