// Posted notices: first in, first out, after the posting handler, inside modal loops; a notice
// for a destroyed object is dropped.
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/NoticeQueue.h"
#include "platform/qt/NoticeTarget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Logs "name:msg" for every notice, then runs the action given for that message.
class CLoggingTarget : public CNoticeTarget {
public:
    CLoggingTarget(std::string strName, std::vector<std::string>& log)
        : m_strName(std::move(strName)), m_log(log)
    {
    }

    void OnNotice(UINT nMsg, WPARAM wParam, LPARAM lParam) override
    {
        m_log.push_back(m_strName + ":" + std::to_string(nMsg));
        EXPECT_EQ(wParam, WPARAM(nMsg) * 10);
        EXPECT_EQ(lParam, -LPARAM(nMsg));
        if (auto it = m_actions.find(nMsg); it != m_actions.end())
            it->second();
    }

    std::map<UINT, std::function<void()>> m_actions;

private:
    std::string m_strName;
    std::vector<std::string>& m_log;
};

BOOL Post(const CNoticeTarget& target, UINT nMsg)
{
    return PostNotice(target.NoticeId(), nMsg, WPARAM(nMsg) * 10, -LPARAM(nMsg));
}

class NoticeTest : public ::testing::Test {
protected:
    // Runs the event loop until the stop notice, posted now behind every other, arrives.
    void DeliverAll()
    {
        QEventLoop loop;
        m_stop.m_actions[kStop] = [&loop] { loop.quit(); };
        ASSERT_TRUE(Post(m_stop, kStop));
        loop.exec();
    }

    static constexpr UINT kStop = 99;
    std::vector<std::string> m_log;
    CLoggingTarget m_stop{"stop", m_log};
};

TEST_F(NoticeTest, NoticesArriveInOrderAfterThePostingHandler)
{
    CLoggingTarget a("a", m_log), b("b", m_log);
    QEventLoop loop;
    a.m_actions[1] = [&] {
        Post(b, 3);
        m_log.push_back("a:1 returns");
    };
    b.m_actions[3] = [&loop] { loop.quit(); };
    ASSERT_TRUE(Post(a, 1));
    ASSERT_TRUE(Post(b, 2));
    ASSERT_TRUE(Post(a, 4));
    EXPECT_TRUE(m_log.empty()); // nothing is delivered while the poster runs
    loop.exec();
    EXPECT_EQ(m_log, (std::vector<std::string>{"a:1", "a:1 returns", "b:2", "a:4", "b:3"}));
}

TEST_F(NoticeTest, ANoticeForADestroyedObjectIsDropped)
{
    auto pGone = std::make_unique<CLoggingTarget>("gone", m_log);
    const NOTICEID idGone = pGone->NoticeId();
    CLoggingTarget kept("kept", m_log);
    ASSERT_TRUE(Post(*pGone, 1));
    ASSERT_TRUE(Post(kept, 2));
    ASSERT_TRUE(Post(*pGone, 3));
    pGone.reset();
    // A new object, perhaps at the old address, has an id of its own and gets none of them.
    auto pNew = std::make_unique<CLoggingTarget>("new", m_log);
    EXPECT_NE(pNew->NoticeId(), idGone);
    EXPECT_FALSE(PostNotice(idGone, 4));
    EXPECT_FALSE(PostNotice(0, 4));
    DeliverAll();
    EXPECT_EQ(m_log, (std::vector<std::string>{"kept:2", "stop:99"}));
}

TEST_F(NoticeTest, NoticesKeepTheirOrderWhileAModalBoxIsUp)
{
    CLoggingTarget a("a", m_log);
    QEventLoop loop;
    int nAnswer = 0;
    a.m_actions[1] = [&] {
        nAnswer = AfxMessageBox(QStringLiteral("Modal"), MB_OKCANCEL);
        m_log.push_back("box answered");
        loop.quit();
    };
    // The last notice closes the box with Escape, as a user would.
    a.m_actions[4] = [] {
        QWidget* pBox = QApplication::activeModalWidget();
        ASSERT_NE(qobject_cast<QMessageBox*>(pBox), nullptr);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(pBox, &press);
    };
    for (UINT n = 1; n <= 4; ++n)
        ASSERT_TRUE(Post(a, n));
    loop.exec();
    EXPECT_EQ(nAnswer, IDCANCEL);
    EXPECT_EQ(m_log, (std::vector<std::string>{"a:1", "a:2", "a:3", "a:4", "box answered"}));
}

} // namespace
