// The import run from the workspace's Import command through the real sheet: every kind of
// object imported under a name unique against the workspace and the names given before it,
// the selectors and keys that imported objects use pulled in with them, the result saved and
// read back, the Message Keys page's keys the workspace already has, Cancel and an OK with
// nothing checked, an empty source, and every refusal of the source (its own file under any
// name, a file that cannot be opened, a damaged one, another version).
#include "QueryWindowFixture.h"
#include "ShowWatcher.h"

#include "core/XFile.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "platform/files/File.h"
#include "platform/qt/CmdTarget.h"
#include "platform/qt/FileDialogRecorder.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxCodes.h"
#include "viewer/ImportPage.h"
#include "viewer/ImportSheet.h"
#include "viewer/ImportStrings.h"
#include "viewer/LXConnection.h"
#include "viewer/LXListCtrl.h"
#include "viewer/ViewerCommandIds.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

CSelector* AddSelector(CLXDoc& doc, const char16_t* pszName)
{
    const CLXRefPtr<CSelector> pSel(new CSelector);
    pSel->m_lxsName = CLXString(pszName);
    doc.m_aSelectors.Add(pSel.Get());
    return pSel.Get();
}

CSelector* SelectorNamed(const CLXDoc& doc, std::u16string_view strName)
{
    for (CSelector* pSel : doc.m_aSelectors) {
        if (pSel->m_lxsName.View() == strName)
            return pSel;
    }
    return nullptr;
}

std::vector<std::u16string> SelectorNames(const CLXDoc& doc)
{
    std::vector<std::u16string> astr;
    for (const CSelector* pSel : doc.m_aSelectors)
        astr.emplace_back(pSel->m_lxsName.View());
    return astr;
}

std::vector<std::u16string> Names(const CLXStringArray& alxs)
{
    std::vector<std::u16string> astr;
    for (const CLXString& lxs : alxs)
        astr.emplace_back(lxs.View());
    return astr;
}

std::vector<std::u16string> SelectorNames(const CLXRefArray<CSelector>& as)
{
    std::vector<std::u16string> astr;
    for (const CSelector* pSel : as)
        astr.emplace_back(pSel->m_lxsName.View());
    return astr;
}

// The source of most tests: two selectors whose names collide with the workspace's, a query
// using S1 and S2, a connection using S2, two keys, and a configuration whose handler uses S3
// and the keys K2 and K9 (the last one missing from the key list), whose forwarder uses S4 and
// whose own filter list uses S5.
void FillSource(CLXDoc& doc)
{
    AddSelector(doc, u"A");
    AddSelector(doc, u"A (0)");
    CSelector* pS1 = AddSelector(doc, u"S1");
    CSelector* pS2 = AddSelector(doc, u"S2");
    CSelector* pS3 = AddSelector(doc, u"S3");
    CSelector* pS4 = AddSelector(doc, u"S4");
    CSelector* pS5 = AddSelector(doc, u"S5");
    AddSelector(doc, u"Unused");

    auto* pQuery = new CLXQuery;
    pQuery->m_strName = u"Q";
    pQuery->m_filter.m_asMain.Add(pS1);
    pQuery->m_filter.m_asExcept.Add(pS2);
    doc.m_aQueries.Add(pQuery);

    auto* pConnection = new CLXConnection(u"C", u"127.0.0.1", 4000);
    pConnection->m_filter.m_asMain.Add(pS2);
    doc.m_aConnections.Add(pConnection);

    doc.m_alxsKeys.Add(u"K1");
    doc.m_alxsDescriptions.Add(u"first key");
    doc.m_alxsKeys.Add(u"K2");
    doc.m_alxsDescriptions.Add(u"second key");

    auto* pConfig = new CServerConfig;
    pConfig->m_lxsName = CLXString(u"Cfg");
    pConfig->m_lxsDescription = CLXString(u"the configuration");
    auto* pHandler = new CMessageHandlerConfig;
    pHandler->m_lxsName = CLXString(u"H");
    pHandler->m_alxsKeys.Add(u"K2");
    pHandler->m_alxsKeys.Add(u"K9");
    pHandler->m_filter.m_asMain.Add(pS3);
    pConfig->m_apHandlers.Add(pHandler);
    auto* pForwarder = new CForwarderConfig;
    pForwarder->m_lxsName = CLXString(u"F");
    pForwarder->m_filter.m_asExcept.Add(pS4);
    pConfig->m_apForwarders.Add(pForwarder);
    auto* pFilter = new CFilter;
    pFilter->m_asMain.Add(pS5);
    pConfig->m_apFilters.Add(pFilter);
    doc.m_aConfigs.Add(pConfig);

    const CLXRefPtr<CLogMsg> plm(new CLogMsg);
    plm->m_lxsMessage = CLXString(u"a message of the source");
    doc.m_aplmMessages.Add(plm.Get());
}

// The texts of a list's items, in list order.
QStringList ItemTexts(const CLXListCtrl* pList, int nColumn = 0)
{
    QStringList astr;
    for (int i = 0; i < pList->GetItemCount(); i++)
        astr.append(pList->GetItemText(i, nColumn));
    return astr;
}

// The user's toggle of the item with that text.
void Toggle(CLXListCtrl* pList, const QString& strText)
{
    const int iItem = static_cast<int>(ItemTexts(pList).indexOf(strText));
    ASSERT_GE(iItem, 0) << strText.toStdString();
    pList->ToggleCheck(iItem);
}

// Alt+the key, typed into the sheet.
void PressAlt(CImportSheet* pSheet, Qt::Key key)
{
    QTest::keyClick(pSheet->windowHandle(), key, Qt::AltModifier);
}

CLXListCtrl* ActiveList(CImportSheet* pSheet)
{
    return pSheet->GetImportPage(pSheet->GetActiveIndex())->GetList();
}

class ImportTest : public QueryWindowFixture {
protected:
    ImportTest() : QueryWindowFixture("lxviewer-import") {}

    fs::path Folder() const { return m_testRoot.Path(); }

    // A workspace file written by the workspace's own writer.
    fs::path WriteWorkspace(const std::string& strName, const std::function<void(CLXDoc&)>& fill)
    {
        const fs::path path = Folder() / strName;
        CLXDoc doc;
        fill(doc);
        EXPECT_TRUE(doc.OnSaveDocument(QString::fromStdString(path.string())));
        return path;
    }

    struct OUTCOME {
        bool bShown = false;
        QString strCaption;
    };
    // The Import command with the file dialog answered by strPath (empty: Cancel); drive runs
    // on the shown sheet, which it must end.
    OUTCOME Import(const fs::path& path, const std::function<void(CImportSheet*)>& drive = {})
    {
        OUTCOME outcome;
        CFileDialogRecorder files;
        if (path.empty())
            files.Cancel();
        else
            files.Choose(QString::fromStdString(path.string()));
        CShowWatcher<CImportSheet> watcher([&](CImportSheet* pSheet) {
            outcome.bShown = true;
            outcome.strCaption = pSheet->windowTitle();
            // Really active, so that its keys work (a dialog counts as active while its parent
            // is, which is not enough for its keys).
            pSheet->activateWindow();
            EXPECT_TRUE(QTest::qWaitFor([pSheet] { return QApplication::activeWindow() == pSheet; }));
            if (drive)
                drive(pSheet);
            if (pSheet->isVisible())
                pSheet->GetCancelButton()->click();
        });
        EXPECT_TRUE(m_pDoc->OnCmdMsg(ID_FILE_IMPORT, CN_COMMAND, nullptr));
        if (!files.Requests().empty())
            m_request = files.Requests().front();
        return outcome;
    }

    // The box ids shown since the last call.
    std::vector<UINT> TakeBoxIds()
    {
        std::vector<UINT> anIDs;
        for (const auto& box : m_boxes.Boxes())
            anIDs.push_back(box.nIDHelp);
        m_boxes.Clear();
        return anIDs;
    }

    FILEDIALOGREQUEST m_request;
};

TEST_F(ImportTest, CheckedObjectsComeUnderUniqueNamesWithWhatTheyUseAndSurviveSaveAndReopen)
{
    AddSelector(*m_pDoc, u"A");
    auto* pOwnQuery = new CLXQuery;
    pOwnQuery->m_strName = u"Q";
    m_pDoc->m_aQueries.Add(pOwnQuery);
    m_pDoc->m_alxsKeys.Add(u"K2");
    m_pDoc->m_alxsDescriptions.Add(u"own");
    m_pDoc->SetModifiedFlag(FALSE);
    const ULONG cQueries = m_pDoc->m_aQueries.GetSize();
    const ULONG cConnections = m_pDoc->m_aConnections.GetSize();
    const fs::path source = WriteWorkspace("source.lxw", FillSource);

    QStringList astrSelectors, astrQueries, astrConnections, astrConfigs, astrDescriptions;
    const OUTCOME outcome = Import(source, [&](CImportSheet* pSheet) {
        EXPECT_EQ(pSheet->GetActiveIndex(), IMPORT_PAGE_SELECTORS);
        astrSelectors = ItemTexts(ActiveList(pSheet));
        Toggle(ActiveList(pSheet), QStringLiteral("A (0)"));
        Toggle(ActiveList(pSheet), QStringLiteral("A (0) (0)"));
        PressAlt(pSheet, Qt::Key_Q);
        EXPECT_EQ(pSheet->GetActiveIndex(), IMPORT_PAGE_QUERIES);
        astrQueries = ItemTexts(ActiveList(pSheet));
        Toggle(ActiveList(pSheet), QStringLiteral("Q (0)"));
        PressAlt(pSheet, Qt::Key_C);
        EXPECT_EQ(pSheet->GetActiveIndex(), IMPORT_PAGE_CONNECTIONS);
        astrConnections = ItemTexts(ActiveList(pSheet));
        Toggle(ActiveList(pSheet), QStringLiteral("C"));
        PressAlt(pSheet, Qt::Key_O);
        EXPECT_EQ(pSheet->GetActiveIndex(), IMPORT_PAGE_CONFIGS);
        astrConfigs = ItemTexts(ActiveList(pSheet));
        astrDescriptions = ItemTexts(ActiveList(pSheet), 1);
        Toggle(ActiveList(pSheet), QStringLiteral("Cfg"));
        pSheet->GetOKButton()->click();
    });
    ASSERT_TRUE(outcome.bShown);
    EXPECT_EQ(outcome.strCaption, QStringLiteral("Import from:  source.lxw"));
    EXPECT_EQ(m_request.strTitle, QStringLiteral("Choose Import Source:"));
    EXPECT_TRUE(TakeBoxIds().empty());

    // Sorted lists; names free in the workspace kept; "A (0)" of the source is taken by the
    // name given to its "A".
    EXPECT_EQ(astrSelectors, QStringList({"A (0)", "A (0) (0)", "S1", "S2", "S3", "S4", "S5", "Unused"}));
    EXPECT_EQ(astrQueries, QStringList({"Q (0)"}));
    EXPECT_EQ(astrConnections, QStringList({"C"}));
    EXPECT_EQ(astrConfigs, QStringList({"Cfg"}));
    EXPECT_EQ(astrDescriptions, QStringList({"the configuration"}));

    const auto check = [&](const CLXDoc& doc, const char* pszWhen) {
        SCOPED_TRACE(pszWhen);
        // The checked selectors, then those of the query, the connection and the
        // configuration, each once; the unused one stays behind.
        EXPECT_EQ(SelectorNames(doc),
                  std::vector<std::u16string>({u"A", u"A (0)", u"A (0) (0)", u"S1", u"S2", u"S3", u"S4", u"S5"}));
        ASSERT_FALSE(doc.m_aQueries.IsEmpty());
        const CLXQuery* pQuery = doc.m_aQueries[doc.m_aQueries.GetSize() - 1];
        EXPECT_EQ(pQuery->m_strName, u"Q (0)");
        EXPECT_EQ(pQuery->m_pFrame, nullptr);
        ASSERT_EQ(pQuery->m_filter.m_asMain.GetSize(), 1u);
        EXPECT_EQ(pQuery->m_filter.m_asMain[0], SelectorNamed(doc, u"S1"));
        ASSERT_EQ(pQuery->m_filter.m_asExcept.GetSize(), 1u);
        EXPECT_EQ(pQuery->m_filter.m_asExcept[0], SelectorNamed(doc, u"S2"));
        ASSERT_EQ(doc.m_aConnections.GetSize(), cConnections + 1);
        const CLXConnection* pConnection = doc.m_aConnections[doc.m_aConnections.GetSize() - 1];
        EXPECT_EQ(pConnection->m_strName, u"C");
        EXPECT_EQ(pConnection->m_uPort, 4000u);
        ASSERT_EQ(pConnection->m_filter.m_asMain.GetSize(), 1u);
        EXPECT_EQ(pConnection->m_filter.m_asMain[0], SelectorNamed(doc, u"S2"));
        // K2 is the workspace's already; K9, missing from the source's list, comes without a
        // description.
        EXPECT_EQ(Names(doc.m_alxsKeys), std::vector<std::u16string>({u"K2", u"K9"}));
        EXPECT_EQ(Names(doc.m_alxsDescriptions), std::vector<std::u16string>({u"own", u""}));
        ASSERT_EQ(doc.m_aConfigs.GetSize(), 1u);
        const CServerConfig* pConfig = doc.m_aConfigs[0];
        EXPECT_EQ(pConfig->m_lxsName.View(), u"Cfg");
        EXPECT_EQ(pConfig->m_lxsDescription.View(), u"the configuration");
        ASSERT_EQ(pConfig->m_apHandlers.GetSize(), 1u);
        EXPECT_EQ(SelectorNames(pConfig->m_apHandlers[0]->m_filter.m_asMain), std::vector<std::u16string>({u"S3"}));
        EXPECT_EQ(pConfig->m_apHandlers[0]->m_filter.m_asMain[0], SelectorNamed(doc, u"S3"));
        ASSERT_EQ(pConfig->m_apForwarders.GetSize(), 1u);
        EXPECT_EQ(pConfig->m_apForwarders[0]->m_filter.m_asExcept[0], SelectorNamed(doc, u"S4"));
        ASSERT_EQ(pConfig->m_apFilters.GetSize(), 1u);
        EXPECT_EQ(pConfig->m_apFilters[0]->m_asMain[0], SelectorNamed(doc, u"S5"));
        // The source's messages never come.
        EXPECT_TRUE(doc.m_aplmMessages.IsEmpty());
    };
    check(*m_pDoc, "imported");
    EXPECT_EQ(m_pDoc->m_aQueries.GetSize(), cQueries + 1);
    EXPECT_TRUE(m_pDoc->IsModified());
    // The imported objects are the workspace's own copies, not the source's.
    for (ULONG i = 0; i < cQueries; i++)
        EXPECT_NE(m_pDoc->m_aQueries[i]->m_strName, u"Q (0)");

    const fs::path saved = Folder() / "saved.lxw";
    ASSERT_TRUE(m_pDoc->OnSaveDocument(QString::fromStdString(saved.string())));
    CLXDoc reopened;
    ASSERT_TRUE(reopened.OpenWorkspace(QString::fromStdString(saved.string())));
    check(reopened, "reopened");
    reopened.DeleteContents();
    EXPECT_TRUE(TakeBoxIds().empty());
}

TEST_F(ImportTest, TheKeysPageGreysTheWorkspacesKeysAndTakesTheCheckedOnes)
{
    m_pDoc->m_alxsKeys.Add(u"K1");
    m_pDoc->m_alxsDescriptions.Add(u"own");
    const fs::path source = WriteWorkspace("keys.lxw", FillSource);

    const OUTCOME outcome = Import(source, [&](CImportSheet* pSheet) {
        PressAlt(pSheet, Qt::Key_K);
        ASSERT_EQ(pSheet->GetActiveIndex(), IMPORT_PAGE_KEYS);
        CLXListCtrl* pList = ActiveList(pSheet);
        EXPECT_EQ(ItemTexts(pList), QStringList({"K1", "K2"}));
        EXPECT_EQ(ItemTexts(pList, 1), QStringList({"first key", "second key"}));
        EXPECT_EQ(pList->GetCheck(0), LXCHECK_CHECKED_GREY);
        EXPECT_EQ(pList->GetCheck(1), LXCHECK_UNCHECKED);
        // The user's toggles never change the greyed key.
        pList->ToggleCheck(0);
        EXPECT_EQ(pList->GetCheck(0), LXCHECK_CHECKED_GREY);
        pList->ToggleCheck(1);
        EXPECT_EQ(pList->GetCheck(1), LXCHECK_CHECKED);
        // Leaving the page and coming back keeps what was checked.
        PressAlt(pSheet, Qt::Key_S);
        EXPECT_EQ(pSheet->GetActiveIndex(), IMPORT_PAGE_SELECTORS);
        PressAlt(pSheet, Qt::Key_K);
        EXPECT_EQ(pList->GetCheck(1), LXCHECK_CHECKED);
        pSheet->GetOKButton()->click();
    });
    ASSERT_TRUE(outcome.bShown);
    EXPECT_EQ(Names(m_pDoc->m_alxsKeys), std::vector<std::u16string>({u"K1", u"K2"}));
    EXPECT_EQ(Names(m_pDoc->m_alxsDescriptions), std::vector<std::u16string>({u"own", u"second key"}));
    EXPECT_TRUE(m_pDoc->m_aSelectors.IsEmpty());
    EXPECT_TRUE(m_pDoc->m_aConfigs.IsEmpty());
}

TEST_F(ImportTest, CancelOrNothingCheckedChangesNothing)
{
    const fs::path source = WriteWorkspace("source.lxw", FillSource);
    const ULONG cQueries = m_pDoc->m_aQueries.GetSize();
    m_pDoc->SetModifiedFlag(FALSE);
    const std::function<void(CImportSheet*)> drives[] = {
        [](CImportSheet* pSheet) {
            ActiveList(pSheet)->ToggleCheck(0);
            pSheet->GetCancelButton()->click();
        },
        [](CImportSheet* pSheet) {
            // Space toggles the selected first item: and again, so nothing is checked.
            QTest::keyClick(ActiveList(pSheet), Qt::Key_Space);
            EXPECT_EQ(ActiveList(pSheet)->GetCheck(0), LXCHECK_CHECKED);
            QTest::keyClick(ActiveList(pSheet), Qt::Key_Space);
            for (int nPage = 0; nPage < IMPORT_PAGE_COUNT; nPage++)
                pSheet->SetActivePage(nPage);
            pSheet->GetOKButton()->click();
        },
    };
    for (const auto& drive : drives) {
        EXPECT_TRUE(Import(source, drive).bShown);
        EXPECT_FALSE(m_pDoc->IsModified());
        EXPECT_TRUE(m_pDoc->m_aSelectors.IsEmpty());
        EXPECT_EQ(m_pDoc->m_aQueries.GetSize(), cQueries);
        EXPECT_TRUE(m_pDoc->m_aConnections.IsEmpty());
        EXPECT_TRUE(m_pDoc->m_alxsKeys.IsEmpty());
        EXPECT_TRUE(m_pDoc->m_aConfigs.IsEmpty());
    }
    // Cancel in the file dialog shows nothing.
    EXPECT_FALSE(Import(fs::path()).bShown);
    EXPECT_TRUE(TakeBoxIds().empty());
}

TEST_F(ImportTest, AnEmptySourceOffersNoConnectionOfItsOwn)
{
    // Version block 1.3, a workspace record of length 0, the end marker.
    const fs::path path = Folder() / "empty.lxw";
    const unsigned char abEmpty[] = {0x00, 0x58, 0x00, 0x4C, 0x01, 0x03, 0x00, 0x00, 0xFF, 0xA7, 0xFF, 0xB3,
                                     0xFE, 0xFC, 0xFF, 0xFF, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0xFE, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(abEmpty), sizeof(abEmpty));
    m_pApp->m_dwLKGPort = 4000;
    int cConnections = -1;
    EXPECT_TRUE(Import(path, [&](CImportSheet* pSheet) {
                    pSheet->SetActivePage(IMPORT_PAGE_CONNECTIONS);
                    cConnections = ActiveList(pSheet)->GetItemCount();
                    pSheet->GetOKButton()->click();
                }).bShown);
    EXPECT_EQ(cConnections, 0);
    EXPECT_TRUE(m_pDoc->m_aConnections.IsEmpty());
    EXPECT_TRUE(TakeBoxIds().empty());
}

TEST_F(ImportTest, EverySourceThatCannotBeImportedIsRefusedWithItsBox)
{
    const fs::path own = WriteWorkspace("own.lxw", [](CLXDoc&) {});
    m_pDoc->SetPathName(QString::fromStdString(own.string()), FALSE);
    fs::create_symlink(own, Folder() / "link.lxw");
    fs::create_hard_link(own, Folder() / "hard.lxw");
    const fs::path good = WriteWorkspace("good.lxw", FillSource);

    // A damaged file: a good one cut short, and one whose key descriptions do not match.
    std::ifstream in(good, std::ios::binary);
    const std::string strGood((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(Folder() / "cut.lxw", std::ios::binary) << strGood.substr(0, strGood.size() / 2);
    // A file of version 1.1, which is never converted here.
    const fs::path old = Folder() / "old.lxw";
    {
        CFile file(old.string(), CFile::modeCreate | CFile::modeReadWrite);
        CXFile xf(&file);
        xf.WriteVersion(EX_LOWEST_VERSION);
        CXStream xs(XTYPE_WORKSPACE, 'F', EX_LOWEST_VERSION);
        xf.WriteStream(xs);
        xf.WriteEnd();
    }
    // A file another program holds exclusively.
    const fs::path locked = WriteWorkspace("locked.lxw", FillSource);
    CFile lock(locked.string(), CFile::modeRead | CFile::shareExclusive);

    struct CASE {
        const char* pszFile;
        UINT nBox;
    };
    const CASE cases[] = {
        {"own.lxw", IDP_IMPORT_SAME_FILE},
        {"link.lxw", IDP_IMPORT_SAME_FILE},
        {"hard.lxw", IDP_IMPORT_SAME_FILE},
        {"cut.lxw", IDP_IMPORT_CORRUPT},
        {"old.lxw", IDP_IMPORT_INCOMPATIBLE},
        {"locked.lxw", AFX_IDP_FILE_NONE + CFileException::sharingViolation},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszFile);
        EXPECT_FALSE(Import(Folder() / c.pszFile).bShown);
        EXPECT_EQ(TakeBoxIds(), std::vector<UINT>({c.nBox}));
        EXPECT_TRUE(m_pDoc->m_aSelectors.IsEmpty());
        EXPECT_TRUE(m_pDoc->m_aConnections.IsEmpty());
    }
    // The same folder spelt differently is still the workspace's own file.
    EXPECT_FALSE(Import(Folder() / "." / "own.lxw").bShown);
    EXPECT_EQ(TakeBoxIds(), std::vector<UINT>({IDP_IMPORT_SAME_FILE}));
    // An untitled workspace refuses no file.
    m_pDoc->SetPathName(QString(), FALSE);
    EXPECT_TRUE(Import(own).bShown);
    EXPECT_TRUE(TakeBoxIds().empty());
}

} // namespace
