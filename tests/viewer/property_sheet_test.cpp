// Property sheets and tab pages driven through their real widgets: the keys and clicks that
// switch pages, the leaving page's veto on each of them (one box, the page and its tab kept),
// OK and Cancel reaching the pages, a derived sheet's own keys, the first page, a sheet ended
// by a page's initialisation; and the same veto on a plain dialog's tab control.
#include "platform/qt/DataExchange.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/LXDialog.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/PropertyPage.h"
#include "platform/qt/PropertySheet.h"
#include "platform/qt/TabPageHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

namespace {

using LOG = std::vector<std::string>;

// A page that logs its steps ("init 0", "set 0", "kill 0", "ok 0", "cancel 0").
class CLoggedPage : public CPropertyPage {
public:
    CLoggedPage(const QString& strTitle, LOG& log, int nPage)
        : CPropertyPage(strTitle)
        , m_log(log)
        , m_strName(std::to_string(nPage))
    {
        // Constructed with this as its parent, the layout becomes the page's own. The derived
        // constructors add their field through layout(), which would be null without this line.
        new QVBoxLayout(this);
    }

    BOOL OnSetActive() override
    {
        m_log.push_back("set " + m_strName);
        return CPropertyPage::OnSetActive();
    }
    // The entry is written before the base class answers, so "kill 1" tells that the page was
    // asked to be left, not that it agreed.
    BOOL OnKillActive() override
    {
        m_log.push_back("kill " + m_strName);
        return CPropertyPage::OnKillActive();
    }
    // Neither this nor OnCancel calls the base class: they only log that the sheet reached the
    // page. The values a test finds stored were put there by leaving the page.
    void OnOK() override { m_log.push_back("ok " + m_strName); }
    void OnCancel() override { m_log.push_back("cancel " + m_strName); }

    std::function<void()> m_onInit; // a step of the initialisation, after the fields are loaded

protected:
    // The order matters to the tests: the log entry comes first, so whatever m_onInit sets off is
    // logged after "init", and the base class runs before m_onInit.
    void OnInitDialog() override
    {
        m_log.push_back("init " + m_strName);
        CPropertyPage::OnInitDialog();
        if (m_onInit)
            m_onInit();
    }

    // One log shared by the pages of a sheet or dialog, so the order of steps across pages can be
    // compared. It belongs to the owner of the pages and must outlive them.
    LOG& m_log;
    std::string m_strName;
};

class CNamePage : public CLoggedPage {
public:
    CNamePage(LOG& log, int nPage)
        : CLoggedPage(QStringLiteral("&General"), log, nPage)
    {
        layout()->addWidget(m_pName);
    }
    // The initialiser runs after the base constructor and before the constructor's body, so the
    // field exists when the body adds it to the layout. The page owns it as its parent.
    QLineEdit* m_pName = new QLineEdit(this);
    // Hides the std::string of the same name in CLoggedPage. The logging methods keep using that
    // one, while DoDataExchange below and the tests use this one, the edited value.
    QString m_strName = QStringLiteral("Main");

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, m_pName, m_strName); }
};

class CPortPage : public CLoggedPage {
public:
    CPortPage(LOG& log, int nPage)
        : CLoggedPage(QStringLiteral("&Numbers"), log, nPage)
    {
        layout()->addWidget(m_pPort);
    }
    QLineEdit* m_pPort = new QLineEdit(this);
    UINT m_uPort = 1023;

protected:
    // The range check must follow the exchange, because it tests m_uPort as the field has just
    // filled it. With "70000" in the field the number is read, and then exceeds 65535, so the save
    // fails.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, m_pPort, m_uPort);
        DDV_MinMaxUInt(pDX, m_uPort, 1, 65535);
    }
};

class COptionsPage : public CLoggedPage {
public:
    COptionsPage(LOG& log, int nPage)
        : CLoggedPage(QStringLiteral("&Options"), log, nPage)
    {
        layout()->addWidget(m_pFlag);
    }
    QCheckBox* m_pFlag = new QCheckBox(QStringLiteral("Flag"), this);
    BOOL m_bFlag = FALSE;

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Check(pDX, m_pFlag, m_bFlag); }
};

// General, Numbers and Options, held as members.
class CTestSheet : public CPropertySheet {
public:
    // The base class gets the page number before any page exists. The pages are members, built
    // after the base and before this body, so the body is the first place where they can be added.
    explicit CTestSheet(UINT iSelectPage = 0)
        : CPropertySheet(QStringLiteral("Settings"), nullptr, iSelectPage)
    {
        AddPage(&m_general);
        AddPage(&m_numbers);
        AddPage(&m_options);
    }

    // Declared before the pages because each takes a reference to it when built. Members are
    // destroyed in reverse order, so it also outlives them.
    LOG m_log;
    // The numbers given to the pages follow the order of the AddPage calls, so "set 2" in the log
    // and page index 2 mean the same page.
    CNamePage m_general{m_log, 0};
    CPortPage m_numbers{m_log, 1};
    COptionsPage m_options{m_log, 2};
};

// The key pressed where the focus is, as the user types it.
void Press(int nKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Looked up afresh for each key, since the key before may have moved the focus to another
    // page.
    QWidget* pFocus = QApplication::focusWidget();
    // A failure here returns from Press only: the key is not sent, the test is marked as failed
    // and its next line still runs.
    ASSERT_NE(pFocus, nullptr);
    QTest::keyClick(pFocus, static_cast<Qt::Key>(nKey), modifiers);
}

void ClickTab(QTabBar* pTabBar, int iTab)
{
    QTest::mouseClick(pTabBar, Qt::LeftButton, Qt::NoModifier, pTabBar->tabRect(iTab).center());
}

class PropertySheetTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterFrameworkStrings(); }

    void Show(CLXDialog& dialog)
    {
        // Shown without a modal loop, so the test goes on and can send keys itself. The wait is
        // needed because Press relies on the application's focus widget, which is only dependable
        // once the window is active.
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    // Page iPage is the active one: its tab is selected, it alone is shown and has the focus.
    static void ExpectActive(const CTestSheet& sheet, int iPage)
    {
        EXPECT_EQ(sheet.GetActiveIndex(), iPage);
        EXPECT_EQ(sheet.GetTabControl()->currentIndex(), iPage);
        for (int i = 0; i < sheet.GetPageCount(); ++i)
            EXPECT_EQ(sheet.GetPage(i)->isVisible(), i == iPage) << "page " << i;
        // Fails also when nothing has the focus, or when the focus stayed on the tab bar or a
        // button, which lie outside the page.
        EXPECT_TRUE(sheet.GetPage(iPage)->isAncestorOf(QApplication::focusWidget()));
    }

    // Comparing this list with a one-element vector checks the text and the number of boxes
    // together: a second box for the same refusal would fail the test.
    std::vector<QString> BoxTexts() const
    {
        std::vector<QString> texts;
        for (const CMessageBoxRecorder::BOX& box : m_recorder.Boxes())
            texts.push_back(box.strText);
        return texts;
    }

    CMessageBoxRecorder m_recorder;
};

TEST_F(PropertySheetTest, KeysSwitchPagesWrappingAround)
{
    CTestSheet sheet;
    Show(sheet);
    ExpectActive(sheet, 0);
    struct CASE {
        const char* pszName;
        int nKey;
        Qt::KeyboardModifiers modifiers;
        int iExpected;
    };
    // The rows form one walk, each starting on the page the row before ended on, so their order
    // cannot be changed freely. With three pages, a step forward from 2 gives 0 and a step back
    // from 0 gives 2. The last rows expect 2 again because their keys must change nothing.
    const CASE cases[] = {
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 1},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 2},
        {"Ctrl+Tab from the last", Qt::Key_Tab, Qt::ControlModifier, 0},
        {"Ctrl+Shift+Tab from the first", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, 2},
        {"Ctrl+Shift+Tab as Backtab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {"Ctrl+PgDn", Qt::Key_PageDown, Qt::ControlModifier, 2},
        {"Ctrl+PgDn from the last", Qt::Key_PageDown, Qt::ControlModifier, 0},
        {"Ctrl+PgUp from the first", Qt::Key_PageUp, Qt::ControlModifier, 2},
        {"Alt+G", Qt::Key_G, Qt::AltModifier, 0},
        {"Alt+Shift+N", Qt::Key_N, Qt::AltModifier | Qt::ShiftModifier, 1},
        {"Alt+N on its own page", Qt::Key_N, Qt::AltModifier, 1},
        {"Alt+O", Qt::Key_O, Qt::AltModifier, 2},
        {"Alt+Z, no title's", Qt::Key_Z, Qt::AltModifier, 2},
        {"Ctrl+Alt+G, no mnemonic", Qt::Key_G, Qt::ControlModifier | Qt::AltModifier, 2},
        {"PgDn without Ctrl", Qt::Key_PageDown, Qt::NoModifier, 2},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        Press(c.nKey, c.modifiers);
        ExpectActive(sheet, c.iExpected);
    }
    // A click on a tab and SetActivePage.
    ClickTab(sheet.GetTabControl(), 1);
    ExpectActive(sheet, 1);
    EXPECT_TRUE(sheet.SetActivePage(&sheet.m_general));
    ExpectActive(sheet, 0);
    // The pages are 0 to 2, so 3 names none: the call is refused without a box, as the next check
    // shows.
    EXPECT_FALSE(sheet.SetActivePage(3));
    EXPECT_TRUE(m_recorder.Boxes().empty());
}

TEST_F(PropertySheetTest, APageThatRefusesToBeLeftKeepsItsPageAndTab)
{
    CTestSheet sheet;
    Show(sheet);
    Press(Qt::Key_N, Qt::AltModifier);
    ExpectActive(sheet, 1);
    // A number the field can hold but above the limit of 65535, so it is the range check that
    // refuses.
    sheet.m_numbers.m_pPort->setText(QStringLiteral("70000"));
    struct CASE {
        const char* pszName;
        std::function<void()> act;
    };
    // Each act is refused, so the next one again starts on page 1 with "70000" in the field.
    const CASE cases[] = {
        {"Ctrl+Tab", [] { Press(Qt::Key_Tab, Qt::ControlModifier); }},
        {"Ctrl+Shift+Tab", [] { Press(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"Ctrl+PgDn", [] { Press(Qt::Key_PageDown, Qt::ControlModifier); }},
        {"Ctrl+PgUp", [] { Press(Qt::Key_PageUp, Qt::ControlModifier); }},
        {"Alt+G", [] { Press(Qt::Key_G, Qt::AltModifier); }},
        {"a click on a tab", [&sheet] { ClickTab(sheet.GetTabControl(), 0); }},
        {"an arrow key on the tab bar", [&sheet] {
             // The bar needs the focus first, because in the edit field the Right key would only
             // move the cursor. The refusal must then bring the focus back to the field.
             sheet.GetTabControl()->setFocus(Qt::TabFocusReason);
             Press(Qt::Key_Right);
         }},
        {"SetActivePage", [&sheet] { EXPECT_FALSE(sheet.SetActivePage(2)); }},
        {"OK", [&sheet] { QTest::mouseClick(sheet.GetOKButton(), Qt::LeftButton); }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Emptied for each act, so that the comparison below counts the boxes of this act alone.
        m_recorder.Clear();
        c.act();
        EXPECT_EQ(BoxTexts(), std::vector<QString>{QStringLiteral("Please enter an integer between 1 and 65535.")});
        EXPECT_TRUE(sheet.isVisible());
        ExpectActive(sheet, 1);
        EXPECT_EQ(QApplication::focusWidget(), sheet.m_numbers.m_pPort);
        // setText leaves nothing selected, so in the first case the selection can only come from
        // the refusal, which marks the wrong text for retyping.
        EXPECT_EQ(sheet.m_numbers.m_pPort->selectedText(), QStringLiteral("70000"));
    }
    // Mended, the page may be left.
    m_recorder.Clear();
    sheet.m_numbers.m_pPort->setText(QStringLiteral("8080"));
    Press(Qt::Key_Tab, Qt::ControlModifier);
    ExpectActive(sheet, 2);
    // Leaving the page has already stored the number in the member; OK was not pressed.
    EXPECT_EQ(sheet.m_numbers.m_uPort, 8080u);
    EXPECT_TRUE(m_recorder.Boxes().empty());
}

TEST_F(PropertySheetTest, OkAsksTheActivePageThenReachesEveryInitialisedPage)
{
    CTestSheet sheet;
    Show(sheet);
    sheet.m_general.m_pName->setText(QStringLiteral("Renamed"));
    Press(Qt::Key_N, Qt::AltModifier);
    sheet.m_numbers.m_pPort->setText(QStringLiteral("8080"));
    // Drops the entries of showing the sheet and changing to Numbers, so that only what OK causes
    // is compared.
    sheet.m_log.clear();
    QTest::mouseClick(sheet.GetOKButton(), Qt::LeftButton);
    // Options was never shown: it was not initialised and is not asked.
    EXPECT_EQ(sheet.m_log, (LOG{"kill 1", "ok 0", "ok 1"}));
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), IDOK);
    EXPECT_EQ(sheet.m_general.m_strName, QStringLiteral("Renamed"));
    EXPECT_EQ(sheet.m_numbers.m_uPort, 8080u);
    EXPECT_FALSE(sheet.m_options.IsInitialized());
}

TEST_F(PropertySheetTest, CancelStoresNothing)
{
    CTestSheet sheet;
    Show(sheet);
    Press(Qt::Key_O, Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), sheet.m_options.m_pFlag);
    Press(Qt::Key_Space);
    // Makes sure the widget really differs from the member; otherwise the check that m_bFlag is
    // still FALSE would prove nothing.
    EXPECT_TRUE(sheet.m_options.m_pFlag->isChecked());
    sheet.m_log.clear();
    Press(Qt::Key_Escape);
    // There is no "kill 2": cancelling does not ask the active page. Numbers is absent because it
    // was never shown.
    EXPECT_EQ(sheet.m_log, (LOG{"cancel 0", "cancel 2"}));
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), IDCANCEL);
    EXPECT_EQ(sheet.m_options.m_bFlag, FALSE);
    EXPECT_TRUE(m_recorder.Boxes().empty());
}

TEST_F(PropertySheetTest, TheSheetHasOnlyOkAndCancel)
{
    CTestSheet sheet;
    Show(sheet);
    const QList<QPushButton*> buttons = sheet.findChildren<QPushButton*>();
    // The search covers all descendants, so a further push button anywhere in the sheet would make
    // the lists differ.
    EXPECT_EQ(buttons, (QList<QPushButton*>{sheet.GetOKButton(), sheet.GetCancelButton()}));
    EXPECT_TRUE(sheet.GetOKButton()->isDefault());
    EXPECT_FALSE(sheet.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Settings"));
    const QStringList titles{sheet.GetTabControl()->tabText(0), sheet.GetTabControl()->tabText(1),
                             sheet.GetTabControl()->tabText(2)};
    EXPECT_EQ(titles, (QStringList{QStringLiteral("&General"), QStringLiteral("&Numbers"), QStringLiteral("&Options")}));

    // Tab walks the tab bar, the page, OK and Cancel.
    sheet.GetTabControl()->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> walked;
    // Four steps close the circle: the General page has one field, then come OK and Cancel, and
    // the fourth Tab returns to the bar where the walk began.
    for (int i = 0; i < 4; ++i) {
        Press(Qt::Key_Tab);
        walked.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(walked, (std::vector<QWidget*>{sheet.m_general.m_pName, sheet.GetOKButton(), sheet.GetCancelButton(),
                                             sheet.GetTabControl()}));
}

// A sheet that takes Alt+G for itself (to the Options page) and records what it was asked.
class CHookSheet : public CTestSheet {
public:
    std::vector<int> m_asked;

protected:
    BOOL PreTranslateMessage(QKeyEvent* pMsg) override
    {
        // QTest::keyClick sends the modifier keys as presses of their own before the key. They are
        // left out so that the list holds just the keys meant. Shift is not filtered, as this
        // sheet's test does not press it.
        if (pMsg->key() != Qt::Key_Alt && pMsg->key() != Qt::Key_Control)
            m_asked.push_back(pMsg->key());
        if (pMsg->key() == Qt::Key_G && pMsg->modifiers() == Qt::AltModifier) {
            SetActivePage(2);
            // TRUE ends the handling of the key. Passed on to the base class, the same Alt+G would
            // go to General, page 0.
            return TRUE;
        }
        return CPropertySheet::PreTranslateMessage(pMsg);
    }
};

TEST_F(PropertySheetTest, ADerivedSheetSeesItsKeysBeforeTheSheet)
{
    CHookSheet sheet;
    Show(sheet);
    Press(Qt::Key_G, Qt::AltModifier); // the title's mnemonic, taken by the derived sheet first
    ExpectActive(sheet, 2);
    Press(Qt::Key_Tab, Qt::ControlModifier); // left to the sheet
    ExpectActive(sheet, 0);
    // Each key appears once, so the derived sheet is asked a single time for each press, also for
    // the key it leaves to the base class.
    EXPECT_EQ(sheet.m_asked, (std::vector<int>{Qt::Key_G, Qt::Key_Tab}));
}

TEST_F(PropertySheetTest, TheFirstPageIsTheOneNamedAndIsTheOnlyOneInitialised)
{
    CTestSheet named(2);
    Show(named);
    ExpectActive(named, 2);
    EXPECT_EQ(named.m_log, (LOG{"init 2", "set 2"}));

    CTestSheet chosen;
    // Before the sheet is shown this only chooses the page. The log checked at the end begins with
    // "init 1", so nothing was initialised or activated by this call.
    EXPECT_TRUE(chosen.SetActivePage(1));
    EXPECT_EQ(chosen.GetActiveIndex(), 1);
    Show(chosen);
    ExpectActive(chosen, 1);
    EXPECT_EQ(chosen.m_numbers.m_pPort->text(), QStringLiteral("1023"));
    // Coming back to a page reloads it; the first activation does not load twice.
    Press(Qt::Key_Tab, Qt::ControlModifier);
    Press(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    // The walk is page 1, then 2, then back to 1. The return adds "set 1" but no second "init 1":
    // a page is initialised once and activated on each visit.
    EXPECT_EQ(chosen.m_log, (LOG{"init 1", "set 1", "kill 1", "init 2", "set 2", "kill 2", "set 1"}));
}

TEST_F(PropertySheetTest, APageWhoseInitialisationCancelsEndsTheSheetBeforeItIsShown)
{
    CTestSheet sheet;
    int nShown = 0;
    // The click happens inside the page's OnInitDialog, while DoModal is still preparing the
    // sheet.
    sheet.m_general.m_onInit = [&sheet] { sheet.GetCancelButton()->click(); }; // a list it cannot fill
    // Connected after the constructor added the pages, so tab changes made while adding them are
    // not counted.
    QObject::connect(sheet.GetTabControl(), &QTabBar::currentChanged, [&nShown] { ++nShown; });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    // No "set 0" follows: once the initialisation has ended the sheet, the page is not activated.
    // DoModal returns instead of waiting for the user.
    EXPECT_EQ(sheet.m_log, (LOG{"init 0", "cancel 0"}));
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(nShown, 0);
}

// A plain dialog with a tab control of two pages (General, Numbers): Ctrl+Tab and its own Alt+A
// and Alt+B switch them; leaving a page saves and validates it.
class CTabDialog : public CLXDialog {
public:
    CTabDialog()
    {
        auto* pLayout = new QVBoxLayout(this);
        pLayout->addWidget(m_pTabs);
        m_pTabs->AddPage(&m_general, QStringLiteral("&General"));
        m_pTabs->AddPage(&m_numbers, QStringLiteral("&Numbers"));
        // The answer of UpdateData is the veto: FALSE when the page left holds a wrong value,
        // which keeps the selection. The pages' OnKillActive is not used here, so this dialog's
        // log gets no "kill" entries.
        m_pTabs->SetSelChanging([this](int iFrom, int) { return Page(iFrom)->UpdateData(TRUE); });
        // Called for changes that were made, so m_changes stays empty while they are refused.
        m_pTabs->SetSelChange([this](int iTo) { m_changes.push_back(iTo); });
    }

    // The cast gives both branches a common type, as the two page classes are unrelated pointers
    // to the conditional operator. Any index other than 0 gives Numbers.
    CPropertyPage* Page(int i) { return i == 0 ? static_cast<CPropertyPage*>(&m_general) : &m_numbers; }

    LOG m_log;
    CTabPageHost* m_pTabs = new CTabPageHost(this);
    CNamePage m_general{m_log, 0};
    CPortPage m_numbers{m_log, 1};
    std::vector<int> m_changes;

protected:
    BOOL PreTranslateMessage(QKeyEvent* pMsg) override
    {
        if (m_pTabs->HandleCtrlTab(pMsg))
            return TRUE;
        if (pMsg->modifiers() == Qt::AltModifier && (pMsg->key() == Qt::Key_A || pMsg->key() == Qt::Key_B)) {
            // The key counts as handled even if the page refuses to be left, so it goes no
            // further.
            m_pTabs->SetCurSel(pMsg->key() == Qt::Key_A ? 0 : 1);
            return TRUE;
        }
        return FALSE;
    }
};

TEST_F(PropertySheetTest, ADialogsTabControlAsksBeforeEveryChangeAndFocusesTheNewPage)
{
    CTabDialog dialog;
    Show(dialog);
    EXPECT_EQ(dialog.m_log, (LOG{"init 0"})); // a page is initialised when first shown
    dialog.m_general.m_pName->setFocus();
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(dialog.m_pTabs->GetCurSel(), 1);
    EXPECT_EQ(QApplication::focusWidget(), dialog.m_numbers.m_pPort);
    EXPECT_EQ(dialog.m_log, (LOG{"init 0", "init 1"}));
    Press(Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(dialog.m_pTabs->GetCurSel(), 0);
    EXPECT_EQ(QApplication::focusWidget(), dialog.m_general.m_pName);

    // Back on Numbers with a wrong port: every way off it is refused with its one box.
    ClickTab(dialog.m_pTabs->GetTabBar(), 1);
    ASSERT_EQ(dialog.m_pTabs->GetCurSel(), 1);
    dialog.m_numbers.m_pPort->setText(QStringLiteral("0"));
    // Forgets the changes made so far, so that the later check for emptiness covers the refused
    // acts alone.
    dialog.m_changes.clear();
    const std::function<void()> acts[] = {
        [] { Press(Qt::Key_Tab, Qt::ControlModifier); },
        [] { Press(Qt::Key_A, Qt::AltModifier); },
        [&dialog] { ClickTab(dialog.m_pTabs->GetTabBar(), 0); },
        [&dialog] { EXPECT_FALSE(dialog.m_pTabs->SetCurSel(0)); },
        [&dialog] { dialog.m_pTabs->GetTabBar()->setCurrentIndex(0); }, // any change of the bar itself
    };
    for (size_t i = 0; i < std::size(acts); ++i) {
        SCOPED_TRACE(i);
        m_recorder.Clear();
        acts[i]();
        EXPECT_EQ(BoxTexts(), std::vector<QString>{QStringLiteral("Please enter an integer between 1 and 65535.")});
        EXPECT_EQ(dialog.m_pTabs->GetCurSel(), 1);
        EXPECT_EQ(dialog.m_pTabs->GetTabBar()->currentIndex(), 1);
        EXPECT_TRUE(dialog.m_numbers.isVisible());
        EXPECT_EQ(QApplication::focusWidget(), dialog.m_numbers.m_pPort);
    }
    // The handler heard of none of the five refused acts, not even of the one that set the bar's
    // index directly.
    EXPECT_TRUE(dialog.m_changes.empty());
    // Without asking (the dialog's own reasons), the change is made.
    EXPECT_TRUE(dialog.m_pTabs->SetCurSel(0, FALSE));
    EXPECT_EQ(dialog.m_changes, std::vector<int>{0});
}

} // namespace
