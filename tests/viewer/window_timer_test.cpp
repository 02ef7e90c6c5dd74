// Window timers (delivery on the event loop, kill, replace, failure, death with the window,
// delivery inside a modal box), the fixed tick count and the wait cursor.
#include "platform/base/Time.h"
#include "platform/qt/WaitCursor.h"
#include "platform/qt/WindowTimers.h"
#include "platform/threads/MessageQueue.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Long enough never to be reached by a timer that works, on a loaded machine.
constexpr int kGuardMs = 20000;
// A period that no test waits for.
constexpr UINT kNeverMs = 3600 * 1000;

// A window that logs "name:id" for every timer, then runs the action given for that id.
class CTimedWindow : public QWidget, public CWindowTimers {
public:
    CTimedWindow(std::string strName, std::vector<std::string>& log) : m_strName(std::move(strName)), m_log(log) {}

    void OnTimer(UINT_PTR nIDEvent) override
    {
        m_log.push_back(m_strName + ":" + std::to_string(nIDEvent));
        ++m_counts[nIDEvent];
        if (auto it = m_actions.find(nIDEvent); it != m_actions.end())
            it->second(); // may destroy this window
    }

    std::map<UINT_PTR, std::function<void()>> m_actions;
    std::map<UINT_PTR, int> m_counts;

private:
    std::string m_strName;
    std::vector<std::string>& m_log;
};

class WindowTimerTest : public ::testing::Test {
protected:
    void SetUp() override { m_nLiveBefore = CWindowTimers::LiveTimerCount(); }
    void TearDown() override
    {
        CWindowTimers::SetTestTimerLimit(std::nullopt);
        SetTestTickCount(std::nullopt);
    }

    // Runs the event loop until an action quits m_loop; FALSE when the guard ended it instead.
    bool RunUntilQuit()
    {
        bool blTimedOut = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &m_loop, [&] {
            blTimedOut = true;
            m_loop.quit();
        });
        guard.start(kGuardMs);
        m_loop.exec();
        return !blTimedOut;
    }

    // An action that quits the loop at the n-th delivery of the id to the window.
    std::function<void()> QuitAt(CTimedWindow& window, UINT_PTR nIDEvent, int n)
    {
        return [this, &window, nIDEvent, n] {
            if (window.m_counts[nIDEvent] == n)
                m_loop.quit();
        };
    }

    std::size_t m_nLiveBefore = 0;
    QEventLoop m_loop;
    std::vector<std::string> m_log;
};

TEST_F(WindowTimerTest, ATimerRepeatsOnTheEventLoopUntilKilled)
{
    CTimedWindow window("w", m_log);
    ASSERT_EQ(window.SetTimer(7, 10), 7u);
    ASSERT_EQ(window.SetTimer(8, 50), 8u);
    EXPECT_EQ(CWindowTimers::LiveTimerCount(), m_nLiveBefore + 2);
    EXPECT_TRUE(m_log.empty()); // nothing is delivered before the loop runs
    window.m_actions[7] = [&] {
        if (window.m_counts[7] == 3) {
            EXPECT_TRUE(window.KillTimer(7));
            window.m_counts[8] = 0;
            window.m_actions[8] = QuitAt(window, 8, 3);
        }
    };
    ASSERT_TRUE(RunUntilQuit());
    EXPECT_EQ(window.m_counts[7], 3); // none after the kill, while the slower timer ran three times
    EXPECT_FALSE(window.KillTimer(7));
    EXPECT_TRUE(window.KillTimer(8));
    EXPECT_EQ(CWindowTimers::LiveTimerCount(), m_nLiveBefore);
}

TEST_F(WindowTimerTest, SettingARunningIdReplacesItsTimer)
{
    CTimedWindow window("w", m_log);
    // A long period made short fires; a short one made long does not, while timer 3 runs.
    ASSERT_EQ(window.SetTimer(1, kNeverMs), 1u);
    ASSERT_EQ(window.SetTimer(1, 10), 1u);
    ASSERT_EQ(window.SetTimer(2, 10), 2u);
    ASSERT_EQ(window.SetTimer(2, kNeverMs), 2u);
    EXPECT_EQ(CWindowTimers::LiveTimerCount(), m_nLiveBefore + 2);
    window.m_actions[1] = [&] {
        if (window.m_counts[1] == 1)
            window.SetTimer(3, 20);
    };
    window.m_actions[3] = QuitAt(window, 3, 3);
    ASSERT_TRUE(RunUntilQuit());
    EXPECT_GE(window.m_counts[1], 1);
    EXPECT_EQ(window.m_counts.count(2), 0u);
}

TEST_F(WindowTimerTest, ATimerThatCannotBeMadeGivesZero)
{
    CTimedWindow window("w", m_log);
    EXPECT_EQ(window.SetTimer(0, 10), 0u); // 0 means "no timer" to the caller
    CWindowTimers::SetTestTimerLimit(m_nLiveBefore + 1);
    ASSERT_EQ(window.SetTimer(1, kNeverMs), 1u);
    EXPECT_EQ(window.SetTimer(2, kNeverMs), 0u);  // the limit is reached
    EXPECT_EQ(window.SetTimer(1, kNeverMs), 1u);  // a replacement is no new timer
    EXPECT_FALSE(window.KillTimer(2));
    EXPECT_TRUE(window.KillTimer(1));
    EXPECT_EQ(window.SetTimer(2, kNeverMs), 2u);
    CWindowTimers::SetTestTimerLimit(std::nullopt);

    // Off the UI thread no timer is made, and the window's timers on the UI thread still work.
    UINT_PTR nFromThread = 99;
    std::thread([&] { nFromThread = window.SetTimer(3, 10); }).join();
    EXPECT_EQ(nFromThread, 0u);
    EXPECT_EQ(window.SetTimer(3, 10), 3u);
    window.m_actions[3] = QuitAt(window, 3, 1);
    ASSERT_TRUE(RunUntilQuit());
    EXPECT_EQ(CWindowTimers::LiveTimerCount(), m_nLiveBefore + 2);
}

TEST_F(WindowTimerTest, ADestroyedWindowGetsNothing)
{
    auto pGone = std::make_unique<CTimedWindow>("gone", m_log);
    ASSERT_EQ(pGone->SetTimer(1, 10), 1u);
    ASSERT_EQ(pGone->SetTimer(2, 10), 2u);
    // This one destroys itself from its handler, while its other timer is due as well.
    auto* pSelf = new CTimedWindow("self", m_log);
    ASSERT_EQ(pSelf->SetTimer(1, 10), 1u);
    ASSERT_EQ(pSelf->SetTimer(2, 10), 2u);
    pSelf->m_actions[1] = [pSelf] { delete pSelf; };
    pSelf->m_actions[2] = [pSelf] { delete pSelf; };
    pGone.reset();
    EXPECT_EQ(CWindowTimers::LiveTimerCount(), m_nLiveBefore + 2);

    CTimedWindow kept("kept", m_log);
    ASSERT_EQ(kept.SetTimer(1, 50), 1u);
    kept.m_actions[1] = QuitAt(kept, 1, 3);
    ASSERT_TRUE(RunUntilQuit());
    // "self" got one timer and went; "gone" got none.
    EXPECT_EQ(std::count_if(m_log.begin(), m_log.end(), [](const std::string& s) { return s.rfind("self:", 0) == 0; }), 1);
    EXPECT_EQ(std::count_if(m_log.begin(), m_log.end(), [](const std::string& s) { return s.rfind("gone:", 0) == 0; }), 0);
    EXPECT_EQ(CWindowTimers::LiveTimerCount(), m_nLiveBefore + 1);
}

TEST_F(WindowTimerTest, ATimerFiresWhileAModalBoxRuns)
{
    CTimedWindow window("w", m_log);
    QMessageBox box(QMessageBox::Information, QStringLiteral("Timer"), QStringLiteral("Modal"), QMessageBox::Ok);
    bool blInBox = false;
    window.m_actions[1] = [&] {
        if (QApplication::activeModalWidget() == &box) {
            blInBox = true;
            box.done(QMessageBox::Ok);
        }
    };
    ASSERT_EQ(window.SetTimer(1, 10), 1u);
    // Should the timer never come, the guard ends the box with another answer.
    QTimer::singleShot(kGuardMs, &box, [&box] { box.done(QMessageBox::Cancel); });
    EXPECT_EQ(box.exec(), QMessageBox::Ok);
    EXPECT_TRUE(blInBox);
}

TEST_F(WindowTimerTest, TheTickCountStaysFixedUntilTheSeamIsCleared)
{
    // Far from the real count, which cannot reach it while the test runs.
    const DWORD dwFixed = GetTickCount() + 0x80000000u;
    SetTestTickCount(dwFixed);
    EXPECT_EQ(GetTickCount(), dwFixed);
    // Window timers keep running on the real clock meanwhile.
    CTimedWindow window("w", m_log);
    ASSERT_EQ(window.SetTimer(1, 10), 1u);
    window.m_actions[1] = QuitAt(window, 1, 2);
    ASSERT_TRUE(RunUntilQuit());
    EXPECT_EQ(GetTickCount(), dwFixed);
    SetTestTickCount(std::nullopt);
    EXPECT_NE(GetTickCount(), dwFixed);
}

Qt::CursorShape OverrideShape()
{
    const QCursor* pCursor = QGuiApplication::overrideCursor();
    return pCursor == nullptr ? Qt::BitmapCursor : pCursor->shape(); // BitmapCursor: none
}

TEST(WaitCursorTest, WaitsNestAndTheLastEndRestoresTheCursor)
{
    ASSERT_EQ(OverrideShape(), Qt::BitmapCursor);
    {
        CWaitCursor outer;
        EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
        {
            CWaitCursor inner;
            BeginWaitCursor();
            EXPECT_EQ(CWaitCursor::WaitDepth(), 3);
            EndWaitCursor();
        }
        EXPECT_EQ(OverrideShape(), Qt::WaitCursor); // the outer wait lasts
        // Something changed the cursor during the wait: Restore shows the wait cursor again.
        QGuiApplication::changeOverrideCursor(QCursor(Qt::ArrowCursor));
        outer.Restore();
        EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
        QGuiApplication::restoreOverrideCursor();
        RestoreWaitCursor();
        EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
    }
    EXPECT_EQ(OverrideShape(), Qt::BitmapCursor);
    EXPECT_EQ(CWaitCursor::WaitDepth(), 0);

    // Without a wait, End and Restore leave another's cursor alone.
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    EndWaitCursor();
    RestoreWaitCursor();
    EXPECT_EQ(OverrideShape(), Qt::CrossCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(OverrideShape(), Qt::BitmapCursor);
    EXPECT_EQ(CWaitCursor::WaitDepth(), 0);
}

} // namespace
