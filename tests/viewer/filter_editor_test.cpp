// The filter editor driven through its real widgets: the refusals of its fields and of OK, the
// process and thread ids, new selectors' names and checks, the tab keys, and what OK and Cancel
// do to the workspace (its queries, connections and configurations, and its saved file).
#include "core/ForwarderConfig.h"
#include "core/LogMsg.h"
#include "core/MessageHandlerConfig.h"
#include "core/ServerConfig.h"
#include "platform/qt/CmdUI.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/Edit.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/MultiDocTemplate.h"
#include "platform/qt/StatusBar.h"
#include "platform/qt/TabPageHost.h"
#include "platform/qt/TestCmdUI.h"
#include "support/LoopbackListener.h"
#include "support/TestFolder.h"
#include "support/TestRoot.h"
#include "viewer/FilterDlg.h"
#include "viewer/FilterGeneralPage.h"
#include "viewer/FilterStrings.h"
#include "viewer/FilterTextPage.h"
#include "viewer/FilterTimePage.h"
#include "viewer/LXConnection.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXListCtrl.h"
#include "viewer/LXQuery.h"
#include "viewer/LXView.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/QueryNameRule.h"
#include "viewer/ViewerCommandIds.h"
#include "viewer/ViewerStrings.h"
#include "viewer/WorkspaceStrings.h"

#include "DialogDriving.h"
#include "MessageArrays.h"
#include "QueryWindowFixture.h"
#include "ShowWatcher.h"
#include "TestViewerApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<char>;

// Reads the whole file. One that cannot be opened gives an empty vector, so a caller comparing two
// files has to check that the first is not empty, or two failed reads would count as equal.
Bytes FileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A named selector with a criterion of its own (it keeps out the types of the mask).
CSelector* NewSelector(const char16_t* pszName, ULONG ulExcluded = _LX_VERBOSE)
{
    auto* pSel = new CSelector;
    pSel->m_lxsName = pszName;
    // A bit set here keeps its message type out. A selector with no bits and no other criterion is
    // a null one, which the editor refuses to save.
    pSel->m_ulExcludedTypes = ulExcluded;
    return pSel;
}

CLogMsg* NewMessage(const char16_t* pszText, ULONG ulType)
{
    auto* plm = new CLogMsg;
    plm->m_ulType = ulType;
    plm->m_lxsMessage = pszText;
    return plm;
}

// The base fixture supplies the application, the document and a first query window; this one adds
// a folder for saved workspaces and helpers that work the dialog by mouse and key. The dialog
// edits its own objects in m_asSelectors and m_asNew, and the document changes only on an accepted
// OK, so the tests look at both sides.
class FilterEditorTest : public QueryWindowFixture {
protected:
    FilterEditorTest() : QueryWindowFixture("lxviewer-filter-editor") {}
    void SetUp() override
    {
        QueryWindowFixture::SetUp();
        // A failed ASSERT in the base leaves only the base's SetUp, so it has to be looked for
        // here before m_pFirst is dereferenced.
        if (HasFatalFailure())
            return;
        m_pFirst->m_pQuery->m_strName = u"First";
        m_dir = MakeTestFolder("lxfilter-editor");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override
    {
        // Connections are closed while the document still holds them, before the base takes its
        // part down.
        for (CLXConnection* pConnection : m_pDoc->m_aConnections)
            pConnection->Disconnect(TRUE);
        // With the flag cleared the document can close without a question about saving.
        m_pDoc->SetModifiedFlag(FALSE);
        QueryWindowFixture::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    // Selectors are added in call order, which is also the order of the dialog's m_asSelectors;
    // the list on screen is sorted by name instead, so rows are looked up with Row. After an
    // accepted OK the returned pointer still names the same object, unless the selector was
    // deleted.
    CSelector* AddSelector(const char16_t* pszName, ULONG ulExcluded = _LX_VERBOSE)
    {
        CSelector* pSel = NewSelector(pszName, ulExcluded);
        m_pDoc->m_aSelectors.Add(pSel);
        return pSel;
    }
    // A query with an open window whose filter is set up first.
    CLXFrame* OpenWindow(const char16_t* pszName, const std::function<void(CLXQuery&)>& setup)
    {
        // The window gets its query through m_pNextQuery while it is created; the raw pointer is
        // kept so that the same query can be added to the document afterwards.
        m_pNextQuery = std::make_unique<CLXQuery>();
        CLXQuery* pQuery = m_pNextQuery.get();
        pQuery->m_strName = pszName;
        // The filter is filled in before the window exists, so that its first view of the messages
        // already goes through it.
        setup(*pQuery);
        auto* pFrame = dynamic_cast<CLXFrame*>(m_pTemplate->CreateNewFrame(m_pDoc, nullptr));
        EXPECT_NE(pFrame, nullptr);
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded and
        // null returned; callers check for it.
        if (pFrame == nullptr)
            return nullptr;
        m_pDoc->m_aQueries.Add(pQuery);
        m_pTemplate->InitialUpdateFrame(pFrame, m_pDoc, TRUE);
        QApplication::processEvents();
        return pFrame;
    }
    static CFilterGeneralPage* General(CFilterDlg& dlg)
    {
        return dynamic_cast<CFilterGeneralPage*>(dlg.GetPage(FILTER_TAB_GENERAL));
    }
    static int Row(CFilterDlg& dlg, const QString& strName)
    {
        // Exact match on the name column, -1 for none. Rows move as selectors are added or
        // deleted, so a number holds only until the next such change.
        for (int i = 0; i < dlg.m_list.GetItemCount(); i++) {
            if (dlg.m_list.GetItemText(i, 0) == strName)
                return i;
        }
        return -1;
    }
    // A row's item data is the address of the dialog's own selector object, so the result compares
    // with entries of m_asSelectors or m_asNew, not with the document's pointers. Without a
    // current row it is null.
    static CSelector* Current(CFilterDlg& dlg) { return reinterpret_cast<CSelector*>(dlg.m_list.Current()); }
    static void ClickBox(CListCtrl& list, int iItem) { ClickAt(list, list.GetStateIconRect(iItem)); }
    // The ids of the boxes shown so far.
    std::vector<UINT> BoxIds() const
    {
        // nIDHelp holds the message's id. Comparing the whole vector checks number and order too;
        // the recorder gathers over the whole test, hence the Clear calls before some steps.
        std::vector<UINT> ids;
        for (const CMessageBoxRecorder::BOX& box : m_boxes.Boxes())
            ids.push_back(box.nIDHelp);
        return ids;
    }
    QString SavedPath(const char* pszName) const { return QString::fromStdString((m_dir / pszName).string()); }

    std::filesystem::path m_dir;
};

// --- opening

TEST_F(FilterEditorTest, SelectorsAloneKeepTheTitleDisableTheTypeAndShowEveryRowGreyedForGood)
{
    // Added in this order, "Beta" would come first if the sort went by character code (B is 0x42,
    // a is 0x61) or by age; alpha on top shows a sort that disregards case.
    AddSelector(u"Beta");
    AddSelector(u"alpha");
    // A null filter means that only the selectors are edited, so there is no main or exception
    // list for the checks to show.
    CFilterDlg dlg(QString(), nullptr, m_pApp->GetMainWnd(), m_pDoc);
    ShowActive(dlg);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Create / Edit Global Selectors"));
    EXPECT_FALSE(dlg.FilterTypeGroup()->isEnabled());
    EXPECT_FALSE(dlg.ExplanationStatic()->isVisible());
    // Sorted by name, the first row current and shown on the General page.
    ASSERT_EQ(dlg.m_list.GetItemCount(), 2);
    EXPECT_EQ(dlg.m_list.GetItemText(0, 0), QStringLiteral("alpha"));
    EXPECT_EQ(Current(dlg), dlg.m_asSelectors[1]);
    EXPECT_EQ(General(dlg)->NameEdit()->text(), QStringLiteral("alpha"));
    EXPECT_TRUE(General(dlg)->isVisible());
    EXPECT_FALSE(dlg.NoSelectionStatic()->isVisible());
    for (int i = 0; i < 2; i++) {
        // With no filter a click on the box must not start the cycle of greyed, exception, main.
        EXPECT_EQ(dlg.m_list.GetCheck(i), FILTER_CHECK_NONE);
        ClickBox(dlg.m_list, i);
        EXPECT_EQ(dlg.m_list.GetCheck(i), FILTER_CHECK_NONE);
    }
    QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), IDCANCEL);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(FilterEditorTest, AFiltersRowsShowItsListsAndItsTypeWithTheExplanation)
{
    CSelector* pMain = AddSelector(u"Main");
    CSelector* pExcept = AddSelector(u"Except");
    AddSelector(u"Other");
    CFilter filter;
    filter.m_blInclusion = FALSE;
    filter.m_asMain.Add(pMain);
    filter.m_asExcept.Add(pExcept);
    CFilterDlg dlg(FilterCaption(IDS_FILTER_QUERY_CAPTION, u"Errors"), &filter, m_pApp->GetMainWnd(), m_pDoc);
    ShowActive(dlg);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Create / Edit / Choose Selectors to Build a Filter for Query 'Errors'"));
    EXPECT_EQ(dlg.m_list.GetCheck(Row(dlg, "Main")), FILTER_CHECK_MAIN);
    EXPECT_EQ(dlg.m_list.GetCheck(Row(dlg, "Except")), FILTER_CHECK_EXCEPT);
    EXPECT_EQ(dlg.m_list.GetCheck(Row(dlg, "Other")), FILTER_CHECK_NONE);
    EXPECT_TRUE(dlg.ExclusionRadio()->isChecked());
    EXPECT_TRUE(dlg.ExplanationStatic()->text().startsWith(QStringLiteral("Exclude only those messages")));
    QTest::mouseClick(dlg.InclusionRadio(), Qt::LeftButton);
    EXPECT_TRUE(dlg.ExplanationStatic()->text().startsWith(QStringLiteral("Include only those messages")));
    QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(filter.m_blInclusion); // the flag is read on OK only
}

// --- the refusals

TEST_F(FilterEditorTest, OkRefusesAFilterThatCanNeverPassOrFailAMessage)
{
    // A box cycles main, greyed, exception, main. Main's starts at main, so one click greys it;
    // Except's starts at exception, so it takes two. An inclusion filter without a main selector
    // could pass nothing and is refused. An exclusion filter with only an exception is refused
    // too, but one with no selectors at all is accepted.
    const struct {
        const char* pszCase;
        bool bInclusion;
        int nMainClicks;   // clicks on Main's box (1: greyed)
        int nExceptClicks; // clicks on Except's box (2: greyed)
        UINT nBox;         // 0: accepted
    } cases[] = {
        {"inclusion without a main selector", true, 1, 0, IDP_FILTER_NO_INCLUSION},
        {"inclusion with only greyed rows", true, 1, 2, IDP_FILTER_NO_INCLUSION},
        {"exclusion with only an exception", false, 1, 0, IDP_FILTER_NO_EXCLUSION},
        {"exclusion with every row greyed", false, 1, 2, 0},
        {"inclusion with its main selector", true, 0, 0, 0},
    };
    CSelector* pMain = AddSelector(u"Main");
    CSelector* pExcept = AddSelector(u"Except");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszCase);
        m_boxes.Clear();
        CFilter filter;
        // Starts as inclusion, so that after a refused exclusion case the TRUE still found shows
        // that nothing was written.
        filter.m_blInclusion = TRUE;
        filter.m_asMain.Add(pMain);
        filter.m_asExcept.Add(pExcept);
        CFilterDlg dlg(QStringLiteral("Filter"), &filter, m_pApp->GetMainWnd(), m_pDoc);
        ShowActive(dlg);
        QTest::mouseClick(test.bInclusion ? dlg.InclusionRadio() : dlg.ExclusionRadio(), Qt::LeftButton);
        for (int i = 0; i < test.nMainClicks; i++)
            ClickBox(dlg.m_list, Row(dlg, "Main"));
        for (int i = 0; i < test.nExceptClicks; i++)
            ClickBox(dlg.m_list, Row(dlg, "Except"));
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        if (test.nBox == 0) {
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_EQ(dlg.result(), IDOK);
            EXPECT_TRUE(m_boxes.Boxes().empty());
            EXPECT_EQ(filter.m_blInclusion, test.bInclusion ? TRUE : FALSE);
            // In the accepted cases a box is either untouched, and its selector stays listed, or
            // greyed, and its selector is gone: "every row greyed" ends with both lists empty.
            EXPECT_EQ(filter.m_asMain.GetSize(), test.nMainClicks == 0 ? 1u : 0u);
            EXPECT_EQ(filter.m_asExcept.GetSize(), test.nExceptClicks == 0 ? 1u : 0u);
            continue;
        }
        // Refused: the dialog stays, the focus on New, the filter as it was.
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(BoxIds(), std::vector<UINT>{test.nBox});
        EXPECT_EQ(m_boxes.Boxes()[0].nIcon, MB_ICONERROR);
        EXPECT_EQ(QApplication::focusWidget(), dlg.NewButton());
        EXPECT_FALSE(dlg.m_bCollect);
        EXPECT_TRUE(filter.m_blInclusion);
        // Main's row is greyed on the screen by now, yet the list still holds it: the rows are
        // read into the filter only once OK is accepted.
        EXPECT_EQ(filter.m_asMain.GetSize(), 1u);
        QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
    }
}

TEST_F(FilterEditorTest, ANullSelectorCannotBeLeftNorSaved)
{
    AddSelector(u"Existing");
    CFilterDlg dlg(QString(), nullptr, m_pApp->GetMainWnd(), m_pDoc);
    ShowActive(dlg);
    QTest::mouseClick(dlg.NewButton(), Qt::LeftButton);
    ASSERT_EQ(dlg.m_asNew.GetSize(), 1u);
    CSelector* pNew = dlg.m_asNew[0];
    ASSERT_EQ(Current(dlg), pNew);
    // A time scale alone or the whole-field option alone is still no criterion.
    pNew->m_eTimeScale = timeGMT;
    pNew->m_bTimeFlags = 0x10 | 0x20 | 0x80;
    pNew->m_usMatchFlags = 0x1;
    // Ways off the current row by mouse, keyboard, New, Copy and OK, which must all run the same
    // check first. They share one dialog: as each is refused, the next starts from the same new
    // selector, so their order does not matter.
    const std::vector<std::function<void()>> leaves = {
        [&] { ClickRow(dlg.m_list, Row(dlg, "Existing")); },
        [&] {
            // Up, because "Selector 1" sorts below "Existing"; Down would have nowhere to move and
            // prove nothing.
            dlg.m_list.setFocus();
            QTest::keyClick(&dlg.m_list, Qt::Key_Up);
        },
        [&] { QTest::mouseClick(dlg.NewButton(), Qt::LeftButton); },
        [&] { QTest::mouseClick(dlg.CopyButton(), Qt::LeftButton); },
        [&] { QTest::mouseClick(dlg.OkButton(), Qt::LeftButton); },
    };
    for (size_t i = 0; i < leaves.size(); i++) {
        SCOPED_TRACE(i);
        m_boxes.Clear();
        leaves[i]();
        EXPECT_EQ(BoxIds(), std::vector<UINT>{IDP_FILTER_NULL_SELECTOR});
        EXPECT_EQ(Current(dlg), pNew);
        EXPECT_EQ(dlg.m_asNew.GetSize(), 1u);
        EXPECT_TRUE(dlg.isVisible());
    }
    QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(m_pDoc->m_aSelectors.GetSize(), 1u);
}

TEST_F(FilterEditorTest, TheNameMustBeGivenAndUniqueAmongTheRowsInItsCase)
{
    // Uniqueness goes by exact case and leaves out the selector itself: "Other" clashes, "other"
    // and the unchanged "Mine" pass.
    const struct {
        const char* pszName;
        UINT nBox; // 0: renamed
    } cases[] = {
        {"", IDP_OBJECT_NAME_REQUIRED},
        {"Other", IDP_OBJECT_NAME_NOT_UNIQUE},
        {"other", 0},
        {"Mine", 0}, // its own name
        {"Renamed", 0},
    };
    CSelector* pMine = AddSelector(u"Mine");
    AddSelector(u"Other");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        m_boxes.Clear();
        CFilterDlg dlg(QString(), nullptr, m_pApp->GetMainWnd(), m_pDoc);
        ShowActive(dlg);
        // "Mine" is both the first added and the first by name, so its row is current at opening
        // and its name is the one typed over.
        ASSERT_EQ(Current(dlg), dlg.m_asSelectors[0]);
        Type(General(dlg)->NameEdit(), QString::fromUtf8(test.pszName));
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        if (test.nBox != 0) {
            EXPECT_EQ(BoxIds(), std::vector<UINT>{test.nBox});
            EXPECT_EQ(QApplication::focusWidget(), General(dlg)->NameEdit());
            EXPECT_TRUE(dlg.isVisible());
            QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
            EXPECT_EQ(pMine->m_lxsName.View(), u"Mine");
            continue;
        }
        EXPECT_TRUE(m_boxes.Boxes().empty());
        EXPECT_EQ(dlg.result(), IDOK);
        EXPECT_EQ(QString::fromStdU16String(std::u16string(pMine->m_lxsName.View())), QString::fromUtf8(test.pszName));
        // The document outlives the pass, and an accepted OK has renamed its selector; the next
        // case counts on "Mine" again.
        pMine->m_lxsName = u"Mine";
    }
}

TEST_F(FilterEditorTest, ProcessAndThreadIdsAreHexadecimalBelowAny)
{
    // The text is read as hexadecimal with optional leading blank, sign and 0x: " 1a" is 0x1A,
    // "+0X10" is 0x10, "-0" is 0. A trailing blank, a bare 0x or a stray letter is refused. The
    // top accepted value is 0xFFFFFFFE; 0xFFFFFFFF and the nine-digit 100000000 are too large. An
    // empty field means any id.
    const struct {
        const char* pszText;
        ULONG ulStored;
        bool bRefused;
        const char* pszShown; // the field after an accepted save
    } cases[] = {
        {"-1", SELECTOR_ANY_ID, true, nullptr},
        {"100000000", SELECTOR_ANY_ID, true, nullptr},
        {"FFFFFFFFFFFFFFFFF", SELECTOR_ANY_ID, true, nullptr}, // beyond 64 bits
        {" 1a", 0x1A, false, "0x1A"},
        {"1a ", SELECTOR_ANY_ID, true, nullptr},
        {"0x", SELECTOR_ANY_ID, true, nullptr},
        {"12g", SELECTOR_ANY_ID, true, nullptr},
        {"0xFFFFFFFF", SELECTOR_ANY_ID, true, nullptr},
        {"0xfffffffe", 0xFFFFFFFE, false, "0xFFFFFFFE"},
        {"+0X10", 0x10, false, "0x10"},
        {"-0", 0, false, "0x0"},
        {"", SELECTOR_ANY_ID, false, ""},
    };
    CSelector* pSel = AddSelector(u"Ids");
    // Both fields go through the same table, and the one not typed into has to keep its 7.
    for (bool bThread : {false, true}) {
        for (const auto& test : cases) {
            SCOPED_TRACE(std::string(bThread ? "thread " : "process ") + test.pszText);
            m_boxes.Clear();
            // Set anew for each pass, because an accepted OK has written the last case's id into
            // this selector.
            pSel->m_ulPID = pSel->m_ulTID = 7;
            CFilterDlg dlg(QString(), nullptr, m_pApp->GetMainWnd(), m_pDoc);
            ShowActive(dlg);
            CFilterGeneralPage* pPage = General(dlg);
            EXPECT_EQ(pPage->PIDEdit()->text(), QStringLiteral("0x7"));
            CEdit* pEdit = bThread ? pPage->TIDEdit() : pPage->PIDEdit();
            Type(pEdit, QString::fromUtf8(test.pszText));
            // A save through the tab switch: the field is rewritten when it is accepted.
            QTest::keyClick(dlg.windowHandle(), Qt::Key_Tab, Qt::ControlModifier);
            // The dialog's copy, which takes SELECTOR_ANY_ID even when the text is refused; the
            // document's selector is untouched, as the 7 checked after Cancel shows.
            const CSelector* pCopy = dlg.m_asSelectors[0];
            EXPECT_EQ(bThread ? pCopy->m_ulTID : pCopy->m_ulPID, test.ulStored);
            EXPECT_EQ(bThread ? pCopy->m_ulPID : pCopy->m_ulTID, 7u); // the other id as it was
            if (test.bRefused) {
                ASSERT_EQ(BoxIds(), std::vector<UINT>{IDP_FILTER_BAD_ID});
                EXPECT_EQ(m_boxes.Boxes()[0].nIcon, MB_ICONEXCLAMATION);
                EXPECT_EQ(dlg.GetTabControl()->GetCurSel(), FILTER_TAB_GENERAL);
                EXPECT_EQ(QApplication::focusWidget(), pEdit);
                QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
                EXPECT_EQ(pSel->m_ulPID, 7u);
                continue;
            }
            EXPECT_TRUE(m_boxes.Boxes().empty());
            EXPECT_EQ(dlg.GetTabControl()->GetCurSel(), FILTER_TAB_TEXT);
            // An accepted id is written back in one form, so " 1a" now reads "0x1A", while an
            // empty field stays empty.
            EXPECT_EQ(pEdit->text(), QString::fromUtf8(test.pszShown));
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
            EXPECT_EQ(dlg.result(), IDOK);
            EXPECT_EQ(bThread ? pSel->m_ulTID : pSel->m_ulPID, test.ulStored);
        }
    }
}

// --- new selectors

TEST_F(FilterEditorTest, NewNamesTheFirstFreeNumberInItsCaseAndStartsGreyedInAFilter)
{
    // Names are compared in their case, so "selector 1" does not take "Selector 1" and numbering
    // begins at 1.
    AddSelector(u"selector 1");
    CFilter filter;
    filter.m_blInclusion = FALSE;
    CFilterDlg dlg(QStringLiteral("Filter"), &filter, m_pApp->GetMainWnd(), m_pDoc);
    ShowActive(dlg);
    QTest::mouseClick(dlg.NewButton(), Qt::LeftButton);
    ASSERT_EQ(dlg.m_asNew.GetSize(), 1u);
    EXPECT_EQ(dlg.m_asNew[0]->m_lxsName.View(), u"Selector 1");
    // The new row is current on the General tab, its name selected for typing.
    EXPECT_EQ(Current(dlg), dlg.m_asNew[0]);
    EXPECT_EQ(dlg.GetTabControl()->GetCurSel(), FILTER_TAB_GENERAL);
    EXPECT_EQ(QApplication::focusWidget(), General(dlg)->NameEdit());
    EXPECT_EQ(General(dlg)->NameEdit()->selectedText(), QStringLiteral("Selector 1"));
    // The id gives the new selector a criterion; without it the next New would stop at
    // IDP_FILTER_NULL_SELECTOR.
    Type(General(dlg)->PIDEdit(), QStringLiteral("1a"));
    QTest::mouseClick(dlg.NewButton(), Qt::LeftButton);
    ASSERT_EQ(dlg.m_asNew.GetSize(), 2u);
    EXPECT_EQ(dlg.m_asNew[1]->m_lxsName.View(), u"Selector 2");
    EXPECT_EQ(dlg.m_asNew[0]->m_ulPID, 0x1Au);

    // Its box cycles: not in the filter, an exception, a main selector, not in the filter.
    Type(General(dlg)->TIDEdit(), QStringLiteral("2"));
    const int iRow = Row(dlg, "Selector 2");
    ASSERT_GE(iRow, 0);
    EXPECT_EQ(dlg.m_list.GetCheck(iRow), FILTER_CHECK_NONE);
    // Three clicks bring the box back to where it began, so the two clicks made later start from
    // greyed again.
    for (int iExpected : {FILTER_CHECK_EXCEPT, FILTER_CHECK_MAIN, FILTER_CHECK_NONE}) {
        ClickBox(dlg.m_list, iRow);
        EXPECT_EQ(dlg.m_list.GetCheck(iRow), iExpected);
    }
    EXPECT_TRUE(m_boxes.Boxes().empty());
    // Copy takes every criterion of the current selector under the next free name.
    ClickRow(dlg.m_list, Row(dlg, "Selector 1"));
    // The copy's name uses the next free number after 1 and 2, and its 0x1A comes from Selector 1,
    // not from Selector 2, which was current before.
    QTest::mouseClick(dlg.CopyButton(), Qt::LeftButton);
    ASSERT_EQ(dlg.m_asNew.GetSize(), 3u);
    EXPECT_EQ(dlg.m_asNew[2]->m_lxsName.View(), u"Selector 3");
    EXPECT_EQ(dlg.m_asNew[2]->m_ulPID, 0x1Au);
    EXPECT_EQ(General(dlg)->PIDEdit()->text(), QStringLiteral("0x1A"));

    // OK appends the new selectors; Selector 2 a main one of the filter (two clicks on).
    ClickBox(dlg.m_list, Row(dlg, "Selector 2"));
    ClickBox(dlg.m_list, Row(dlg, "Selector 2"));
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    ASSERT_EQ(m_pDoc->m_aSelectors.GetSize(), 4u);
    ASSERT_EQ(filter.m_asMain.GetSize(), 1u);
    EXPECT_EQ(filter.m_asMain[0]->m_lxsName.View(), u"Selector 2");
    // The filter has to point at the very object the document holds; a pointer to something of the
    // dialog's own might not outlive it.
    EXPECT_NE(m_pDoc->m_aSelectors.Find(filter.m_asMain[0]), LX_INVALID_ULONG);
    EXPECT_TRUE(filter.m_asExcept.IsEmpty());
}

TEST_F(FilterEditorTest, DeleteMakesThePreviousRowCurrentAndTheLastLeavesNoSelection)
{
    AddSelector(u"A");
    AddSelector(u"B");
    CFilterDlg dlg(QString(), nullptr, m_pApp->GetMainWnd(), m_pDoc);
    ShowActive(dlg);
    ClickRow(dlg.m_list, 1);
    ASSERT_EQ(Current(dlg), dlg.m_asSelectors[1]);
    QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(Current(dlg), dlg.m_asSelectors[0]);
    EXPECT_EQ(General(dlg)->NameEdit()->text(), QStringLiteral("A"));
    QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
    // With no row left there is no selector address to give, and 0 stands for that.
    EXPECT_EQ(dlg.m_list.Current(), 0);
    EXPECT_TRUE(dlg.NoSelectionStatic()->isVisible());
    EXPECT_FALSE(General(dlg)->isVisible());
    EXPECT_FALSE(dlg.DeleteButton()->isEnabled());
    EXPECT_FALSE(dlg.CopyButton()->isEnabled());
    // The focus cannot stay on Delete, which has just been disabled.
    EXPECT_EQ(QApplication::focusWidget(), &dlg.m_list);
    // Nothing is gone before OK.
    EXPECT_EQ(m_pDoc->m_aSelectors.GetSize(), 2u);
    // With the list empty there is no selector to check, so OK goes through and empties the
    // document's list.
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(m_pDoc->m_aSelectors.GetSize(), 0u);
}

// --- the tabs

TEST_F(FilterEditorTest, CtrlTabAndAltLettersSwitchTabsThroughThePagesCheck)
{
    AddSelector(u"A");
    CFilterDlg dlg(QString(), nullptr, m_pApp->GetMainWnd(), m_pDoc);
    ShowActive(dlg);
    CTabPageHost* pTabs = dlg.GetTabControl();
    // The steps build on one another, each starting at the tab where the last one ended: General,
    // Text, Time, General, back to Time, then G, D and T by letter. Reordering the table changes
    // the expected tabs. Shift+Tab reaches Qt as Key_Backtab.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int iTab;
    } steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, FILTER_TAB_TEXT},
        {Qt::Key_Tab, Qt::ControlModifier, FILTER_TAB_TIME},
        {Qt::Key_Tab, Qt::ControlModifier, FILTER_TAB_GENERAL}, // wraps around
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, FILTER_TAB_TIME},
        {Qt::Key_G, Qt::AltModifier, FILTER_TAB_GENERAL},
        {Qt::Key_D, Qt::AltModifier, FILTER_TAB_TIME},
        {Qt::Key_T, Qt::AltModifier, FILTER_TAB_TEXT},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.iTab);
        // Sent to the window rather than to a widget, so that the key takes Qt's usual way,
        // shortcuts included, before a field sees it.
        QTest::keyClick(dlg.windowHandle(), step.key, step.modifiers);
        EXPECT_EQ(pTabs->GetCurSel(), step.iTab);
        EXPECT_TRUE(dlg.GetPage(step.iTab)->isVisible());
        // Switching tabs must also move the focus into the page shown, or typing would go to a
        // hidden one.
        EXPECT_TRUE(dlg.GetPage(step.iTab)->isAncestorOf(QApplication::focusWidget()));
    }
    // The General page takes the name edit, its whole text selected.
    QTest::keyClick(dlg.windowHandle(), Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), General(dlg)->NameEdit());
    EXPECT_EQ(General(dlg)->NameEdit()->selectedText(), QStringLiteral("A"));
    // A page that refuses its fields keeps its tab, for the keys as for the clicks.
    Type(General(dlg)->PIDEdit(), QStringLiteral("zz"));
    QTest::keyClick(dlg.windowHandle(), Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(dlg.windowHandle(), Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(pTabs->GetCurSel(), FILTER_TAB_GENERAL);
    EXPECT_EQ(BoxIds(), (std::vector<UINT>{IDP_FILTER_BAD_ID, IDP_FILTER_BAD_ID}));
    // The letters stay the dialog's: typed into a field with Alt they type nothing.
    EXPECT_EQ(General(dlg)->PIDEdit()->text(), QStringLiteral("zz"));
    // An unreadable date keeps the Date/Time tab too; Ctrl+Tab from it goes to General.
    Type(General(dlg)->PIDEdit(), QString());
    QTest::keyClick(dlg.windowHandle(), Qt::Key_D, Qt::AltModifier);
    ASSERT_EQ(pTabs->GetCurSel(), FILTER_TAB_TIME);
    auto* pTime = dynamic_cast<CFilterTimePage*>(dlg.GetPage(FILTER_TAB_TIME));
    ASSERT_NE(pTime, nullptr);
    // No date in either order of day and month, since there is neither a month nor a day 45.
    Type(pTime->BeginDateEdit(), QStringLiteral("13/45/1998"));
    // Drops the boxes of the two refused ids, so that the count below is the date's alone.
    m_boxes.Clear();
    QTest::keyClick(dlg.windowHandle(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pTabs->GetCurSel(), FILTER_TAB_TIME);
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
    Type(pTime->BeginDateEdit(), QString());
    QTest::keyClick(dlg.windowHandle(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pTabs->GetCurSel(), FILTER_TAB_GENERAL);
    QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
}

// --- OK and Cancel on the workspace

TEST_F(FilterEditorTest, OkAppliesDeletedAndChangedSelectorsToQueriesConnectionsAndConfigurations)
{
    CSelector* pKept = AddSelector(u"Kept", _LX_VERBOSE);
    CSelector* pChanged = AddSelector(u"Changed", _LX_VERBOSE);
    CSelector* pGone = AddSelector(u"Gone", _LX_VERBOSE);
    // Two queries with windows: one holds the selector that goes, the other the changed one,
    // each also the selector that stays; a third without a window holds both.
    CLXFrame* pGoneFrame = OpenWindow(u"Gone query", [&](CLXQuery& q) {
        q.m_filter.m_blInclusion = TRUE;
        q.m_filter.m_asMain.Add(pKept);
        q.m_filter.m_asExcept.Add(pGone);
    });
    CLXFrame* pChangedFrame = OpenWindow(u"Changed query", [&](CLXQuery& q) {
        q.m_filter.m_blInclusion = TRUE;
        q.m_filter.m_asMain.Add(pChanged);
    });
    ASSERT_TRUE(pGoneFrame != nullptr && pChangedFrame != nullptr);
    // The two start in different states, and both are checked at the end: the new query ends as
    // changed, the saved one stays saved.
    pGoneFrame->m_nQueryState = CLXFrame::QUERY_STATE_NEW;
    pChangedFrame->m_nQueryState = CLXFrame::QUERY_STATE_SAVED;
    // Having no window, this query can be reached only through the document's list, so it shows
    // that the removal does not stop at open frames.
    auto* pClosed = new CLXQuery;
    pClosed->m_filter.m_asMain.Add(pGone);
    pClosed->m_filter.m_asMain.Add(pChanged);
    m_pDoc->m_aQueries.Add(pClosed);
    // Two connected connections: one holds the selector that goes, the other the changed one.
    CLoopbackListener server;
    // The order fixes the indexes used below: connection 0 holds the deleted selector, connection
    // 1 the changed one. Both are really connected, since the warning is only for live
    // connections.
    for (CSelector* pSel : {pGone, pChanged}) {
        auto* pConnection = new CLXConnection(pSel == pGone ? u"Gone" : u"Changed", u"127.0.0.1", server.Port());
        pConnection->m_filter.m_asMain.Add(pSel);
        m_pDoc->m_aConnections.Add(pConnection);
        ASSERT_TRUE(pConnection->Connect());
        ASSERT_TRUE(pConnection->IsConnected());
    }
    // A configuration whose handler and forwarder hold the selector that goes.
    auto* pConfig = new CServerConfig;
    // Filters also sit inside configurations, one level further down, in handlers and in
    // forwarders; each kind gets the deleted selector. Kept, next to it in the handler, must
    // survive.
    auto* pHandler = new CMessageHandlerConfig;
    pHandler->m_filter.m_asMain.Add(pGone);
    pHandler->m_filter.m_asExcept.Add(pKept);
    pConfig->m_apHandlers.Add(pHandler);
    auto* pForwarder = new CForwarderConfig;
    pForwarder->m_filter.m_asExcept.Add(pGone);
    pConfig->m_apForwarders.Add(pForwarder);
    m_pDoc->m_aConfigs.Add(pConfig);
    // Messages: the changed selector lets verbose ones through after the change.
    m_pDoc->AddMessages(Messages({NewMessage(u"verbose", _LX_VERBOSE), NewMessage(u"info", _LX_INFO)}), nullptr, TRUE);
    // Only the info message passes now, as Changed keeps verbose out. After the edit the count is
    // 1 again, which is why the text of the message is checked there.
    pChangedFrame->Refresh(CLXFrame::REFRESH_FILTER_CHANGED);
    ASSERT_EQ(pChangedFrame->m_aplm.GetSize(), 1u);
    m_pDoc->SetModifiedFlag(FALSE);
    m_boxes.Clear();

    CFilterDlg dlg(QString(), nullptr, m_pApp->GetMainWnd(), m_pDoc);
    ShowActive(dlg);
    ClickRow(dlg.m_list, Row(dlg, "Gone"));
    QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
    ClickRow(dlg.m_list, Row(dlg, "Changed"));
    // The type list: Verbose (row 0) passes now, Info (row 1) no longer.
    CLXListCtrl& types = General(dlg)->TypesList();
    // Two clicks turn the excluded mask from _LX_VERBOSE into _LX_INFO.
    ClickBox(types, 0);
    ClickBox(types, 1);
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    ASSERT_EQ(dlg.result(), IDOK);

    // One box for both connections.
    ASSERT_EQ(BoxIds(), std::vector<UINT>{IDP_FILTER_ACTIVE_CONNECTIONS});
    EXPECT_EQ(m_boxes.Boxes()[0].nIcon, MB_ICONINFORMATION);
    // The workspace's selectors: the changed one in place with the new mask, the other gone.
    ASSERT_EQ(m_pDoc->m_aSelectors.GetSize(), 2u);
    // Pointers are compared, not names: OK writes the new mask into the existing object, so the
    // filters that hold it need no new pointer.
    EXPECT_EQ(m_pDoc->m_aSelectors[0], pKept);
    EXPECT_EQ(m_pDoc->m_aSelectors[1], pChanged);
    EXPECT_EQ(pChanged->m_ulExcludedTypes, static_cast<ULONG>(_LX_INFO));
    // Gone from every filter.
    const CLXQuery* pGoneQuery = pGoneFrame->m_pQuery;
    EXPECT_EQ(pGoneQuery->m_filter.m_asExcept.GetSize(), 0u);
    EXPECT_EQ(pGoneQuery->m_filter.m_asMain.GetSize(), 1u);
    // From here pGone is only an address to search for. The document has let the selector go, so
    // nothing may read through this pointer.
    EXPECT_FALSE(pClosed->m_filter.Contains(pGone));
    EXPECT_TRUE(pClosed->m_filter.Contains(pChanged));
    EXPECT_EQ(m_pDoc->m_aConnections[0]->m_filter.m_asMain.GetSize(), 0u);
    EXPECT_EQ(m_pDoc->m_aConnections[1]->m_filter.m_asMain[0], pChanged);
    EXPECT_EQ(pHandler->m_filter.m_asMain.GetSize(), 0u);
    EXPECT_EQ(pHandler->m_filter.m_asExcept[0], pKept);
    EXPECT_EQ(pForwarder->m_filter.m_asExcept.GetSize(), 0u);
    // Both windows refreshed with the new filters and marked changed; the connections keep
    // their sockets; the status text back to the idle prompt.
    ASSERT_EQ(pChangedFrame->m_aplm.GetSize(), 1u);
    EXPECT_EQ(pChangedFrame->m_aplm[0]->m_lxsMessage.View(), u"verbose");
    EXPECT_EQ(pGoneFrame->m_nQueryState, CLXFrame::QUERY_STATE_CHANGED);
    EXPECT_EQ(pChangedFrame->m_nQueryState, CLXFrame::QUERY_STATE_SAVED);
    EXPECT_TRUE(m_pDoc->IsModified());
    // Changing the filter drops no socket, which is the reason for the box: the subscription stays
    // as it was until the next connect.
    EXPECT_TRUE(m_pDoc->m_aConnections[0]->IsConnected());
    QString strIdle;
    m_pApp->GetMainWnd()->GetMessageString(AFX_IDS_IDLEMESSAGE, strIdle);
    EXPECT_EQ(m_pApp->GetMainWnd()->GetMessageBar()->GetPaneText(0), strIdle);
}

TEST_F(FilterEditorTest, OkWithNothingChangedStillMarksTheWorkspaceAndWarnsOnlyForItsOwnConnection)
{
    CSelector* pSel = AddSelector(u"Sel");
    CLoopbackListener server;
    // The connection begins without Sel in its filter, so the first OK, which edits selectors
    // alone, does not touch what it subscribes to.
    auto* pConnection = new CLXConnection(u"Live", u"127.0.0.1", server.Port());
    m_pDoc->m_aConnections.Add(pConnection);
    ASSERT_TRUE(pConnection->Connect());
    m_pDoc->SetModifiedFlag(FALSE);
    {
        // A scope of its own destroys this dialog before the second one opens on the same
        // document.
        CFilterDlg dlg(QString(), nullptr, m_pApp->GetMainWnd(), m_pDoc);
        ShowActive(dlg);
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    }
    EXPECT_TRUE(m_pDoc->IsModified());
    // A live connection alone is no cause for the box; its filter must be affected.
    EXPECT_TRUE(m_boxes.Boxes().empty());
    // The connection's own filter edited: its subscription changes at the next connect.
    CFilterDlg dlg(FilterCaption(IDS_FILTER_QUERY_CAPTION, u"Live"), &pConnection->m_filter, m_pApp->GetMainWnd(),
                   m_pDoc);
    ShowActive(dlg);
    // No selector is checked, and only an exclusion filter may be empty; as inclusion, OK would
    // stop at IDP_FILTER_NO_INCLUSION.
    QTest::mouseClick(dlg.ExclusionRadio(), Qt::LeftButton);
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    EXPECT_EQ(BoxIds(), std::vector<UINT>{IDP_FILTER_ACTIVE_CONNECTIONS});
    EXPECT_FALSE(pConnection->m_filter.Contains(pSel));
}

TEST_F(FilterEditorTest, ADeletedSelectorLeavesAWorkspaceThatSavesAndReopensWithoutIt)
{
    AddSelector(u"Kept");
    CSelector* pGone = AddSelector(u"Gone");
    // The deleted selector is placed in a query, a connection and a handler, in main and in
    // exception lists, so that a leftover in one of them would show after the round trip.
    auto* pQuery = new CLXQuery;
    pQuery->m_strName = u"Closed";
    pQuery->m_bOpen = FALSE;
    pQuery->m_filter.m_asMain.Add(pGone);
    m_pDoc->m_aQueries.Add(pQuery);
    // Never connected, so nothing has to listen on the port and OK gives no warning.
    auto* pConnection = new CLXConnection(u"Server", u"127.0.0.1", 4321);
    pConnection->m_filter.m_asExcept.Add(pGone);
    m_pDoc->m_aConnections.Add(pConnection);
    auto* pConfig = new CServerConfig;
    pConfig->m_lxsName = u"Config";
    auto* pHandler = new CMessageHandlerConfig;
    pHandler->m_filter.m_asMain.Add(pGone);
    pConfig->m_apHandlers.Add(pHandler);
    m_pDoc->m_aConfigs.Add(pConfig);

    CFilterDlg dlg(QString(), nullptr, m_pApp->GetMainWnd(), m_pDoc);
    ShowActive(dlg);
    ClickRow(dlg.m_list, Row(dlg, "Gone"));
    QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    ASSERT_EQ(dlg.result(), IDOK);
    EXPECT_TRUE(m_boxes.Boxes().empty()); // no connection is connected

    // The file is written after OK and read into a separate document, so what is checked is what
    // was stored and not pointers still in memory.
    ASSERT_TRUE(m_pDoc->OnSaveDocument(SavedPath("work.lxw")));
    CLXDoc reopened;
    ASSERT_TRUE(reopened.OpenWorkspace(SavedPath("work.lxw")));
    EXPECT_TRUE(m_boxes.Boxes().empty());
    ASSERT_EQ(reopened.m_aSelectors.GetSize(), 1u);
    EXPECT_EQ(reopened.m_aSelectors[0]->m_lxsName.View(), u"Kept");
    // Looked up by name, since the document also holds the fixture's own query.
    const CLXQuery* pClosed = nullptr;
    for (const CLXQuery* p : reopened.m_aQueries) {
        if (p->m_strName == u"Closed")
            pClosed = p;
    }
    ASSERT_NE(pClosed, nullptr);
    EXPECT_EQ(pClosed->m_filter.m_asMain.GetSize(), 0u);
    ASSERT_EQ(reopened.m_aConnections.GetSize(), 1u);
    EXPECT_EQ(reopened.m_aConnections[0]->m_filter.m_asExcept.GetSize(), 0u);
    ASSERT_EQ(reopened.m_aConfigs.GetSize(), 1u);
    ASSERT_EQ(reopened.m_aConfigs[0]->m_apHandlers.GetSize(), 1u);
    EXPECT_EQ(reopened.m_aConfigs[0]->m_apHandlers[0]->m_filter.m_asMain.GetSize(), 0u);
}

TEST_F(FilterEditorTest, CancelAfterEveryKindOfEditLeavesTheSavedWorkspaceByteForByte)
{
    CSelector* pA = AddSelector(u"A");
    CSelector* pB = AddSelector(u"B", _LX_ERROR);
    // A reference to the live filter of the first query, the one the editor gets below. Anything
    // written to it before OK would change the second file.
    CFilter& filter = m_pDoc->m_aQueries[0]->m_filter;
    filter.m_blInclusion = TRUE;
    filter.m_asMain.Add(pA);
    filter.m_asExcept.Add(pB);
    auto* pConnection = new CLXConnection(u"Server", u"127.0.0.1", 4321);
    pConnection->m_filter.m_asMain.Add(pB);
    m_pDoc->m_aConnections.Add(pConnection);
    ASSERT_TRUE(m_pDoc->OnSaveDocument(SavedPath("before.lxw")));
    const Bytes before = FileBytes(m_dir / "before.lxw");
    // An empty result would mean an unreadable file and make the comparison at the end worthless.
    ASSERT_FALSE(before.empty());

    CFilterDlg dlg(FilterCaption(IDS_FILTER_QUERY_CAPTION, u"First"), &filter, m_pApp->GetMainWnd(), m_pDoc);
    ShowActive(dlg);
    // Edits of A: its name, a type, its process id; its box; the filter's type.
    ClickRow(dlg.m_list, Row(dlg, "A"));
    Type(General(dlg)->NameEdit(), QStringLiteral("A2"));
    ClickBox(General(dlg)->TypesList(), 4);
    Type(General(dlg)->PIDEdit(), QStringLiteral("10"));
    ClickBox(dlg.m_list, Row(dlg, "A"));
    QTest::mouseClick(dlg.ExclusionRadio(), Qt::LeftButton);
    // A new one and a copy, then B deleted.
    QTest::mouseClick(dlg.CopyButton(), Qt::LeftButton);
    QTest::mouseClick(dlg.NewButton(), Qt::LeftButton);
    // Without this criterion the new selector could not be left for B.
    Type(General(dlg)->TIDEdit(), QStringLiteral("5"));
    ClickRow(dlg.m_list, Row(dlg, "B"));
    QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.m_asNew.GetSize(), 2u);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), IDCANCEL);

    EXPECT_FALSE(m_pDoc->IsModified());
    ASSERT_TRUE(m_pDoc->OnSaveDocument(SavedPath("after.lxw")));
    EXPECT_EQ(FileBytes(m_dir / "after.lxw"), before);
    EXPECT_EQ(pA->m_lxsName.View(), u"A");
}

// --- the commands that open it

TEST_F(FilterEditorTest, TheWorkspacesCommandsOpenTheEditorForTheSelectorsOrTheActiveQuerysFilter)
{
    CSelector* pSel = AddSelector(u"Sel");
    // Enabled: no update handler disables them any more.
    for (UINT nID : {ID_FILE_SELECTORS, ID_FILTER}) {
        CTestCmdUI update(nID);
        m_pDoc->OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &update);
        EXPECT_TRUE(update.m_bEnabled) << nID;
    }

    // Only the first command opens the editor without a filter; the other two open the same filter
    // of the active query, once through the document and once through the frame.
    const struct {
        UINT nID;
        const char* pszTitle;
    } cases[] = {
        {ID_FILE_SELECTORS, "Create / Edit Global Selectors"},
        {ID_FILTER, "Create / Edit / Choose Selectors to Build a Filter for Query 'First'"},
        {ID_QUERY_FILTER, "Create / Edit / Choose Selectors to Build a Filter for Query 'First'"},
    };
    auto* pFrame = dynamic_cast<CLXFrame*>(m_pApp->GetMainWnd()->MDIGetActive());
    ASSERT_NE(pFrame, nullptr);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszTitle);
        QString strTitle;
        bool bFiltered = false;
        // The command returns only when the dialog has closed, so the watcher has to be ready
        // beforehand, and its callback has to press OK in each pass or the test would hang. It
        // goes out of scope with the pass, leaving the next dialog to the next watcher.
        CShowWatcher<CFilterDlg> watcher([&](CFilterDlg* pDlg) {
            strTitle = pDlg->windowTitle();
            bFiltered = pDlg->m_pFilter != nullptr;
            // The first editor of the query's filter makes the selector a main one (greyed,
            // an exception, main); the second leaves it.
            if (test.nID == ID_FILTER) {
                ClickBox(pDlg->m_list, 0);
                ClickBox(pDlg->m_list, 0);
            }
            QTest::mouseClick(pDlg->OkButton(), Qt::LeftButton);
        });
        if (test.nID == ID_QUERY_FILTER)
            ASSERT_TRUE(pFrame->OnCmdMsg(test.nID, CN_COMMAND, nullptr));
        else
            ASSERT_TRUE(m_pDoc->OnCmdMsg(test.nID, CN_COMMAND, nullptr));
        // The title stays empty if no dialog came up, so this also shows that one did.
        EXPECT_EQ(strTitle, QString::fromUtf8(test.pszTitle));
        EXPECT_EQ(bFiltered, test.nID != ID_FILE_SELECTORS);
    }
    EXPECT_TRUE(pFrame->m_pQuery->m_filter.Contains(pSel));
    // Still one: the third command opened the filter with Sel already in it, and OK neither
    // dropped nor doubled it.
    EXPECT_EQ(pFrame->m_pQuery->m_filter.m_asMain.GetSize(), 1u);
}

} // namespace
