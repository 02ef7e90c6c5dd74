// Command routing through a frame (an active target in front, the frame's own table, the
// application last), the command lookup, commands refused by their update, accelerators and
// context menus from the mouse and the keyboard.
#include "platform/qt/CmdTarget.h"
#include "platform/qt/CmdUI.h"
#include "platform/qt/ContextMenuFilter.h"
#include "platform/qt/FrameWnd.h"
#include "platform/qt/Menu.h"
#include "platform/qt/TestCmdUI.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

namespace {

constexpr UINT kFrameCmd = 40101;   // handled by the frame, the child and the application
constexpr UINT kAppCmd = 40102;     // only the application
constexpr UINT kChildCmd = 40103;   // only the child
constexpr UINT kNobodyCmd = 40104;
constexpr UINT kRangeFirst = 40110; // the child's range 40110-40115
constexpr UINT kRangeLast = 40115;

// A target that logs "name:id" for each command it runs and each update it answers.
class CLoggingTarget : public CCmdTarget {
public:
    CLoggingTarget(std::string strName, std::vector<std::string>& log) : m_strName(std::move(strName)), m_log(log) {}

    void Handle(UINT nID)
    {
        OnCommand(nID, [this, nID] { m_log.push_back(m_strName + ":" + std::to_string(nID)); });
    }
    void HandleUpdate(UINT nID, bool bContinue)
    {
        OnUpdate(nID, [this, nID, bContinue](CCmdUI* pCmdUI) {
            m_log.push_back(m_strName + ":update:" + std::to_string(nID));
            if (bContinue)
                pCmdUI->ContinueRouting();
            else
                pCmdUI->Enable(FALSE);
        });
    }

private:
    std::string m_strName;
    std::vector<std::string>& m_log;
};

class CTestFrame : public CFrameWnd {
public:
    CCmdTarget* GetActiveCmdTarget() const override { return m_pActive; }
    CCmdTarget* m_pActive = nullptr;
};

class CommandRoutingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_app.Handle(kFrameCmd);
        m_app.Handle(kAppCmd);
        m_child.Handle(kFrameCmd);
        m_child.Handle(kChildCmd);
        m_child.OnCommandRange(kRangeFirst, kRangeLast,
                               [this](UINT nID) { m_log.push_back("child:range:" + std::to_string(nID)); });
        m_frame.OnCommand(kFrameCmd, [this] { m_log.push_back("frame:" + std::to_string(kFrameCmd)); });
        AfxSetAppCmdTarget(&m_app);
    }
    void TearDown() override { AfxSetAppCmdTarget(nullptr); }

    std::vector<std::string> m_log;
    CLoggingTarget m_app{"app", m_log};
    CLoggingTarget m_child{"child", m_log};
    CTestFrame m_frame;
};

TEST_F(CommandRoutingTest, CommandsGoToTheActiveTargetThenTheFrameThenTheApplication)
{
    struct CASE {
        bool bChild;
        UINT nID;
        BOOL bHandled;
        std::vector<std::string> log;
    };
    const CASE cases[] = {
        {false, kFrameCmd, TRUE, {"frame:40101"}},
        {true, kFrameCmd, TRUE, {"child:40101"}},
        {false, kAppCmd, TRUE, {"app:40102"}},
        {true, kAppCmd, TRUE, {"app:40102"}},
        {false, kChildCmd, FALSE, {}},
        {true, kChildCmd, TRUE, {"child:40103"}},
        {true, kRangeFirst, TRUE, {"child:range:40110"}},
        {true, kRangeLast, TRUE, {"child:range:40115"}},
        {true, kRangeLast + 1, FALSE, {}},
        {true, kNobodyCmd, FALSE, {}},
    };
    for (const CASE& test : cases) {
        SCOPED_TRACE(std::to_string(test.nID) + (test.bChild ? " with child" : " without child"));
        m_log.clear();
        m_frame.m_pActive = test.bChild ? &m_child : nullptr;
        EXPECT_EQ(m_frame.SendCommand(test.nID), test.bHandled);
        EXPECT_EQ(m_log, test.log);
    }
}

TEST_F(CommandRoutingTest, LookupNamesTheHandlerWithoutRunningIt)
{
    m_frame.m_pActive = &m_child;
    AFX_CMDHANDLERINFO info;
    EXPECT_TRUE(m_frame.OnCmdMsg(kAppCmd, CN_COMMAND, &info));
    EXPECT_EQ(info.pTarget, &m_app);
    AFX_CMDHANDLERINFO none;
    EXPECT_FALSE(m_frame.OnCmdMsg(kNobodyCmd, CN_COMMAND, &none));
    EXPECT_EQ(none.pTarget, nullptr);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(CommandRoutingTest, AnUpdateThatDisablesRefusesTheCommandAndContinueRoutingPassesItOn)
{
    m_frame.m_pActive = &m_child;
    // The child's update passes on; the application's disables: the command does not run.
    m_child.HandleUpdate(kAppCmd, true);
    m_app.HandleUpdate(kAppCmd, false);
    EXPECT_FALSE(m_frame.SendCommand(kAppCmd));
    EXPECT_EQ(m_log, (std::vector<std::string>{"child:update:40102", "app:update:40102"}));

    // An update handler that disables stops the routing there: the application is not asked.
    m_log.clear();
    m_child.HandleUpdate(kFrameCmd, false);
    m_app.HandleUpdate(kFrameCmd, false);
    CTestCmdUI state(kFrameCmd);
    EXPECT_TRUE(m_frame.OnCmdMsg(kFrameCmd, CN_UPDATE_COMMAND_UI, &state));
    EXPECT_FALSE(state.m_bEnabled);
    EXPECT_EQ(m_log, std::vector<std::string>{"child:update:40101"});
}

TEST_F(CommandRoutingTest, ALaterEntryOverridesAnEarlierOne)
{
    // A derived class fills its table after its base class: its entry wins.
    m_app.OnCommand(kAppCmd, [this] { m_log.push_back("derived"); });
    EXPECT_TRUE(m_frame.SendCommand(kAppCmd));
    EXPECT_EQ(m_log, std::vector<std::string>{"derived"});
}

TEST_F(CommandRoutingTest, AnAcceleratorRunsItsCommandUnlessItsUpdateDisablesIt)
{
    bool bEnabled = true;
    m_frame.OnUpdate(kFrameCmd, [&bEnabled](CCmdUI* pCmdUI) { pCmdUI->Enable(bEnabled); });
    ASSERT_TRUE(m_frame.SetAccelTable({{Qt::Key_N, Qt::ControlModifier, kFrameCmd},
                                       {Qt::Key_F3, Qt::ShiftModifier, kAppCmd},
                                       {Qt::Key_N, Qt::ControlModifier, kAppCmd}}));  // a key twice: the first wins
    m_frame.show();
    m_frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_frame));

    QTest::keyClick(&m_frame, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(&m_frame, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(m_log, (std::vector<std::string>{"frame:40101", "app:40102"}));

    m_log.clear();
    bEnabled = false;
    QTest::keyClick(&m_frame, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(&m_frame, Qt::Key_F3);  // no such key
    EXPECT_TRUE(m_log.empty());
}

// A context menu from the keyboard shows at the window's top-left corner, one from the mouse
// at the cursor; its items are updated and its command goes through the frame's routing.
TEST_F(CommandRoutingTest, ContextMenusShowAtTheCursorOrTheWindowCornerAndRouteTheirCommand)
{
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenuIndirect({MenuPopup("frame", {MenuItem(kNobodyCmd, "&Nothing"), MenuItem(kAppCmd, "&App")})}));
    CMenu popup = menu.GetSubMenu(0);
    ASSERT_NE(popup.GetSafeQMenu(), nullptr);
    m_frame.setGeometry(120, 80, 400, 300);
    m_frame.show();
    m_frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_frame));

    std::vector<QPoint> requested;
    std::vector<QPoint> shownAt;
    std::vector<bool> nothingEnabled;
    new CContextMenuFilter(&m_frame, [&](QWidget* pWnd, QPoint point) {
        requested.push_back(point);
        const QPoint at = CContextMenuFilter::MenuPoint(pWnd, point);
        QTimer::singleShot(0, popup.GetSafeQMenu(), [&] {
            QMenu* pMenu = popup.GetSafeQMenu();
            shownAt.push_back(pMenu->pos());
            nothingEnabled.push_back(pMenu->actions()[0]->isEnabled());
            pMenu->setActiveAction(pMenu->actions()[1]);
            QTest::keyClick(pMenu, Qt::Key_Return);
        });
        EXPECT_TRUE(popup.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x(), at.y(), &m_frame));
        return TRUE;
    });

    const QPoint corner = m_frame.mapToGlobal(QPoint(0, 0));
    QTest::keyClick(&m_frame, Qt::Key_F10, Qt::ShiftModifier);
    // The window system delivers the Menu key as a context-menu request from the keyboard.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), m_frame.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&m_frame, &menuKey);
    const QPoint cursor = m_frame.mapToGlobal(QPoint(50, 40));
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(50, 40), cursor);
    QApplication::sendEvent(&m_frame, &mouse);

    const QPoint keyboard = CContextMenuFilter::KeyboardPoint();
    EXPECT_EQ(requested, (std::vector<QPoint>{keyboard, keyboard, cursor}));
    EXPECT_EQ(shownAt, (std::vector<QPoint>{corner, corner, cursor}));
    EXPECT_EQ(nothingEnabled, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(m_log, (std::vector<std::string>{"app:40102", "app:40102", "app:40102"}));
}

}  // namespace
