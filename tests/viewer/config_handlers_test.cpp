// The configuration editor's Message Handlers page and its detail page, driven through their
// own widgets in a real editor over a workspace of the running viewer, offscreen: New, Copy
// and Delete with the default names, every field stored into the current handler, the name and
// object-id refusals, the cookie-reset text both ways, the three views of the one list place
// with their keys, Edit by tab, and the handler's filter and keys as the configuration record
// holds them.
#include "core/MasterSelectors.h"
#include "core/MessageHandlerConfig.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "platform/qt/MessageBoxCodes.h"
#include "support/RecordTestSupport.h"
#include "viewer/AustralianList.h"
#include "viewer/ConfigMHsPage.h"
#include "viewer/CookieReset.h"
#include "viewer/FilterDlg.h"
#include "viewer/FilterList.h"
#include "viewer/LXListCtrl.h"
#include "viewer/MHPage.h"
#include "viewer/RetryDlg.h"
#include "viewer/RetryList.h"

#include "ConfigEditorFixture.h"
#include "ShowWatcher.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

constexpr UINT kObjectIdRequired = 5037;
constexpr UINT kNameRequired = 5028;
constexpr UINT kNameTaken = 5027;

class ConfigHandlersTest : public ConfigItemsFixture<CConfigMHsPage, CMHPage, CONFIG_TAB_HANDLERS> {
protected:
    CMessageHandlerConfig* AddHandler(CServerConfig* pConfig, const char16_t* pszName)
    {
        auto* pHandler = new CMessageHandlerConfig;
        pHandler->m_lxsName = CLXString(pszName);
        pHandler->m_lxsObjectId = CLXString(u"Lexvan.SampleHandler");
        pConfig->m_apHandlers.Add(pHandler);
        return pHandler;
    }
};

} // namespace

TEST(CookieReset, TheTextOfTheControlsAndTheControlsOfTheText)
{
    const struct {
        int iRadio;
        BOOL bReset;
        const char16_t* pszText;
    } aMade[] = {
        {COOKIE_RESET_BEGIN, TRUE, u"Begin"}, {COOKIE_RESET_END, TRUE, u"End"}, {2, TRUE, u""},
        {-1, TRUE, u""},                     {COOKIE_RESET_BEGIN, FALSE, u""}, {COOKIE_RESET_END, FALSE, u""},
    };
    for (const auto& c : aMade)
        EXPECT_EQ(MakeCookieReset(c.iRadio, c.bReset), CLXString(c.pszText)) << c.iRadio << " " << c.bReset;

    const struct {
        const char16_t* pszText;
        BOOL bReset;
        int iRadio;
    } aRead[] = {
        {u"", FALSE, COOKIE_RESET_BEGIN},     {u"Begin", TRUE, COOKIE_RESET_BEGIN}, {u"End", TRUE, COOKIE_RESET_END},
        {u"end", TRUE, COOKIE_RESET_END},     {u"eNd", TRUE, COOKIE_RESET_END},     {u"BEGIN", TRUE, COOKIE_RESET_BEGIN},
        {u"Ending", TRUE, COOKIE_RESET_BEGIN},
    };
    for (const auto& c : aRead) {
        int iRadio = -1;
        BOOL bReset = 2;
        ReadCookieReset(CLXString(c.pszText), iRadio, bReset);
        EXPECT_EQ(bReset, c.bReset) << Q(CLXString(c.pszText)).toStdString();
        EXPECT_EQ(iRadio, c.iRadio) << Q(CLXString(c.pszText)).toStdString();
    }
}

TEST_F(ConfigHandlersTest, NewCopyAndDeleteNameHandlersUniquelyPerConfiguration)
{
    CServerConfig* pConfig = AddConfig(u"Main");
    CServerConfig* pOther = AddConfig(u"Other");
    ASSERT_TRUE(Open(CONFIG_TAB_HANDLERS));
    // Without handlers: "No selection", Copy and Delete disabled, the list focused.
    EXPECT_TRUE(Page()->NoSelectionStatic()->isVisible());
    EXPECT_FALSE(Detail()->isVisible());
    EXPECT_FALSE(Page()->CopyButton()->isEnabled());
    EXPECT_FALSE(Page()->DeleteButton()->isEnabled());
    EXPECT_TRUE(Page()->m_listMHs.hasFocus());

    // New: an empty handler named "Message Handler 1", shown, the caret in its name.
    Click(Page()->NewButton());
    ASSERT_EQ(pConfig->m_apHandlers.GetSize(), 1u);
    CMessageHandlerConfig* pFirst = pConfig->m_apHandlers[0];
    EXPECT_EQ(Q(pFirst->m_lxsName), "Message Handler 1");
    EXPECT_TRUE(pFirst->m_lxsObjectId.IsEmpty());
    EXPECT_EQ(Page()->Current(), pFirst);
    EXPECT_FALSE(Page()->NoSelectionStatic()->isVisible());
    EXPECT_TRUE(Detail()->isVisible());
    EXPECT_TRUE(Page()->CopyButton()->isEnabled());
    EXPECT_TRUE(Page()->DeleteButton()->isEnabled());
    EXPECT_TRUE(Detail()->NameEdit()->hasFocus());
    EXPECT_EQ(Detail()->NameEdit()->selectedText(), "Message Handler 1");

    // New stores the current handler first: its empty object id is refused and nothing is made.
    Click(Page()->NewButton());
    EXPECT_TRUE(RefusedOnce(kObjectIdRequired, Detail()->ObjectIdEdit()));
    EXPECT_EQ(m_boxes.Boxes()[0].nIcon, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(m_boxes.Boxes()[0].strText,
              "Notification # 5037:\n\nPlease enter a ProgID or CLSID (enclosed in braces) to identify the message "
              "handler.");
    EXPECT_EQ(pConfig->m_apHandlers.GetSize(), 1u);
    m_boxes.Clear();

    Type(Detail()->ObjectIdEdit(), QStringLiteral("{12345678-1234-1234-1234-123456789ABC}"));
    Type(Detail()->InitStringEdit(), QStringLiteral("to=ops"));
    Click(Page()->NewButton());
    Click(Page()->NewButton()); // refused: the second has no object id either
    m_boxes.Clear();
    Type(Detail()->ObjectIdEdit(), QStringLiteral("Lexvan.Second"));
    // Copy: the next free name, not the copied handler's with a suffix; the fields copied.
    ClickRow(0);
    ASSERT_EQ(Page()->Current(), pFirst);
    Click(Page()->CopyButton());
    EXPECT_TRUE(m_boxes.Boxes().empty());
    ASSERT_EQ(pConfig->m_apHandlers.GetSize(), 3u);
    EXPECT_EQ(Q(pConfig->m_apHandlers[1]->m_lxsName), "Message Handler 2");
    EXPECT_EQ(Q(pConfig->m_apHandlers[1]->m_lxsObjectId), "Lexvan.Second");
    const CMessageHandlerConfig* pCopy = pConfig->m_apHandlers[2];
    EXPECT_EQ(Q(pCopy->m_lxsName), "Message Handler 3");
    EXPECT_EQ(Q(pCopy->m_lxsObjectId), "{12345678-1234-1234-1234-123456789ABC}");
    EXPECT_EQ(Q(pCopy->m_lxsInitString), "to=ops");
    EXPECT_EQ(Detail()->NameEdit()->text(), "Message Handler 3");

    // Delete the middle one: the one before becomes current; New then takes the free number.
    ClickRow(1);
    Click(Page()->DeleteButton());
    ASSERT_EQ(pConfig->m_apHandlers.GetSize(), 2u);
    EXPECT_EQ(Page()->Current(), pFirst);
    EXPECT_EQ(Detail()->NameEdit()->text(), "Message Handler 1");
    Click(Page()->NewButton());
    EXPECT_EQ(Q(pConfig->m_apHandlers[2]->m_lxsName), "Message Handler 2");
    Type(Detail()->ObjectIdEdit(), QStringLiteral("x"));

    // Names are unique within a configuration only.
    m_pDlg->m_listConfigs.SetItemState(1, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    ASSERT_EQ(m_pDlg->Current(), pOther);
    ASSERT_TRUE(SelectTab(CONFIG_TAB_HANDLERS));
    EXPECT_EQ(Page()->m_listMHs.GetItemCount(), 0);
    Click(Page()->NewButton());
    ASSERT_EQ(pOther->m_apHandlers.GetSize(), 1u);
    EXPECT_EQ(Q(pOther->m_apHandlers[0]->m_lxsName), "Message Handler 1");

    // Deleting the only handler: "No selection" again, Copy and Delete disabled, the list focused.
    Click(Page()->DeleteButton());
    EXPECT_EQ(pOther->m_apHandlers.GetSize(), 0u);
    EXPECT_TRUE(Page()->NoSelectionStatic()->isVisible());
    EXPECT_FALSE(Detail()->isVisible());
    EXPECT_FALSE(Page()->CopyButton()->isEnabled());
    EXPECT_FALSE(Page()->DeleteButton()->isEnabled());
    EXPECT_TRUE(Page()->m_listMHs.hasFocus());
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConfigHandlersTest, TheFieldsAreStoredAndARefusedHandlerKeepsTheUserOnIt)
{
    CServerConfig* pConfig = AddConfig(u"Main");
    CMessageHandlerConfig* pMail = AddHandler(pConfig, u"Mail");
    pMail->m_lxsDescription = CLXString(u"mails the errors");
    pMail->m_lxsInitString = CLXString(u"to=ops");
    CMessageHandlerConfig* pArchive = AddHandler(pConfig, u"Archive");
    ASSERT_TRUE(Open(CONFIG_TAB_HANDLERS));
    EXPECT_TRUE(Page()->m_listMHs.hasFocus());
    ASSERT_EQ(Page()->Current(), pMail);
    EXPECT_EQ(Detail()->NameEdit()->text(), "Mail");
    EXPECT_EQ(Detail()->DescriptionEdit()->text(), "mails the errors");
    EXPECT_EQ(Detail()->ObjectIdEdit()->text(), "Lexvan.SampleHandler");
    EXPECT_EQ(Detail()->InitStringEdit()->text(), "to=ops");

    Type(Detail()->DescriptionEdit(), QStringLiteral("night mails"));
    Type(Detail()->ObjectIdEdit(), QStringLiteral("Lexvan.Mailer"));
    Type(Detail()->InitStringEdit(), QString());
    ASSERT_TRUE(Save());
    EXPECT_EQ(Q(pMail->m_lxsDescription), "night mails");
    EXPECT_EQ(Q(pMail->m_lxsObjectId), "Lexvan.Mailer");
    EXPECT_TRUE(pMail->m_lxsInitString.IsEmpty());

    // The name rule, compared exactly.
    const struct {
        const char* pszName;
        UINT nBox; // 0: accepted
    } aNames[] = {{"", kNameRequired}, {"Archive", kNameTaken}, {"archive", 0}, {"Mail", 0}, {"Mail", 0}};
    for (const auto& c : aNames) {
        SCOPED_TRACE(c.pszName);
        const QString strBefore = Q(pMail->m_lxsName);
        m_boxes.Clear();
        Type(Detail()->NameEdit(), QString::fromLatin1(c.pszName));
        if (c.nBox == 0) {
            EXPECT_TRUE(Save());
            EXPECT_TRUE(m_boxes.Boxes().empty());
            EXPECT_EQ(Q(pMail->m_lxsName), c.pszName);
            EXPECT_EQ(Page()->m_listMHs.GetItemText(0, 0), c.pszName);
        } else {
            EXPECT_FALSE(Save());
            EXPECT_TRUE(RefusedOnce(c.nBox, Detail()->NameEdit()));
            EXPECT_EQ(m_pDlg->GetTabControl()->GetCurSel(), CONFIG_TAB_HANDLERS);
            EXPECT_EQ(Q(pMail->m_lxsName), strBefore);
            EXPECT_EQ(Page()->m_listMHs.GetItemText(0, 0), strBefore);
        }
    }

    // An empty object id keeps the handler current when another is chosen, and the editor on
    // its tab; its name was stored before the object id was looked at.
    Type(Detail()->NameEdit(), QStringLiteral("Mailer"));
    Type(Detail()->ObjectIdEdit(), QString());
    m_boxes.Clear();
    ClickRow(1);
    EXPECT_TRUE(RefusedOnce(kObjectIdRequired, Detail()->ObjectIdEdit()));
    EXPECT_EQ(Page()->Current(), pMail);
    EXPECT_EQ(Q(pMail->m_lxsObjectId), "Lexvan.Mailer");
    m_boxes.Clear();
    EXPECT_FALSE(Save());
    EXPECT_TRUE(RefusedOnce(kObjectIdRequired, Detail()->ObjectIdEdit()));
    Type(Detail()->ObjectIdEdit(), QStringLiteral("Lexvan.Mailer"));
    m_boxes.Clear();
    ClickRow(1);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(Page()->Current(), pArchive);
    EXPECT_EQ(Detail()->NameEdit()->text(), "Archive");
    EXPECT_EQ(Q(pMail->m_lxsName), "Mailer");
}

TEST_F(ConfigHandlersTest, TheCookieResetRadiosFollowTheCheckBoxAndSavingWritesBeginEndOrNothing)
{
    CServerConfig* pConfig = AddConfig(u"Main");
    const struct {
        const char16_t* pszStored;
        bool bChecked;
        bool bEnd;
        const char16_t* pszSaved; // saved again unchanged
    } aCases[] = {
        {u"", false, false, u""},       {u"Begin", true, false, u"Begin"}, {u"End", true, true, u"End"},
        {u"end", true, true, u"End"},   {u"BEGIN", true, false, u"Begin"},
    };
    for (const auto& c : aCases)
        AddHandler(pConfig, c.pszStored)->m_lxsCookieReset = CLXString(c.pszStored[0] != 0 ? c.pszStored : u"");
    // (Each handler is named by its text; the first, unnamed, gets a name.)
    pConfig->m_apHandlers[0]->m_lxsName = CLXString(u"none");
    ASSERT_TRUE(Open(CONFIG_TAB_HANDLERS));
    for (int i = 0; i < static_cast<int>(std::size(aCases)); i++) {
        const auto& c = aCases[i];
        SCOPED_TRACE(i);
        ClickRow(i);
        ASSERT_EQ(Page()->Current(), pConfig->m_apHandlers[static_cast<ULONG>(i)]);
        EXPECT_EQ(Detail()->ResetCookieCheck()->isChecked(), c.bChecked);
        EXPECT_EQ(Detail()->EndRadio()->isChecked(), c.bEnd);
        EXPECT_EQ(Detail()->BeginRadio()->isChecked(), !c.bEnd);
        EXPECT_EQ(Detail()->BeginRadio()->isEnabled(), c.bChecked);
        EXPECT_EQ(Detail()->EndRadio()->isEnabled(), c.bChecked);
        ASSERT_TRUE(Save());
        EXPECT_EQ(Page()->Current()->m_lxsCookieReset, CLXString(c.pszSaved));
    }

    // Unchecking disables both radios and moves the focus off them; saving stores nothing;
    // checking again with End chosen stores "End".
    ClickRow(2);
    Detail()->EndRadio()->setFocus();
    Click(Detail()->ResetCookieCheck());
    EXPECT_FALSE(Detail()->BeginRadio()->isEnabled());
    EXPECT_FALSE(Detail()->EndRadio()->isEnabled());
    EXPECT_TRUE(Detail()->ResetCookieCheck()->hasFocus());
    EXPECT_EQ(Page()->Current()->m_lxsCookieReset, CLXString(u"End")) << "stored by the next save only";
    ASSERT_TRUE(Save());
    EXPECT_TRUE(Page()->Current()->m_lxsCookieReset.IsEmpty());
    Click(Detail()->ResetCookieCheck());
    EXPECT_TRUE(Detail()->EndRadio()->isEnabled());
    EXPECT_TRUE(Detail()->EndRadio()->isChecked());
    ASSERT_TRUE(Save());
    EXPECT_EQ(Page()->Current()->m_lxsCookieReset, CLXString(u"End"));
    Click(Detail()->BeginRadio());
    ASSERT_TRUE(Save());
    EXPECT_EQ(Page()->Current()->m_lxsCookieReset, CLXString(u"Begin"));
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConfigHandlersTest, TheMessageKeysViewTakesTheEditButtonsRoomAndStoresTheTickedKeys)
{
    for (const auto& key : {std::pair{u"k1", u"first"}, std::pair{u"k2", u"second"}, std::pair{u"k3", u"third"}}) {
        m_pDoc->m_alxsKeys.Add(CLXString(key.first));
        m_pDoc->m_alxsDescriptions.Add(CLXString(key.second));
    }
    CServerConfig* pConfig = AddConfig(u"Main");
    CMessageHandlerConfig* pHandler = AddHandler(pConfig, u"Mail");
    pHandler->m_alxsKeys.Add(CLXString(u"k2"));
    pHandler->m_alxsKeys.Add(CLXString(u"gone")); // no longer a key of the workspace
    CMessageHandlerConfig* pOther = AddHandler(pConfig, u"Archive");
    pOther->m_alxsKeys.Add(CLXString(u"k3"));
    ASSERT_TRUE(Open(CONFIG_TAB_HANDLERS));
    ASSERT_EQ(ViewTab(), PAGE_FILTER);
    CAustralianList& keys = Detail()->m_listAustralians;
    QApplication::processEvents();
    const int cyFilter = Detail()->m_listFilter.height();
    EXPECT_TRUE(Detail()->EditButton()->isVisible());

    // Alt+K from the name field: the keys view, the list grown over the hidden Edit button.
    Detail()->NameEdit()->setFocus();
    Press(Qt::Key_K, Qt::AltModifier);
    ASSERT_EQ(ViewTab(), PAGE_KEYS);
    QApplication::processEvents();
    EXPECT_FALSE(Detail()->EditButton()->isVisible());
    EXPECT_TRUE(keys.isVisible());
    EXPECT_FALSE(Detail()->m_listFilter.isVisible());
    EXPECT_GT(keys.height(), cyFilter);
    EXPECT_TRUE(keys.hasFocus());
    ASSERT_EQ(keys.GetItemCount(), 3);
    EXPECT_EQ(keys.GetItemText(1, 1), "second");
    const std::vector<int> aShown = {keys.GetCheck(0), keys.GetCheck(1), keys.GetCheck(2)};
    EXPECT_EQ(aShown, (std::vector<int>{LXCHECK_UNCHECKED, LXCHECK_CHECKED, LXCHECK_UNCHECKED}));

    // The user ticks k1 and k3 (Space on the row) and unticks k2; Ctrl+PgUp leaves the view,
    // which stores exactly the two, and drops the key the workspace no longer has.
    for (int iRow : {0, 1, 2}) {
        keys.SetItemState(iRow, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
        QTest::keyClick(&keys, Qt::Key_Space);
    }
    EXPECT_EQ(pHandler->m_alxsKeys.GetSize(), 2u) << "stored when the view is left, not before";
    Press(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(ViewTab(), PAGE_RETRIES);
    ASSERT_EQ(pHandler->m_alxsKeys.GetSize(), 2u);
    EXPECT_EQ(pHandler->m_alxsKeys[0], CLXString(u"k1"));
    EXPECT_EQ(pHandler->m_alxsKeys[1], CLXString(u"k3"));
    QApplication::processEvents();
    EXPECT_TRUE(Detail()->EditButton()->isVisible());
    EXPECT_EQ(Detail()->m_listRetries.height(), cyFilter);

    // Back on the keys (Ctrl+PgDn), another handler is shown in the same view with its own
    // ticks, the keys of the one left stored first; Ctrl+PgDn on the keys wraps to Filter.
    Press(Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_EQ(ViewTab(), PAGE_KEYS);
    keys.SetItemState(1, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    QTest::keyClick(&keys, Qt::Key_Space); // k2 too
    ClickRow(1);
    ASSERT_EQ(Page()->Current(), pOther);
    EXPECT_EQ(ViewTab(), PAGE_KEYS);
    EXPECT_EQ(pHandler->m_alxsKeys.GetSize(), 3u);
    EXPECT_EQ(keys.GetCheck(0), LXCHECK_UNCHECKED);
    EXPECT_EQ(keys.GetCheck(2), LXCHECK_CHECKED);
    // Edit has no task here (its button is hidden): a beep.
    Detail()->OnEdit();
    EXPECT_EQ(m_boxes.Beeps(), std::vector<UINT>{MB_OK});
    keys.setFocus();
    Press(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(ViewTab(), PAGE_FILTER);
    EXPECT_TRUE(Detail()->m_listFilter.hasFocus());
    // Alt+H and Alt+L pick their views.
    Press(Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(ViewTab(), PAGE_RETRIES);
    EXPECT_TRUE(Detail()->m_listRetries.hasFocus());
    Press(Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(ViewTab(), PAGE_FILTER);
    EXPECT_EQ(m_pDlg->GetTabControl()->GetCurSel(), CONFIG_TAB_HANDLERS);
    EXPECT_EQ(m_pDoc->m_aConfigs.GetSize(), 1u) << "Alt+L is the view's, not the editor's Delete";
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConfigHandlersTest, EditOpensTheFilterEditorOrTheRetryDialogOnTheHandlersOwn)
{
    CSelector* pErrors = AddSelector(u"Errors", 7);
    CServerConfig* pConfig = AddConfig(u"Main");
    CMessageHandlerConfig* pHandler = AddHandler(pConfig, u"Mail");
    pHandler->m_rs.Add(Step(3, 60000, 1));
    ASSERT_TRUE(Open(CONFIG_TAB_HANDLERS));
    CFilterList& filterView = Detail()->m_listFilter;
    EXPECT_EQ(filterView.GetItemCount(), 0);
    EXPECT_EQ(filterView.GetColumnHeading(0), "Exclusion Filter");

    // The filter editor on the handler's filter, titled with its name: Cancel keeps the
    // filter, OK with the selector checked stores it and shows it with its check, which the
    // user cannot change here.
    for (const bool bOK : {false, true}) {
        SCOPED_TRACE(bOK);
        QString strTitle;
        CShowWatcher<CFilterDlg> watcher([&strTitle, bOK](CFilterDlg* pFilterDlg) {
            strTitle = pFilterDlg->windowTitle();
            pFilterDlg->InclusionRadio()->click();
            pFilterDlg->m_list.SetCheck(0, FILTER_CHECK_MAIN);
            if (bOK)
                QTest::mouseClick(pFilterDlg->OkButton(), Qt::LeftButton);
            if (pFilterDlg->isVisible()) {
                EXPECT_FALSE(bOK) << "OK was refused";
                pFilterDlg->reject();
            }
        });
        Click(Detail()->EditButton());
        EXPECT_EQ(strTitle, "Create / Edit / Choose Selectors to Build a Filter for Message Handler 'Mail'");
        EXPECT_EQ(pHandler->m_filter.m_blInclusion, bOK ? TRUE : FALSE);
        EXPECT_EQ(pHandler->m_filter.m_asMain.GetSize(), bOK ? 1u : 0u);
        EXPECT_EQ(filterView.GetItemCount(), bOK ? 1 : 0);
    }
    ASSERT_EQ(pHandler->m_filter.m_asMain.GetSize(), 1u);
    EXPECT_EQ(pHandler->m_filter.m_asMain[0], pErrors);
    EXPECT_EQ(filterView.GetColumnHeading(0), "Inclusion Filter");
    EXPECT_EQ(filterView.GetCheck(0), LXCHECK_CHECKED);
    filterView.ToggleCheck(0);
    EXPECT_EQ(filterView.GetCheck(0), LXCHECK_CHECKED);

    // The retry dialog on a copy of the schedule: Cancel leaves the schedule, OK replaces it.
    Press(Qt::Key_H, Qt::AltModifier);
    ASSERT_EQ(ViewTab(), PAGE_RETRIES);
    EXPECT_EQ(Detail()->m_listRetries.GetItemCount(), 1);
    for (const int nResult : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(nResult);
        bool bGotCopy = false;
        CShowWatcher<CRetryDlg> watcher([&bGotCopy, pHandler, nResult](CRetryDlg* pRetryDlg) {
            bGotCopy = pRetryDlg->m_rs.GetSize() == 1 && pRetryDlg->m_rs[0] == pHandler->m_rs[0];
            pRetryDlg->m_rs.RemoveAll();
            pRetryDlg->m_rs.Add(Step(5, 120000, 2));
            pRetryDlg->m_rs.Add(Step(0, 600000, 0));
            EXPECT_EQ(pHandler->m_rs.GetSize(), 1u) << "the dialog has a copy";
            pRetryDlg->EndDialog(nResult);
        });
        Click(Detail()->EditButton());
        EXPECT_TRUE(bGotCopy);
    }
    ASSERT_EQ(pHandler->m_rs.GetSize(), 2u);
    EXPECT_EQ(pHandler->m_rs[0], Step(5, 120000, 2));
    EXPECT_EQ(Detail()->m_listRetries.GetItemCount(), 2);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConfigHandlersTest, TheFilterAndKeysEditedOnThePageAreWhatTheConfigurationRecordHolds)
{
    m_pDoc->m_alxsKeys.Add(CLXString(u"billing"));
    m_pDoc->m_alxsDescriptions.Add(CLXString(u"the billing run"));
    m_pDoc->m_alxsKeys.Add(CLXString(u"audit"));
    m_pDoc->m_alxsDescriptions.Add(CLXString(u""));
    AddSelector(u"PID 7", 7);
    AddSelector(u"PID 9", 9);
    CServerConfig* pConfig = AddConfig(u"Main");
    ASSERT_TRUE(Open(CONFIG_TAB_HANDLERS));
    Click(Page()->NewButton());
    Type(Detail()->ObjectIdEdit(), QStringLiteral("Lexvan.SampleHandler"));
    Type(Detail()->InitStringEdit(), QStringLiteral("/tmp/out.txt"));
    Click(Detail()->ResetCookieCheck());
    // The filter: PID 9 in the main list, PID 7 an exception.
    CShowWatcher<CFilterDlg> watcher([](CFilterDlg* pFilterDlg) {
        pFilterDlg->InclusionRadio()->click();
        pFilterDlg->m_list.SetCheck(0, FILTER_CHECK_EXCEPT);
        pFilterDlg->m_list.SetCheck(1, FILTER_CHECK_MAIN);
        ClickOK(pFilterDlg, pFilterDlg->OkButton());
    });
    Click(Detail()->EditButton());
    // The key "audit" ticked.
    Press(Qt::Key_K, Qt::AltModifier);
    CAustralianList& keys = Detail()->m_listAustralians;
    keys.SetItemState(1, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    QTest::keyClick(&keys, Qt::Key_Space);
    // Closing the editor saves the page (on its keys view).
    QTest::mouseClick(m_pDlg->CloseButton(), Qt::LeftButton);
    ASSERT_FALSE(m_pDlg->isVisible());
    EXPECT_TRUE(m_boxes.Boxes().empty());

    // The record the server reads, written by the configuration's own writer, read back.
    const CServerConfig read = ThroughTheRecord(*pConfig);
    ASSERT_EQ(read.m_apHandlers.GetSize(), 1u);
    const CMessageHandlerConfig& handler = *read.m_apHandlers[0];
    EXPECT_EQ(Q(handler.m_lxsName), "Message Handler 1");
    EXPECT_EQ(Q(handler.m_lxsObjectId), "Lexvan.SampleHandler");
    EXPECT_EQ(Q(handler.m_lxsInitString), "/tmp/out.txt");
    EXPECT_EQ(Q(handler.m_lxsCookieReset), "Begin");
    EXPECT_TRUE(handler.m_filter.m_blInclusion);
    ASSERT_EQ(handler.m_filter.m_asMain.GetSize(), 1u);
    EXPECT_EQ(handler.m_filter.m_asMain[0]->m_ulPID, 9u);
    ASSERT_EQ(handler.m_filter.m_asExcept.GetSize(), 1u);
    EXPECT_EQ(handler.m_filter.m_asExcept[0]->m_ulPID, 7u);
    ASSERT_EQ(handler.m_alxsKeys.GetSize(), 1u);
    EXPECT_EQ(handler.m_alxsKeys[0], CLXString(u"audit"));
    EXPECT_EQ(read.m_aSelectors.GetSize(), 2u) << "the record's own master list: the handler's two selectors";
}
