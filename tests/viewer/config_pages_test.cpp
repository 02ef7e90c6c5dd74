// The configuration editor's General and Settings pages, driven through their own widgets in a
// real editor over a workspace of the running viewer, offscreen: every field stored into the
// current configuration, the name rule's refusals, the restart choice against the restart
// bits, the numbers' ranges at their bounds (never wrapped from beyond 32 bits), the directory
// refusals and their order. Boxes go to the recorder; each test runs under a sandbox
// LEXVAN_ROOT of its own.
#include "core/ServerConfig.h"
#include "platform/qt/Edit.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/MultiDocTemplate.h"
#include "platform/qt/TabPageHost.h"
#include "support/TestRoot.h"
#include "viewer/ConfigDlg.h"
#include "viewer/ConfigGeneralPage.h"
#include "viewer/ConfigSettingsPage.h"
#include "viewer/LXDoc.h"
#include "viewer/LXListCtrl.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/ListControlStrings.h"
#include "viewer/QueryNameRule.h"

#include "ConfigEditorFixture.h"
#include "DialogDriving.h"
#include "TestViewerApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

// A page is stored when its tab is left, so the tests change tabs through Save() instead of
// calling the pages' own storing code. They add their configurations first, then call Open(), and
// only then use General(), Settings() or Save(), which all go through the open editor m_pDlg.
class ConfigPagesTest : public ConfigEditorFixture {
protected:
    ConfigPagesTest() : ConfigEditorFixture("lxviewer-cfgpages") {}

    // The editor over the workspace, shown and active, its first configuration current.
    ::testing::AssertionResult Open() { return ConfigEditorFixture::Open(CONFIG_TAB_GENERAL); }
    // The cast is unchecked, so slot 0 of m_apDlgs has to hold the General page and slot 1 the
    // Settings page. If the pages changed places, the tests would read through a pointer of the
    // wrong type instead of failing clearly.
    CConfigGeneralPage* General() const { return static_cast<CConfigGeneralPage*>(m_pDlg->m_apDlgs[0]); }
    CConfigSettingsPage* Settings() const { return static_cast<CConfigSettingsPage*>(m_pDlg->m_apDlgs[1]); }

    // Leaves the page shown for the other of the two, which saves it, and comes back; FALSE
    // when the page refused its fields and kept its tab.
    BOOL Save()
    {
        const int iTab = m_pDlg->GetTabControl()->GetCurSel();
        // This works for two tabs only: whatever is not the General tab goes to the General tab.
        const int iOther = iTab == CONFIG_TAB_GENERAL ? CONFIG_TAB_SETTINGS : CONFIG_TAB_GENERAL;
        // A refusal counts whether SetCurSel reports it or merely leaves the old tab current, so
        // both are looked at.
        if (!m_pDlg->GetTabControl()->SetCurSel(iOther) || m_pDlg->GetTabControl()->GetCurSel() != iOther)
            return FALSE;
        // Coming back leaves the other page, so that page's fields have to be acceptable as well.
        // A failure here is recorded, but Save() still returns TRUE because the page under test
        // did store its fields.
        EXPECT_TRUE(SelectTab(iTab));
        return TRUE;
    }
};

} // namespace

// ---- the General page ----------------------------------------------------------------------

TEST_F(ConfigPagesTest, TheGeneralPageShowsAndStoresNameDescriptionAndRestartKeepingTheOtherRestartBits)
{
    CServerConfig* pConfig = AddConfig(u"Main");
    pConfig->m_lxsDescription = CLXString(u"the night servers");
    // The bit 0x10 belongs to neither restart constant. It is set to show that the page changes
    // its own two bits and does not overwrite the whole value.
    pConfig->m_ulRestart = CONFIG_RESTART_SERVER | CONFIG_REBOOT_MACHINE | 0x10;
    AddConfig(u"Other");
    ASSERT_TRUE(Open());
    CConfigGeneralPage* pPage = General();
    // The pointer kept from AddConfig is compared with later, so the first configuration added has
    // to be the current one, at row 0 of the list.
    ASSERT_EQ(m_pDlg->Current(), pConfig);
    EXPECT_EQ(pPage->NameEdit()->text(), QStringLiteral("Main"));
    EXPECT_EQ(pPage->DescriptionEdit()->text(), QStringLiteral("the night servers"));
    // Both bits: reboot wins.
    EXPECT_FALSE(pPage->RestartButton(CONFIG_RESTART_CHOICE_NONE)->isChecked());
    EXPECT_FALSE(pPage->RestartButton(CONFIG_RESTART_CHOICE_SERVER)->isChecked());
    EXPECT_TRUE(pPage->RestartButton(CONFIG_RESTART_CHOICE_REBOOT)->isChecked());

    // Saving it as it stands keeps only bit 1 of the two, and the bits that are not the page's.
    ASSERT_TRUE(Save());
    EXPECT_EQ(pConfig->m_ulRestart, CONFIG_REBOOT_MACHINE | 0x10);
    // Coming back to the tab focuses the name with its text selected.
    EXPECT_TRUE(pPage->NameEdit()->hasFocus());
    EXPECT_EQ(pPage->NameEdit()->selectedText(), QStringLiteral("Main"));

    Type(pPage->NameEdit(), QStringLiteral("Renamed"));
    Type(pPage->DescriptionEdit(), QStringLiteral("day shift"));
    Click(pPage->RestartButton(CONFIG_RESTART_CHOICE_SERVER));
    ASSERT_TRUE(Save());
    EXPECT_EQ(Q(pConfig->m_lxsName), QStringLiteral("Renamed"));
    EXPECT_EQ(Q(pConfig->m_lxsDescription), QStringLiteral("day shift"));
    // Choosing the server restart has to clear the reboot bit left by the save before, not just
    // add its own, while 0x10 stays.
    EXPECT_EQ(pConfig->m_ulRestart, CONFIG_RESTART_SERVER | 0x10);
    // The list shows the name too, so storing a new name has to refresh row 0 as well as the
    // configuration.
    EXPECT_EQ(m_pDlg->m_listConfigs.GetItemText(0, 0), QStringLiteral("Renamed"));

    Click(pPage->RestartButton(CONFIG_RESTART_CHOICE_NONE));
    ASSERT_TRUE(Save());
    // With no restart chosen both bits go, and exactly the foreign bit remains.
    EXPECT_EQ(pConfig->m_ulRestart, 0x10u);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConfigPagesTest, TheRestartChoiceShownForEachPairOfBits)
{
    // The row with 0x4 has a value other than zero but neither restart bit, so the page must test
    // the two bits and not whether the value is zero. Both bits together are covered by the test
    // above.
    const struct {
        ULONG ulRestart;
        int iShown;
    } aCases[] = {
        {0, CONFIG_RESTART_CHOICE_NONE},
        {CONFIG_RESTART_SERVER, CONFIG_RESTART_CHOICE_SERVER},
        {CONFIG_REBOOT_MACHINE, CONFIG_RESTART_CHOICE_REBOOT},
        {0x4, CONFIG_RESTART_CHOICE_NONE},
    };
    // The configurations are added in table order before the editor opens, so row i of the list
    // belongs to aCases[i].
    for (const auto& c : aCases)
        AddConfig(u"Configuration")->m_ulRestart = c.ulRestart;
    ASSERT_TRUE(Open());
    for (int i = 0; i < static_cast<int>(std::size(aCases)); i++) {
        ASSERT_TRUE(m_pDlg->m_listConfigs.SetCurrent(i));
        // FALSE is the direction from the data to the controls: the page is filled from the
        // configuration just made current, and nothing is stored.
        General()->UpdateData(FALSE);
        // All three buttons are looked at, not just the expected one, so a second button left
        // checked fails too.
        for (int iChoice = 0; iChoice < 3; iChoice++)
            EXPECT_EQ(General()->RestartButton(iChoice)->isChecked(), iChoice == aCases[i].iShown)
                << "bits " << aCases[i].ulRestart << ", choice " << iChoice;
    }
}

TEST_F(ConfigPagesTest, TheNameRuleRefusesAnEmptyOrTakenNameAndAcceptsItsOwnOrAnotherCase)
{
    CServerConfig* pConfig = AddConfig(u"Main");
    AddConfig(u"Other");
    ASSERT_TRUE(Open());
    CConfigGeneralPage* pPage = General();
    // The cases run in order on one configuration, each starting from the name the one before
    // left. "other" passes beside the existing "Other", so the comparison respects case, and the
    // last "Main" then is a real rename back from "other", unlike the first, which is the
    // configuration's own name.
    const struct {
        const char* pszName;
        UINT nBox; // 0: accepted
    } aCases[] = {
        {"", IDP_OBJECT_NAME_REQUIRED},
        {"Other", IDP_OBJECT_NAME_NOT_UNIQUE},
        {"Main", 0},
        {"other", 0},
        {"Main", 0},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Taken before typing, so a refusal is measured against the stored name and not against
        // the text in the field.
        const QString strBefore = Q(pConfig->m_lxsName);
        // Without this the boxes of earlier cases would still be there, and Boxes()[0] would not
        // be this case's box.
        m_boxes.Clear();
        Type(pPage->NameEdit(), QString::fromLatin1(c.pszName));
        // A refused name leaves the description unstored too.
        Type(pPage->DescriptionEdit(), QStringLiteral("described as ") + QString::fromLatin1(c.pszName));
        if (c.nBox != 0) {
            EXPECT_FALSE(Save());
            EXPECT_TRUE(RefusedOnce(c.nBox, pPage->NameEdit()));
            EXPECT_EQ(m_boxes.Boxes()[0].nIcon, static_cast<UINT>(MB_ICONERROR));
            EXPECT_EQ(m_pDlg->GetTabControl()->GetCurSel(), CONFIG_TAB_GENERAL);
            EXPECT_EQ(Q(pConfig->m_lxsName), strBefore);
            EXPECT_NE(Q(pConfig->m_lxsDescription), pPage->DescriptionEdit()->text());
            // The list must not run ahead of the configuration: a refused name does not appear in
            // row 0 either.
            EXPECT_EQ(m_pDlg->m_listConfigs.GetItemText(0, 0), strBefore);
        } else {
            EXPECT_TRUE(Save());
            EXPECT_TRUE(m_boxes.Boxes().empty());
            EXPECT_EQ(Q(pConfig->m_lxsName), QString::fromLatin1(c.pszName));
            EXPECT_EQ(Q(pConfig->m_lxsDescription), pPage->DescriptionEdit()->text());
            EXPECT_EQ(m_pDlg->m_listConfigs.GetItemText(0, 0), QString::fromLatin1(c.pszName));
        }
    }
}

// ---- the Settings page ---------------------------------------------------------------------

TEST_F(ConfigPagesTest, TheSettingsPageShowsAndStoresEveryFieldAndTakesEmptyStarredFields)
{
    // Only the four text fields are set. The numbers keep the defaults of a new configuration,
    // which the table below reads from it.
    CServerConfig* pConfig = AddConfig(u"Main");
    pConfig->m_lxsServerName = CLXString(u"night");
    pConfig->m_lxsIPAddress = CLXString(u"127.0.0.1");
    pConfig->m_lxsCacheDir = CLXString(u"/var/cache/lexvan");
    pConfig->m_lxsIPCDir = CLXString(u"/run/lexvan");
    ASSERT_TRUE(Open());
    ASSERT_TRUE(SelectTab(CONFIG_TAB_SETTINGS));
    CConfigSettingsPage* pPage = Settings();
    EXPECT_TRUE(pPage->ServerNameEdit()->hasFocus());
    EXPECT_EQ(pPage->ServerNameEdit()->selectedText(), QStringLiteral("night"));

    // Pairs an edit with the text it must show on opening and the text typed over it.
    struct FIELD {
        CEdit* pEdit;
        QString strShown;
        QString strTyped;
    };
    // The number rows turn the defaults into strings here, before anything is typed or saved, so
    // strShown stays the old value. The nine typed values all differ, so two fields stored into
    // each other's place would be noticed.
    const FIELD aFields[] = {
        {pPage->ServerNameEdit(), QStringLiteral("night"), QStringLiteral("day server")},
        {pPage->IPAddressEdit(), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")},
        {pPage->CacheDirEdit(), QStringLiteral("/var/cache/lexvan"), QStringLiteral("/srv/cache")},
        {pPage->IPCDirEdit(), QStringLiteral("/run/lexvan"), QStringLiteral("/dev/shm/lx")},
        {pPage->IPCSizeEdit(), QString::number(pConfig->m_ulIPCBufferSize), QStringLiteral("20000")},
        {pPage->AvgMemEdit(), QString::number(pConfig->m_ulAvgMemSize), QStringLiteral("3000000")},
        {pPage->MaxMemEdit(), QString::number(pConfig->m_ulMaxMemSize), QStringLiteral("1000000")},
        {pPage->PortEdit(), QString::number(pConfig->m_ulPort), QStringLiteral("7100")},
        {pPage->StreamSizeEdit(), QString::number(pConfig->m_ulStreamSize), QStringLiteral("600000")},
    };
    for (const FIELD& field : aFields) {
        // Every edit is checked and then typed into, and one save afterwards stores all nine
        // together.
        EXPECT_EQ(field.pEdit->text(), field.strShown) << field.pEdit->objectName().toStdString();
        Type(field.pEdit, field.strTyped);
    }
    // No check relates two fields: an average above the maximum is taken.
    ASSERT_TRUE(Save());
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(Q(pConfig->m_lxsServerName), QStringLiteral("day server"));
    EXPECT_EQ(Q(pConfig->m_lxsIPAddress), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(Q(pConfig->m_lxsCacheDir), QStringLiteral("/srv/cache"));
    EXPECT_EQ(Q(pConfig->m_lxsIPCDir), QStringLiteral("/dev/shm/lx"));
    EXPECT_EQ(pConfig->m_ulIPCBufferSize, 20000u);
    // 3000000 lies within the average's own range of 500000 to 200000000, and 1000000 is the
    // lowest value the maximum takes, so each passes by itself although the pair is upside down.
    EXPECT_EQ(pConfig->m_ulAvgMemSize, 3000000u);
    EXPECT_EQ(pConfig->m_ulMaxMemSize, 1000000u);
    EXPECT_EQ(pConfig->m_ulPort, 7100u);
    EXPECT_EQ(pConfig->m_ulStreamSize, 600000u);

    // Only text fields are emptied. An empty number would be refused, and then this save could not
    // succeed.
    for (CEdit* pEdit : {pPage->ServerNameEdit(), pPage->IPAddressEdit(), pPage->CacheDirEdit(), pPage->IPCDirEdit()})
        Type(pEdit, QString());
    ASSERT_TRUE(Save());
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_TRUE(pConfig->m_lxsServerName.View().empty());
    EXPECT_TRUE(pConfig->m_lxsIPAddress.View().empty());
    EXPECT_TRUE(pConfig->m_lxsCacheDir.View().empty());
    EXPECT_TRUE(pConfig->m_lxsIPCDir.View().empty());

    // The server name takes at most 100 characters from the user.
    Type(pPage->ServerNameEdit(), QString(120, QChar(u'n')));
    // 120 characters are typed and the limit shows before any save, so it acts while typing and is
    // not a refusal on storing.
    EXPECT_EQ(pPage->ServerNameEdit()->text().size(), CONFIG_SERVER_NAME_MAX);
}

TEST_F(ConfigPagesTest, TheNumbersAreRefusedOutsideTheirRangesAndNeverWrappedFromBeyond32Bits)
{
    CServerConfig* pConfig = AddConfig(u"Main");
    ASSERT_TRUE(Open());
    ASSERT_TRUE(SelectTab(CONFIG_TAB_SETTINGS));
    CConfigSettingsPage* pPage = Settings();
    using EDIT = CEdit* (CConfigSettingsPage::*)() const;
    // Pointers to members let one loop drive all five number fields. A number that can be read but
    // lies outside the range gets the range box, as 65536 does. Text that is no unsigned 32-bit
    // number gets the parse box, as "-1", "1e6" and the empty text do.
    const struct {
        // The getter of the edit typed into, called on the page for each case.
        EDIT pEdit;
        // The member the page stores that edit into; the two have to match, or the case checks the
        // wrong field.
        ULONG CServerConfig::*pulStored;
        const char* pszText;
        UINT nBox; // 0: accepted
        // The bounds as the box words them, or nullptr where the text could not be read as a
        // number and the box names no bounds. Accepted cases have none either.
        const char* pszRange;
    } aCases[] = {
        {&CConfigSettingsPage::PortEdit, &CServerConfig::m_ulPort, "0", AFX_IDP_PARSE_INT_RANGE, "1 and 65535"},
        {&CConfigSettingsPage::PortEdit, &CServerConfig::m_ulPort, "1", 0, nullptr},
        {&CConfigSettingsPage::PortEdit, &CServerConfig::m_ulPort, "65535", 0, nullptr},
        {&CConfigSettingsPage::PortEdit, &CServerConfig::m_ulPort, "65536", AFX_IDP_PARSE_INT_RANGE, "1 and 65535"},
        // 2^32 + 7000 would wrap to a good port.
        {&CConfigSettingsPage::PortEdit, &CServerConfig::m_ulPort, "4294974296", AFX_IDP_PARSE_UINT, nullptr},
        {&CConfigSettingsPage::PortEdit, &CServerConfig::m_ulPort, "-1", AFX_IDP_PARSE_UINT, nullptr},
        {&CConfigSettingsPage::IPCSizeEdit, &CServerConfig::m_ulIPCBufferSize, "9999", AFX_IDP_PARSE_INT_RANGE,
         "10000 and 100000000"},
        {&CConfigSettingsPage::IPCSizeEdit, &CServerConfig::m_ulIPCBufferSize, "10000", 0, nullptr},
        {&CConfigSettingsPage::IPCSizeEdit, &CServerConfig::m_ulIPCBufferSize, "100000000", 0, nullptr},
        {&CConfigSettingsPage::IPCSizeEdit, &CServerConfig::m_ulIPCBufferSize, "100000001", AFX_IDP_PARSE_INT_RANGE,
         "10000 and 100000000"},
        {&CConfigSettingsPage::AvgMemEdit, &CServerConfig::m_ulAvgMemSize, "499999", AFX_IDP_PARSE_INT_RANGE,
         "500000 and 200000000"},
        {&CConfigSettingsPage::AvgMemEdit, &CServerConfig::m_ulAvgMemSize, "500000", 0, nullptr},
        {&CConfigSettingsPage::AvgMemEdit, &CServerConfig::m_ulAvgMemSize, "200000000", 0, nullptr},
        {&CConfigSettingsPage::AvgMemEdit, &CServerConfig::m_ulAvgMemSize, "200000001", AFX_IDP_PARSE_INT_RANGE,
         "500000 and 200000000"},
        {&CConfigSettingsPage::AvgMemEdit, &CServerConfig::m_ulAvgMemSize, "1e6", AFX_IDP_PARSE_UINT, nullptr},
        {&CConfigSettingsPage::MaxMemEdit, &CServerConfig::m_ulMaxMemSize, "999999", AFX_IDP_PARSE_INT_RANGE,
         "1000000 and 400000000"},
        {&CConfigSettingsPage::MaxMemEdit, &CServerConfig::m_ulMaxMemSize, "400000000", 0, nullptr},
        {&CConfigSettingsPage::MaxMemEdit, &CServerConfig::m_ulMaxMemSize, "400000001", AFX_IDP_PARSE_INT_RANGE,
         "1000000 and 400000000"},
        {&CConfigSettingsPage::MaxMemEdit, &CServerConfig::m_ulMaxMemSize, "", AFX_IDP_PARSE_UINT, nullptr},
        {&CConfigSettingsPage::StreamSizeEdit, &CServerConfig::m_ulStreamSize, "24999", AFX_IDP_PARSE_INT_RANGE,
         "25000 and 4000000"},
        {&CConfigSettingsPage::StreamSizeEdit, &CServerConfig::m_ulStreamSize, "25000", 0, nullptr},
        {&CConfigSettingsPage::StreamSizeEdit, &CServerConfig::m_ulStreamSize, "4000000", 0, nullptr},
        {&CConfigSettingsPage::StreamSizeEdit, &CServerConfig::m_ulStreamSize, "4000001", AFX_IDP_PARSE_INT_RANGE,
         "25000 and 4000000"},
        // 2^32 + 25000 would wrap to the lowest good size.
        {&CConfigSettingsPage::StreamSizeEdit, &CServerConfig::m_ulStreamSize, "4294992296", AFX_IDP_PARSE_UINT,
         nullptr},
    };
    for (const auto& c : aCases) {
        CEdit* pEdit = (pPage->*c.pEdit)();
        SCOPED_TRACE(pEdit->objectName().toStdString() + " \"" + c.pszText + "\"");
        // Needed twice after a refusal: to see that the member did not change, and to put a good
        // value back into the edit. For "65536" it is 65535, which the case before stored.
        const ULONG ulBefore = pConfig->*c.pulStored;
        m_boxes.Clear();
        Type(pEdit, QString::fromLatin1(c.pszText));
        if (c.nBox == 0) {
            EXPECT_TRUE(Save());
            EXPECT_TRUE(m_boxes.Boxes().empty());
            // The expected number is read from the same text, so the bounds themselves, such as 1
            // and 65535, must arrive unchanged.
            EXPECT_EQ(pConfig->*c.pulStored, QString::fromLatin1(c.pszText).toULong());
            continue;
        }
        EXPECT_FALSE(Save());
        EXPECT_TRUE(RefusedOnce(c.nBox, pEdit));
        EXPECT_EQ(pConfig->*c.pulStored, ulBefore);
        // For the port's range this gives "Please enter an integer between 1 and 65535."; without
        // a range the sentence is a fixed one.
        const QString strText = c.pszRange != nullptr
                                    ? QStringLiteral("Please enter an integer between %1.").arg(QString::fromLatin1(c.pszRange))
                                    : QStringLiteral("Please enter a positive integer.");
        // A failed RefusedOnce only records its failure and the test goes on, so an empty list
        // must not be indexed.
        if (!m_boxes.Boxes().empty()) {
            EXPECT_EQ(m_boxes.Boxes()[0].strText, strText);
        }
        // Put a good value back for the next case.
        Type(pEdit, QString::number(ulBefore));
        // This one is an assertion because a bad value left in the edit would refuse every later
        // save and make the following cases fail for the wrong reason.
        ASSERT_TRUE(Save());
    }
}

TEST_F(ConfigPagesTest, DirectoriesMustBeAbsoluteOrEmptyAndAreCheckedBeforeTheNumbers)
{
    CServerConfig* pConfig = AddConfig(u"Main");
    ASSERT_TRUE(Open());
    ASSERT_TRUE(SelectTab(CONFIG_TAB_SETTINGS));
    CConfigSettingsPage* pPage = Settings();
    // A leading slash is not enough: "//host/share" and "/tmp/a|b" have one and are refused.
    // "~/cache" is refused as it stands and not expanded to a home directory.
    const struct {
        const char* pszDir;
        bool bAccepted;
    } aCases[] = {
        {"", true},          {"/var/lib/lexvan", true}, {"/", true},          {"relative/dir", false},
        {"//host/share", false}, {"/tmp/a|b", false},   {"C:\\LX", false},   {"~/cache", false},
    };
    using EDIT = CEdit* (CConfigSettingsPage::*)() const;
    // Both directories go through all eight cases. The last case is a refused one that is then
    // cleared, so each field is empty again when its round ends.
    const struct {
        EDIT pEdit;
        CLXString CServerConfig::*plxs;
    } aFields[] = {
        {&CConfigSettingsPage::IPCDirEdit, &CServerConfig::m_lxsIPCDir},
        {&CConfigSettingsPage::CacheDirEdit, &CServerConfig::m_lxsCacheDir},
    };
    for (const auto& field : aFields) {
        CEdit* pEdit = (pPage->*field.pEdit)();
        for (const auto& c : aCases) {
            SCOPED_TRACE(pEdit->objectName().toStdString() + " \"" + c.pszDir + "\"");
            // "relative/dir" comes right after the accepted "/", so its refusal has to leave "/"
            // stored and not an empty text.
            const QString strBefore = Q(pConfig->*field.plxs);
            m_boxes.Clear();
            Type(pEdit, QString::fromLatin1(c.pszDir));
            if (c.bAccepted) {
                EXPECT_TRUE(Save());
                EXPECT_TRUE(m_boxes.Boxes().empty());
                EXPECT_EQ(Q(pConfig->*field.plxs), QString::fromLatin1(c.pszDir));
            } else {
                EXPECT_FALSE(Save());
                EXPECT_TRUE(RefusedOnce(IDP_DIRECTORY_INVALID, pEdit));
                EXPECT_EQ(Q(pConfig->*field.plxs), strBefore);
                // An empty directory is always accepted, so clearing the field is what lets the
                // next case's save through.
                Type(pEdit, QString());
                ASSERT_TRUE(Save());
            }
        }
    }

    // A bad cache directory and a bad port: only the directory's box, and nothing is stored
    // (not even the address, which has no check of its own).
    Type(pPage->IPAddressEdit(), QStringLiteral("127.0.0.9"));
    // Port 0 is below the range of 1 to 65535 and would bring a box of its own if the numbers were
    // reached.
    Type(pPage->PortEdit(), QStringLiteral("0"));
    Type(pPage->CacheDirEdit(), QStringLiteral("cache"));
    m_boxes.Clear();
    EXPECT_FALSE(Save());
    EXPECT_TRUE(RefusedOnce(IDP_DIRECTORY_INVALID, pPage->CacheDirEdit()));
    // No earlier step gave this configuration an address, so an empty one shows that the page
    // finishes its checks before it stores the first field.
    EXPECT_TRUE(pConfig->m_lxsIPAddress.View().empty());
    // A fresh configuration supplies the expected port. The saves above only wrote that default
    // back, so no number has to be repeated here.
    EXPECT_EQ(pConfig->m_ulPort, CServerConfig().m_ulPort);
}
