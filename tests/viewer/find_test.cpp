// Find in a query window, offscreen, through the real widgets: the find dialog opened with
// Ctrl+F (text typed into its combo box, boxes and buttons clicked), the text test of Mark All,
// Bookmark All and Find Next, the history rule, F3 and Shift+F3, and the boxes of no match
// (5051), no field (5052) and no text (5002). Boxes and beeps go to the recorder; each test
// runs under a sandbox LEXVAN_ROOT of its own.
#include "ShowWatcher.h"

#include "platform/qt/CmdUI.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/ComboBox.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/MultiDocTemplate.h"
#include "platform/qt/StatusBar.h"
#include "platform/qt/TestCmdUI.h"
#include "platform/qt/WaitCursor.h"
#include "support/TestRoot.h"
#include "viewer/FindDlg.h"
#include "viewer/FindHistory.h"
#include "viewer/FindOptions.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/LXView.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/ViewerCommandIds.h"
#include "viewer/ViewerStrings.h"

#include "QueryWindowFixture.h"
#include "TestViewerApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr DWORDLONG kSecond = 10000000ull;
constexpr DWORDLONG kBaseTime = 126000000000000000ull; // some day in 2000, GMT

struct MSGDEF {
    const char16_t* pszMessage = u"";
    const char16_t* pszFile = u"";
    const char16_t* pszContext = u"";
    const char16_t* pszModule = u"";
    ULONG ulLine = 0;
};

// The rows of the text test's window, in array order.
const MSGDEF kTextRows[] = {
    {.pszMessage = u"xABCx"},                       // 0
    {.pszMessage = u"abc"},                         // 1
    {.pszFile = u"C:\\abc\\main.cpp"},              // 2: the text only in the directory
    {.pszContext = u"abc"},                         // 3: the Context column is hidden
    {.pszModule = u"/opt/abc/libfind.so"},          // 4: a Linux path likewise
    {.pszMessage = u"line", .ulLine = 42},          // 5: the line is never searched
};

CLXRefArray<CLogMsg> NewMessages(const std::vector<MSGDEF>& defs)
{
    CLXRefArray<CLogMsg> aplm;
    for (size_t i = 0; i < defs.size(); i++) {
        auto* pMsg = new CLogMsg();
        pMsg->m_ulType = _LX_INFO;
        pMsg->m_dwlGMT = kBaseTime + i * kSecond;
        pMsg->m_ulLine = defs[i].ulLine;
        pMsg->m_lxsMessage = CLXString(defs[i].pszMessage);
        pMsg->m_lxsFile = CLXString(defs[i].pszFile);
        pMsg->m_lxsContext = CLXString(defs[i].pszContext);
        pMsg->m_lxsModule = CLXString(defs[i].pszModule);
        aplm.Add(pMsg);
    }
    return aplm;
}

CLXRefArray<CLogMsg> Texts(std::initializer_list<const char16_t*> texts)
{
    std::vector<MSGDEF> defs;
    for (const char16_t* psz : texts)
        defs.push_back({.pszMessage = psz});
    return NewMessages(defs);
}

// The query's displayed fields in order; every other field hidden.
void ShowFields(CLXQuery& rQuery, const std::vector<int>& anFields)
{
    for (FIELDINFO& fi : rQuery.m_aFields)
        fi.bPosition = FIELDINFO::POSITION_HIDDEN;
    for (size_t i = 0; i < anFields.size(); i++)
        rQuery.m_aFields[static_cast<size_t>(anFields[i])].bPosition = static_cast<BYTE>(i);
}

// What the user does in the dialog: the text typed over the edit's, the field boxes wanted
// ticked (by field), whole field, match case and the direction, then the button.
struct FINDINPUT {
    QString strText;
    std::set<int> fields{fieldComponent, fieldContext, fieldFile, fieldMachine, fieldMessage, fieldModule, fieldProcess};
    bool bWholeField = false;
    bool bMatchCase = false;
    bool bDown = true;
};

// The recorder, noting for each box whether the wait cursor was up.
class CWaitNotingRecorder : public CMessageBoxRecorder {
public:
    int Present(const MESSAGEBOXREQUEST& request) override
    {
        m_abWaiting.push_back(CWaitCursor::WaitDepth() > 0);
        return CMessageBoxRecorder::Present(request);
    }
    void Clear()
    {
        CMessageBoxRecorder::Clear();
        m_abWaiting.clear();
    }
    std::vector<bool> m_abWaiting;
};

class FindTest : public QueryWindowFixture {
protected:
    FindTest() : QueryWindowFixture("lxviewer-find") {}

    // A window over the messages showing the fields; active, its pane focused.
    CLXFrame* OpenWindow(const CLXRefArray<CLogMsg>& aplm, const std::vector<int>& anFields)
    {
        AddToWorkspace(aplm);
        return QueryWindowFixture::OpenWindow([&anFields](CLXQuery& rQuery) {
            rQuery.m_bAutoRefresh = FALSE;
            ShowFields(rQuery, anFields);
        });
    }
    static QTableView* List(CLXFrame* pFrame) { return Pane(pFrame)->GetList(); }

    // Ctrl+F on the window's pane; drive runs once the dialog shows and is active, and must end
    // it (a dialog that ends at its start is never shown). TRUE when the dialog showed.
    static bool Find(CLXFrame* pFrame, const std::function<void(CFindDlg*)>& drive)
    {
        bool bShown = false;
        CShowWatcher<CFindDlg> watcher([&](CFindDlg* pDialog) {
            bShown = true;
            pDialog->activateWindow();
            // A window counts as active while its transient parent is: wait for the dialog itself.
            EXPECT_TRUE(QTest::qWaitFor([pDialog] { return QApplication::activeWindow() == pDialog; }));
            drive(pDialog);
        });
        QTest::keyClick(List(pFrame), Qt::Key_F, Qt::ControlModifier);
        // The main window is active again for the keys that follow.
        QWidget* pMain = pFrame->window();
        pMain->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([pMain] { return QApplication::activeWindow() == pMain; }));
        List(pFrame)->setFocus();
        return bShown;
    }
    // Types the input into the dialog and clicks the button.
    static void Enter(CFindDlg* pDialog, const FINDINPUT& input, QPushButton* (CFindDlg::*button)() const)
    {
        QLineEdit* pEdit = pDialog->TextBox()->lineEdit();
        pEdit->selectAll();
        QTest::keyClick(pEdit, Qt::Key_Delete);
        QTest::keyClicks(pEdit, input.strText);
        for (int nField = fieldComponent; nField <= fieldProcess; nField++) {
            QCheckBox* pBox = pDialog->FieldBox(nField);
            if (pBox->isEnabled() && pBox->isChecked() != (input.fields.count(nField) != 0))
                QTest::mouseClick(pBox, Qt::LeftButton, Qt::NoModifier, QPoint(4, pBox->height() / 2));
        }
        for (auto [pBox, bWanted] : {std::pair{pDialog->WholeFieldBox(), input.bWholeField},
                                     std::pair{pDialog->MatchCaseBox(), input.bMatchCase}}) {
            if (pBox->isChecked() != bWanted)
                QTest::mouseClick(pBox, Qt::LeftButton, Qt::NoModifier, QPoint(4, pBox->height() / 2));
        }
        QRadioButton* pDirection = input.bDown ? pDialog->DownButton() : pDialog->UpButton();
        QTest::mouseClick(pDirection, Qt::LeftButton, Qt::NoModifier, QPoint(4, pDirection->height() / 2));
        QPushButton* pButton = (pDialog->*button)();
        EXPECT_TRUE(pButton->isEnabled());
        QTest::mouseClick(pButton, Qt::LeftButton);
    }
    // Alt+key for the box, which clicks it a moment later (a button's mnemonic animates its
    // click): waits for that click.
    static void PressMnemonic(QCheckBox* pBox, Qt::Key key)
    {
        QSignalSpy clicked(pBox, &QCheckBox::clicked);
        QTest::keyClick(pBox->window(), key, Qt::AltModifier);
        EXPECT_TRUE(clicked.wait());
    }
    static std::set<ULONG> RowsIn(const CLXFrame* pFrame, const CLXFrame::MessageSet& rSet)
    {
        std::set<ULONG> rows;
        for (ULONG i = 0; i < pFrame->m_aplm.GetSize(); i++) {
            if (rSet.count(pFrame->m_aplm[i]) != 0)
                rows.insert(i);
        }
        return rows;
    }
    static BOOL IsEnabled(CLXFrame* pFrame, UINT nID)
    {
        CTestCmdUI state(nID);
        pFrame->OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state);
        return state.m_bEnabled;
    }
    // The not-found box for the text: numbered, information icon, its own help id, shown at
    // the end of the search under the wait cursor.
    void ExpectNotFound(const QString& strText)
    {
        ASSERT_EQ(m_boxes.Boxes().size(), 1u);
        EXPECT_EQ(m_boxes.m_abWaiting, std::vector<bool>{true});
        const CMessageBoxRecorder::BOX& box = m_boxes.Boxes()[0];
        EXPECT_EQ(box.nIDHelp, 5051u);
        EXPECT_EQ(box.nIcon, MB_ICONINFORMATION);
        EXPECT_TRUE(box.strText.endsWith(QStringLiteral("Cannot find the string '%1'.").arg(strText))) << box.strText.toStdString();
        EXPECT_TRUE(box.strText.startsWith(QStringLiteral("Notification # 5051:"))) << box.strText.toStdString();
    }
    QString StatusText() const { return m_pApp->GetMainWnd()->GetMessageBar()->GetPaneText(0); }

    // Made after the fixture's recorder, this one records the boxes.
    CWaitNotingRecorder m_boxes;
};

// --- the history rule

TEST(FindHistoryTest, NewestFirstEachTextOnceAtMost257)
{
    QStringList astr;
    AddToFindHistory(astr, QStringLiteral("Abc"));
    AddToFindHistory(astr, QStringLiteral("abc"));
    AddToFindHistory(astr, QStringLiteral("Abc"));
    // Exact comparison: another case is another text; the same text again moves to the front.
    EXPECT_EQ(astr, (QStringList{QStringLiteral("Abc"), QStringLiteral("abc")}));

    astr.clear();
    for (int i = 0; i < 300; i++)
        AddToFindHistory(astr, QString::number(i));
    // 256 older texts and the newest.
    ASSERT_EQ(astr.size(), FIND_HISTORY_KEPT + 1);
    EXPECT_EQ(astr.front(), "299");
    EXPECT_EQ(astr.back(), "43");
    // A text already there moves to the front and nothing is dropped.
    AddToFindHistory(astr, QStringLiteral("43"));
    ASSERT_EQ(astr.size(), FIND_HISTORY_KEPT + 1);
    EXPECT_EQ(astr.front(), "43");
    EXPECT_EQ(astr[1], "299");
    EXPECT_EQ(astr.back(), "44");
    EXPECT_EQ(astr.count(QStringLiteral("43")), 1);
    // A new one drops the oldest.
    AddToFindHistory(astr, QStringLiteral("new"));
    ASSERT_EQ(astr.size(), FIND_HISTORY_KEPT + 1);
    EXPECT_EQ(astr.front(), "new");
    EXPECT_EQ(astr[1], "43");
    EXPECT_EQ(astr.back(), "45");
}

// --- the text test, through the dialog's Mark All

TEST_F(FindTest, MarkAllMarksTheMessagesWhoseStoredTextFieldsMatch)
{
    CLXRefArray<CLogMsg> aplm = NewMessages(std::vector<MSGDEF>(std::begin(kTextRows), std::end(kTextRows)));
    // Context is hidden; Line is shown but never searched.
    CLXFrame* pFrame = OpenWindow(aplm, {fieldType, fieldLine, fieldMessage, fieldFile, fieldModule, fieldComponent});
    ASSERT_NE(pFrame, nullptr);
    ASSERT_EQ(pFrame->m_aplm.GetSize(), std::size(kTextRows));

    const struct {
        const char* pszCase;
        FINDINPUT input;
        BOOL bFullPaths; // the full-path preferences of File and Module
        std::set<ULONG> marked;
    } cases[] = {
        {"contained, any case", {.strText = "abc"}, FALSE, {0, 1}},
        {"contained, upper case text", {.strText = "ABC"}, FALSE, {0, 1}},
        {"contained, match case", {.strText = "abc", .bMatchCase = true}, FALSE, {1}},
        {"whole field, any case", {.strText = "ABC", .bWholeField = true}, FALSE, {1}},
        {"whole field, match case", {.strText = "ABC", .bWholeField = true, .bMatchCase = true}, FALSE, {}},
        {"directories with the full paths", {.strText = "abc"}, TRUE, {0, 1, 2, 4}},
        {"the file name alone is the whole field", {.strText = "main.cpp", .bWholeField = true}, FALSE, {2}},
        {"the full path is the whole field then", {.strText = "main.cpp", .bWholeField = true}, TRUE, {}},
        {"File alone", {.strText = "abc", .fields = {fieldFile}}, TRUE, {2}},
        {"Message unticked", {.strText = "x", .fields = {fieldFile, fieldModule, fieldComponent}}, FALSE, {}},
        {"the line is not searched", {.strText = "42"}, FALSE, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszCase);
        m_boxes.Clear();
        pFrame->m_mapMarks.clear();
        m_pApp->m_bFullPathFile = m_pApp->m_bFullPathModule = test.bFullPaths;
        ASSERT_TRUE(Find(pFrame, [&](CFindDlg* pDialog) {
            // The hidden Context column: its box is cleared and disabled.
            EXPECT_FALSE(pDialog->FieldBox(fieldContext)->isEnabled());
            EXPECT_FALSE(pDialog->FieldBox(fieldContext)->isChecked());
            EXPECT_FALSE(pDialog->RegularExpressionBox()->isVisible());
            Enter(pDialog, test.input, &CFindDlg::MarkAllButton);
        }));
        EXPECT_EQ(RowsIn(pFrame, pFrame->m_mapMarks), test.marked);
        if (test.marked.empty())
            ExpectNotFound(test.input.strText);
        else
            EXPECT_TRUE(m_boxes.Boxes().empty());
        // The text is the newest of the history; the options lose the hidden Context's bit.
        EXPECT_EQ(m_pApp->m_astrFindHistory.front(), test.input.strText);
        EXPECT_EQ(m_pApp->m_dwFindFlags & FindFieldBit(fieldContext), 0u);
    }
    // The regular-expression bit, which the dialog keeps, matches nothing.
    m_boxes.Clear();
    pFrame->m_mapMarks.clear();
    m_pApp->m_dwFindFlags |= FIND_REGULAR_EXPRESSION;
    ASSERT_TRUE(Find(pFrame, [&](CFindDlg* pDialog) {
        EXPECT_TRUE(pDialog->RegularExpressionBox()->isChecked());
        Enter(pDialog, {.strText = "abc"}, &CFindDlg::MarkAllButton);
    }));
    EXPECT_NE(m_pApp->m_dwFindFlags & FIND_REGULAR_EXPRESSION, 0u);
    EXPECT_TRUE(pFrame->m_mapMarks.empty());
    ExpectNotFound(QStringLiteral("abc"));
}

TEST_F(FindTest, AllCommandsAddToTheSetsKeepTheFocusAndReportNoMatchWithTheTextAsItIs)
{
    CLXFrame* pFrame = OpenWindow(Texts({u"red", u"green", u"red wine", u"blue"}), {fieldMessage});
    ASSERT_NE(pFrame, nullptr);
    CLXView* pPane = Pane(pFrame);
    pPane->MoveToRow(3);
    pFrame->m_mapMarks[pFrame->m_aplm[1]] = 1;
    pFrame->m_setBookmarks[pFrame->m_aplm[3]] = 1;

    ASSERT_TRUE(Find(pFrame, [](CFindDlg* pDialog) { Enter(pDialog, {.strText = "red"}, &CFindDlg::BookmarkAllButton); }));
    EXPECT_EQ(RowsIn(pFrame, pFrame->m_setBookmarks), (std::set<ULONG>{0, 2, 3}));
    EXPECT_EQ(RowsIn(pFrame, pFrame->m_mapMarks), (std::set<ULONG>{1}));
    EXPECT_EQ(pPane->GetFocusedItem(), 3);
    EXPECT_TRUE(m_boxes.Boxes().empty());

    // No match: the marks stay as they were, and the text is shown, never read as a format.
    const QString strOdd = QStringLiteral("%s %d %1 100%");
    ASSERT_TRUE(Find(pFrame, [&](CFindDlg* pDialog) { Enter(pDialog, {.strText = strOdd}, &CFindDlg::MarkAllButton); }));
    EXPECT_EQ(RowsIn(pFrame, pFrame->m_mapMarks), (std::set<ULONG>{1}));
    EXPECT_EQ(pPane->GetFocusedItem(), 3);
    ExpectNotFound(strOdd);
}

// --- the dialog

TEST_F(FindTest, TheDialogStartsFromTheOptionsAndHistoryAndEnablesItsActionsByTextAndFields)
{
    CLXFrame* pFrame = OpenWindow(Texts({u"a"}), {fieldMessage, fieldFile});
    ASSERT_NE(pFrame, nullptr);
    m_pApp->m_astrFindHistory = QStringList{QStringLiteral("newest"), QStringLiteral("older")};
    m_pApp->m_dwFindFlags = FindFieldBit(fieldMessage) | FindFieldBit(fieldMachine) | FIND_MATCH_CASE;
    ASSERT_TRUE(Find(pFrame, [](CFindDlg* pDialog) {
        EXPECT_EQ(pDialog->windowTitle(), "Search for Text");
        CComboBox* pText = pDialog->TextBox();
        ASSERT_EQ(pText->GetCount(), 2);
        QString strItem;
        pText->GetLBText(1, strItem);
        EXPECT_EQ(strItem, "older");
        // The newest text wholly selected, in the focused edit.
        EXPECT_EQ(pText->GetCurSel(), 0);
        EXPECT_EQ(pText->lineEdit()->selectedText(), "newest");
        EXPECT_TRUE(pText->hasFocus());
        // Only displayed fields can be ticked; Machine is hidden.
        EXPECT_TRUE(pDialog->FieldBox(fieldMessage)->isChecked());
        EXPECT_FALSE(pDialog->FieldBox(fieldFile)->isChecked());
        EXPECT_TRUE(pDialog->FieldBox(fieldFile)->isEnabled());
        EXPECT_FALSE(pDialog->FieldBox(fieldMachine)->isChecked());
        EXPECT_FALSE(pDialog->FieldBox(fieldMachine)->isEnabled());
        EXPECT_FALSE(pDialog->WholeFieldBox()->isChecked());
        EXPECT_TRUE(pDialog->MatchCaseBox()->isChecked());
        EXPECT_TRUE(pDialog->UpButton()->isChecked());
        const auto actionsEnabled = [pDialog](bool bEnabled) {
            for (QPushButton* pButton : {pDialog->FindNextButton(), pDialog->BookmarkAllButton(), pDialog->MarkAllButton()})
                EXPECT_EQ(pButton->isEnabled(), bEnabled) << pButton->objectName().toStdString();
        };
        actionsEnabled(true);
        // No text, no actions.
        QTest::keyClick(pText->lineEdit(), Qt::Key_Delete);
        actionsEnabled(false);
        QTest::keyClicks(pText->lineEdit(), QStringLiteral("x"));
        actionsEnabled(true);
        // No field box ticked, no actions.
        PressMnemonic(pDialog->FieldBox(fieldMessage), Qt::Key_M);
        EXPECT_FALSE(pDialog->FieldBox(fieldMessage)->isChecked());
        actionsEnabled(false);
        PressMnemonic(pDialog->FieldBox(fieldFile), Qt::Key_F);
        EXPECT_TRUE(pDialog->FieldBox(fieldFile)->isChecked());
        actionsEnabled(true);
        QTest::mouseClick(pDialog->CloseButton(), Qt::LeftButton);
    }));
    // Close changes nothing.
    EXPECT_EQ(m_pApp->m_astrFindHistory, (QStringList{QStringLiteral("newest"), QStringLiteral("older")}));
    EXPECT_EQ(m_pApp->m_dwFindFlags, FindFieldBit(fieldMessage) | FindFieldBit(fieldMachine) | FIND_MATCH_CASE);
    EXPECT_TRUE(m_boxes.Boxes().empty());

    // A confirmed dialog stores exactly what it shows: Machine's bit goes with it, the
    // direction and the boxes come in.
    ASSERT_TRUE(Find(pFrame, [](CFindDlg* pDialog) {
        Enter(pDialog, {.strText = "older", .fields = {fieldFile}, .bWholeField = true, .bDown = true},
              &CFindDlg::FindNextButton);
    }));
    EXPECT_EQ(m_pApp->m_dwFindFlags, FindFieldBit(fieldFile) | FIND_WHOLE_FIELD | FIND_DOWN);
    EXPECT_EQ(m_pApp->m_astrFindHistory, (QStringList{QStringLiteral("older"), QStringLiteral("newest")}));
}

TEST_F(FindTest, NoFieldKeepsTheDialogWithTheComponentBoxAndNoTextEndsItCancelled)
{
    CLXFrame* pFrame = OpenWindow(Texts({u"a"}), {fieldMessage, fieldComponent});
    ASSERT_NE(pFrame, nullptr);
    // The action buttons are disabled in both cases: their handler still refuses.
    ASSERT_TRUE(Find(pFrame, [this](CFindDlg* pDialog) {
        QTest::keyClicks(pDialog->TextBox()->lineEdit(), QStringLiteral("a"));
        for (int nField : {fieldMessage, fieldComponent})
            QTest::mouseClick(pDialog->FieldBox(nField), Qt::LeftButton, Qt::NoModifier, QPoint(4, pDialog->FieldBox(nField)->height() / 2));
        EXPECT_FALSE(pDialog->FindNextButton()->isEnabled());
        pDialog->OnAction(IDC_FIND_NEXT);
        ASSERT_EQ(m_boxes.Boxes().size(), 1u);
        EXPECT_EQ(m_boxes.Boxes()[0].nIDHelp, 5052u);
        EXPECT_EQ(m_boxes.Boxes()[0].nIcon, MB_ICONSTOP);
        EXPECT_TRUE(m_boxes.Boxes()[0].strText.endsWith(QStringLiteral("At least one field must be specified to define a search.")));
        EXPECT_TRUE(pDialog->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), pDialog->FieldBox(fieldComponent));

        m_boxes.Clear();
        QTest::mouseClick(pDialog->FieldBox(fieldComponent), Qt::LeftButton, Qt::NoModifier, QPoint(4, pDialog->FieldBox(fieldComponent)->height() / 2));
        pDialog->TextBox()->lineEdit()->clear();
        pDialog->OnAction(IDC_FIND_MARK_ALL);
        ASSERT_EQ(m_boxes.Boxes().size(), 1u);
        EXPECT_EQ(m_boxes.Boxes()[0].nIDHelp, 5002u);
        EXPECT_TRUE(m_boxes.Boxes()[0].strText.endsWith(
            QStringLiteral("A list box error has occured, possibly due to insufficient memory.")));
    }));
    // Ended cancelled: history and options as they were, nothing marked.
    EXPECT_TRUE(m_pApp->m_astrFindHistory.isEmpty());
    EXPECT_EQ(m_pApp->m_dwFindFlags, LX_DEFAULT_FIND_FLAGS);
    EXPECT_TRUE(pFrame->m_mapMarks.empty());
}

// --- Find Next, F3 and Shift+F3

TEST_F(FindTest, FindNextGoesTheChosenWayAndF3AlwaysDownShiftF3Up)
{
    CLXFrame* pFrame = OpenWindow(Texts({u"hit 0", u"-", u"hit 2", u"-", u"hit 4"}), {fieldMessage});
    ASSERT_NE(pFrame, nullptr);
    CLXView* pPane = Pane(pFrame);
    QTableView* pList = List(pFrame);
    // With an empty history F3 and Shift+F3 are off; Find... is on.
    EXPECT_FALSE(IsEnabled(pFrame, ID_EDIT_FIND_NEXT));
    EXPECT_FALSE(IsEnabled(pFrame, ID_EDIT_FIND_PREVIOUS));
    EXPECT_TRUE(IsEnabled(pFrame, ID_EDIT_FIND));
    pPane->MoveToRow(3);
    QTest::keyClick(pList, Qt::Key_F3);
    EXPECT_EQ(pPane->GetFocusedItem(), 3);
    EXPECT_TRUE(m_boxes.Boxes().empty());

    // Find Next upward from row 3.
    ASSERT_TRUE(Find(pFrame, [](CFindDlg* pDialog) {
        Enter(pDialog, {.strText = "hit", .bDown = false}, &CFindDlg::FindNextButton);
    }));
    EXPECT_EQ(pPane->GetFocusedItem(), 2);
    EXPECT_EQ(m_pApp->m_dwFindFlags & FIND_DOWN, 0u);
    EXPECT_TRUE(IsEnabled(pFrame, ID_EDIT_FIND_NEXT));
    EXPECT_TRUE(IsEnabled(pFrame, ID_EDIT_FIND_PREVIOUS));

    const struct {
        Qt::KeyboardModifiers modifiers;
        int nFocus;
        bool bPassedEnd;
    } steps[] = {
        {Qt::NoModifier, 4, false}, // F3 after the upward Find Next: downward
        {Qt::NoModifier, 0, true},
        {Qt::ShiftModifier, 4, true},
        {Qt::ShiftModifier, 2, false},
    };
    for (const auto& step : steps) {
        QTest::keyClick(pList, Qt::Key_F3, step.modifiers);
        EXPECT_EQ(pPane->GetFocusedItem(), step.nFocus);
        std::vector<ULONG> aSelected;
        pPane->GetSelectedIndexes(aSelected);
        EXPECT_EQ(aSelected, std::vector<ULONG>{static_cast<ULONG>(step.nFocus)});
        EXPECT_EQ(StatusText() == QStringLiteral("Passed the end of the list."), step.bPassedEnd) << step.nFocus;
    }
    EXPECT_TRUE(m_boxes.Boxes().empty());

    // No hit: the box, with nothing moved.
    m_pApp->m_astrFindHistory.prepend(QStringLiteral("miss"));
    for (Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
        m_boxes.Clear();
        QTest::keyClick(pList, Qt::Key_F3, modifiers);
        EXPECT_EQ(pPane->GetFocusedItem(), 2);
        ExpectNotFound(QStringLiteral("miss"));
    }
    // Options without a field: the search loop beeps, then the command reports.
    m_boxes.Clear();
    m_pApp->m_dwFindFlags = FIND_DOWN;
    QTest::keyClick(pList, Qt::Key_F3);
    EXPECT_EQ(m_boxes.Beeps().size(), 1u);
    ExpectNotFound(QStringLiteral("miss"));
}

TEST_F(FindTest, TheFindCommandsNeedADisplayedTextField)
{
    CLXFrame* pFrame = OpenWindow(Texts({u"a"}), {fieldType, fieldLine, fieldGMT});
    ASSERT_NE(pFrame, nullptr);
    m_pApp->m_astrFindHistory = QStringList{QStringLiteral("a")};
    for (UINT nID : {ID_EDIT_FIND, ID_EDIT_FIND_NEXT, ID_EDIT_FIND_PREVIOUS})
        EXPECT_FALSE(IsEnabled(pFrame, nID)) << nID;
    EXPECT_FALSE(Find(pFrame, [](CFindDlg* pDialog) { pDialog->reject(); }));
}

} // namespace
