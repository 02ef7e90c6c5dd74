// The configuration editor's Forwarders page and its detail page, driven through their own
// widgets in a real editor over a workspace of the running viewer, offscreen: the default and
// copied names and port, the address and port refusals (numbers never wrapped from beyond 32
// bits), the two views with their keys and Edit, the forwarder's filter as the configuration
// record holds it, and the cookie-reset texts both pages store as the upload confirms them.
#include "core/ForwarderConfig.h"
#include "core/MasterSelectors.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxCodes.h"
#include "support/RecordTestSupport.h"
#include "viewer/ConfigFwdsPage.h"
#include "viewer/ConfigGeneralPage.h"
#include "viewer/ConfigMHsPage.h"
#include "viewer/FilterDlg.h"
#include "viewer/FilterList.h"
#include "viewer/FwdPage.h"
#include "viewer/LXConnection.h"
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

constexpr UINT kAddressRequired = 5108;

class ConfigForwardersTest : public ConfigItemsFixture<CConfigFwdsPage, CFwdPage, CONFIG_TAB_FORWARDERS> {
protected:
    CForwarderConfig* AddForwarder(CServerConfig* pConfig, const char16_t* pszName)
    {
        auto* pForwarder = new CForwarderConfig;
        pForwarder->m_lxsName = CLXString(pszName);
        pForwarder->m_lxsAddress = CLXString(u"127.0.0.1");
        pConfig->m_apForwarders.Add(pForwarder);
        return pForwarder;
    }
};

} // namespace

TEST_F(ConfigForwardersTest, NewAndCopyTakeTheNextFreeMessageServerNameAndTheDefaultPort)
{
    CServerConfig* pConfig = AddConfig(u"Main");
    ASSERT_TRUE(Open(CONFIG_TAB_FORWARDERS));
    EXPECT_TRUE(Page()->NoSelectionStatic()->isVisible());
    EXPECT_FALSE(Page()->CopyButton()->isEnabled());
    EXPECT_FALSE(Page()->DeleteButton()->isEnabled());

    Click(Page()->NewButton());
    ASSERT_EQ(pConfig->m_apForwarders.GetSize(), 1u);
    CForwarderConfig* pFirst = pConfig->m_apForwarders[0];
    EXPECT_EQ(Q(pFirst->m_lxsName), "Message Server 1");
    EXPECT_EQ(pFirst->m_ulPort, 54022u);
    EXPECT_EQ(Detail()->PortEdit()->text(), "54022");
    EXPECT_TRUE(Detail()->NameEdit()->hasFocus());
    EXPECT_EQ(Detail()->NameEdit()->selectedText(), "Message Server 1");
    EXPECT_TRUE(Detail()->EditButton()->isVisible());
    EXPECT_EQ(Detail()->GetTabControl()->GetPageCount(), 2);

    // New first stores the forwarder shown: an empty address is refused, nothing is made.
    Click(Page()->NewButton());
    EXPECT_TRUE(RefusedOnce(kAddressRequired, Detail()->AddressEdit()));
    EXPECT_EQ(m_boxes.Boxes()[0].nIcon, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(pConfig->m_apForwarders.GetSize(), 1u);
    m_boxes.Clear();

    // A copy is "Message Server 2" with the copied forwarder's fields.
    Type(Detail()->AddressEdit(), QStringLiteral("logs.example"));
    Type(Detail()->PortEdit(), QStringLiteral("7100"));
    Click(Page()->CopyButton());
    EXPECT_TRUE(m_boxes.Boxes().empty());
    ASSERT_EQ(pConfig->m_apForwarders.GetSize(), 2u);
    const CForwarderConfig* pCopy = pConfig->m_apForwarders[1];
    EXPECT_EQ(Q(pCopy->m_lxsName), "Message Server 2");
    EXPECT_EQ(Q(pCopy->m_lxsAddress), "logs.example");
    EXPECT_EQ(pCopy->m_ulPort, 7100u);
    EXPECT_EQ(Page()->Current(), pCopy);
    EXPECT_EQ(Detail()->NameEdit()->text(), "Message Server 2");

    // A renamed first one frees its number: the next copy takes 1; a copy of a forwarder with
    // a name of its own is named by the pattern too.
    ClickRow(0);
    Type(Detail()->NameEdit(), QStringLiteral("Upstream"));
    Click(Page()->CopyButton());
    EXPECT_TRUE(m_boxes.Boxes().empty());
    ASSERT_EQ(pConfig->m_apForwarders.GetSize(), 3u);
    EXPECT_EQ(Q(pFirst->m_lxsName), "Upstream");
    EXPECT_EQ(Q(pConfig->m_apForwarders[2]->m_lxsName), "Message Server 1");
    EXPECT_EQ(Page()->m_listFwds.GetItemText(0, 0), "Upstream");
    Click(Page()->CopyButton());
    EXPECT_EQ(Q(pConfig->m_apForwarders[3]->m_lxsName), "Message Server 3");

    // Deleting down to none shows "No selection" and disables Copy and Delete.
    for (int i = 0; i < 4; i++)
        Click(Page()->DeleteButton());
    EXPECT_EQ(pConfig->m_apForwarders.GetSize(), 0u);
    EXPECT_TRUE(Page()->NoSelectionStatic()->isVisible());
    EXPECT_FALSE(Detail()->isVisible());
    EXPECT_FALSE(Page()->CopyButton()->isEnabled());
    EXPECT_FALSE(Page()->DeleteButton()->isEnabled());
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConfigForwardersTest, TheFieldsAreStoredAndTheAddressAndPortAreCheckedInTheirOrder)
{
    CServerConfig* pConfig = AddConfig(u"Main");
    CForwarderConfig* pForwarder = AddForwarder(pConfig, u"Upstream");
    pForwarder->m_lxsDescription = CLXString(u"the other site");
    pForwarder->m_ulPort = 7100;
    AddForwarder(pConfig, u"Backup");
    ASSERT_TRUE(Open(CONFIG_TAB_FORWARDERS));
    ASSERT_EQ(Page()->Current(), pForwarder);
    EXPECT_EQ(Detail()->NameEdit()->text(), "Upstream");
    EXPECT_EQ(Detail()->DescriptionEdit()->text(), "the other site");
    EXPECT_EQ(Detail()->AddressEdit()->text(), "127.0.0.1");
    EXPECT_EQ(Detail()->PortEdit()->text(), "7100");

    Type(Detail()->DescriptionEdit(), QStringLiteral("night copy"));
    Type(Detail()->AddressEdit(), QStringLiteral("logs.example"));
    Click(Detail()->ResetCookieCheck());
    Click(Detail()->EndRadio());
    ASSERT_TRUE(Save());
    EXPECT_EQ(Q(pForwarder->m_lxsDescription), "night copy");
    EXPECT_EQ(Q(pForwarder->m_lxsAddress), "logs.example");
    EXPECT_EQ(Q(pForwarder->m_lxsCookieReset), "End");

    const struct {
        const char* pszPort;
        UINT nBox; // 0: accepted
        const char* pszText;
    } aPorts[] = {
        {"0", AFX_IDP_PARSE_INT_RANGE, "Please enter an integer between 1 and 65535."},
        {"1", 0, nullptr},
        {"65535", 0, nullptr},
        {"65536", AFX_IDP_PARSE_INT_RANGE, "Please enter an integer between 1 and 65535."},
        // 2^32 + 1 would wrap to port 1.
        {"4294967297", AFX_IDP_PARSE_UINT, "Please enter a positive integer."},
        {"-1", AFX_IDP_PARSE_UINT, "Please enter a positive integer."},
        {"", AFX_IDP_PARSE_UINT, "Please enter a positive integer."},
        {"80x", AFX_IDP_PARSE_UINT, "Please enter a positive integer."},
        {" 8080 ", 0, nullptr},
    };
    for (const auto& c : aPorts) {
        SCOPED_TRACE(c.pszPort);
        const ULONG ulBefore = pForwarder->m_ulPort;
        m_boxes.Clear();
        Type(Detail()->PortEdit(), QString::fromLatin1(c.pszPort));
        if (c.nBox == 0) {
            EXPECT_TRUE(Save());
            EXPECT_TRUE(m_boxes.Boxes().empty());
            EXPECT_EQ(pForwarder->m_ulPort, QString::fromLatin1(c.pszPort).trimmed().toULong());
            continue;
        }
        // Refused when another forwarder is chosen too: the forwarder stays current.
        ClickRow(1);
        EXPECT_TRUE(RefusedOnce(c.nBox, Detail()->PortEdit()));
        EXPECT_EQ(Page()->Current(), pForwarder);
        EXPECT_EQ(pForwarder->m_ulPort, ulBefore);
        if (!m_boxes.Boxes().empty()) {
            EXPECT_TRUE(m_boxes.Boxes()[0].strText.endsWith(QString::fromLatin1(c.pszText)))
                << m_boxes.Boxes()[0].strText.toStdString();
        }
        Type(Detail()->PortEdit(), QString::number(ulBefore));
    }

    // The name comes first, then the address, then the port: only the first refusal's box,
    // and the description is not stored.
    Type(Detail()->DescriptionEdit(), QStringLiteral("not stored"));
    Type(Detail()->AddressEdit(), QString());
    Type(Detail()->PortEdit(), QStringLiteral("0"));
    m_boxes.Clear();
    EXPECT_FALSE(Save());
    EXPECT_TRUE(RefusedOnce(kAddressRequired, Detail()->AddressEdit()));
    EXPECT_EQ(m_boxes.Boxes()[0].strText,
              "Notification # 5108:\n\nPlease enter a machine name or IP address to identify the server to connect "
              "to.\nPress F1 for help.");
    Type(Detail()->NameEdit(), QStringLiteral("Backup"));
    m_boxes.Clear();
    EXPECT_FALSE(Save());
    EXPECT_TRUE(RefusedOnce(5027, Detail()->NameEdit()));
    EXPECT_EQ(Q(pForwarder->m_lxsDescription), "night copy");
    EXPECT_EQ(Q(pForwarder->m_lxsName), "Upstream");
}

TEST_F(ConfigForwardersTest, TheTwoViewsTheirKeysAndEdit)
{
    AddSelector(u"Errors", 7);
    CServerConfig* pConfig = AddConfig(u"Main");
    CForwarderConfig* pForwarder = AddForwarder(pConfig, u"Upstream");
    pForwarder->m_rs.Add(Step(3, 60000, 1));
    CForwarderConfig* pOther = AddForwarder(pConfig, u"Backup");
    ASSERT_TRUE(Open(CONFIG_TAB_FORWARDERS));
    ASSERT_EQ(ViewTab(), PAGE_FILTER);
    QApplication::processEvents();
    const int cyList = Detail()->m_listFilter.height();

    // Alt+H: the schedule, the list keeping its size, Edit still there.
    Detail()->NameEdit()->setFocus();
    Press(Qt::Key_H, Qt::AltModifier);
    ASSERT_EQ(ViewTab(), PAGE_RETRIES);
    QApplication::processEvents();
    EXPECT_TRUE(Detail()->m_listRetries.hasFocus());
    EXPECT_EQ(Detail()->m_listRetries.GetItemCount(), 1);
    EXPECT_EQ(Detail()->m_listRetries.height(), cyList);
    EXPECT_TRUE(Detail()->EditButton()->isVisible());

    // Edit: the retry dialog on a copy; Cancel leaves the schedule, OK replaces it.
    for (const int nResult : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(nResult);
        CShowWatcher<CRetryDlg> watcher([nResult](CRetryDlg* pRetryDlg) {
            pRetryDlg->m_rs.RemoveAll();
            pRetryDlg->m_rs.Add(Step(0, 300000, 2));
            pRetryDlg->EndDialog(nResult);
        });
        Click(Detail()->EditButton());
        ASSERT_EQ(pForwarder->m_rs.GetSize(), 1u);
        EXPECT_EQ(pForwarder->m_rs[0], nResult == IDOK ? Step(0, 300000, 2) : Step(3, 60000, 1));
    }

    // Through the dialog's own buttons: the one step deleted, OK.
    CShowWatcher<CRetryDlg> realWatcher([](CRetryDlg* pRetryDlg) {
        QTest::mouseClick(pRetryDlg->DeleteButton(), Qt::LeftButton);
        ClickOK(pRetryDlg, pRetryDlg->OkButton());
    });
    Click(Detail()->EditButton());
    EXPECT_EQ(pForwarder->m_rs.GetSize(), 0u);
    EXPECT_EQ(Detail()->m_listRetries.GetItemCount(), 0);

    // The view survives a change of forwarder; Ctrl+PgDn on it wraps to Filter, Alt+L too.
    ClickRow(1);
    ASSERT_EQ(Page()->Current(), pOther);
    EXPECT_EQ(ViewTab(), PAGE_RETRIES);
    EXPECT_EQ(Detail()->m_listRetries.GetItemCount(), 0);
    Press(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(ViewTab(), PAGE_FILTER);
    Press(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(ViewTab(), PAGE_RETRIES);
    Press(Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(ViewTab(), PAGE_FILTER);
    EXPECT_TRUE(Detail()->m_listFilter.hasFocus());

    // Edit on the Filter view: the filter editor titled with the forwarder's name.
    QString strTitle;
    CShowWatcher<CFilterDlg> watcher([&strTitle](CFilterDlg* pFilterDlg) {
        strTitle = pFilterDlg->windowTitle();
        pFilterDlg->m_list.SetCheck(0, FILTER_CHECK_MAIN);
        ClickOK(pFilterDlg, pFilterDlg->OkButton());
    });
    Click(Detail()->EditButton());
    EXPECT_EQ(strTitle, "Create / Edit / Choose Selectors to Build a Filter for Forwarder 'Backup'");
    EXPECT_EQ(pOther->m_filter.m_asMain.GetSize(), 1u);
    EXPECT_FALSE(pOther->m_filter.m_blInclusion);
    EXPECT_EQ(Detail()->m_listFilter.GetItemCount(), 1);
    EXPECT_EQ(Detail()->m_listFilter.GetColumnHeading(0), "Exclusion Filter");
    EXPECT_EQ(Detail()->m_listFilter.GetCheck(0), LXCHECK_CHECKED);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConfigForwardersTest, TheFilterEditedOnThePageIsWhatTheConfigurationRecordHolds)
{
    AddSelector(u"PID 7", 7);
    AddSelector(u"PID 9", 9);
    CServerConfig* pConfig = AddConfig(u"Main");
    ASSERT_TRUE(Open(CONFIG_TAB_FORWARDERS));
    Click(Page()->NewButton());
    Type(Detail()->AddressEdit(), QStringLiteral("127.0.0.1"));
    Type(Detail()->PortEdit(), QStringLiteral("54100"));
    CShowWatcher<CFilterDlg> watcher([](CFilterDlg* pFilterDlg) {
        pFilterDlg->InclusionRadio()->click();
        pFilterDlg->m_list.SetCheck(0, FILTER_CHECK_MAIN);
        pFilterDlg->m_list.SetCheck(1, FILTER_CHECK_MAIN);
        ClickOK(pFilterDlg, pFilterDlg->OkButton());
    });
    Click(Detail()->EditButton());
    QTest::mouseClick(m_pDlg->CloseButton(), Qt::LeftButton);
    ASSERT_FALSE(m_pDlg->isVisible());
    EXPECT_TRUE(m_boxes.Boxes().empty());

    const CServerConfig read = ThroughTheRecord(*pConfig);
    ASSERT_EQ(read.m_apForwarders.GetSize(), 1u);
    const CForwarderConfig& forwarder = *read.m_apForwarders[0];
    EXPECT_EQ(Q(forwarder.m_lxsName), "Message Server 1");
    EXPECT_EQ(Q(forwarder.m_lxsAddress), "127.0.0.1");
    EXPECT_EQ(forwarder.m_ulPort, 54100u);
    EXPECT_TRUE(forwarder.m_lxsCookieReset.IsEmpty());
    EXPECT_TRUE(forwarder.m_filter.m_blInclusion);
    ASSERT_EQ(forwarder.m_filter.m_asMain.GetSize(), 2u);
    EXPECT_EQ(forwarder.m_filter.m_asMain[0]->m_ulPID, 7u);
    EXPECT_EQ(forwarder.m_filter.m_asMain[1]->m_ulPID, 9u);
    EXPECT_EQ(forwarder.m_filter.m_asExcept.GetSize(), 0u);
}

TEST_F(ConfigForwardersTest, TheCookieResetsTickedOnBothPagesAreWhatTheUploadConfirmsAndSends)
{
    CServerConfig* pConfig = AddConfig(u"Main");
    auto* pHandler = new CMessageHandlerConfig;
    pHandler->m_lxsName = CLXString(u"Mail");
    pHandler->m_lxsObjectId = CLXString(u"Lexvan.SampleHandler");
    pHandler->m_lxsCookieReset = CLXString(u"end"); // as a hand-made workspace may have it
    pConfig->m_apHandlers.Add(pHandler);
    auto* pQuiet = new CMessageHandlerConfig;
    pQuiet->m_lxsName = CLXString(u"Quiet");
    pQuiet->m_lxsObjectId = CLXString(u"Lexvan.SampleHandler");
    pConfig->m_apHandlers.Add(pQuiet);
    CForwarderConfig* pForwarder = AddForwarder(pConfig, u"Upstream");
    m_pDoc->m_aConnections.Add(new CLXConnection(u"Target", u"127.0.0.1", 1));
    ASSERT_TRUE(Open(CONFIG_TAB_HANDLERS));

    // The handler's text read back as End and stored as the server reads it; the forwarder's
    // reset ticked on its page, from Begin.
    auto* pHandlers = static_cast<CConfigMHsPage*>(m_pDlg->m_apDlgs[CONFIG_TAB_HANDLERS]);
    EXPECT_TRUE(pHandlers->GetDetail()->ResetCookieCheck()->isChecked());
    EXPECT_TRUE(pHandlers->GetDetail()->EndRadio()->isChecked());
    ASSERT_TRUE(SelectTab(CONFIG_TAB_FORWARDERS));
    EXPECT_EQ(Q(pHandler->m_lxsCookieReset), "End");
    EXPECT_FALSE(Detail()->BeginRadio()->isEnabled());
    Click(Detail()->ResetCookieCheck());
    EXPECT_TRUE(Detail()->BeginRadio()->isChecked());

    // Upload asks about exactly the two, by name, and Cancel sends nothing.
    ASSERT_TRUE(SelectTab(CONFIG_TAB_GENERAL));
    EXPECT_EQ(Q(pForwarder->m_lxsCookieReset), "Begin");
    auto* pGeneral = static_cast<CConfigGeneralPage*>(m_pDlg->m_apDlgs[CONFIG_TAB_GENERAL]);
    pGeneral->m_listConnections.ToggleCheck(0);
    m_boxes.Answer(IDCANCEL);
    Click(pGeneral->UploadButton());
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].strText,
              "Notification # 5040:\n\nThe configuration change will reset the cookies for the listed message "
              "handlers or forwarders.\n\n\tMail\n\tUpstream\n");
    EXPECT_EQ(pGeneral->m_acc.GetSize(), 0u);

    // What an upload would send: the record holds the two texts as stored.
    const CServerConfig read = ThroughTheRecord(*pConfig);
    ASSERT_EQ(read.m_apHandlers.GetSize(), 2u);
    EXPECT_EQ(Q(read.m_apHandlers[0]->m_lxsCookieReset), "End");
    EXPECT_TRUE(read.m_apHandlers[1]->m_lxsCookieReset.IsEmpty());
    ASSERT_EQ(read.m_apForwarders.GetSize(), 1u);
    EXPECT_EQ(Q(read.m_apForwarders[0]->m_lxsCookieReset), "Begin");
}
