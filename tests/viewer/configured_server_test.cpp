// A server configuration made in the editor, from its first field to the upload, and run by a
// real LXServer: a message handler (the sample module, which writes what it receives to a
// file) with a message key ticked, and a forwarder that pulls the messages of a second
// LXServer. The upload asks for a restart; the server stops for it, and the test starts it
// again as the control program would. Both servers run on loopback under sandbox roots.
#include "core/ForwarderConfig.h"
#include "core/MessageHandlerConfig.h"
#include "platform/base/Utf16.h"
#include "platform/qt/MessageBoxCodes.h"
#include "support/TabFields.h"
#include "support/TestFolder.h"
#include "tools/samplehandler/SampleHandler.h"
#include "viewer/AustralianList.h"
#include "viewer/ConfigFwdsPage.h"
#include "viewer/ConfigGeneralPage.h"
#include "viewer/ConfigMHsPage.h"
#include "viewer/ConfigSettingsPage.h"
#include "viewer/FwdPage.h"
#include "viewer/LXConnection.h"
#include "viewer/MHPage.h"

#include "ConfigEditorFixture.h"
#include "DialogDriving.h"
#include "E2ETestSupport.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWaitMs = 30000;

class ConfiguredServerTest : public ConfigEditorFixture {
protected:
    void SetUp() override
    {
        ConfigEditorFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_folder = MakeTestFolder("lxviewer-configured");
        ASSERT_FALSE(m_folder.empty());
        m_pUpstream = std::make_unique<e2e::CServerProcess>(m_folder / "upstream", "Upstream");
        m_pTarget = std::make_unique<e2e::CServerProcess>(m_folder / "target", "Target");
        m_pTarget->RegisterModule(CLSID_SampleHandler, "tools/lxsamplehandler.so", PROGID_SampleHandler);
        ASSERT_TRUE(m_pUpstream->Start());
        ASSERT_TRUE(StartTarget());
    }
    void TearDown() override
    {
        for (const auto* p : {&m_pTarget, &m_pUpstream}) {
            if (*p && (*p)->Pid() > 0) {
                EXPECT_TRUE((*p)->StopCleanly()) << (*p)->ServerName();
            }
        }
        m_pTarget.reset();
        m_pUpstream.reset();
        ConfigEditorFixture::TearDown();
        e2e::EndTestFolder(m_folder, HasFailure());
    }
    // The control program (the test's recorder) writes what it was asked to do beside the
    // target's files.
    ::testing::AssertionResult StartTarget()
    {
        return m_pTarget->Start({"LXSVRCTL_RECORD=" + RecordPath().string()});
    }
    std::filesystem::path RecordPath() const { return m_pTarget->Root() / "lxsvrctl.record"; }
    std::filesystem::path HandlerOutput() const { return m_pTarget->Root() / "handled.txt"; }
    // The messages of the sample module's output lines (the last of their tab fields).
    std::vector<std::string> Handled() const
    {
        std::vector<std::string> texts;
        for (const std::vector<std::string>& fields : TabFields(e2e::ReadFile(HandlerOutput())))
            texts.push_back(fields.back());
        return texts;
    }
    bool HandledAll(const std::vector<std::string>& wanted) const
    {
        const std::vector<std::string> texts = Handled();
        return std::all_of(wanted.begin(), wanted.end(),
                           [&](const std::string& s) { return std::find(texts.begin(), texts.end(), s) != texts.end(); });
    }
    static QString Path(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

    std::filesystem::path m_folder;
    std::unique_ptr<e2e::CServerProcess> m_pUpstream;
    std::unique_ptr<e2e::CServerProcess> m_pTarget;
};

TEST_F(ConfiguredServerTest, AConfigurationMadeInTheEditorRunsItsHandlerAndItsForwarder)
{
    m_pDoc->m_alxsKeys.Add(u"KH");
    m_pDoc->m_alxsDescriptions.Add(u"messages for the handler");
    m_pDoc->m_aConnections.Add(new CLXConnection(u"Target", u"127.0.0.1", m_pTarget->Port()));
    ASSERT_TRUE(Open(CONFIG_TAB_GENERAL));
    Click(m_pDlg->NewButton());
    ASSERT_EQ(m_pDoc->m_aConfigs.GetSize(), 1u);
    CServerConfig* pConfig = m_pDoc->m_aConfigs[0];

    // General: the restart once the upload is done.
    auto* pGeneral = static_cast<CConfigGeneralPage*>(m_pDlg->GetPage(CONFIG_TAB_GENERAL));
    Click(pGeneral->RestartButton(1));

    // Settings: where the target listens and keeps its files.
    ASSERT_TRUE(SelectTab(CONFIG_TAB_SETTINGS));
    auto* pSettings = static_cast<CConfigSettingsPage*>(m_pDlg->GetPage(CONFIG_TAB_SETTINGS));
    Type(pSettings->ServerNameEdit(), QStringLiteral("Configured"));
    Type(pSettings->IPAddressEdit(), QStringLiteral("127.0.0.1"));
    Type(pSettings->PortEdit(), QString::number(m_pTarget->Port()));
    Type(pSettings->CacheDirEdit(), Path(m_pTarget->Root()));
    Type(pSettings->IPCDirEdit(), Path(m_pTarget->Root()));

    // Message Handlers: the sample module, writing to a file, from the oldest message on, and
    // with the key ticked.
    ASSERT_TRUE(SelectTab(CONFIG_TAB_HANDLERS));
    auto* pHandlers = static_cast<CConfigMHsPage*>(m_pDlg->GetPage(CONFIG_TAB_HANDLERS));
    Click(pHandlers->NewButton());
    CMHPage* pHandler = pHandlers->GetDetail();
    Type(pHandler->NameEdit(), QStringLiteral("Sample"));
    Type(pHandler->ObjectIdEdit(), QString::fromStdU16String(PROGID_SampleHandler));
    Type(pHandler->InitStringEdit(), Path(HandlerOutput()));
    Click(pHandler->ResetCookieCheck());
    Click(pHandler->BeginRadio());
    ASSERT_TRUE(pHandler->GetTabControl()->SetCurSel(PAGE_KEYS));
    ASSERT_EQ(pHandler->m_listAustralians.GetItemCount(), 1);
    ClickAt(pHandler->m_listAustralians, pHandler->m_listAustralians.GetStateIconRect(0));
    EXPECT_EQ(pHandler->m_listAustralians.GetCheck(0), LXCHECK_CHECKED);

    // Forwarders: the upstream server, from the oldest message on.
    ASSERT_TRUE(SelectTab(CONFIG_TAB_FORWARDERS));
    auto* pForwarders = static_cast<CConfigFwdsPage*>(m_pDlg->GetPage(CONFIG_TAB_FORWARDERS));
    Click(pForwarders->NewButton());
    CFwdPage* pForwarder = pForwarders->GetDetail();
    EXPECT_EQ(pForwarder->NameEdit()->text(), "Message Server 1");
    Type(pForwarder->AddressEdit(), QStringLiteral("127.0.0.1"));
    Type(pForwarder->PortEdit(), QString::number(m_pUpstream->Port()));
    Click(pForwarder->ResetCookieCheck());
    Click(pForwarder->BeginRadio());

    // Back on General (every page stored on the way), the upload to the target: the cookie
    // resets are confirmed first.
    ASSERT_TRUE(SelectTab(CONFIG_TAB_GENERAL));
    EXPECT_TRUE(m_boxes.Boxes().empty());
    ASSERT_EQ(pConfig->m_apHandlers.GetSize(), 1u);
    ASSERT_EQ(pConfig->m_apForwarders.GetSize(), 1u);
    EXPECT_EQ(Q(pConfig->m_apHandlers[0]->m_lxsInitString), Path(HandlerOutput()));
    ASSERT_EQ(pConfig->m_apHandlers[0]->m_alxsKeys.GetSize(), 1u);
    EXPECT_EQ(Q(pConfig->m_apHandlers[0]->m_alxsKeys[0]), "KH");
    EXPECT_EQ(pConfig->m_apForwarders[0]->m_ulPort, m_pUpstream->Port());
    EXPECT_EQ(pConfig->m_ulRestart, CONFIG_RESTART_SERVER);
    ASSERT_EQ(pGeneral->m_listConnections.GetItemCount(), 1);
    pGeneral->m_listConnections.ToggleCheck(0);
    m_boxes.Answer(IDOK);
    Click(pGeneral->UploadButton());
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_TRUE(m_boxes.Boxes()[0].strText.endsWith("\tSample\n\tMessage Server 1\n"))
        << m_boxes.Boxes()[0].strText.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pGeneral->m_listConnections.GetItemText(0, 1) == "Upload successful."; },
                                kWaitMs))
        << pGeneral->m_listConnections.GetItemText(0, 1).toStdString();
    Click(m_pDlg->CloseButton());
    EXPECT_FALSE(m_pDlg->isVisible());

    // The upload's close made the server stop for its restart and start the control program.
    EXPECT_EQ(m_pTarget->WaitForExit(), 0);
    ASSERT_TRUE(e2e::WaitFor([&] { return std::filesystem::exists(RecordPath().string() + ".ended"); }));
    EXPECT_NE(e2e::ReadFile(RecordPath().string() + ".ended").find("arg /r"), std::string::npos);

    // The restarted server runs what was uploaded.
    ASSERT_TRUE(StartTarget());
    ASSERT_EQ(m_pUpstream->LogLines({"from upstream"}), 0);
    ASSERT_EQ(m_pTarget->Log({"--key", "KH", "keyed for the handler"}), 0);
    ASSERT_EQ(m_pTarget->Log({"--key", "OTHER", "keyed for no one"}), 0);
    ASSERT_EQ(m_pTarget->LogLines({"logged here"}), 0);
    const std::vector<std::string> wanted{"from upstream", "keyed for the handler", "logged here"};
    ASSERT_TRUE(e2e::WaitFor([&] { return HandledAll(wanted); })) << e2e::ReadFile(HandlerOutput());
    // What a viewer of the target gets (a forwarder's subscription leaves forwarded messages out).
    // (Its own thread: the viewer's thread serves its sockets through its event loop.)
    e2e::SUBSCRIPTION viewer;
    const unsigned nPort = m_pTarget->Port();
    std::thread([&] {
        viewer = e2e::SubscribeFromTheOldest(
            nPort, [](const auto& msgs) { return e2e::HoldsAll(msgs, {"from upstream", "logged here"}); }, FALSE);
    }).join();
    const std::vector<e2e::SERVER_MSG>& cached = viewer.msgs;
    EXPECT_TRUE(viewer.blHeld) << [&] {
        std::string s = viewer.blConnected ? "connected" : "not connected";
        for (const e2e::SERVER_MSG& m : cached)
            s += "\n" + m.strText;
        return s;
    }();
    // The forwarded message is the upstream's, and the handler was not given a key it did not ask for.
    const std::vector<e2e::SERVER_MSG> forwarded = e2e::WithText(cached, "from upstream");
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(forwarded[0].strMachine, "Upstream");
    const std::vector<std::string> handled = Handled();
    EXPECT_EQ(std::count(handled.begin(), handled.end(), "keyed for no one"), 0);
    EXPECT_EQ(std::count(handled.begin(), handled.end(), "from upstream"), 1);
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
}

} // namespace
