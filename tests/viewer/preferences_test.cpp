// The preferences dialog and the go-to dialog, run through the viewer's own commands over
// query windows in its main window, offscreen, and answered through their real widgets: the
// preferences as the dialog shows and stores them, the views repainted only for the settings
// that change the message texts, the "Flags" setting the viewer writes at its end; the go-to
// dialog's refusals and the row it focuses. Each test runs under a sandbox LEXVAN_ROOT.
#include "ShowWatcher.h"
#include "TestViewerApp.h"

#include "platform/qt/CmdUI.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/base/WinError.h"
#include "platform/registry/RegistryHelpers.h"
#include "support/TestRoot.h"
#include "viewer/GoToDlg.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/LXView.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/PreferencesDlg.h"
#include "viewer/PreferencesStrings.h"
#include "viewer/ViewerCommandIds.h"
#include "viewer/ViewerStrings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Read under HKEY_CURRENT_USER; the tests look for its "Flags" value.
constexpr const char16_t* kSettingsKey = u"Software\\Tandrel\\LXViewer\\Settings";

// An update that keeps what the handler set.
class CRecordingCmdUI : public CCmdUI {
public:
    // The command's ID is set as the framework would set it, so the object can be passed straight
    // to a pane's OnCmdMsg.
    explicit CRecordingCmdUI(UINT nID) { m_nID = nID; }
    void Enable(BOOL bOn = TRUE) override { m_bEnabled = bOn; }
    // Starts as disabled, so TRUE can only come from a handler. FALSE alone does not show that a
    // handler ran, which is why the tests also check OnCmdMsg's result.
    BOOL m_bEnabled = FALSE;
};

// Counts the paint events of widgets (the panes' list areas).
class CPaintCounter : public QObject {
public:
    // Has to come before Count for the same widget: Count looks it up with at(), which throws for
    // a widget not entered here.
    void Watch(QWidget* pWidget)
    {
        pWidget->installEventFilter(this);
        m_counts[pWidget] = 0;
    }
    void Reset()
    {
        // Sets the counts to zero but keeps the entries, so the widgets stay watched.
        for (auto& entry : m_counts)
            entry.second = 0;
    }
    int Count(QWidget* pWidget) const { return m_counts.at(pWidget); }
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint) {
            // The filter is installed by Watch alone, and on widgets only, so the cast holds. find
            // adds no entry for a widget that is not in the map.
            const auto it = m_counts.find(static_cast<QWidget*>(pWatched));
            if (it != m_counts.end())
                it->second++;
        }
        // False passes the event on; the widget still paints itself and is only counted.
        return false;
    }

private:
    std::map<QWidget*, int> m_counts;
};

// A click on the check box's own box (a click beside its text hits nothing).
void Click(QCheckBox* pBox)
{
    // Half the height in both directions lands in the box at the left edge: for a check box 20
    // pixels high, the point (10, 10). Without a point, mouseClick takes the widget's centre,
    // which can lie beyond the text.
    QTest::mouseClick(pBox, Qt::LeftButton, Qt::NoModifier, QPoint(pBox->height() / 2, pBox->height() / 2));
}

// Delivers the repaints that updates have asked for so far, and only those (no input, no
// activation of windows).
void PaintPendingUpdates()
{
    // A null receiver means the posted events of all objects. processEvents would also deliver
    // other events that can cause a paint, and those would be counted as if OK had asked for them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked before the viewer starts, so that it never runs without the sandbox root.
        ASSERT_FALSE(m_testRoot.Path().empty());
        m_pApp = StartTestViewer();
        ASSERT_NE(m_pApp, nullptr);
        CMainFrame* pMain = m_pApp->GetMainWnd();
        // A fixed size with room for the two windows that the repaint test sets side by side: they
        // reach to 420 + 400 = 820 of the 1000 pixels.
        pMain->setGeometry(100, 100, 1000, 700);
        pMain->show();
        pMain->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pMain));
        // The application's own workspace, with its first query window.
        m_pDoc = dynamic_cast<CLXDoc*>(m_pApp->GetDocTemplate()->OpenDocumentFile(QString()));
        ASSERT_NE(m_pDoc, nullptr);
        // Taken while the workspace has just this window; OpenWindow later makes another one
        // active.
        m_pFirst = dynamic_cast<CLXFrame*>(pMain->MDIGetActive());
        ASSERT_NE(m_pFirst, nullptr);
    }
    void TearDown() override
    {
        // Null when the viewer did not start, or when a test has ended it itself and reset the
        // pointer.
        if (m_pApp) {
            m_pApp->CloseAllDocuments(TRUE);
            // Queued, so that the close is delivered inside the loop that Run starts and ends it.
            // The documents are closed before that.
            QMetaObject::invokeMethod(m_pApp->GetMainWnd(), &QWidget::close, Qt::QueuedConnection);
            EXPECT_EQ(m_pApp->Run(), 0);
        }
        m_pApp.reset();
    }

    // One more query window of the workspace, a new query's.
    CLXFrame* OpenWindow()
    {
        // The command makes the new window the active one, and that is how it is found. A failed
        // cast gives null, which also differs from m_pFirst, so the caller has to check for null.
        EXPECT_TRUE(m_pApp->GetMainWnd()->SendCommand(ID_QUERY_NEW));
        QApplication::processEvents();
        auto* pFrame = dynamic_cast<CLXFrame*>(m_pApp->GetMainWnd()->MDIGetActive());
        EXPECT_NE(pFrame, m_pFirst);
        return pFrame;
    }
    // front() needs a frame with at least one view.
    static CLXView* Pane(CLXFrame* pFrame) { return pFrame->GetViews().front(); }
    void AddMessages(int nCount)
    {
        CLXRefArray<CLogMsg> aplm;
        for (int i = 0; i < nCount; i++) {
            auto* pMsg = new CLogMsg;
            // The texts run from m0 to m9 and then start again; i = 12 would give m2.
            pMsg->m_lxsMessage = CLXString(std::u16string(u"m") + static_cast<char16_t>(u'0' + i % 10));
            // A full path, so that the setting for the module's path has something to change in
            // the text shown.
            pMsg->m_lxsModule = CLXString(u"/opt/app/lib/libwork.so");
            // Each message is one unit later than the one before, so their times follow the order
            // of adding.
            pMsg->m_dwlGMT = 126000000000000000ull + static_cast<DWORDLONG>(i);
            aplm.Add(pMsg);
        }
        m_pDoc->AddMessages(aplm, nullptr, FALSE);
    }

    // Runs the command on the main window; drive is called once the dialog of the class shows
    // and is active, and must end it.
    template <class Dialog>
    bool RunCommand(UINT nID, std::function<void(Dialog*)> drive)
    {
        bool bShown = false;
        // The watcher is set up before the command is sent, because SendCommand returns only after
        // the modal dialog has ended. It waits for the given dialog class, and drive runs within
        // the dialog's own loop.
        CShowWatcher<Dialog> watcher([&bShown, drive = std::move(drive)](Dialog* pDialog) {
            bShown = true;
            pDialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(pDialog));
            // Its shortcuts (the mnemonics) work once the application has it as active too.
            EXPECT_TRUE(QTest::qWaitFor([pDialog] { return QApplication::activeWindow() == pDialog; }));
            drive(pDialog);
        });
        EXPECT_TRUE(m_pApp->GetMainWnd()->SendCommand(nID));
        // Final by now, since the dialog has come and gone. Callers assert it, or a dialog that
        // never showed would leave drive's expectations unchecked.
        return bShown;
    }

    // Declared first and so destroyed last: the sandbox root is there before the viewer starts and
    // until it is gone.
    CTestRoot m_testRoot{"lxviewer-preferences"};
    CMessageBoxRecorder m_boxes;
    std::unique_ptr<CLXViewerApp> m_pApp;
    CLXDoc* m_pDoc = nullptr;
    CLXFrame* m_pFirst = nullptr;
};

// The nine preferences: the check box and the application's member.
struct PREFERENCE {
    UINT nID;
    // A pointer to member, so that loops over the table can set and read any preference of the
    // application.
    BOOL CLXViewerApp::*pMember;
    const char* pszText;
};
// The letters behind the ampersands are L, U, R, I, G, F, M, P and X, all different. The first
// test depends on that, since Alt with a letter has to reach one box. It also uses the index:
// entries with an even one start switched on.
constexpr PREFERENCE kPreferences[] = {
    {IDC_PREF_LOAD_LAST, &CLXViewerApp::m_bLoadLastWorkspace, "&Load last workspace at startup"},
    {IDC_PREF_UNATTENDED, &CLXViewerApp::m_bUnattended, "&Unattended mode"},
    {IDC_PREF_RECONNECT, &CLXViewerApp::m_bReconnect, "&Re-establish connections at workspace load"},
    {IDC_PREF_SHOW_ICONS, &CLXViewerApp::m_bShowIcons, "Show &icons"},
    {IDC_PREF_GRID_LINES, &CLXViewerApp::m_bGridLines, "Show &grid lines"},
    {IDC_PREF_FULL_PATH_FILE, &CLXViewerApp::m_bFullPathFile, "&File"},
    {IDC_PREF_FULL_PATH_MODULE, &CLXViewerApp::m_bFullPathModule, "&Module"},
    {IDC_PREF_FULL_PATH_PROCESS, &CLXViewerApp::m_bFullPathProcess, "&Process"},
    {IDC_PREF_HEX_USER_TYPES, &CLXViewerApp::m_bHexUserTypes, "Use he&x for user messages"},
};

TEST_F(PreferencesTest, OpensWithTheApplicationsValuesAndOkStoresEveryBoxCancelNone)
{
    // Every other preference on, so that each box shows its own member.
    for (size_t i = 0; i < std::size(kPreferences); i++)
        m_pApp.get()->*kPreferences[i].pMember = i % 2 == 0 ? TRUE : FALSE;
    // Cancel first: it must leave the members as they are, so the OK run opens with the same
    // pattern and the expectation on isChecked holds for both.
    for (const bool bOk : {false, true}) {
        SCOPED_TRACE(bOk ? "OK" : "Cancel");
        ASSERT_TRUE(RunCommand<CPreferencesDlg>(ID_VIEW_OPTIONS, [&](CPreferencesDlg* pDlg) {
            EXPECT_EQ(pDlg->windowTitle(), QStringLiteral("User Preferences"));
            for (size_t i = 0; i < std::size(kPreferences); i++) {
                QCheckBox* pBox = pDlg->CheckBox(kPreferences[i].nID);
                ASSERT_NE(pBox, nullptr);
                EXPECT_EQ(pBox->text(), QString::fromLatin1(kPreferences[i].pszText));
                EXPECT_EQ(pBox->isChecked(), i % 2 == 0) << kPreferences[i].pszText;
                // Each box by its mnemonic (a button's mnemonic clicks it a moment later).
                const char cMnemonic = pBox->text().at(pBox->text().indexOf('&') + 1).toUpper().toLatin1();
                // The letter becomes a key code by its distance from A. In "Show &icons" the
                // letter after the ampersand is i, made I, 8 after A, so Key_A + 8 is Key_I.
                QTest::keyClick(pDlg->focusWidget(), static_cast<Qt::Key>(Qt::Key_A + (cMnemonic - 'A')), Qt::AltModifier);
                EXPECT_TRUE(QTest::qWaitFor([&] { return pBox->isChecked() == (i % 2 != 0); }))
                    << kPreferences[i].pszText;
            }
            QTest::mouseClick(bOk ? pDlg->OkButton() : pDlg->CancelButton(), Qt::LeftButton);
        }));
        // Before the dialog, entry i was on when i is even, and each box has been flipped since.
        // Entry 0 therefore reads TRUE after Cancel and FALSE after OK; entry 1 the reverse.
        for (size_t i = 0; i < std::size(kPreferences); i++)
            EXPECT_EQ(m_pApp.get()->*kPreferences[i].pMember, (i % 2 == 0) != bOk ? TRUE : FALSE) << kPreferences[i].pszText;
    }
}

TEST_F(PreferencesTest, TheNoteShowsOnAClickOnIconsOrGridLinesAndStays)
{
    for (const UINT nID : {IDC_PREF_SHOW_ICONS, IDC_PREF_GRID_LINES}) {
        SCOPED_TRACE(nID);
        ASSERT_TRUE(RunCommand<CPreferencesDlg>(ID_VIEW_OPTIONS, [&](CPreferencesDlg* pDlg) {
            // isVisible is true only while the dialog shows as well, so the checks of the note all
            // come before the click on Cancel.
            EXPECT_FALSE(pDlg->NoteLabel()->isVisible());
            EXPECT_FALSE(pDlg->NoteTextLabel()->isVisible());
            // Other boxes leave it hidden.
            Click(pDlg->CheckBox(IDC_PREF_FULL_PATH_MODULE));
            EXPECT_FALSE(pDlg->NoteLabel()->isVisible());
            Click(pDlg->CheckBox(nID));
            EXPECT_TRUE(pDlg->NoteLabel()->isVisible());
            EXPECT_EQ(pDlg->NoteTextLabel()->text(),
                      QStringLiteral("Icon and grid line changes will only affect queries opened after the change."));
            // Clicking it back does not hide it again.
            Click(pDlg->CheckBox(nID));
            // The box is back at its first value here, yet the note remains: it follows the click
            // and not a difference in the setting.
            EXPECT_TRUE(pDlg->NoteTextLabel()->isVisible());
            // Cancel stores nothing, so the second ID starts from the same values, in a new dialog
            // whose note is hidden again.
            QTest::mouseClick(pDlg->CancelButton(), Qt::LeftButton);
        }));
    }
}

TEST_F(PreferencesTest, OnlyTheTextSettingsRepaintTheViewsAndAllOfThem)
{
    // The windows need messages, since it is their texts that the settings change.
    AddMessages(3);
    CLXFrame* pSecond = OpenWindow();
    ASSERT_NE(pSecond, nullptr);
    // Side by side, both wholly in view.
    m_pFirst->showNormal();
    // Neither window may be maximized or covered, because a hidden list area gets no paint event
    // and would look as if it had not been asked to repaint.
    pSecond->showNormal();
    m_pFirst->setGeometry(0, 0, 400, 300);
    pSecond->setGeometry(420, 0, 400, 300);
    std::vector<QWidget*> areas;
    CPaintCounter paints;
    for (CLXFrame* pFrame : {m_pFirst, pSecond}) {
        // The list paints its rows on its viewport, so the paint events have to be watched there
        // and not on the list itself.
        areas.push_back(Pane(pFrame)->GetList()->viewport());
        paints.Watch(areas.back());
    }
    // Lets the paints caused by the new layout pass before the first case.
    QApplication::processEvents();

    // The settings are not reset between the cases: each OK stores its change, and the next dialog
    // opens with it. A single click is thus always a change against the current value. "module and
    // back" ends at the value it opened with, so what decides is the difference at OK and not the
    // number of clicks.
    const struct {
        const char* pszCase;
        std::vector<UINT> aClicks;
        bool bRepaint;
    } cases[] = {
        {"icons only", {IDC_PREF_SHOW_ICONS}, false},
        {"grid lines and the workspace options", {IDC_PREF_GRID_LINES, IDC_PREF_RECONNECT, IDC_PREF_UNATTENDED}, false},
        {"nothing changed", {}, false},
        {"module", {IDC_PREF_FULL_PATH_MODULE}, true},
        {"file", {IDC_PREF_FULL_PATH_FILE}, true},
        {"process", {IDC_PREF_FULL_PATH_PROCESS}, true},
        {"hexadecimal user types", {IDC_PREF_HEX_USER_TYPES}, true},
        {"module and back", {IDC_PREF_FULL_PATH_MODULE, IDC_PREF_FULL_PATH_MODULE}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszCase);
        const BOOL bIcons = m_pApp->m_bShowIcons;
        ASSERT_TRUE(RunCommand<CPreferencesDlg>(ID_VIEW_OPTIONS, [&](CPreferencesDlg* pDlg) {
            for (UINT nID : test.aClicks)
                Click(pDlg->CheckBox(nID));
            // What was asked for before OK is painted; then only what OK asks for counts.
            PaintPendingUpdates();
            // The clicks repaint nothing that counts: their updates are delivered just before, and
            // the counters start at zero for the OK click alone.
            paints.Reset();
            QTest::mouseClick(pDlg->OkButton(), Qt::LeftButton);
            EXPECT_FALSE(pDlg->isVisible());
            PaintPendingUpdates();
            // Read while the command is still running, so the repaint must have been asked for
            // during the click on OK. Each window's area is checked, because a change concerns the
            // whole workspace and not just the active window.
            for (QWidget* pArea : areas)
                EXPECT_EQ(paints.Count(pArea) > 0, test.bRepaint);
        }));
        // The icons are stored all the same (a later window shows them).
        const bool bClickedIcons = test.aClicks == std::vector<UINT>{IDC_PREF_SHOW_ICONS};
        // The comparison of the click lists matches the first case alone. There the icons' setting
        // has flipped; in the others it must be as it was before the dialog.
        EXPECT_EQ(m_pApp->m_bShowIcons, bClickedIcons ? !bIcons : bIcons);
    }
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(PreferencesTest, TheStoredPreferencesAreWrittenToFlagsAtTheEnd)
{
    // Four preferences are on at the start: load last, reconnect, icons and hexadecimal user
    // types. Toggling all nine switches these off and the other five on, which gives the five
    // flags of the second case. The third takes the icons' bit out of the defaults and adds the
    // one for the process path.
    const struct {
        const char* pszCase;
        std::vector<UINT> aClicks; // from the first start's defaults
        DWORD dwFlags;
    } cases[] = {
        {"defaults", {}, LXF_DEFAULT},
        {"everything toggled",
         {IDC_PREF_LOAD_LAST, IDC_PREF_UNATTENDED, IDC_PREF_RECONNECT, IDC_PREF_SHOW_ICONS, IDC_PREF_GRID_LINES,
          IDC_PREF_FULL_PATH_FILE, IDC_PREF_FULL_PATH_MODULE, IDC_PREF_FULL_PATH_PROCESS, IDC_PREF_HEX_USER_TYPES},
         LXF_UNATTENDED | LXF_GRID_LINES | LXF_FULL_PATH_FILE | LXF_FULL_PATH_MODULE | LXF_FULL_PATH_PROCESS},
        {"icons off, process on", {IDC_PREF_SHOW_ICONS, IDC_PREF_FULL_PATH_PROCESS},
         (LXF_DEFAULT & ~LXF_SHOW_ICONS) | LXF_FULL_PATH_PROCESS},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszCase);
        // Each case from a first start's values.
        for (const PREFERENCE& pref : kPreferences)
            m_pApp.get()->*pref.pMember = FALSE;
        // The loop has cleared all nine, and these four are the ones on at a first start. Without
        // this reset a case would begin with what the one before it stored.
        m_pApp->m_bHexUserTypes = m_pApp->m_bShowIcons = m_pApp->m_bLoadLastWorkspace = m_pApp->m_bReconnect = TRUE;
        m_pApp->m_bMaximized = m_pApp->m_bChildMaximized = FALSE;
        ASSERT_TRUE(RunCommand<CPreferencesDlg>(ID_VIEW_OPTIONS, [&](CPreferencesDlg* pDlg) {
            for (UINT nID : test.aClicks)
                Click(pDlg->CheckBox(nID));
            QTest::mouseClick(pDlg->OkButton(), Qt::LeftButton);
        }));
        // Nothing is written by the dialog itself.
        DWORD dwStored = 0;
        // Called directly instead of ending the viewer, so that all cases can run in one
        // application. Each call overwrites the value of the case before.
        m_pApp->SaveSettings();
        // Fatal on failure, because dwStored would still be 0 and the comparison below would be
        // about nothing.
        ASSERT_EQ(GetRegValue(&dwStored, HKEY_CURRENT_USER, kSettingsKey, u"Flags"), ERROR_SUCCESS);
        // The two bits for the windows' placement are masked out, which leaves the preferences
        // alone to compare.
        EXPECT_EQ(dwStored & ~(LXF_MAXIMIZED | LXF_CHILD_MAXIMIZED), test.dwFlags);
    }
}

TEST_F(PreferencesTest, TheViewersEndWritesThePreferencesChosen)
{
    // The first start wrote nothing yet.
    DWORD dwStored = 0;
    // A missing value at this point is what gives the later read its meaning: finding one proves
    // that the viewer wrote it at its end.
    EXPECT_NE(GetRegValue(&dwStored, HKEY_CURRENT_USER, kSettingsKey, u"Flags"), ERROR_SUCCESS);
    ASSERT_TRUE(RunCommand<CPreferencesDlg>(ID_VIEW_OPTIONS, [&](CPreferencesDlg* pDlg) {
        Click(pDlg->CheckBox(IDC_PREF_GRID_LINES));
        Click(pDlg->CheckBox(IDC_PREF_HEX_USER_TYPES));
        QTest::mouseClick(pDlg->OkButton(), Qt::LeftButton);
    }));
    // The steps of TearDown, done here because the value is to be read after the viewer has ended.
    m_pApp->CloseAllDocuments(TRUE);
    QMetaObject::invokeMethod(m_pApp->GetMainWnd(), &QWidget::close, Qt::QueuedConnection);
    EXPECT_EQ(m_pApp->Run(), 0);
    // Makes TearDown skip the ending. The document and frame pointers must not be used from here
    // on.
    m_pApp.reset();
    ASSERT_EQ(GetRegValue(&dwStored, HKEY_CURRENT_USER, kSettingsKey, u"Flags"), ERROR_SUCCESS);
    // (The windows' placement bits are the main window's business.)
    EXPECT_EQ(dwStored & ~(LXF_MAXIMIZED | LXF_CHILD_MAXIMIZED), (LXF_DEFAULT & ~LXF_HEX_USER_TYPES) | LXF_GRID_LINES);
}

// ---- Go To

TEST_F(PreferencesTest, GoToRefusesWhatTheWindowDoesNotHoldAndFocusesTheRowAskedFor)
{
    // With ten messages, 10 is the last number accepted and 11 the first one refused.
    AddMessages(10);
    CLXView* pPane = Pane(m_pFirst);
    ASSERT_EQ(pPane->GetItemCount(), 10);
    // Three refusals, one for each step a number must pass. The empty text and 99999999999, too
    // large for 32 bits, are no usable number. 0 and 2000001 are numbers, but just outside 1 to
    // 2000000. 11 is within the range, but the window holds only ten items.
    const struct {
        const char* pszText;
        UINT nBox;        // the refusal's box, 0 when accepted
        const char* pszBoxText;
    } cases[] = {
        {"11", IDP_NO_SUCH_ITEM, "The specified item number does not exist."},
        {"0", AFX_IDP_PARSE_INT_RANGE, "Please enter an integer between 1 and 2000000."},
        {"", AFX_IDP_PARSE_UINT, "Please enter a positive integer."},
        {"2000001", AFX_IDP_PARSE_INT_RANGE, "Please enter an integer between 1 and 2000000."},
        {"99999999999", AFX_IDP_PARSE_UINT, "Please enter a positive integer."},
        {"10", 0, nullptr},
        {"1", 0, nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszText);
        m_boxes.Clear();
        // Each case starts from row 4, which the dialog shows as 5. The accepted ones move the
        // focus, so it has to be put back.
        pPane->MoveToRow(4);
        bool bStayed = false;
        ASSERT_TRUE(RunCommand<CGoToDlg>(ID_EDIT_GOTO, [&](CGoToDlg* pDlg) {
            EXPECT_EQ(pDlg->windowTitle(), QStringLiteral("Go To"));
            // The focused row's number, counted from 1, wholly selected for typing over.
            EXPECT_EQ(pDlg->LineEdit()->text(), QStringLiteral("5"));
            EXPECT_EQ(pDlg->LineEdit()->selectedText(), QStringLiteral("5"));
            // Removes the selected 5. For the case with the empty text nothing is typed
            // afterwards, and the field stays empty.
            QTest::keyClick(pDlg->LineEdit(), Qt::Key_Delete);
            QTest::keyClicks(pDlg->LineEdit(), QString::fromLatin1(test.pszText));
            QTest::keyClick(pDlg->LineEdit(), Qt::Key_Return);
            // An accepted number has closed the dialog. After a refusal it is still open with the
            // focus in its field, and must be ended with Cancel for the command to return.
            if (!pDlg->isVisible())
                return;
            bStayed = true;
            EXPECT_EQ(pDlg->focusWidget(), pDlg->LineEdit());
            QTest::mouseClick(pDlg->CancelButton(), Qt::LeftButton);
        }));
        if (test.nBox == 0) {
            EXPECT_FALSE(bStayed);
            EXPECT_TRUE(m_boxes.Boxes().empty());
            // The dialog counts from 1 and the list from 0, so "10" asks for row 9.
            const int nRow = std::stoi(test.pszText) - 1;
            EXPECT_EQ(pPane->GetFocusedItem(), nRow);
            std::vector<ULONG> aSelected;
            pPane->GetSelectedIndexes(aSelected);
            // Just the row asked for is selected; row 4 from the start of the case must not be
            // among them.
            EXPECT_EQ(aSelected, std::vector<ULONG>{static_cast<ULONG>(nRow)});
        } else {
            EXPECT_TRUE(bStayed);
            ASSERT_EQ(m_boxes.Boxes().size(), 1u);
            EXPECT_EQ(m_boxes.Boxes()[0].nIDHelp, test.nBox);
            EXPECT_TRUE(m_boxes.Boxes()[0].strText.contains(QString::fromLatin1(test.pszBoxText))) << m_boxes.Boxes()[0].strText.toStdString();
            if (test.nBox == IDP_NO_SUCH_ITEM) {
                EXPECT_EQ(m_boxes.Boxes()[0].nIcon, MB_ICONEXCLAMATION);
            }
            // Cancel leaves the focus where it was.
            EXPECT_EQ(pPane->GetFocusedItem(), 4);
        }
    }
}

TEST_F(PreferencesTest, GoToTakesDigitsOnlyStartsAtOneWithoutAFocusAndIsOffWithoutMessages)
{
    CRecordingCmdUI empty(ID_EDIT_GOTO);
    // TRUE says that the pane handles the command, so the disabled state below is its answer and
    // not a sign that nobody was asked.
    ASSERT_TRUE(Pane(m_pFirst)->OnCmdMsg(ID_EDIT_GOTO, CN_UPDATE_COMMAND_UI, &empty));
    EXPECT_FALSE(empty.m_bEnabled);

    AddMessages(3);
    CLXView* pPane = Pane(m_pFirst);
    CRecordingCmdUI filled(ID_EDIT_GOTO);
    ASSERT_TRUE(pPane->OnCmdMsg(ID_EDIT_GOTO, CN_UPDATE_COMMAND_UI, &filled));
    EXPECT_TRUE(filled.m_bEnabled);
    // Index -1 addresses all rows and clears both states, which leaves messages in the window but
    // no focused row.
    pPane->SetItemState(-1, 0, CLXView::ITEM_FOCUSED | CLXView::ITEM_SELECTED);
    ASSERT_EQ(pPane->GetFocusedItem(), -1);
    pPane->GetList()->setFocus();
    // Ctrl+G from the list opens it.
    bool bShown = false;
    {
        // Set up directly because the dialog is opened by a key press and not by RunCommand. The
        // block ends the watcher before the results are checked.
        CShowWatcher<CGoToDlg> watcher([&](CGoToDlg* pDlg) {
            bShown = true;
            pDlg->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(pDlg));
            // Without a focused row GetFocusedItem gives -1, and counting on from that would offer
            // 0, a number the dialog refuses; it offers 1 instead.
            EXPECT_EQ(pDlg->LineEdit()->text(), QStringLiteral("1"));
            // The typed text replaces the 1. Minus, x, plus and the space are not taken into the
            // field, so only the 2 is left.
            QTest::keyClicks(pDlg->LineEdit(), QStringLiteral("-x+2 "));
            EXPECT_EQ(pDlg->LineEdit()->text(), QStringLiteral("2"));
            QTest::mouseClick(pDlg->OkButton(), Qt::LeftButton);
        });
        QTest::keyClick(pPane->GetList(), Qt::Key_G, Qt::ControlModifier);
    }
    EXPECT_TRUE(bShown);
    // Number 2 is row 1.
    EXPECT_EQ(pPane->GetFocusedItem(), 1);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

} // namespace
