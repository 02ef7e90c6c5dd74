// The installed system: `cmake --install` of this build into a prefix of the test's own puts the
// server and the library it runs message handlers with in <prefix>/lib/lexvan, every tool and the
// viewer in <prefix>/bin, the viewer's desktop entry and the MIME type of its workspaces in
// <prefix>/share, the sample handler in <prefix>/lib/lexvan/handlers and the systemd unit, whose
// ExecStart names the installed server, in <prefix>/lib/systemd/system. The installed server
// then runs from there under a sandbox root, driven by the installed tools alone.
#include "E2ETestSupport.h"

#include <sys/stat.h>

#ifndef LX_CMAKE_COMMAND
#define LX_CMAKE_COMMAND "cmake"
#endif

namespace e2e {
namespace {

class CInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = MakeTestFolder("lxe2e");
        ASSERT_FALSE(m_root.empty());
        setenv("LEXVAN_ROOT", (m_root / "sandbox").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_server.Pid() > 0)
            m_server.Kill();
        unsetenv("LEXVAN_ROOT");
        EndTestFolder(m_root, HasFailure());
    }

    std::filesystem::path Prefix() const { return m_root / "prefix"; }
    std::filesystem::path Sandbox() const { return m_root / "sandbox"; }

    // The environment of the programs: the test's own, without a service manager.
    static std::vector<std::string> Environment()
    {
        return CChildProcess::Environment({"NOTIFY_SOCKET=", "INVOCATION_ID="});
    }
    // Runs the program to its end: its exit status (-1 when it could not run or was killed),
    // its output and errors in rstrOut.
    int Run(std::vector<std::string> argv, std::string& rstrOut)
    {
        const std::filesystem::path out = m_root / ("run" + std::to_string(++m_cRuns) + ".out");
        CChildProcess program;
        if (!program.Start(ProgramSetup(std::move(argv), Environment(), out)))
            return -1;
        const int nStatus = program.Wait();
        rstrOut = ReadFile(out);
        return nStatus;
    }
    int Run(std::vector<std::string> argv)
    {
        std::string strOut;
        const int nStatus = Run(std::move(argv), strOut);
        EXPECT_EQ(nStatus, 0) << strOut;
        return nStatus;
    }
    std::string Tool(const char* pszName) const { return (Prefix() / "bin" / pszName).string(); }

    std::filesystem::path m_root;
    CChildProcess m_server;
    int m_cRuns = 0;
};

TEST_F(CInstallTest, TheInstalledServerRunsFromItsFolderWithTheInstalledTools)
{
    std::string strOut;
    ASSERT_EQ(Run({LX_CMAKE_COMMAND, "--install", BuiltProgram("").string(), "--prefix", Prefix().string()}, strOut), 0)
        << strOut;

    // The layout: exactly the six tools and the viewer, the server beside its library, the
    // sample handler.
    std::vector<std::string> tools;
    for (const auto& entry : std::filesystem::directory_iterator(Prefix() / "bin"))
        tools.push_back(entry.path().filename().string());
    std::sort(tools.begin(), tools.end());
    EXPECT_EQ(tools, (std::vector<std::string>{"LXViewer", "lxconfig", "lxlog", "lxreg", "lxregmod", "lxsubscribe",
                                               "lxwndmsg"}));
    for (const char* psz : {"lib/lexvan/LXServer", "bin/LXViewer", "bin/lxlog", "bin/lxreg", "bin/lxconfig",
                            "bin/lxwndmsg", "bin/lxsubscribe", "bin/lxregmod"})
        EXPECT_EQ(access((Prefix() / psz).c_str(), X_OK), 0) << psz << " is not an installed program";
    for (const char* psz : {"lib/lexvan/liblxcom.so", "lib/lexvan/handlers/lxsamplehandler.so"})
        EXPECT_TRUE(std::filesystem::is_regular_file(Prefix() / psz)) << psz;
    const std::string strUnit = ReadFile(Prefix() / "lib/systemd/system/lexvan-server.service");
    EXPECT_NE(strUnit.find("\nExecStart=" + (Prefix() / "lib/lexvan/LXServer").string() + "\n"), std::string::npos)
        << strUnit;
    // The desktop opens ".lxw" files with the installed viewer: the entry's program and type are
    // the ones installed.
    const std::string strEntry = ReadFile(Prefix() / "share/applications/lexvan-viewer.desktop");
    const std::string strMime = ReadFile(Prefix() / "share/mime/packages/lexvan-workspace.xml");
    EXPECT_NE(strEntry.find("\nExec=LXViewer %f\n"), std::string::npos) << strEntry;
    EXPECT_NE(strEntry.find("\nMimeType=application/x-lexvan-workspace;\n"), std::string::npos) << strEntry;
    // Its icon is the one installed in the icon theme every desktop falls back to.
    EXPECT_NE(strEntry.find("\nIcon=lexvan-viewer\n"), std::string::npos) << strEntry;
    EXPECT_NE(ReadFile(Prefix() / "share/icons/hicolor/scalable/apps/lexvan-viewer.svg").find("<svg"), std::string::npos);
    EXPECT_NE(strMime.find("<mime-type type=\"application/x-lexvan-workspace\">"), std::string::npos) << strMime;
    EXPECT_NE(strMime.find("<glob pattern=\"*.lxw\"/>"), std::string::npos) << strMime;

    // The installed tools set up a sandboxed server: its configuration, the registry values,
    // the sample handler's registration from its installed place.
    const unsigned nPort = FreePort();
    const std::string strKey = "HKLM\\SOFTWARE\\Tandrel\\Lexvan";
    const std::string strConfig = (Sandbox() / "server.lxc").string();
    std::filesystem::create_directories(Sandbox());
    Run({Tool("lxconfig"), "--port", std::to_string(nPort), "--address", "127.0.0.1", "--dir", Sandbox().string(),
         strConfig});
    Run({Tool("lxreg"), "set", strKey, "Config path", "sz", strConfig});
    Run({Tool("lxreg"), "set", strKey, "IPC buffer directory", "sz", Sandbox().string()});
    Run({Tool("lxregmod"), "register", (Prefix() / "lib/lexvan/handlers/lxsamplehandler.so").string(), "--clsid",
         "{508527AC-33ED-4AD0-9334-146606C2C450}", "--progid", "Lexvan.SampleHandler"});

    // The installed server starts windowed: it finds the COM-like library beside itself (a
    // start without it ends at once) and answers the installed lxwndmsg.
    ASSERT_TRUE(m_server.Start(
        ProgramSetup({(Prefix() / "lib/lexvan/LXServer").string(), "/Simulate"}, Environment(), m_root / "server.out")));
    std::string strStatus;
    WaitFor([&] {
        std::string strQuery;
        if (Run({Tool("lxwndmsg"), "--timeout", "2000", "LXMessageServerWnd", "WM_APP"}, strQuery) == 0)
            strStatus = strQuery;
        return strStatus.rfind("1", 0) == 0 || !m_server.IsRunning();
    });
    ASSERT_EQ(strStatus.rfind("1", 0), 0u) << "status query: " << strStatus << "\nserver output:\n"
                                           << ReadFile(m_root / "server.out") << "\nevent log:\n"
                                           << ReadFile(Sandbox() / "log/events.log");

    // What the installed lxlog logs, the installed lxsubscribe receives.
    Run({Tool("lxlog"), "--component", "install", "logged by the installed lxlog"});
    ASSERT_EQ(Run({Tool("lxsubscribe"), "--port", std::to_string(nPort), "--match", "component=install", "--count", "1",
                   "--timeout", "60"},
                  strOut),
              0)
        << strOut;
    EXPECT_NE(strOut.find("logged by the installed lxlog"), std::string::npos) << strOut;

    Run({Tool("lxwndmsg"), "--post", "LXMessageServerWnd", "WM_APP+4"});
    // It ends within the deadline, with exit status 0.
    EXPECT_EQ(m_server.Wait(kDeadline), 0);
}

} // namespace
} // namespace e2e
