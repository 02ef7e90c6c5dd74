// A time range typed into the filter editor's Date/Time page, for a connection's filter, as a
// real LXServer reads it from the connection's subscription: the server sends the viewer the
// messages whose times lie in the range and no other. The messages are logged with the client
// library at times the test fixes (the clock's test seam), on the GMT scale.
#include "client/LXClient.h"
#include "core/Filter.h"
#include "core/LogMsg.h"
#include "core/Selector.h"
#include "core/TimeScale.h"
#include "platform/base/Time.h"
#include "platform/base/Utf16.h"
#include "platform/qt/Edit.h"
#include "platform/qt/FrameWnd.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/MultiDocTemplate.h"
#include "platform/qt/NoticeTarget.h"
#include "platform/qt/QtSocketNotifier.h"
#include "platform/qt/TabPageHost.h"
#include "support/TestFolder.h"
#include "viewer/FilterDlg.h"
#include "viewer/FilterTimePage.h"
#include "viewer/LXListCtrl.h"
#include "viewer/LXConnection.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXView.h"
#include "viewer/LXViewerApp.h"
#include "viewer/ViewerStrings.h"

#include "E2ETestSupport.h"
#include "TestViewerApp.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWaitMs = 30000;
constexpr DWORDLONG kHour = 3600ull * FILETIME_PER_SECOND;
constexpr DWORDLONG kMarch13 = 125342208000000000ull; // 1998-03-13 00:00 GMT

// The main window as a connection needs it: a frame that takes the connection's notices.
class CQuietFrame : public CFrameWnd, public CNoticeTarget {
public:
    void OnNotice(UINT, WPARAM, LPARAM) override {}
};

// A click on a check box or radio, on its box.
void Click(QAbstractButton* pButton)
{
    QTest::mouseClick(pButton, Qt::LeftButton, {}, QPoint(6, pButton->height() / 2));
}

struct TIMEDTEXT {
    DWORDLONG dwlGMT;
    const char16_t* pszText;
};

class SelectorSubscriptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pDoc = StartWindowlessWorkspace(m_app, m_frame);
        m_folder = MakeTestFolder("lxviewer-selsub");
        ASSERT_FALSE(m_folder.empty());
        m_pServer = std::make_unique<e2e::CServerProcess>(m_folder / "server", "Test Server");
        ASSERT_TRUE(m_pServer->Start());
    }
    void TearDown() override
    {
        for (auto& pConn : m_apConns)
            pConn->Disconnect(TRUE);
        m_apConns.clear();
        CMessageBoxService::SetTextFilter(nullptr);
        if (m_pServer) {
            EXPECT_TRUE(m_pServer->StopCleanly());
        }
        m_pServer.reset();
        e2e::EndTestFolder(m_folder, HasFailure());
    }

    // Logs the texts through the client library, each at its GMT time (no time-zone bias).
    void LogAt(const std::vector<TIMEDTEXT>& msgs)
    {
        const e2e::CRootScope root(m_pServer->Root());
        CLXClient client;
        ASSERT_TRUE(client.Open(CLXClient::OPTIONS())) << client.ErrorText();
        SetTestTimeZoneBias(0);
        for (const TIMEDTEXT& msg : msgs) {
            SetTestSystemTime(msg.dwlGMT);
            LXMESSAGE lxm;
            lxm.svMessage = msg.pszText;
            EXPECT_TRUE(client.Log(lxm)) << client.ErrorText();
        }
        SetTestSystemTime(std::nullopt);
        SetTestTimeZoneBias(std::nullopt);
    }

    // A connection to the server whose filter holds one workspace selector, to which the
    // filter editor, opened for that filter, gives the range typed into its Date/Time page
    // (GMT scale).
    CLXConnection* ConnectionWithRange(const char16_t* pszName, bool bBracket, const char* pszBeginDate,
                                       const char* pszBeginTime, const char* pszEndDate, const char* pszEndTime)
    {
        auto* pSel = new CSelector;
        pSel->m_lxsName = CLXString(pszName);
        m_pDoc->m_aSelectors.Add(pSel);
        m_apConns.push_back(std::make_unique<CLXConnection>(pszName, u"127.0.0.1", m_pServer->Port()));
        CLXConnection* pConn = m_apConns.back().get();
        pConn->m_filter.m_blInclusion = TRUE;
        pConn->m_filter.m_asMain.Add(pSel);

        CFilterDlg dlg(QStringLiteral("Filter"), &pConn->m_filter, nullptr, m_pDoc);
        dlg.show();
        dlg.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
        // The rows are sorted by name: a click makes this selector's row the current one.
        for (int iRow = 0; iRow < dlg.m_list.GetItemCount(); ++iRow) {
            if (iRow != dlg.m_list.GetCurrentIndex() &&
                dlg.m_list.GetItemText(iRow, 0) == QString::fromStdU16String(pszName)) {
                const QRect rcRow = dlg.m_list.visualRect(dlg.m_list.model()->index(iRow, 0));
                QTest::mouseClick(dlg.m_list.viewport(), Qt::LeftButton, {}, rcRow.center());
            }
        }
        EXPECT_EQ(reinterpret_cast<CSelector*>(dlg.m_list.Current())->m_lxsName, CLXString(pszName));
        EXPECT_TRUE(dlg.GetTabControl()->SetCurSel(FILTER_TAB_TIME));
        auto* pPage = static_cast<CFilterTimePage*>(dlg.GetPage(FILTER_TAB_TIME));
        Click(pPage->GMTRadio());
        if (bBracket)
            Click(pPage->BracketRadio());
        const auto type = [](CEdit* pEdit, const char* pszText) {
            pEdit->setFocus();
            QTest::keyClicks(pEdit, QString::fromLatin1(pszText));
        };
        type(pPage->BeginDateEdit(), pszBeginDate);
        type(bBracket ? pPage->Edit1514() : pPage->Edit1513(), pszBeginTime);
        type(bBracket ? pPage->Edit1513() : pPage->Edit1514(), pszEndDate);
        type(pPage->EndTimeEdit(), pszEndTime);
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        EXPECT_EQ(dlg.result(), IDOK);
        return pConn;
    }

    // The texts of the logged messages that reached the workspace from its nth message on.
    std::vector<std::string> TextsFrom(ULONG ulFirst) const
    {
        std::vector<std::string> texts;
        for (ULONG i = ulFirst; i < m_pDoc->m_aplmMessages.GetSize(); i++) {
            const CLogMsg* plm = m_pDoc->m_aplmMessages[i];
            if (plm->m_ulType != _LX_INTERNAL)
                texts.push_back(Utf16ToUtf8(std::u16string(plm->m_lxsMessage.View())));
        }
        return texts;
    }
    // Connects and waits for the text that the test logged last.
    std::vector<std::string> Receive(CLXConnection* pConn, const std::string& strLast)
    {
        const ULONG ulFirst = m_pDoc->m_aplmMessages.GetSize();
        EXPECT_TRUE(pConn->Connect());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const std::vector<std::string> texts = TextsFrom(ulFirst);
                return !texts.empty() && texts.back() == strLast;
            },
            kWaitMs));
        pConn->Disconnect(TRUE);
        return TextsFrom(ulFirst);
    }

    CLXViewerApp m_app;
    CQuietFrame m_frame;
    CLXDoc* m_pDoc = nullptr; // the template's
    CMessageBoxRecorder m_boxes;
    std::filesystem::path m_folder;
    std::unique_ptr<e2e::CServerProcess> m_pServer;
    std::vector<std::unique_ptr<CLXConnection>> m_apConns;
};

TEST_F(SelectorSubscriptionTest, TheServerSendsExactlyTheMessagesInTheTypedRange)
{
    // Logged in this order; "last" is in both ranges and comes last.
    ASSERT_NO_FATAL_FAILURE(LogAt({
        {kMarch13 + 12 * kHour, u"13th noon"},
        {kMarch13 + FILETIME_PER_DAY + 8 * kHour - 1, u"14th just before eight"},
        {kMarch13 + FILETIME_PER_DAY + 8 * kHour, u"14th eight"},
        {kMarch13 + FILETIME_PER_DAY + 17 * kHour + FILETIME_PER_SECOND - 1, u"14th in the last second"},
        {kMarch13 + FILETIME_PER_DAY + 17 * kHour + FILETIME_PER_SECOND, u"14th after five"},
        {kMarch13 + 2 * FILETIME_PER_DAY + 12 * kHour, u"15th noon"},
        {kMarch13 + 2 * FILETIME_PER_DAY + 18 * kHour, u"15th evening"},
        {kMarch13 + 3 * FILETIME_PER_DAY + 12 * kHour, u"16th noon"},
        {kMarch13 + FILETIME_PER_DAY + 12 * kHour, u"last"},
    }));

    // One span from eight to five on the 14th.
    CLXConnection* pLinear = ConnectionWithRange(u"Linear", false, "3/14/1998", "08:00:00", "3/14/1998", "17:00:00");
    ASSERT_EQ(pLinear->m_filter.m_asMain.GetSize(), 1u);
    const CSelector& linear = *pLinear->m_filter.m_asMain[0];
    EXPECT_EQ(linear.m_eTimeScale, timeGMT);
    EXPECT_EQ(linear.m_bTimeFlags, 0x0F);
    EXPECT_EQ(linear.m_dwlFrom, kMarch13 + FILETIME_PER_DAY + 8 * kHour);
    EXPECT_EQ(linear.m_dwlTo, kMarch13 + FILETIME_PER_DAY + 17 * kHour + FILETIME_PER_SECOND - 1);
    EXPECT_EQ(Receive(pLinear, "last"),
              (std::vector<std::string>{"14th eight", "14th in the last second", "last"}));

    // Eight to five of every day from the 13th to the 15th.
    CLXConnection* pDaily = ConnectionWithRange(u"Daily", true, "3/13/1998", "8:00", "3/15/1998", "5:00 PM");
    EXPECT_EQ(pDaily->m_filter.m_asMain[0]->m_bTimeFlags, 0x8F);
    EXPECT_EQ(Receive(pDaily, "last"), (std::vector<std::string>{"13th noon", "14th eight", "14th in the last second",
                                                                  "15th noon", "last"}));
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

} // namespace
