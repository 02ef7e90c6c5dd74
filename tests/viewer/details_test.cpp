// The message details dialog run modally and driven through its real widgets: every field's
// text for a message of each type, the preferences it follows and the ones it ignores (full
// paths always), stepping with Previous and Next with the focus rules and the counter, View...
// handing a private file with the exact text to a recorded desktop (the clipboard untouched),
// and the list's Properties command (Enter, double click) opening it on the selected messages.
#include "QueryWindowFixture.h"
#include "ShowWatcher.h"

#include "core/PresentationStrings.h"
#include "platform/qt/DesktopOpenerRecorder.h"
#include "platform/qt/ReportList.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MessageDetailsDlg.h"

#include "MessageArrays.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <array>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace {

constexpr DWORDLONG kBaseTime = 126000000000000000ull; // some day in 2000, GMT

CLogMsg* NewMessage(ULONG ulType, const char16_t* pszMessage = u"text")
{
    auto* pMsg = new CLogMsg();
    pMsg->m_ulType = ulType;
    pMsg->m_dwlGMT = kBaseTime;
    pMsg->m_lxsMessage = CLXString(pszMessage);
    return pMsg;
}

// Runs the dialog modally; drive is called once it shows and must end it.
void RunDialog(CMessageDetailsDlg& dialog, const std::function<void(CMessageDetailsDlg*)>& drive)
{
    CShowWatcher<CMessageDetailsDlg> watcher([drive](CMessageDetailsDlg* pDialog) {
        pDialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(pDialog));
        drive(pDialog);
        pDialog->reject();
    });
    dialog.DoModal();
}

void Press(QPushButton* pButton)
{
    pButton->setFocus();
    QTest::keyClick(pButton, Qt::Key_Space);
}

mode_t ModeOf(const QString& strPath)
{
    struct stat st{};
    EXPECT_EQ(::stat(QFile::encodeName(strPath).constData(), &st), 0) << strPath.toStdString();
    return st.st_mode & 07777;
}

class DetailsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterPresentationStrings(); }
    CMessageBoxRecorder m_boxes;
    // The preferences of the application object (not started: no windows of its own).
    CLXViewerApp m_app;
};

TEST_F(DetailsTest, EveryFieldShowsItsTextForEachType)
{
    const struct {
        ULONG ulType;
        BOOL bHex;
        const char* pszType;
    } cases[] = {
        {_LX_VERBOSE, TRUE, "VER"},   {_LX_INFO, TRUE, "INFO"},       {_LX_STATUS, TRUE, "STAT"},
        {_LX_WARNING, TRUE, "WARN"},  {_LX_ERROR, TRUE, "ERR"},       {_LX_BUG, TRUE, "BUG"},
        {_LX_INTERNAL, TRUE, "INT"},  {_LX_REGTEST, TRUE, "REG"},     {_LX_COMMENT, TRUE, "CMT"},
        {0x001A0000, TRUE, "U0x1A"},  {0x001A0000, FALSE, "U26"},     {_LX_INFO | _LX_ERROR, TRUE, "INV"},
    };
    // The list shows file names alone; the details always show the whole paths.
    m_app.m_bFullPathFile = m_app.m_bFullPathModule = m_app.m_bFullPathProcess = FALSE;
    const std::array<std::u16string, 3> astrFormats{u"G %Y-%m-%d %H:%M:%S", u"L %H:%M", u"S %H:%M:%S.%3."};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszType);
        m_app.m_bHexUserTypes = test.bHex;
        CLogMsg* pMsg = NewMessage(test.ulType, u"line one\r\nline two\twith a tab");
        pMsg->m_ulLine = 0xFFFFFFFF;
        pMsg->m_ulPID = 0x1F;
        pMsg->m_ulTID = 0xABC;
        pMsg->m_sBias = -90;
        pMsg->m_dwlGMT = kBaseTime + 1234567;
        pMsg->m_lxsComponent = CLXString(u"Storage");
        pMsg->m_lxsContext = CLXString(u"");
        pMsg->m_lxsMachine = CLXString(u"HOST7");
        pMsg->m_lxsProcess = CLXString(u"C:\\Program Files\\App\\app.exe");
        pMsg->m_lxsModule = CLXString(u"C:\\Program Files\\App\\core.dll");
        pMsg->m_lxsFile = CLXString(u"d:\\src\\disk\\writer.cpp");
        const CLXRefArray<CLogMsg> aplm = Messages({pMsg});
        CMessageDetailsDlg dialog(aplm, nullptr, astrFormats.data());
        RunDialog(dialog, [&](CMessageDetailsDlg* pDlg) {
            EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_TYPE), QString::fromLatin1(test.pszType));
            EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_PID), "0x1F");
            EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_TID), "0xABC");
            EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_LINE), "4294967295");
            EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_COMPONENT), "Storage");
            EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_CONTEXT), "");
            EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_MACHINE), "HOST7");
            EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_PROCESS), "C:\\Program Files\\App\\app.exe");
            EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_MODULE), "C:\\Program Files\\App\\core.dll");
            EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_FILE), "d:\\src\\disk\\writer.cpp");
            EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_MESSAGE).toStdU16String(), std::u16string(u"line one\nline two\twith a tab"));
            // Each time on its own scale in its own format.
            EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_GMT), "G 2000-04-12 08:00:00");
            EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_SOURCE_TIME), "S 09:30:00.123");
            EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_LOCAL_TIME).toStdU16String(), pMsg->FormatTime(timeLocal, astrFormats[1]));
            EXPECT_TRUE(pDlg->GetFieldText(IDC_DETAILS_LOCAL_TIME).startsWith("L "));
            // The type's icon; the values in bold.
            const auto* pIcon = qobject_cast<QLabel*>(pDlg->GetControl(IDC_DETAILS_ICON));
            ASSERT_NE(pIcon, nullptr);
            EXPECT_FALSE(pIcon->pixmap().isNull());
            EXPECT_EQ(pDlg->GetControl(IDC_DETAILS_TYPE)->font().weight(), 700);
            EXPECT_EQ(pDlg->GetControl(IDC_DETAILS_MESSAGE)->font().weight(), 700);
        });
    }
}

TEST_F(DetailsTest, WithoutFormatsTheTimesTakeTheDefaultOnes)
{
    const CLXRefArray<CLogMsg> aplm = Messages({NewMessage(_LX_INFO)});
    CMessageDetailsDlg dialog(aplm, nullptr, nullptr);
    RunDialog(dialog, [&](CMessageDetailsDlg* pDlg) {
        EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_GMT).toStdU16String(), aplm[0]->FormatTime(timeGMT, u""));
        EXPECT_FALSE(pDlg->GetFieldText(IDC_DETAILS_GMT).isEmpty());
    });
}

TEST_F(DetailsTest, OneMessageLeavesOnlyCloseAndView)
{
    const CLXRefArray<CLogMsg> aplm = Messages({NewMessage(_LX_INFO)});
    CMessageDetailsDlg dialog(aplm, nullptr, nullptr);
    RunDialog(dialog, [](CMessageDetailsDlg* pDlg) {
        EXPECT_FALSE(pDlg->PreviousButton()->isEnabled());
        EXPECT_FALSE(pDlg->NextButton()->isEnabled());
        EXPECT_TRUE(pDlg->ViewButton()->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), pDlg->CloseButton());
        EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_COUNTER), "Message 1 of 1");
    });
}

TEST_F(DetailsTest, NextAndPreviousStepAndGiveTheFocusToCloseAtTheEnds)
{
    const CLXRefArray<CLogMsg> aplm =
        Messages({NewMessage(_LX_INFO, u"first"), NewMessage(_LX_WARNING, u"second"), NewMessage(_LX_ERROR, u"third")});
    CMessageDetailsDlg dialog(aplm, nullptr, nullptr);
    RunDialog(dialog, [](CMessageDetailsDlg* pDlg) {
        EXPECT_FALSE(pDlg->PreviousButton()->isEnabled());
        EXPECT_TRUE(pDlg->NextButton()->isEnabled());
        EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_COUNTER), "Message 1 of 3");

        Press(pDlg->NextButton());
        EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_MESSAGE), "second");
        EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_TYPE), "WARN");
        EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_COUNTER), "Message 2 of 3");
        EXPECT_TRUE(pDlg->PreviousButton()->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), pDlg->NextButton());

        // The last one: Next is disabled and the focus goes to Close.
        Press(pDlg->NextButton());
        EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_MESSAGE), "third");
        EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_COUNTER), "Message 3 of 3");
        EXPECT_FALSE(pDlg->NextButton()->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), pDlg->CloseButton());

        Press(pDlg->PreviousButton());
        EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_MESSAGE), "second");
        EXPECT_TRUE(pDlg->NextButton()->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), pDlg->PreviousButton());
        Press(pDlg->PreviousButton());
        EXPECT_EQ(pDlg->GetFieldText(IDC_DETAILS_COUNTER), "Message 1 of 3");
        EXPECT_FALSE(pDlg->PreviousButton()->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), pDlg->CloseButton());
    });
}

TEST_F(DetailsTest, ViewHandsAPrivateFileWithTheExactTextToTheDesktop)
{
    CDesktopOpenerRecorder desktop;
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's own copy"));
    const std::u16string strText = u"Disk full on \u00abD:\u00bb\r\nretrying\tin 5 s\n\u20ac";
    const CLXRefArray<CLogMsg> aplm = Messages({NewMessage(_LX_ERROR, strText.c_str()), NewMessage(_LX_INFO, u"next")});
    CMessageDetailsDlg dialog(aplm, nullptr, nullptr);
    RunDialog(dialog, [](CMessageDetailsDlg* pDlg) {
        Press(pDlg->ViewButton());
        Press(pDlg->NextButton());
        Press(pDlg->ViewButton());
    });

    ASSERT_EQ(desktop.Opened().size(), 2u);
    const QString strPath = desktop.Opened()[0].toLocalFile();
    EXPECT_TRUE(strPath.endsWith(".txt")) << strPath.toStdString();
    QFile file(strPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QString::fromStdU16String(strText).toUtf8());
    EXPECT_EQ(ModeOf(strPath), 0600u);
    const QString strFolder = QFileInfo(strPath).absolutePath();
    EXPECT_EQ(ModeOf(strFolder), 0700u);
    EXPECT_TRUE(strFolder.startsWith(QDir::tempPath())) << strFolder.toStdString();
    // Each View... a file of its own in the same folder.
    const QString strSecond = desktop.Opened()[1].toLocalFile();
    EXPECT_NE(strSecond, strPath);
    EXPECT_EQ(QFileInfo(strSecond).absolutePath(), strFolder);
    QFile second(strSecond);
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), QByteArray("next"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "the user's own copy");
}

// --- the list's Properties command

class PropertiesTest : public QueryWindowFixture {
protected:
    PropertiesTest() : QueryWindowFixture("lxviewer-properties") {}
    // Opens the details through fnOpen and answers the counter and messages shown (stepping
    // with Next); empty when no dialog came.
    QStringList ShownMessages(const std::function<void()>& fnOpen)
    {
        // The main window active again after the dialog before, the list focused.
        CMainFrame* pMain = m_pApp->GetMainWnd();
        pMain->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(pMain));
        m_pList->setFocus();
        QStringList astrShown;
        bool bShown = false;
        CShowWatcher<CMessageDetailsDlg> watcher([&](CMessageDetailsDlg* pDlg) {
            bShown = true;
            astrShown.append(pDlg->GetFieldText(IDC_DETAILS_COUNTER));
            for (;;) {
                astrShown.append(pDlg->GetFieldText(IDC_DETAILS_MESSAGE) + " " + pDlg->GetFieldText(IDC_DETAILS_GMT));
                if (!pDlg->NextButton()->isEnabled())
                    break;
                pDlg->OnNext();
            }
            pDlg->reject();
        });
        fnOpen();
        // The dialog runs modally inside fnOpen; when none came, the queued call is not due.
        QApplication::processEvents();
        return bShown ? astrShown : QStringList();
    }
    CReportList* m_pList = nullptr;
};

TEST_F(PropertiesTest, EnterAndADoubleClickShowTheSelectedMessagesInTheQueryFormats)
{
    AddToWorkspace(Messages({NewMessage(_LX_INFO, u"m0"), NewMessage(_LX_INFO, u"m1"), NewMessage(_LX_INFO, u"m2")}));
    CLXFrame* pFrame = OpenWindow([](CLXQuery& q) { q.m_astrTimeFormats[timeGMT] = u"%Y"; });
    ASSERT_NE(pFrame, nullptr);
    CLXView* pPane = Pane(pFrame);
    auto* pList = dynamic_cast<CReportList*>(pPane->GetList());
    m_pList = pList;
    ASSERT_EQ(pPane->GetItemCount(), 3);

    // Two rows selected, in row order.
    pPane->DeselectAll();
    pPane->SetItemState(0, CLXView::ITEM_SELECTED, CLXView::ITEM_SELECTED);
    pPane->SetItemState(2, CLXView::ITEM_SELECTED | CLXView::ITEM_FOCUSED, CLXView::ITEM_SELECTED | CLXView::ITEM_FOCUSED);
    EXPECT_EQ(ShownMessages([&] { QTest::keyClick(pList, Qt::Key_Return); }),
              (QStringList{"Message 1 of 2", "m0 2000", "m2 2000"}));
    EXPECT_EQ(ShownMessages([&] { QTest::keyClick(pList, Qt::Key_Enter, Qt::KeypadModifier); }),
              (QStringList{"Message 1 of 2", "m0 2000", "m2 2000"}));

    // A double click on a row: that row alone.
    const QRect rect = pList->visualRect(pList->model()->index(1, 1));
    // (a click, then the double click: the events a double click brings)
    EXPECT_EQ(ShownMessages([&] {
                  QTest::mouseClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
                  QTest::mouseDClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
              }),
              (QStringList{"Message 1 of 1", "m1 2000"}));

    // Nothing selected: no dialog.
    pPane->DeselectAll();
    EXPECT_EQ(ShownMessages([&] { QTest::keyClick(pList, Qt::Key_Return); }), QStringList());
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

} // namespace
