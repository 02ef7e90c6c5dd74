// The message-box service: every box passes the application's step (the numbered header) and
// the installed presenter; the real boxes answer with the button pressed.
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/FrameworkStrings.h"
#include "viewer/LXViewerApp.h"
#include "viewer/ViewerStrings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

namespace {

// Checks what a box looks like and answers once it has passed through the service. Tests on the
// fixture call AfxMessageBox with the filter from SetUp in place, then read text, help id, icon
// and buttons back from m_recorder, so nothing waits for a user. RealMessageBoxTest stands outside
// the fixture because it needs an actual QMessageBox, which a queued timer answers with a key
// press.
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFrameworkStrings();
        RegisterViewerStrings();
        CMessageBoxService::SetTextFilter(&CLXViewerApp::DoMessageBox);
    }
    // The filter belongs to the service class, not to this object, so it would outlive the test if
    // it were not reset.
    void TearDown() override { CMessageBoxService::SetTextFilter(nullptr); }

    CMessageBoxRecorder m_recorder;
};

TEST_F(MessageBoxTest, BoxesWithHelpIdsFrom5000To5998AreNumbered)
{
    struct CASE {
        UINT nIDHelp;
        const char* pszShown;
    };
    // Both edges are tried from either side: 5000 and 5998 get the header, 4999 and 5999 do not.
    // The bare "%" must come through unchanged, as it would not if the text were used as a format
    // string.
    const CASE cases[] = {
        {5000, "Notification # 5000:\n\nText 50%"},
        {5998, "Notification # 5998:\n\nText 50%"},
        {5999, "Text 50%"},
        {4999, "Text 50%"},
        {0, "Text 50%"},
        {0xFFFFFFFF, "Text 50%"},
    };
    for (const CASE& c : cases)
        AfxMessageBox(QStringLiteral("Text 50%"), MB_OK, c.nIDHelp);
    // Fatal on a mismatch, since the loop below indexes the recorded boxes by case.
    ASSERT_EQ(m_recorder.Boxes().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(m_recorder.Boxes()[i].strText, QString::fromUtf8(cases[i].pszShown)) << cases[i].nIDHelp;
        EXPECT_EQ(m_recorder.Boxes()[i].nIDHelp, cases[i].nIDHelp);
    }
}

TEST_F(MessageBoxTest, ABoxByStringIdCarriesTheIdAsHelpId)
{
    // With no help id given, the string's own id, 5105, is used and falls in the numbered range.
    AfxMessageBox(IDP_SOCKETS_INIT_FAILED, MB_OK | MB_ICONSTOP);
    // An explicit 0 replaces the string id, so this text gets no header.
    AfxMessageBox(AFX_IDP_FAILED_TO_OPEN_DOC, MB_OK, 0);
    ASSERT_EQ(m_recorder.Boxes().size(), 2u);
    EXPECT_EQ(m_recorder.Boxes()[0].strText, "Notification # 5105:\n\nWindows sockets initialization failed.");
    EXPECT_EQ(m_recorder.Boxes()[0].nIDHelp, IDP_SOCKETS_INIT_FAILED);
    EXPECT_EQ(m_recorder.Boxes()[0].nIcon, MB_ICONSTOP);
    EXPECT_EQ(m_recorder.Boxes()[1].strText, "Failed to open document.");
    EXPECT_EQ(m_recorder.Boxes()[1].nIDHelp, 0u);
}

TEST_F(MessageBoxTest, TheRecorderSeesIconsButtonsAndAnswersAndBeeps)
{
    struct CASE {
        UINT nType;
        UINT nIcon;    // as shown: a box without an icon gets its buttons' usual one
        int nDefault;  // the answer without a scripted one
    };
    const CASE cases[] = {
        {MB_OK, MB_ICONEXCLAMATION, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, MB_ICONEXCLAMATION, IDCANCEL},
        {MB_YESNO, MB_ICONQUESTION, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, MB_ICONQUESTION, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON3, MB_ICONQUESTION, IDYES}, // no third button: the first
        {MB_RETRYCANCEL, 0, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, 0, IDRETRY},
        {MB_OK | MB_ICONINFORMATION, MB_ICONINFORMATION, IDOK},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.nType);
        m_recorder.Clear();
        EXPECT_EQ(AfxMessageBox(QStringLiteral("x"), c.nType), c.nDefault);
        // A scripted answer is returned as it is, even for MB_OK, which has no No button.
        m_recorder.Answer(IDNO);
        EXPECT_EQ(AfxMessageBox(QStringLiteral("y"), c.nType), IDNO);
        ASSERT_EQ(m_recorder.Boxes().size(), 2u);
        EXPECT_EQ(m_recorder.Boxes()[0].nButtons, c.nType & MB_TYPEMASK);
        EXPECT_EQ(m_recorder.Boxes()[0].nIcon, c.nIcon);
        EXPECT_EQ(m_recorder.Boxes()[0].nDefault, c.nType & MB_DEFMASK);
    }
    MessageBeep(MB_SIMPLEBEEP);
    MessageBeep(MB_OK);
    EXPECT_EQ(m_recorder.Beeps(), (std::vector<UINT>{MB_SIMPLEBEEP, MB_OK}));
}

// The real box, answered by a key press once it is up.
int AnswerRealBox(UINT nType, int nKey)
{
    // Queued before the box opens, because AfxMessageBox returns only after an answer; the timer
    // fires inside the box's own event loop.
    QTimer::singleShot(0, [nKey] {
        QWidget* pBox = QApplication::activeModalWidget();
        ASSERT_NE(qobject_cast<QMessageBox*>(pBox), nullptr);
        QKeyEvent press(QEvent::KeyPress, nKey, Qt::NoModifier);
        QCoreApplication::sendEvent(pBox, &press);
    });
    return AfxMessageBox(QStringLiteral("Real box"), nType, 5000);
}

TEST(RealMessageBoxTest, AnswersWithTheKeyPressed)
{
    struct CASE {
        UINT nType;
        int nKey;
        int nAnswer;
    };
    // Escape gives IDOK where OK is the only button. Return presses the default button: with
    // MB_DEFBUTTON2, the second of Yes, No, Cancel, hence IDNO.
    const CASE cases[] = {
        {MB_OKCANCEL, Qt::Key_Escape, IDCANCEL},
        {MB_OK, Qt::Key_Escape, IDOK},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, Qt::Key_Return, IDNO},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, Qt::Key_Return, IDIGNORE},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(AnswerRealBox(c.nType, c.nKey), c.nAnswer) << c.nType;
}

} // namespace
