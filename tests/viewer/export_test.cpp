// The text export run from the workspace's Export command and answered through the dialog's
// real widgets: the exact bytes of a window (its displayed fields in display order, TAB and
// CR LF, UTF-8 without a byte-order mark, texts unescaped), empty files, the query of the
// active window chosen by the window itself, Browse..., replacing a file (its mode kept, a
// symbolic link written through) and a failing write (5054, the old file byte for byte, no
// new file left, the dialog still open). The full disk is a write error injected through the
// file layer's write seam.
#include "QueryWindowFixture.h"
#include "ShowWatcher.h"

#include "platform/base/WinError.h"
#include "platform/files/ReplacementWriter.h"
#include "platform/qt/ComboBox.h"
#include "platform/qt/Edit.h"
#include "platform/qt/FileDialogRecorder.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/TestCmdUI.h"
#include "viewer/ExportDlg.h"
#include "viewer/ExportStrings.h"
#include "viewer/ViewerCommandIds.h"

#include "MessageArrays.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr DWORDLONG kBaseTime = 126000000000000000ull; // some day in 2000, GMT
constexpr int HIDDEN = FIELDINFO::POSITION_HIDDEN;

CLogMsg* NewMessage(ULONG ulType, const char16_t* pszMessage, const char16_t* pszContext = u"")
{
    auto* pMsg = new CLogMsg();
    pMsg->m_ulType = ulType;
    pMsg->m_dwlGMT = kBaseTime;
    pMsg->m_lxsMessage = CLXString(pszMessage);
    pMsg->m_lxsContext = CLXString(pszContext);
    return pMsg;
}

// The query shows the fields at the positions given (in that order), every other hidden.
void ShowFields(CLXQuery& rQuery, const std::vector<int>& anFields)
{
    for (FIELDINFO& fi : rQuery.m_aFields) {
        fi.bPosition = static_cast<BYTE>(HIDDEN);
        fi.bSort = FIELDINFO::SORT_NONE;
    }
    for (size_t i = 0; i < anFields.size(); i++)
        rQuery.m_aFields[static_cast<size_t>(anFields[i])].bPosition = static_cast<BYTE>(i);
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& strBytes)
{
    std::ofstream(path, std::ios::binary) << strBytes;
}

std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> astr;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        astr.push_back(entry.path().filename().string());
    std::sort(astr.begin(), astr.end());
    return astr;
}

// Every write of the file layer fails as on a full disk while it lives.
class CFullDisk {
public:
    CFullDisk()
        : m_previous(CReplacementWriter::SetWriteFunction([](int, const void*, size_t) { return ERROR_DISK_FULL; }))
    {
    }
    ~CFullDisk() { CReplacementWriter::SetWriteFunction(std::move(m_previous)); }

private:
    CReplacementWriter::WriteFunction m_previous;
};

class ExportTest : public QueryWindowFixture {
protected:
    ExportTest() : QueryWindowFixture("lxviewer-export") {}
    void SetUp() override
    {
        QueryWindowFixture::SetUp();
        m_folder = m_testRoot.Path() / "exports";
        fs::create_directories(m_folder);
    }

    struct OUTCOME {
        bool bShown = false;     // the dialog came
        bool bEnded = false;     // OK ended it (else it stayed open and was cancelled)
        QStringList astrQueries; // the query box's entries
        CLXFrame* pSelected = nullptr;
    };
    // Runs the Export command; the dialog's file name becomes strPath, then drive (when given)
    // runs, then OK is clicked; a dialog still open after that is cancelled.
    OUTCOME Export(const fs::path& path, const std::function<void(CExportDlg*)>& drive = {})
    {
        OUTCOME outcome;
        CShowWatcher<CExportDlg> watcher([&](CExportDlg* pDlg) {
            outcome.bShown = true;
            for (int i = 0; i < pDlg->QueryBox()->GetCount(); i++)
                outcome.astrQueries.append(pDlg->QueryBox()->itemText(i));
            const int nSel = pDlg->QueryBox()->GetCurSel();
            outcome.pSelected = nSel >= 0 ? reinterpret_cast<CLXFrame*>(pDlg->QueryBox()->GetItemData(nSel)) : nullptr;
            pDlg->FileEdit()->setText(QString::fromStdString(path.string()));
            if (drive)
                drive(pDlg);
            QTest::mouseClick(pDlg->OkButton(), Qt::LeftButton);
            outcome.bEnded = !pDlg->isVisible();
            if (!outcome.bEnded)
                QTest::mouseClick(pDlg->CancelButton(), Qt::LeftButton);
        });
        EXPECT_TRUE(m_pApp->GetMainWnd()->SendCommand(ID_FILE_EXPORT));
        return outcome;
    }
    // The two-message fixture in a window showing Type and Message.
    CLXFrame* OpenTypeAndMessageWindow()
    {
        AddToWorkspace(Messages({NewMessage(_LX_INFO, u"Gr\u00fc\u00dfe"), NewMessage(_LX_ERROR, u"a\tb\ncde")}));
        return OpenWindow([](CLXQuery& q) {
            ShowFields(q, {fieldType, fieldMessage});
            q.m_strName = u"Two";
        });
    }
    // A box of 5054 with the stop icon, and nothing else, since the last clear.
    void ExpectCannotOpenBox()
    {
        ASSERT_EQ(m_boxes.Boxes().size(), 1u);
        EXPECT_TRUE(m_boxes.Boxes()[0].strText.endsWith("Cannot open file.")) << m_boxes.Boxes()[0].strText.toStdString();
        EXPECT_EQ(m_boxes.Boxes()[0].nIcon, MB_ICONSTOP);
        m_boxes.Clear();
    }

    fs::path m_folder;
};

TEST_F(ExportTest, TheWindowIsWrittenAsTabSeparatedLinesOfItsShownFields)
{
    CLXFrame* pFrame = OpenTypeAndMessageWindow();
    ASSERT_NE(pFrame, nullptr);
    const fs::path path = m_folder / "two.txt";
    const OUTCOME outcome = Export(path);
    ASSERT_TRUE(outcome.bShown);
    EXPECT_TRUE(outcome.bEnded);
    EXPECT_EQ(outcome.pSelected, pFrame);
    // UTF-8, no byte-order mark, TAB and CR LF, the message's own tab and line feed as they are.
    const std::string strExpected = "INFO\tGr\xC3\xBC\xC3\x9F" "e\r\nERR\ta\tb\ncde\r\n";
    ASSERT_EQ(strExpected.size(), 27u);
    EXPECT_EQ(ReadFile(path), strExpected);
    EXPECT_EQ(FolderEntries(m_folder), std::vector<std::string>{"two.txt"});
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ExportTest, TheCommandIsEnabledForTheWorkspaceOfTheActiveQueryWindow)
{
    CTestCmdUI update(ID_FILE_EXPORT);
    EXPECT_TRUE(m_pDoc->OnCmdMsg(ID_FILE_EXPORT, CN_UPDATE_COMMAND_UI, &update));
    EXPECT_TRUE(update.m_bEnabled);
    // Another workspace, whose windows are not active.
    CLXDoc other;
    CTestCmdUI otherUpdate(ID_FILE_EXPORT);
    EXPECT_TRUE(other.OnCmdMsg(ID_FILE_EXPORT, CN_UPDATE_COMMAND_UI, &otherUpdate));
    EXPECT_FALSE(otherUpdate.m_bEnabled);
}

TEST_F(ExportTest, ColumnsFollowTheDisplayOrderWithTheListsTexts)
{
    CLogMsg* pMsg = NewMessage(_LX_WARNING, u"last", u"");
    pMsg->m_lxsFile = CLXString(u"d:\\src\\disk\\writer.cpp");
    AddToWorkspace(Messages({pMsg}));
    m_pApp->m_bFullPathFile = FALSE;
    CLXFrame* pFrame = OpenWindow([](CLXQuery& q) {
        ShowFields(q, {fieldMessage, fieldContext, fieldType, fieldGMT, fieldFile});
        // A gap in the positions ends the columns: Line at 6 with nothing at 5.
        q.m_aFields[fieldLine].bPosition = 6;
        q.m_astrTimeFormats[timeGMT] = u"%Y";
    });
    ASSERT_NE(pFrame, nullptr);
    const fs::path path = m_folder / "order.txt";
    ASSERT_TRUE(Export(path).bEnded);
    // The empty Context keeps both its tabs; the time in the query's format; the file's name.
    EXPECT_EQ(ReadFile(path), "last\t\tWARN\t2000\twriter.cpp\r\n");
}

TEST_F(ExportTest, AnEmptyWindowOrOneWithoutColumnsGivesAnEmptyFile)
{
    CLXFrame* pEmpty = OpenWindow([](CLXQuery& q) {
        q.m_bAutoRefresh = FALSE;
        q.m_strName = u"Empty";
    });
    ASSERT_NE(pEmpty, nullptr);
    const fs::path emptyPath = m_folder / "empty.txt";
    ASSERT_TRUE(Export(emptyPath).bEnded);
    EXPECT_TRUE(fs::exists(emptyPath));
    EXPECT_EQ(fs::file_size(emptyPath), 0u);

    AddToWorkspace(Messages({NewMessage(_LX_INFO, u"x")}));
    CLXFrame* pNoColumns = OpenWindow([](CLXQuery& q) { ShowFields(q, {}); });
    ASSERT_NE(pNoColumns, nullptr);
    ASSERT_EQ(pNoColumns->m_aplm.GetSize(), 1u);
    const fs::path noColumnsPath = m_folder / "no-columns.txt";
    ASSERT_TRUE(Export(noColumnsPath).bEnded);
    EXPECT_EQ(fs::file_size(noColumnsPath), 0u);
}

TEST_F(ExportTest, TheActiveWindowIsChosenByItselfAmongQueriesOfOneName)
{
    AddToWorkspace(Messages({NewMessage(_LX_INFO, u"m")}));
    m_pFirst->m_pQuery->m_strName = u"Zeta";
    CLXFrame* pFirstErrors = OpenWindow([](CLXQuery& q) {
        ShowFields(q, {fieldMessage});
        q.m_strName = u"Errors";
    });
    CLXFrame* pAlpha = OpenWindow([](CLXQuery& q) { q.m_strName = u"alpha"; });
    CLXFrame* pSecondErrors = OpenWindow([](CLXQuery& q) {
        ShowFields(q, {fieldType});
        q.m_strName = u"Errors";
    });
    ASSERT_TRUE(pFirstErrors != nullptr && pAlpha != nullptr && pSecondErrors != nullptr);
    const fs::path path = m_folder / "errors.txt";
    const OUTCOME outcome = Export(path);
    // Sorted without regard to case; the active window's entry, not the first of its name.
    EXPECT_EQ(outcome.astrQueries, (QStringList{"alpha", "Errors", "Errors", "Zeta"}));
    EXPECT_EQ(outcome.pSelected, pSecondErrors);
    EXPECT_EQ(ReadFile(path), "INFO\r\n");

    // Another entry chosen in the box is exported.
    const OUTCOME other = Export(path, [&](CExportDlg* pDlg) {
        for (int i = 0; i < pDlg->QueryBox()->GetCount(); i++) {
            if (pDlg->QueryBox()->GetItemData(i) == reinterpret_cast<DWORD_PTR>(pFirstErrors))
                pDlg->QueryBox()->SetCurSel(i);
        }
    });
    EXPECT_TRUE(other.bEnded);
    EXPECT_EQ(ReadFile(path), "m\r\n");
}

TEST_F(ExportTest, BrowseAsksForATextFileAndShowsThePathChosen)
{
    ASSERT_NE(OpenTypeAndMessageWindow(), nullptr);
    CFileDialogRecorder files;
    const fs::path path = m_folder / "browsed.txt";
    files.Choose(QString::fromStdString(path.string()));
    QString strShown;
    Export(m_folder / "typed.txt", [&](CExportDlg* pDlg) {
        QTest::mouseClick(pDlg->BrowseButton(), Qt::LeftButton);
        strShown = pDlg->FileEdit()->text();
    });
    ASSERT_EQ(files.Requests().size(), 1u);
    const FILEDIALOGREQUEST& request = files.Requests()[0];
    EXPECT_FALSE(request.bOpen);
    EXPECT_FALSE(request.bShowReadOnly);
    EXPECT_EQ(QDir(request.strFolder).filePath(request.strFileName), QString::fromStdString((m_folder / "typed.txt").string()));
    EXPECT_EQ(request.astrNameFilters, (QStringList{"Text Files (*.txt)", "All Files (*)"}));
    EXPECT_EQ(strShown, QString::fromStdString(path.string()));
    EXPECT_EQ(ReadFile(path).size(), 27u);
    EXPECT_FALSE(fs::exists(m_folder / "typed.txt"));
}

TEST_F(ExportTest, ASecondExportReplacesTheFileKeepingItsModeAndWritesThroughALink)
{
    ASSERT_NE(OpenTypeAndMessageWindow(), nullptr);
    const fs::path path = m_folder / "again.txt";
    WriteFile(path, "an older and much longer file than the export gives\r\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(Export(path).bEnded);
    EXPECT_EQ(ReadFile(path).size(), 27u);
    ASSERT_TRUE(Export(path).bEnded);
    EXPECT_EQ(ReadFile(path).size(), 27u);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // Through a symbolic link: the file it names is replaced, the link stays.
    const fs::path target = m_folder / "real.txt";
    const fs::path link = m_folder / "link.txt";
    WriteFile(target, "old");
    fs::create_symlink("real.txt", link);
    ASSERT_TRUE(Export(link).bEnded);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(target).size(), 27u);
    EXPECT_EQ(FolderEntries(m_folder), (std::vector<std::string>{"again.txt", "link.txt", "real.txt"}));
}

TEST_F(ExportTest, AFailureShows5054KeepsTheOldFileAndLeavesNoNewOne)
{
    ASSERT_NE(OpenTypeAndMessageWindow(), nullptr);
    const fs::path path = m_folder / "kept.txt";
    const std::string strOld = "the old export\r\n";
    WriteFile(path, strOld);
    {
        // The disk fills up while the lines are written.
        CFullDisk full;
        const OUTCOME outcome = Export(path);
        EXPECT_TRUE(outcome.bShown);
        EXPECT_FALSE(outcome.bEnded);
        ExpectCannotOpenBox();
    }
    EXPECT_EQ(ReadFile(path), strOld);
    EXPECT_EQ(FolderEntries(m_folder), std::vector<std::string>{"kept.txt"});

    // The file cannot be made: no folder of that name, or no name at all.
    for (const fs::path& bad : {m_folder / "missing" / "x.txt", fs::path()}) {
        SCOPED_TRACE(bad.string());
        EXPECT_FALSE(Export(bad).bEnded);
        ExpectCannotOpenBox();
    }
    EXPECT_EQ(FolderEntries(m_folder), std::vector<std::string>{"kept.txt"});

    // With room again the export writes the file.
    EXPECT_TRUE(Export(path).bEnded);
    EXPECT_EQ(ReadFile(path).size(), 27u);
}

} // namespace
