// The message-key dialog: the change rule (the (key, description) pairs compared as multisets),
// the keys taken from the message handlers of the workspace's configurations, the dialog driven
// through its real widgets (Add, Delete, the list's selection, OK and Cancel) and opened by the
// workspace's command, and the subscription that the changed keys give a real LXServer.
#include "DialogDriving.h"
#include "ShowWatcher.h"

#include "core/LogMsg.h"
#include "core/MessageHandlerConfig.h"
#include "core/ForwarderConfig.h"
#include "core/ServerConfig.h"
#include "platform/base/Utf16.h"
#include "platform/qt/CmdUI.h"
#include "platform/qt/Edit.h"
#include "platform/qt/FrameWnd.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/ListCtrl.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/MultiDocTemplate.h"
#include "platform/qt/NoticeTarget.h"
#include "platform/qt/QtSocketNotifier.h"
#include "platform/qt/QtString.h"
#include "platform/qt/TestCmdUI.h"
#include "support/TestFolder.h"
#include "viewer/LXConnection.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXView.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MessageKeysDlg.h"
#include "viewer/ViewerCommandIds.h"
#include "viewer/ViewerStrings.h"

#include "E2ETestSupport.h"
#include "TestViewerApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// An upper bound only: qWaitFor returns as soon as its condition holds, so the long wait costs
// time just when a message fails to come.
constexpr int kWaitMs = 30000;

using PAIRS = std::vector<std::pair<std::u16string, std::u16string>>;

// Empties both arrays first, so one pair of arrays can serve case after case. Key and description
// are added in step, which keeps the arrays parallel: index i of one belongs to index i of the
// other.
void Fill(const PAIRS& pairs, CLXStringArray& alxsKeys, CLXStringArray& alxsDesc)
{
    alxsKeys.RemoveAll();
    alxsDesc.RemoveAll();
    for (const auto& [strKey, strDesc] : pairs) {
        alxsKeys.Add(CLXString(strKey));
        alxsDesc.Add(CLXString(strDesc));
    }
}

// The inverse of Fill. The loop runs over the keys and reads the description at the same index, so
// the descriptions must be at least as many as the keys. The texts are copied, so the result stays
// as it is when the arrays change later.
PAIRS PairsOf(const CLXStringArray& alxsKeys, const CLXStringArray& alxsDesc)
{
    PAIRS pairs;
    for (ULONG i = 0; i < alxsKeys.GetSize(); i++)
        pairs.emplace_back(std::u16string(alxsKeys[i].View()), std::u16string(alxsDesc[i].View()));
    return pairs;
}

// Keeps the array's order, so a comparison with the result checks the order too. Where the order
// is not the point, the tests sort the pairs of PairsOf instead.
std::vector<std::u16string> Texts(const CLXStringArray& alxs)
{
    std::vector<std::u16string> texts;
    for (ULONG i = 0; i < alxs.GetSize(); i++)
        texts.emplace_back(alxs[i].View());
    return texts;
}

// A configuration with a message handler for each key list, and a forwarder.
CServerConfig* NewConfig(const std::vector<std::vector<std::u16string>>& handlerKeys)
{
    auto* pConfig = new CServerConfig;
    // An empty key list still makes a handler, one without keys. {{D, B, X}, {}} thus gives two
    // handlers, and the second is the empty case for RemoveDeletedKeys.
    for (const auto& astrKeys : handlerKeys) {
        auto* pHandler = new CMessageHandlerConfig;
        for (const std::u16string& strKey : astrKeys)
            pHandler->m_alxsKeys.Add(CLXString(strKey));
        pConfig->m_apHandlers.Add(pHandler);
    }
    // No test reads the forwarder back. It is there so that work on the configuration meets one
    // beside the message handlers.
    pConfig->m_apForwarders.Add(new CForwarderConfig);
    return pConfig;
}

TEST(MessageKeysRuleTest, TheListsArePairsComparedWithoutRegardToOrderButWithTheirCounts)
{
    // B stands twice with different descriptions, so that the cases can tell the rule from weaker
    // ones. Keys and descriptions compared apart would accept the swapped descriptions, since both
    // sides still hold A, B, B and "first", "second", "". Distinct pairs compared without counts
    // would accept the added (A, first), where only the number of pairs differs, 4 against 3.
    const PAIRS doc = {{u"A", u"first"}, {u"B", u"second"}, {u"B", u""}};
    const struct {
        const char* pszCase;
        PAIRS listed;
        bool bSame;
    } cases[] = {
        {"as they are", doc, true},
        {"another order alone", {{u"B", u""}, {u"A", u"first"}, {u"B", u"second"}}, true},
        {"a description changed", {{u"A", u"First"}, {u"B", u"second"}, {u"B", u""}}, false},
        {"descriptions swapped between keys", {{u"A", u"second"}, {u"B", u"first"}, {u"B", u""}}, false},
        {"one of two equal keys deleted", {{u"A", u"first"}, {u"B", u"second"}}, false},
        {"an equal key added", {{u"A", u"first"}, {u"A", u"first"}, {u"B", u"second"}, {u"B", u""}}, false},
        {"a pair of the same count but another key", {{u"A", u"first"}, {u"A", u"second"}, {u"B", u""}}, false},
        {"the key's case", {{u"a", u"first"}, {u"B", u"second"}, {u"B", u""}}, false},
        {"nothing listed", {}, false},
    };
    CLXStringArray alxsDocKeys, alxsDocDesc, alxsKeys, alxsDesc;
    Fill(doc, alxsDocKeys, alxsDocDesc);
    for (const auto& test : cases) {
        Fill(test.listed, alxsKeys, alxsDesc);
        EXPECT_EQ(CMessageKeysDlg::SamePairs(alxsKeys, alxsDesc, alxsDocKeys, alxsDocDesc), test.bSame ? TRUE : FALSE)
            << test.pszCase;
        // The same answer must come with the sides exchanged. A check that only looked for each
        // listed pair in the workspace would pass the list with one B deleted; the exchanged call
        // finds the pair (B, "") without a partner.
        EXPECT_EQ(CMessageKeysDlg::SamePairs(alxsDocKeys, alxsDocDesc, alxsKeys, alxsDesc), test.bSame ? TRUE : FALSE)
            << test.pszCase;
    }
    // Two empty lists are the same.
    CLXStringArray alxsNone, alxsNoDesc;
    EXPECT_TRUE(CMessageKeysDlg::SamePairs(alxsNone, alxsNoDesc, alxsNone, alxsNoDesc));
}

// A key leaves the handlers when the workspace had it and the new list holds no entry for it any
// more. Here the old list is A, B, C, D, D and the new one A, D, so B and C go. The count does not
// matter for the handlers: one D left is enough to keep D.
TEST(MessageKeysRuleTest, AKeyNoLongerListedAtAllLeavesEveryHandlerOfEveryConfiguration)
{
    CLXDoc doc;
    Fill({{u"A", u""}, {u"B", u""}, {u"C", u""}, {u"D", u""}, {u"D", u""}}, doc.m_alxsKeys, doc.m_alxsDescriptions);
    // The second handler names B twice. Both must go, so a removal that stopped at its first match
    // would leave one behind and fail the IsEmpty check below.
    doc.m_aConfigs.Add(NewConfig({{u"A", u"B"}, {u"B", u"C", u"B"}}));
    doc.m_aConfigs.Add(NewConfig({{u"D", u"B", u"X"}, {}}));
    // The dialog is constructed but never run. The test fills the new lists by hand, and the
    // document still holds the old ones.
    CMessageKeysDlg dlg(nullptr, &doc);
    // B and C go; one of the two D stays listed, so D stays with its handler; X is no key of the
    // workspace and is left alone.
    Fill({{u"A", u""}, {u"D", u""}}, dlg.m_alxsNewKeys, dlg.m_alxsNewDesc);
    // Needs the old lists in the document and the new ones in the dialog at the same time, since
    // the difference between them names the keys to remove. Were the document's lists replaced
    // first, B and C would look like X: keys the workspace does not know, which stay.
    dlg.RemoveDeletedKeys(&doc);
    EXPECT_EQ(Texts(doc.m_aConfigs[0]->m_apHandlers[0]->m_alxsKeys), std::vector<std::u16string>{u"A"});
    EXPECT_TRUE(doc.m_aConfigs[0]->m_apHandlers[1]->m_alxsKeys.IsEmpty());
    // The keys that remain keep their order: D, B, X becomes D, X.
    EXPECT_EQ(Texts(doc.m_aConfigs[1]->m_apHandlers[0]->m_alxsKeys), (std::vector<std::u16string>{u"D", u"X"}));
    // A handler without keys stays in its configuration; only key lists are touched, so the
    // handlers' indexes hold.
    EXPECT_TRUE(doc.m_aConfigs[1]->m_apHandlers[1]->m_alxsKeys.IsEmpty());
    // The workspace's own lists are the caller's to replace.
    EXPECT_EQ(doc.m_alxsKeys.GetSize(), 5u);
}

// ---- The dialog over a workspace of the application

// The main window as the workspace and its connections see it: a frame that takes notices.
class CNoticeFrame : public CFrameWnd, public CNoticeTarget {
public:
    // Notices that reach the frame are dropped; the tests look at the workspace itself.
    void OnNotice(UINT, WPARAM, LPARAM) override {}
};

class MessageKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pDoc = StartWindowlessWorkspace(m_app, m_frame);
        // Stored on purpose out of sorted order, so that a test can tell the order the workspace
        // keeps (zeta, AB, mid) from the one the list shows (AB, mid, zeta).
        Fill({{u"zeta", u"last by name"}, {u"AB", u"the test's key"}, {u"mid", u""}}, m_pDoc->m_alxsKeys,
             m_pDoc->m_alxsDescriptions);
        // The handlers share no key. Deleting AB must change the first and leave the second as it
        // is; deleting zeta does the reverse.
        m_pDoc->m_aConfigs.Add(NewConfig({{u"AB", u"mid"}, {u"zeta"}}));
        // Comes last, so that IsModified afterwards speaks of the dialog's work and not of this
        // setup.
        m_pDoc->SetModifiedFlag(FALSE);
    }
    // The filter is set through a static function and would outlive the fixture; clearing it keeps
    // it out of the next test.
    void TearDown() override { CMessageBoxService::SetTextFilter(nullptr); }

    // Runs the dialog for the workspace, as its command does; drive is called once it shows
    // and is active, and must end it. The dialog's result.
    int Run(std::function<void(CMessageKeysDlg*)> drive)
    {
        int nResult = -1;
        bool bShown = false;
        // The watcher has to exist before DoModal, which does not return until the dialog ends. So
        // drive runs inside the modal loop, and its expectations are checked while the dialog is
        // up.
        CShowWatcher<CMessageKeysDlg> watcher([&bShown, drive = std::move(drive)](CMessageKeysDlg* pDlg) {
            bShown = true;
            pDlg->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(pDlg));
            // The tests check the focus and send keys, so the application too must have the dialog
            // as its active window before drive starts.
            EXPECT_TRUE(QTest::qWaitFor([pDlg] { return QApplication::activeWindow() == pDlg; }));
            drive(pDlg);
        });
        CMessageKeysDlg dlg(nullptr, m_pDoc);
        nResult = dlg.DoModal();
        // Without this a dialog that never showed would skip all of drive's expectations
        // unnoticed.
        EXPECT_TRUE(bShown);
        return nResult;
    }
    // One "key|description" text for each row, in the order shown, so one comparison covers both
    // columns and the sorting. A key without a description reads "mid|".
    static QStringList Rows(const CListCtrl& list)
    {
        QStringList astr;
        for (int i = 0; i < list.GetItemCount(); i++)
            astr.append(list.GetItemText(i, 0) + QLatin1Char('|') + list.GetItemText(i, 1));
        return astr;
    }
    // Adds a key through the fields and the Add button.
    static void Add(CMessageKeysDlg* pDlg, const QString& strKey, const QString& strDesc)
    {
        // The key is typed before the click because the Add button is enabled only while the key
        // field holds text; a click on the disabled button would add nothing.
        Type(pDlg->KeyEdit(), strKey);
        Type(pDlg->DescriptionEdit(), strDesc);
        QTest::mouseClick(pDlg->AddButton(), Qt::LeftButton);
    }
    // Selects the rows whose key is strKey (every one of them) and no other.
    static void SelectKey(CListCtrl& list, const QString& strKey)
    {
        // Index -1 addresses all rows. Without clearing them first, a row selected earlier would
        // be deleted along with the ones meant.
        list.SetItemState(-1, 0, LVIS_SELECTED);
        for (int i = 0; i < list.GetItemCount(); i++) {
            if (list.GetItemText(i, 0) == strKey)
                list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
        }
    }

    // Members are destroyed in reverse order, so the application outlives the frame and the box
    // recorder.
    CLXViewerApp m_app;
    CNoticeFrame m_frame;
    CLXDoc* m_pDoc = nullptr; // the template's
    CMessageBoxRecorder m_boxes;
};

TEST_F(MessageKeysTest, TheCommandIsTheWorkspacesAndOpensTheDialog)
{
    CTestCmdUI update(ID_FILE_MESSAGE_KEYS);
    // Enabled: the workspace has a command handler for it.
    update.DoUpdate(m_pDoc, TRUE);
    EXPECT_TRUE(update.m_bEnabled);
    bool bShown = false;
    // Run is not used here, since it makes the dialog itself; this test needs the one that the
    // command creates. OnCmdMsg returns after the Cancel click has ended the dialog, so bShown can
    // be checked right behind it.
    CShowWatcher<CMessageKeysDlg> watcher([&bShown](CMessageKeysDlg* pDlg) {
        bShown = true;
        EXPECT_EQ(pDlg->windowTitle(), QStringLiteral("Add / Remove Message Keys"));
        QTest::mouseClick(pDlg->CancelButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(m_pDoc->OnCmdMsg(ID_FILE_MESSAGE_KEYS, CN_COMMAND, nullptr));
    EXPECT_TRUE(bShown);
    EXPECT_FALSE(m_pDoc->IsModified());
}

TEST_F(MessageKeysTest, OpensWithTheKeysSortedUnderTheirHeadingsAndBothButtonsOff)
{
    EXPECT_EQ(Run([](CMessageKeysDlg* pDlg) {
                  CListCtrl& list = pDlg->m_list;
                  EXPECT_EQ(list.GetColumnHeading(0), QStringLiteral("Message Key"));
                  EXPECT_EQ(list.GetColumnHeading(1), QStringLiteral("Description"));
                  EXPECT_EQ(Rows(list), (QStringList{"AB|the test's key", "mid|", "zeta|last by name"}));
                  EXPECT_TRUE(list.GetExtendedStyle() & LVS_EX_FULLROWSELECT);
                  // The key column reaches from the key field to the description field.
                  EXPECT_EQ(list.GetColumnWidth(0), pDlg->DescriptionEdit()->x() - pDlg->KeyEdit()->x());
                  EXPECT_GT(list.GetColumnWidth(1), 0);
                  EXPECT_FALSE(pDlg->AddButton()->isEnabled());
                  EXPECT_FALSE(pDlg->DeleteButton()->isEnabled());
                  EXPECT_EQ(pDlg->focusWidget(), pDlg->KeyEdit());
                  QTest::mouseClick(pDlg->OkButton(), Qt::LeftButton);
              }),
              IDOK);
    // Shown sorted, but not stored so: OK without a change keeps the workspace as it was.
    EXPECT_FALSE(m_pDoc->IsModified());
    // Compared without sorting, because the order is the point. The sorted list and the stored one
    // are the same to SamePairs; had the dialog stored its list anyway, this would read AB, mid,
    // zeta.
    EXPECT_EQ(PairsOf(m_pDoc->m_alxsKeys, m_pDoc->m_alxsDescriptions),
              (PAIRS{{u"zeta", u"last by name"}, {u"AB", u"the test's key"}, {u"mid", u""}}));
}

TEST_F(MessageKeysTest, AddTakesTheKeyAsTypedEvenTwiceAndEmptiesTheFields)
{
    EXPECT_EQ(Run([](CMessageKeysDlg* pDlg) {
                  // Add follows the key field alone.
                  Type(pDlg->DescriptionEdit(), QStringLiteral("a description"));
                  EXPECT_FALSE(pDlg->AddButton()->isEnabled());
                  Type(pDlg->KeyEdit(), QStringLiteral("x"));
                  EXPECT_TRUE(pDlg->AddButton()->isEnabled());
                  Type(pDlg->KeyEdit(), QString());
                  EXPECT_FALSE(pDlg->AddButton()->isEnabled());

                  // AB is in the workspace already. It is accepted a second time and makes a row
                  // of its own.
                  Add(pDlg, QStringLiteral("AB"), QStringLiteral("again"));
                  EXPECT_TRUE(pDlg->KeyEdit()->text().isEmpty());
                  EXPECT_TRUE(pDlg->DescriptionEdit()->text().isEmpty());
                  EXPECT_EQ(pDlg->focusWidget(), pDlg->KeyEdit());
                  EXPECT_FALSE(pDlg->AddButton()->isEnabled());
                  // Untrimmed, and without a description.
                  Add(pDlg, QStringLiteral(" new "), QString());
                  // The rows are counted one by one rather than compared as a list, which leaves
                  // open the order of the two AB rows. Three rows at the start and two added make
                  // 5.
                  const QStringList rows = Rows(pDlg->m_list);
                  EXPECT_EQ(rows.size(), 5);
                  EXPECT_EQ(rows.count(QStringLiteral("AB|the test's key")), 1);
                  EXPECT_EQ(rows.count(QStringLiteral("AB|again")), 1);
                  EXPECT_EQ(rows.count(QStringLiteral(" new |")), 1);
                  QTest::mouseClick(pDlg->OkButton(), Qt::LeftButton);
              }),
              IDOK);
    EXPECT_TRUE(m_pDoc->IsModified());
    // The workspace takes the list's order; AB twice.
    PAIRS stored = PairsOf(m_pDoc->m_alxsKeys, m_pDoc->m_alxsDescriptions);
    // Sorted by key and then description, so the check does not depend on the order among equal
    // keys. The leading space puts " new " before AB.
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (PAIRS{{u" new ", u""}, {u"AB", u"again"}, {u"AB", u"the test's key"}, {u"mid", u""},
                             {u"zeta", u"last by name"}}));
    // Every key is still listed: the handlers keep theirs.
    EXPECT_EQ(Texts(m_pDoc->m_aConfigs[0]->m_apHandlers[0]->m_alxsKeys), (std::vector<std::u16string>{u"AB", u"mid"}));
}

TEST_F(MessageKeysTest, ADescriptionChangedAloneIsStored)
{
    EXPECT_EQ(Run([](CMessageKeysDlg* pDlg) {
                  // The dialog is driven here to change a description by deleting the row and
                  // adding the key again with the new text.
                  SelectKey(pDlg->m_list, QStringLiteral("mid"));
                  QTest::mouseClick(pDlg->DeleteButton(), Qt::LeftButton);
                  Add(pDlg, QStringLiteral("mid"), QStringLiteral("now described"));
                  QTest::mouseClick(pDlg->OkButton(), Qt::LeftButton);
              }),
              IDOK);
    EXPECT_TRUE(m_pDoc->IsModified());
    PAIRS stored = PairsOf(m_pDoc->m_alxsKeys, m_pDoc->m_alxsDescriptions);
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (PAIRS{{u"AB", u"the test's key"}, {u"mid", u"now described"}, {u"zeta", u"last by name"}}));
    // The handler keeps mid although its row was deleted for a moment. What counts is the list at
    // OK, where mid is present again, not the click on Delete.
    EXPECT_EQ(Texts(m_pDoc->m_aConfigs[0]->m_apHandlers[0]->m_alxsKeys), (std::vector<std::u16string>{u"AB", u"mid"}));
}

TEST_F(MessageKeysTest, DeletingAKeyAHandlerUsesTakesItFromTheHandlerOnOkAndFromNoneOnCancel)
{
    // Cancel goes first because it must leave the workspace untouched, so the OK run starts from
    // the same three keys. In the other order AB would be gone before the Cancel run could select
    // it.
    for (const bool bOk : {false, true}) {
        SCOPED_TRACE(bOk ? "OK" : "Cancel");
        EXPECT_EQ(Run([bOk](CMessageKeysDlg* pDlg) {
                      CListCtrl& list = pDlg->m_list;
                      SelectKey(list, QStringLiteral("AB"));
                      EXPECT_TRUE(pDlg->DeleteButton()->isEnabled());
                      // Pressed with the keyboard, so the focus is on Delete at the moment the
                      // button turns itself off. That gives the check of the focus moving to the
                      // key field something to prove.
                      pDlg->DeleteButton()->setFocus();
                      QTest::keyClick(pDlg->DeleteButton(), Qt::Key_Space);
                      EXPECT_EQ(Rows(list), (QStringList{"mid|", "zeta|last by name"}));
                      // Nothing is selected now: Delete is off and the focus went to the key field.
                      EXPECT_FALSE(pDlg->DeleteButton()->isEnabled());
                      EXPECT_EQ(pDlg->focusWidget(), pDlg->KeyEdit());
                      QTest::mouseClick(bOk ? pDlg->OkButton() : pDlg->CancelButton(), Qt::LeftButton);
                  }),
                  bOk ? IDOK : IDCANCEL);
        EXPECT_EQ(m_pDoc->IsModified(), bOk ? TRUE : FALSE);
        EXPECT_EQ(Texts(m_pDoc->m_aConfigs[0]->m_apHandlers[0]->m_alxsKeys),
                  (bOk ? std::vector<std::u16string>{u"mid"} : std::vector<std::u16string>{u"AB", u"mid"}));
        EXPECT_EQ(Texts(m_pDoc->m_aConfigs[0]->m_apHandlers[1]->m_alxsKeys), std::vector<std::u16string>{u"zeta"});
        // After OK the workspace has the keys in the list's order, mid and zeta; after Cancel it
        // still has its own unsorted order.
        EXPECT_EQ(Texts(m_pDoc->m_alxsKeys), bOk ? (std::vector<std::u16string>{u"mid", u"zeta"})
                                                 : (std::vector<std::u16string>{u"zeta", u"AB", u"mid"}));
    }
}

TEST_F(MessageKeysTest, DeleteTakesEverySelectedRow)
{
    EXPECT_EQ(Run([](CMessageKeysDlg* pDlg) {
                  CListCtrl& list = pDlg->m_list;
                  // In the sorted list, rows 0 and 2 are AB and zeta. Once row 0 is gone, zeta
                  // moves up to row 1, so a deletion going by the old indexes from the top would
                  // miss it.
                  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
                  list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
                  QTest::mouseClick(pDlg->DeleteButton(), Qt::LeftButton);
                  EXPECT_EQ(Rows(list), QStringList{"mid|"});
                  QTest::mouseClick(pDlg->OkButton(), Qt::LeftButton);
              }),
              IDOK);
    EXPECT_EQ(Texts(m_pDoc->m_alxsKeys), std::vector<std::u16string>{u"mid"});
    EXPECT_EQ(Texts(m_pDoc->m_aConfigs[0]->m_apHandlers[0]->m_alxsKeys), std::vector<std::u16string>{u"mid"});
    // zeta was this handler's only key, so its list ends empty while the handler itself remains.
    EXPECT_TRUE(m_pDoc->m_aConfigs[0]->m_apHandlers[1]->m_alxsKeys.IsEmpty());
}

// ---- Against a real LXServer

class MessageKeysServerTest : public MessageKeysTest {
protected:
    void SetUp() override
    {
        MessageKeysTest::SetUp();
        m_folder = MakeTestFolder("lxviewer-keys");
        // A fatal failure here skips the test's body, but TearDown still runs; that is why it
        // checks the connection and the server for null.
        ASSERT_FALSE(m_folder.empty());
        m_pServer = std::make_unique<e2e::CServerProcess>(m_folder / "server", "Keys Server");
        ASSERT_TRUE(m_pServer->Start());
    }
    void TearDown() override
    {
        // The order matters: the viewer's side disconnects first, then the server is stopped, and
        // the folder it ran in is dealt with last. HasFailure is asked after StopCleanly, so a bad
        // stop counts as well.
        if (m_pConn)
            m_pConn->Disconnect(TRUE);
        m_pConn.reset();
        MessageKeysTest::TearDown();
        if (m_pServer) {
            EXPECT_TRUE(m_pServer->StopCleanly());
        }
        m_pServer.reset();
        e2e::EndTestFolder(m_folder, HasFailure());
    }

    // A new connection to the server (from its oldest message); the texts of the logged
    // messages that reach the workspace until the one with the text strLast has come.
    std::vector<std::string> ReceiveUntil(const std::string& strLast)
    {
        if (m_pConn)
            m_pConn->Disconnect(TRUE);
        // The old connection is closed and its messages are removed before the new one is made, so
        // the texts returned come from the new subscription alone.
        m_pDoc->m_aplmMessages.RemoveAll();
        m_pConn = std::make_unique<CLXConnection>(u"Keys", u"127.0.0.1", m_pServer->Port());
        EXPECT_TRUE(m_pConn->Connect());
        std::vector<std::string> texts;
        const auto read = [&] {
            // qWaitFor calls this again and again, so the texts are rebuilt each time; appending
            // would repeat the earlier ones.
            texts.clear();
            for (ULONG i = 0; i < m_pDoc->m_aplmMessages.GetSize(); i++) {
                const CLogMsg* plm = m_pDoc->m_aplmMessages[i];
                if (plm->m_ulType != _LX_INTERNAL)
                    texts.push_back(Utf16ToUtf8(std::u16string(plm->m_lxsMessage.View())));
            }
            // back() must not be called on an empty vector, hence the check before it.
            return !texts.empty() && texts.back() == strLast;
        };
        // When the time runs out, the texts received so far are still returned, and the caller's
        // comparison shows what was missing.
        EXPECT_TRUE(QTest::qWaitFor(read, kWaitMs));
        return texts;
    }

    std::filesystem::path m_folder;
    std::unique_ptr<e2e::CServerProcess> m_pServer;
    std::unique_ptr<CLXConnection> m_pConn;
};

TEST_F(MessageKeysServerTest, AChangedKeyListIsWhatTheNextSubscriptionAsksFor)
{
    // The messages cover each kind for the workspace's keys zeta, AB and mid: without a key, with
    // a listed key, with an unlisted one (CD) and with a listed one in another case (ab).
    ASSERT_EQ(m_pServer->Log({"no key"}), 0);
    ASSERT_EQ(m_pServer->Log({"--key", "AB", "keyed AB"}), 0);
    ASSERT_EQ(m_pServer->Log({"--key", "CD", "keyed CD"}), 0);
    ASSERT_EQ(m_pServer->Log({"--key", "mid", "keyed mid"}), 0);
    ASSERT_EQ(m_pServer->Log({"--key", "ab", "keyed ab"}), 0);
    // Logged last and unkeyed: once it has come, so has everything before it.
    ASSERT_EQ(m_pServer->Log({"last"}), 0);
    // Messages without a key come whatever the list says. CD is not listed, and "ab" does not
    // match AB, since case counts.
    EXPECT_EQ(ReceiveUntil("last"), (std::vector<std::string>{"no key", "keyed AB", "keyed mid", "last"}));

    // AB and mid go, CD comes.
    EXPECT_EQ(Run([](CMessageKeysDlg* pDlg) {
                  // SelectKey drops the earlier selection, so the two keys are deleted in two
                  // rounds.
                  SelectKey(pDlg->m_list, QStringLiteral("AB"));
                  QTest::mouseClick(pDlg->DeleteButton(), Qt::LeftButton);
                  SelectKey(pDlg->m_list, QStringLiteral("mid"));
                  QTest::mouseClick(pDlg->DeleteButton(), Qt::LeftButton);
                  Add(pDlg, QStringLiteral("CD"), QStringLiteral("the new key"));
                  QTest::mouseClick(pDlg->OkButton(), Qt::LeftButton);
              }),
              IDOK);
    EXPECT_EQ(Texts(m_pDoc->m_alxsKeys), (std::vector<std::u16string>{u"CD", u"zeta"}));
    // The server holds the same six messages as before. "keyed CD" now arrives although it was
    // logged before the key was added, because the new connection reads from the oldest message.
    EXPECT_EQ(ReceiveUntil("last"), (std::vector<std::string>{"no key", "keyed CD", "last"}));
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

} // namespace
