// Tool bars and status bars: tips and prompts from the string table, buttons and panes updated
// at idle time, the update kicked by a modal dialog's timer, and an idle program that stops
// updating.
#include "platform/base/StringResource.h"
#include "platform/qt/CmdUI.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/FrameWnd.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/IdleUpdate.h"
#include "platform/qt/Menu.h"
#include "platform/qt/StatusBar.h"
#include "platform/qt/ToolBar.h"
#include "platform/qt/WindowTimers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Long enough never to be reached by an update that works, on a loaded machine.
constexpr int kGuardMs = 20000;

constexpr UINT kFilter = 40601;     // prompt and tip
constexpr UINT kPromptOnly = 40602; // a prompt without a tip
constexpr UINT kNoText = 40603;     // no string, no handler
constexpr UINT kPaneCount = 40611;  // a status pane

const STRING_RESOURCE kStrings[] = {
    {kFilter, u"Filter the list\nFilter"},
    {kPromptOnly, u"Only a prompt"},
    {kPaneCount, u"W %d"},
};

// A frame that can empty the idle prompt, as the viewer's main frame does.
class CPromptFrame : public CFrameWnd {
public:
    void GetMessageString(UINT nID, QString& rMessage) const override
    {
        if (nID == AFX_IDS_IDLEMESSAGE && m_bEmptyIdlePrompt)
            rMessage.clear();
        else
            CFrameWnd::GetMessageString(nID, rMessage);
    }
    bool m_bEmptyIdlePrompt = false;
};

// Runs the event loop until an idle update leaves the condition true; FALSE at the guard.
bool RunUntilUpdated(const std::function<bool()>& condition)
{
    QEventLoop loop;
    bool bMet = false;
    QObject::connect(CIdleUpdate::Instance(), &CIdleUpdate::updated, &loop, [&] {
        if (condition()) {
            bMet = true;
            loop.quit();
        }
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(kGuardMs);
    loop.exec();
    return bMet;
}

// Lets the loop wake for n timer ticks (timer events are not something the program handled).
void RunTicks(int nTicks)
{
    QEventLoop loop;
    QTimer tick;
    int nSeen = 0;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (++nSeen == nTicks)
            loop.quit();
    });
    tick.start(10);
    loop.exec();
}

class BarsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFrameworkStrings();
        RegisterStringTable(kStrings, std::size(kStrings));
        ASSERT_TRUE(m_statusBar.Create(&m_frame));
        ASSERT_TRUE(m_statusBar.SetIndicators({ID_SEPARATOR, kPaneCount}));
        m_statusBar.SetPaneInfo(1, kPaneCount, SBPS_NORMAL, 60);
        m_frame.OnUpdate(kPaneCount, [this](CCmdUI* pCmdUI) { pCmdUI->SetText(QString("W %1").arg(m_nCount)); });
        m_frame.setGeometry(100, 100, 500, 400);
    }

    void Show()
    {
        m_frame.show();
        m_frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_frame));
    }

    QString Pane(int nIndex) const { return m_statusBar.GetPaneLabel(nIndex)->text(); }

    int m_nCount = 0;
    CPromptFrame m_frame;
    CStatusBar m_statusBar;
};

TEST_F(BarsTest, AToolBarTakesTipsAndPromptsFromTheStringTableAndIsUpdatedAtIdle)
{
    CToolBar toolBar;
    ASSERT_TRUE(toolBar.Create(&m_frame));
    RegisterToolBarResource(40600, {{kFilter, {}}, {ID_SEPARATOR, {}}, {kPromptOnly, {}}, {kNoText, {}}});
    ASSERT_TRUE(toolBar.LoadToolBar(40600));
    EXPECT_FALSE(toolBar.LoadToolBar(40699));
    ASSERT_EQ(toolBar.GetCount(), 4);
    EXPECT_EQ(toolBar.CommandToIndex(kPromptOnly), 2);
    EXPECT_EQ(toolBar.GetItemID(1), ID_SEPARATOR);
    EXPECT_TRUE(toolBar.isMovable());
    EXPECT_TRUE(toolBar.isFloatable());
    EXPECT_EQ(toolBar.allowedAreas(), Qt::AllToolBarAreas);
    EXPECT_EQ(m_frame.toolBarArea(&toolBar), Qt::TopToolBarArea);

    bool bChecked = true;
    std::vector<UINT> commands;
    m_frame.OnCommand(kFilter, [&] { commands.push_back(kFilter); });
    m_frame.OnUpdate(kFilter, [&bChecked](CCmdUI* pCmdUI) { pCmdUI->SetCheck(bChecked ? 1 : 0); });
    m_frame.OnCommand(kPromptOnly, [&] { commands.push_back(kPromptOnly); });
    m_frame.m_bEmptyIdlePrompt = true;
    Show();

    QAction* pFilter = toolBar.GetButtonAction(0);
    QAction* pNoText = toolBar.GetButtonAction(3);
    QWidget* pFilterButton = toolBar.widgetForAction(pFilter);
    ASSERT_NE(pFilterButton, nullptr);
    EXPECT_EQ(pFilterButton->toolTip(), "Filter");
    EXPECT_EQ(toolBar.widgetForAction(toolBar.GetButtonAction(2))->toolTip(), "");
    ASSERT_TRUE(RunUntilUpdated([&] { return !pNoText->isEnabled() && pFilter->isChecked(); }));
    EXPECT_TRUE(toolBar.GetButtonAction(2)->isEnabled());
    bChecked = false;
    QTest::mouseClick(toolBar.widgetForAction(toolBar.GetButtonAction(2)), Qt::LeftButton);
    ASSERT_TRUE(RunUntilUpdated([&] { return !pFilter->isChecked(); }));
    QTest::mouseClick(toolBar.widgetForAction(pNoText), Qt::LeftButton);
    EXPECT_EQ(commands, std::vector<UINT>{kPromptOnly});

    // The hovered button's prompt, then the idle prompt, which this frame empties.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(pFilterButton, &enter);
    EXPECT_EQ(Pane(0), "Filter the list");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(pFilterButton, &leave);
    EXPECT_EQ(Pane(0), "");
}

TEST_F(BarsTest, TheViewCommandsShowAndHideTheBars)
{
    CToolBar toolBar;
    ASSERT_TRUE(toolBar.Create(&m_frame));
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenuIndirect(
        {MenuPopup("&View", {MenuItem(ID_VIEW_TOOLBAR, "&Toolbar"), MenuItem(ID_VIEW_STATUS_BAR, "&Status Bar")})}));
    m_frame.SetMenu(menu.GetSafeQMenu());
    Show();
    QMenu* pView = menu.GetSubMenu(0).GetSafeQMenu();
    auto checks = [&] {
        pView->popup(m_frame.mapToGlobal(QPoint(10, 10)));
        std::vector<bool> checked;
        for (QAction* pAction : pView->actions())
            checked.push_back(pAction->isEnabled() && pAction->isChecked());
        pView->hide();
        return checked;
    };
    EXPECT_EQ(checks(), (std::vector<bool>{true, true}));
    EXPECT_TRUE(m_frame.SendCommand(ID_VIEW_TOOLBAR));
    EXPECT_TRUE(toolBar.isHidden());
    EXPECT_EQ(checks(), (std::vector<bool>{false, true}));
    EXPECT_TRUE(m_frame.SendCommand(ID_VIEW_STATUS_BAR));
    EXPECT_TRUE(m_statusBar.isHidden());
    EXPECT_TRUE(m_frame.SendCommand(ID_VIEW_TOOLBAR));
    EXPECT_FALSE(toolBar.isHidden());
    EXPECT_EQ(checks(), (std::vector<bool>{true, false}));
}

// A dialog whose timer changes what a pane shows and asks for the update at once.
class CTimedDialog : public QDialog, public CWindowTimers {
public:
    explicit CTimedDialog(std::function<void()> fn) : m_fn(std::move(fn)) {}
    void OnTimer(UINT_PTR) override
    {
        KillTimer(1);
        m_fn();
        done(0);
    }

private:
    std::function<void()> m_fn;
};

TEST_F(BarsTest, StatusPanesAreUpdatedAtIdleAndWhenAModalDialogsTimerAsks)
{
    EXPECT_EQ(Pane(1), "W %d");  // the indicator's string until the first update
    UINT nID = 0;
    UINT nStyle = 0;
    int cxWidth = 0;
    m_statusBar.GetPaneInfo(1, nID, nStyle, cxWidth);
    EXPECT_EQ(nID, kPaneCount);
    EXPECT_EQ(cxWidth, 60);
    Show();
    ASSERT_TRUE(RunUntilUpdated([&] { return Pane(1) == "W 0"; }));
    EXPECT_EQ(Pane(0), "Ready");

    // Something handled (a key), then idle time.
    m_nCount = 5;
    QTest::keyClick(&m_frame, Qt::Key_Shift);
    ASSERT_TRUE(RunUntilUpdated([&] { return Pane(1) == "W 5"; }));

    // Under a modal dialog no idle update runs until the dialog's timer asks for one.
    std::uint64_t nUpdatesBefore = CIdleUpdate::UpdateCount();
    std::uint64_t nUpdatesInDialog = 0;
    QString strInDialog;
    CTimedDialog dialog([&] {
        nUpdatesInDialog = CIdleUpdate::UpdateCount();
        m_nCount = 6;
        AfxKickIdle();
        strInDialog = Pane(1);
    });
    ASSERT_NE(dialog.SetTimer(1, 10), 0U);
    dialog.exec();
    EXPECT_EQ(nUpdatesInDialog, nUpdatesBefore);
    EXPECT_EQ(strInDialog, "W 6");
}

TEST_F(BarsTest, AnIndicatorWithoutAStringFailsAndPaneTextsArePlain)
{
    CStatusBar other;
    EXPECT_FALSE(other.SetIndicators({ID_SEPARATOR, kNoText}));
    EXPECT_EQ(other.GetCount(), 0);
    EXPECT_EQ(other.GetPaneLabel(0), nullptr);
    EXPECT_FALSE(other.SetPaneText(0, "x"));

    EXPECT_EQ(m_statusBar.CommandToIndex(kPaneCount), 1);
    EXPECT_EQ(m_statusBar.CommandToIndex(kNoText), -1);
    EXPECT_TRUE(m_statusBar.SetPaneText(0, "<b>bold</b>"));
    EXPECT_EQ(m_statusBar.GetPaneLabel(0)->textFormat(), Qt::PlainText);
    EXPECT_EQ(Pane(0), "<b>bold</b>");
    // A disabled pane shows no text and keeps it.
    m_statusBar.SetPaneStyle(0, SBPS_DISABLED);
    EXPECT_EQ(Pane(0), "");
    EXPECT_EQ(m_statusBar.GetPaneText(0), "<b>bold</b>");
}

TEST_F(BarsTest, AnIdleFrameStopsUpdating)
{
    Show();
    ASSERT_TRUE(RunUntilUpdated([&] { return Pane(1) == "W 0"; }));
    // Settled: two ticks in a row without an update (an update that wakes itself never is).
    std::uint64_t nUpdates = CIdleUpdate::UpdateCount();
    int nQuiet = 0;
    for (int nTicks = 0; nQuiet < 2 && nTicks < 100; ++nTicks) {
        RunTicks(1);
        const std::uint64_t nNow = CIdleUpdate::UpdateCount();
        nQuiet = nNow == nUpdates ? nQuiet + 1 : 0;
        nUpdates = nNow;
    }
    ASSERT_EQ(nQuiet, 2);
    RunTicks(5);
    EXPECT_EQ(CIdleUpdate::UpdateCount(), nUpdates);

    // Something handled wakes the update once more.
    QTest::keyClick(&m_frame, Qt::Key_Shift);
    ASSERT_TRUE(RunUntilUpdated([] { return true; }));
    EXPECT_GT(CIdleUpdate::UpdateCount(), nUpdates);
}

}  // namespace
