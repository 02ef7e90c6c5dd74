// Configuration uploads and the ".lxc" save: the upload's conversation against a fake server
// of the test (its bytes, every result and failure as the connection list shows it, the end
// notice that closes the socket, and a notice whose upload was deleted), against a real
// LXServer (what it saves, what it refuses, the reboot request that reaches its control
// program), and the ".lxc" file's bytes, modes and replacement.
#include "core/ServerConfig.h"
#include "core/ServerInfo.h"
#include "core/XStream.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "platform/base/Guid.h"
#include "platform/base/Utf16.h"
#include "platform/qt/FileDialogPresenter.h"
#include "platform/qt/FileDialogRecorder.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryHelpers.h"
#include "support/LoopbackListener.h"
#include "support/TestFolder.h"
#include "subscriber/Subscriber.h"
#include "viewer/ConfigDlg.h"
#include "viewer/ConfigFileWriter.h"
#include "viewer/ConfigGeneralPage.h"
#include "viewer/ConfigUpload.h"
#include "viewer/ConfigUploadText.h"
#include "viewer/LXConnection.h"
#include "platform/qt/DocTemplate.h"
#include "viewer/LXDoc.h"
#include "viewer/MainFrame.h"
#include "viewer/LXViewerApp.h"

#include "E2ETestSupport.h"
#include "DialogDriving.h"
#include "FakeServer.h"
#include "ServerContract.h"
#include "TestViewerApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// An upper bound only. The waits end as soon as their condition holds, so the full 30 seconds are
// spent only by a test that fails.
constexpr int kWaitMs = 30000;
using Bytes = std::vector<BYTE>;

// A file that cannot be opened reads as an empty string and reports nothing, so a caller notices
// it only by comparing with content it expects.
std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Follows symbolic links, because stat does, and keeps only the nine permission bits, so the
// result can be compared with a plain octal mode. When stat fails the failure is recorded and the
// mode is 0.
mode_t ModeOf(const std::filesystem::path& path)
{
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

// The umask can only be read by setting it, so it is set to 022 for a moment and put back at once.
// The value belongs to the whole process.
mode_t Umask()
{
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
}

// The bytes of a configuration's record file as the server's own files are written (the
// test support's writer, not the viewer's).
std::string RecordBytes(CServerConfig& config, const std::filesystem::path& scratch)
{
    // The file form of the record: 'F' and EX_META_VERSION, where the configuration sent over a
    // socket carries 'S' and EX_LI_VERSION. The two must not be mixed when bytes are compared.
    CXStream xtrm(XTYPE_CONFIG, 'F', EX_META_VERSION);
    config.Write(xtrm);
    // The scratch file stays where the caller asked for it, so it counts among the folder's
    // entries afterwards.
    EXPECT_TRUE(e2e::WriteRecordFile(scratch, xtrm, 0644));
    return ReadBytes(scratch);
}

class ConfigUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pApp = StartTestViewer();
        ASSERT_NE(m_pApp, nullptr);
        m_pApp->m_bReconnect = FALSE;
        // The cast is a checked one, so a document of another type stops the test at the next
        // line.
        m_pDoc = dynamic_cast<CLXDoc*>(m_pApp->GetDocTemplate()->OpenDocumentFile(QString()));
        ASSERT_NE(m_pDoc, nullptr);
        m_folder = MakeTestFolder("lxviewer-upload");
        ASSERT_FALSE(m_folder.empty());
        m_config.m_lxsName = CLXString(u"Night shift");
        m_config.m_lxsServerName = CLXString(u"Uploaded");
        m_config.m_ulIPCBufferSize = 777777;
    }
    void TearDown() override
    {
        // The uploads go first, while the viewer still runs and the connections they point to
        // still exist.
        m_apUploads.clear();
        // A document still marked as modified would make closing the window ask about saving it.
        if (m_pDoc != nullptr)
            m_pDoc->SetModifiedFlag(FALSE);
        // The close is queued, not called, so that it happens inside the event loop Run() starts.
        // Run() then returns because the main window has gone.
        QMetaObject::invokeMethod(m_pApp->GetMainWnd(), &QWidget::close, Qt::QueuedConnection);
        EXPECT_EQ(m_pApp->Run(), 0);
        m_pApp.reset();
        e2e::EndTestFolder(m_folder, HasFailure());
    }

    CConfigUpload* MakeUpload(unsigned nPort, const char16_t* pszName = u"Server")
    {
        // The vectors hold pointers, so adding more uploads later does not move the connection
        // this upload points to. The fixture owns both objects, and the returned pointer is valid
        // until m_apUploads is cleared.
        m_apConnections.push_back(std::make_unique<CLXConnection>(pszName, u"127.0.0.1", nPort));
        m_apUploads.push_back(std::make_unique<CConfigUpload>(m_apConnections.back().get(), &m_config));
        return m_apUploads.back().get();
    }
    // Serves the viewer until the upload has its result and the main window has closed its
    // socket on the end notice.
    static bool WaitForEnd(const CConfigUpload* pUpload)
    {
        // Both conditions are needed. The result can be there while the socket is still set,
        // because the end notice has not been handled yet. The wait runs the event loop, which is
        // where the upload does its work.
        return QTest::qWaitFor([&] { return pUpload->HasResult() && pUpload->m_pxsock == nullptr; }, kWaitMs);
    }
    // The upload's conversation with the fake server up to the configuration, which it returns.
    static ::testing::AssertionResult ToConfig(CFakeServer& server, CConfigUpload* pUpload, CXStream* pxtrmConfig)
    {
        pUpload->Start();
        // The upload counts as connected before the server has accepted anything: the system
        // completes the connection for a listening socket. That is what lets one thread play both
        // sides in turn.
        if (pUpload->m_lStatus != LX_UPLOAD_CONNECTED || UploadStatusText(pUpload) != "Connected...")
            return ::testing::AssertionFailure() << "not connected: " << UploadStatusText(pUpload).toStdString();
        // The steps follow the conversation's order, and each failure returns at once with its own
        // text, so a broken exchange is reported where it broke and not as a missing configuration
        // at the end.
        if (!server.Accept() || !server.Receive(EX_VERSION::WIRE_SIZE) || !server.SendVersion(EX_LI_VERSION))
            return ::testing::AssertionFailure() << "no version exchange";
        XHEADER xhdr{};
        // An empty stream for ReceiveStream to fill; the type, format and version that count come
        // back in the header.
        CXStream hello(0, 0, 0);
        if (!server.ReceiveStream(xhdr, hello) || xhdr.ulType != XTYPE_HELLO || xhdr.bFormat != 'S')
            return ::testing::AssertionFailure() << "no hello";
        // The configuration is awaited only after this has gone out; a server that sends a result
        // in its place breaks the conversation.
        if (!server.SendServerInfo())
            return ::testing::AssertionFailure() << "no server information";
        // The body stays in the caller's stream, so the caller can compare its bytes after the
        // header has been checked here.
        if (!server.ReceiveStream(xhdr, *pxtrmConfig) || xhdr.ulType != XTYPE_CONFIG || xhdr.bFormat != 'S' ||
            xhdr.ulVersion != EX_LI_VERSION)
            return ::testing::AssertionFailure() << "no configuration";
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<CLXViewerApp> m_pApp;
    // Not owned by the test; it is usable only while the viewer exists.
    CLXDoc* m_pDoc = nullptr;
    std::filesystem::path m_folder;
    CMessageBoxRecorder m_boxes;
    // The configuration being edited. Each upload works on a copy of its own, so one object serves
    // all uploads of a test.
    CServerConfig m_config;
    std::vector<std::unique_ptr<CLXConnection>> m_apConnections;
    // Declared after the connections, so it is destroyed before them even if TearDown did not
    // clear it.
    std::vector<std::unique_ptr<CConfigUpload>> m_apUploads;
};

TEST_F(ConfigUploadTest, SendsItsOwnCopyWithAFreshStampAndShowsEveryResult)
{
    // What the server answers once the configuration came, and the row's text for it.
    struct CASE {
        const char* pszName;
        std::optional<LONG> lResult; // none: the server closes instead
        // Closes the socket after the result, or instead of it when there is none. Only the second
        // is a failure for the row.
        bool bCloseAfter;
        const char* pszText;
    };
    // A server may answer with a number the viewer also uses for the state of a row. The cases
    // with 1 and 10035 make sure such an answer is shown as a failure, and is not taken for an
    // empty row or for "Connected...".
    const CASE cases[] = {
        {"saved", 0, false, "Upload successful."},
        {"save failed", XERR_SAVE_FAILED, false, "Save failed."},
        {"save and restore failed", XERR_SAVE_RESTORE_FAILED, false,
         "DISASTER!  The configuration was uploaded but could not be saved.  The old configuration could not be "
         "restored.  The target message server will be unable to start."},
        {"access denied", 5, false, "Fail:  category 5, socket error 0."},
        {"1, the number of a row not started", 1, false, "Fail:  category 1, socket error 0."},
        {"10035, the number of a row connected", 10035, false, "Fail:  category 10035, socket error 0."},
        {"a socket code of the server's", XERR_UNKNOWN, false, "Fail:  unknown socket error (0)."},
        {"closed before the result", std::nullopt, true, "Fail:  socket send error (0)."},
        {"a close after the result keeps it", 0, true, "Upload successful."},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Each case gets its own server and upload. The uploads of earlier cases stay alive beside
        // it until TearDown.
        CFakeServer server;
        CConfigUpload* pUpload = MakeUpload(server.Port());
        EXPECT_EQ(UploadStatusText(pUpload), "");
        // m_config is never changed in this loop, so its stamp is the same for all cases, while
        // each upload gets a new one.
        const GUID guidBefore = m_config.m_guidStamp;
        CXStream xtrm(0, 0, 0);
        ASSERT_TRUE(ToConfig(server, pUpload, &xtrm));
        // The body is the upload's copy, with its new stamp; the edited configuration keeps its own.
        EXPECT_NE(pUpload->m_config.m_guidStamp, guidBefore);
        EXPECT_EQ(m_config.m_guidStamp, guidBefore);
        // Written from the upload's copy, since m_config would differ in the stamp, and with the
        // same type, format and version that ToConfig checked in the header.
        CXStream expected(XTYPE_CONFIG, 'S', EX_LI_VERSION);
        pUpload->m_config.Write(expected);
        EXPECT_EQ(Bytes(xtrm.GetBody(), xtrm.GetBody() + xtrm.GetSize()),
                  Bytes(expected.GetBody(), expected.GetBody() + expected.GetSize()));
        // Having sent the configuration changes nothing in the row; only the answer does.
        EXPECT_EQ(UploadStatusText(pUpload), "Connected...");
        if (c.lResult) {
            ASSERT_TRUE(server.SendResult(*c.lResult));
        }
        // The close comes after the result on the same connection, so the viewer reads the result
        // first, and the end of the connection must not replace it.
        if (c.bCloseAfter)
            server.Close();
        ASSERT_TRUE(WaitForEnd(pUpload));
        EXPECT_EQ(UploadStatusText(pUpload).toStdString(), c.pszText);
        // Stays 0 even for the failed cases: the outcome is in the status and its text, not here.
        EXPECT_EQ(pUpload->m_nError, 0);
    }
    EXPECT_TRUE(m_boxes.Boxes().empty()) << "an upload shows its end in its row only";
}

TEST_F(ConfigUploadTest, ServersThatBreakTheConversationFailTheirRow)
{
    {
        SCOPED_TRACE("a server older than 1.3");
        CFakeServer server;
        CConfigUpload* pUpload = MakeUpload(server.Port());
        pUpload->Start();
        ASSERT_TRUE(server.Accept());
        ASSERT_TRUE(server.Receive(EX_VERSION::WIRE_SIZE));
        // 1.2, with one byte each for the major and the minor number: 0x01 and 0x02. The upload
        // must end on this alone, with no further step from the server.
        ASSERT_TRUE(server.SendVersion(0x01020000));
        ASSERT_TRUE(WaitForEnd(pUpload));
        EXPECT_EQ(UploadStatusText(pUpload), "Fail:  invalid version for this request (0).");
    }
    {
        SCOPED_TRACE("a result before the configuration was sent");
        CFakeServer server;
        CConfigUpload* pUpload = MakeUpload(server.Port());
        pUpload->Start();
        ASSERT_TRUE(server.Accept());
        ASSERT_TRUE(server.Receive(EX_VERSION::WIRE_SIZE));
        ASSERT_TRUE(server.SendVersion(EX_LI_VERSION));
        XHEADER xhdr{};
        CXStream hello(0, 0, 0);
        ASSERT_TRUE(server.ReceiveStream(xhdr, hello));
        // The result arrives where the server information is due. It is 0, the value for success,
        // so accepting it too early would show "Upload successful." for a configuration that was
        // never sent.
        ASSERT_TRUE(server.SendResult(0));
        ASSERT_TRUE(WaitForEnd(pUpload));
        EXPECT_EQ(pUpload->m_lStatus, XERR_PROTOCOL);
        EXPECT_NE(UploadStatusText(pUpload), "Upload successful.");
    }
    {
        SCOPED_TRACE("a refused connection");
        // With false its port takes no connections, so Start() meets a refusal.
        CLoopbackListener closed(false);
        CConfigUpload* pUpload = MakeUpload(closed.Port());
        pUpload->Start();
        ASSERT_TRUE(WaitForEnd(pUpload));
        EXPECT_EQ(pUpload->m_lStatus, XERR_CONNECT);
        QString strError;
        CLXViewerApp::GetSocketErrorText(strError, XERR_CONNECT);
        // The text is put together from the viewer's own error text and the system's error number,
        // so the test does not depend on what number the platform gives a refused connection.
        EXPECT_EQ(UploadStatusText(pUpload), QString("Fail:  %1 (%2).").arg(strError).arg(pUpload->m_dwLastError));
        EXPECT_NE(pUpload->m_dwLastError, 0u);
    }
}

TEST_F(ConfigUploadTest, AnEndNoticeOfADeletedUploadIsDropped)
{
    CLoopbackListener closed(false);
    CConfigUpload* pUpload = MakeUpload(closed.Port());
    // Taken while the upload exists, because the id is all that may be used once the upload is
    // deleted.
    const LXUPLOADID id = pUpload->GetId();
    pUpload->Start(); // the refusal posts the end notice at once
    ASSERT_TRUE(pUpload->HasResult());
    // No events have run since Start(), so the notice is still waiting and the socket is still
    // set. Running events here would deliver it before the deletion, and the test would prove
    // nothing.
    ASSERT_NE(pUpload->m_pxsock, nullptr);
    EXPECT_EQ(CConfigUpload::FromId(id), pUpload);
    m_apUploads.clear();
    // The lookup by id is what protects the notice: a deleted upload gives nullptr, where a
    // pointer carried in the notice would dangle.
    EXPECT_EQ(CConfigUpload::FromId(id), nullptr);
    // The main window takes the notice, which names no upload any more.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// ---- The ".lxc" file ------------------------------------------------------------------------

TEST_F(ConfigUploadTest, TheLxcFileIsTheServersRecordReadOnlyOrWithTheReplacedFilesBits)
{
    const std::filesystem::path path = m_folder / "night.lxc";
    const std::string strExpected = RecordBytes(m_config, m_folder / "expected.record");
    // The version block of 1.3 first: signature, version, their complements.
    ASSERT_GE(strExpected.size(), 16u);
    EXPECT_EQ(Bytes(strExpected.begin(), strExpected.begin() + 16),
              (Bytes{0x00, 0x58, 0x00, 0x4C, 0x01, 0x03, 0x00, 0x00, 0xFF, 0xA7, 0xFF, 0xB3, 0xFE, 0xFC, 0xFF, 0xFF}));

    ASSERT_EQ(WriteConfigFile(path.string(), m_config, TRUE), 0u);
    EXPECT_EQ(ReadBytes(path), strExpected);
    // Read-only means 0444 less the umask: still 0444 with a umask of 022, but 0400 with 077.
    EXPECT_EQ(ModeOf(path), 0444 & ~Umask());

    // Saved again over the read-only file, not read-only: the replaced file's bits stay (the
    // old file is never made writable for it).
    m_config.m_ulPort = 4711;
    // The changed port makes this record differ from the first, so equality below proves that the
    // second save really wrote. The scratch file is reused, which is fine because its bytes are
    // already in a string.
    const std::string strSecond = RecordBytes(m_config, m_folder / "expected.record");
    ASSERT_EQ(WriteConfigFile(path.string(), m_config, FALSE), 0u);
    EXPECT_EQ(ReadBytes(path), strSecond);
    EXPECT_EQ(ModeOf(path), 0444 & ~Umask());
    // Set directly, so the umask does not reduce it. With a umask of 022 a new file would get
    // 0644, so 0640 can then only come from the file that was replaced.
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    ASSERT_EQ(WriteConfigFile(path.string(), m_config, FALSE), 0u);
    EXPECT_EQ(ModeOf(path), 0640u);

    // A new file not read-only: 0666 less the umask. Through a symbolic link: its file.
    const std::filesystem::path fresh = m_folder / "fresh.lxc";
    ASSERT_EQ(WriteConfigFile(fresh.string(), m_config, FALSE), 0u);
    // Without a file to take the bits from, the usual rule for new files applies: 0644 with a
    // umask of 022.
    EXPECT_EQ(ModeOf(fresh), 0666 & ~Umask());
    const std::filesystem::path link = m_folder / "link.lxc";
    // The target is a relative name, which is resolved from the link's own folder and not from the
    // current directory.
    std::filesystem::create_symlink("fresh.lxc", link);
    m_config.m_ulPort = 4712;
    ASSERT_EQ(WriteConfigFile(link.string(), m_config, TRUE), 0u);
    // Replacing the link itself would leave a regular file here and the old bytes in fresh.lxc, so
    // the link and its target are both checked.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(fresh), RecordBytes(m_config, m_folder / "expected.record"));
    // Asking for read-only wins over the bits of the replaced file, which was writable until now.
    EXPECT_EQ(ModeOf(fresh), 0444 & ~Umask());
}

// Makes every write of this process beyond cbLimit bytes of a file fail (EFBIG), as a full
// disk does, while it exists.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t cbLimit)
    {
        // Going over the limit raises SIGXFSZ, whose default action ends the process. Ignoring it
        // makes the write return EFBIG, and this has to be in place before the limit is lowered.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &m_old), 0);
        // Only the soft limit is lowered. The hard limit is kept, because a process without
        // privileges could not raise it again and the destructor could not restore the old state.
        rlimit lim = m_old;
        lim.rlim_cur = cbLimit;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    }
    ~CFileSizeLimit()
    {
        // Undone in reverse order, so there is no moment at which the low limit applies and the
        // signal could still end the process.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // A second object would restore the same limit and handler again at its own end, so there are
    // no copies.
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST_F(ConfigUploadTest, AFailedSaveLeavesTheOldFileByteForByte)
{
    const std::filesystem::path path = m_folder / "night.lxc";
    ASSERT_EQ(WriteConfigFile(path.string(), m_config, TRUE), 0u);
    const std::string strOld = ReadBytes(path);
    const mode_t modeOld = ModeOf(path);
    // The new content has to differ from the old, or a save that went through would look the same
    // as one that left the file alone.
    m_config.m_ulPort = 4711;
    for (BOOL bReadOnly : {TRUE, FALSE}) {
        SCOPED_TRACE(bReadOnly ? "read-only" : "not read-only");
        // Declared outside the inner block so that it can be read after the limit is lifted. The
        // limit holds for the whole process, so nothing but the save runs under it.
        DWORD dwError = 0;
        {
            // The version block goes, the record does not.
            CFileSizeLimit limit(EX_VERSION::WIRE_SIZE + 4);
            dwError = WriteConfigFile(path.string(), m_config, bReadOnly);
        }
        EXPECT_NE(dwError, 0u);
        EXPECT_EQ(ReadBytes(path), strOld);
        EXPECT_EQ(ModeOf(path), modeOld);
        // No new file is left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder), std::filesystem::directory_iterator()), 1);
    }
    // A folder in the file's place is refused before anything is written.
    const std::filesystem::path folder = m_folder / "folder.lxc";
    // Made after the loop, because the count of entries above expects a single one.
    std::filesystem::create_directories(folder);
    EXPECT_NE(WriteConfigFile(folder.string(), m_config, TRUE), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// ---- Against a real LXServer ----------------------------------------------------------------

class ConfigUploadServerTest : public ConfigUploadTest {
protected:
    void StartServer(bool bRefuseLoopback1)
    {
        // Creates the server's root and port without starting it, so that the registry can be
        // prepared before the server runs.
        m_pServer = std::make_unique<e2e::CServerProcess>(m_folder / "server", "Test Server");
        if (bRefuseLoopback1) {
            e2e::CRootScope scope(m_pServer->Root());
            const std::u16string str(u"127.0.0.2\0\0", 11);
            HKEY hKey = nullptr;
            ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, e2e::kBaseKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_WRITE, nullptr, &hKey, nullptr),
                      ERROR_SUCCESS);
            // The size is in bytes and includes both closing NULs, as this value type requires.
            ASSERT_EQ(RegSetValueExW(hKey, e2e::kUploadAddressesValue, 0, REG_MULTI_SZ,
                                     reinterpret_cast<const BYTE*>(str.data()),
                                     static_cast<DWORD>(str.size() * sizeof(WCHAR))),
                      ERROR_SUCCESS);
            RegCloseKey(hKey);
        }
        // The control program (the test's recorder) writes what it was asked to do there.
        ASSERT_TRUE(m_pServer->Start({"LXSVRCTL_RECORD=" + RecordPath().string()}));
    }
    void TearDown() override
    {
        // There is no server if the test stopped before it made one.
        if (m_pServer) {
            EXPECT_TRUE(m_pServer->StopCleanly());
        }
        // The server's root lies inside the test's folder, so the server has to be gone before the
        // base class ends that folder.
        m_pServer.reset();
        ConfigUploadTest::TearDown();
    }
    // The server reads its configuration from this file when it starts and saves an accepted
    // upload to it.
    std::filesystem::path ConfigPath() const { return m_pServer->Root() / "server.lxc"; }
    std::filesystem::path RecordPath() const { return m_pServer->Root() / "lxsvrctl.record"; }
    // The name the running server gives itself.
    std::string ServerName() const
    {
        std::string strName;
        const unsigned nPort = m_pServer->Port();
        // The thread is joined in the same statement, so the references it captured stay valid and
        // strName is read only after it has finished. If the connection fails the name stays empty
        // and the caller's comparison fails.
        std::thread([&] {
            CSubscriber sub;
            if (sub.Connect("127.0.0.1", nPort, kWaitMs))
                strName = Utf16ToUtf8(std::u16string(sub.GetServerInfo().m_lxsServerName.View()));
        }).join();
        return strName;
    }
    // A configuration the server can take: its port, its folders.
    void ForTheServer(CServerConfig& config) const
    {
        // The port is known as soon as m_pServer is made, started or not, so this may be used to
        // write the file a server is to start with.
        config.m_ulPort = m_pServer->Port();
        config.m_lxsIPAddress = CLXString(u"127.0.0.1");
        // Both folders are the server's root, an absolute path that exists.
        config.m_lxsCacheDir = config.m_lxsIPCDir = CLXString(Utf8ToUtf16(m_pServer->Root().string()));
    }

    std::unique_ptr<e2e::CServerProcess> m_pServer;
};

TEST_F(ConfigUploadServerTest, TheServerSavesTheUploadAndItsRebootRequestReachesTheControlProgram)
{
    StartServer(false);
    ForTheServer(m_config);
    // Travels inside the configuration. The server acts on it after the upload, by calling its
    // control program.
    m_config.m_ulRestart = CONFIG_REBOOT_MACHINE;
    CConfigUpload* pUpload = MakeUpload(m_pServer->Port());
    pUpload->Start();
    ASSERT_TRUE(WaitForEnd(pUpload));
    EXPECT_EQ(UploadStatusText(pUpload), "Upload successful.");
    // The server's file holds the upload's copy, stamp and all, byte for byte.
    EXPECT_EQ(ReadBytes(ConfigPath()), RecordBytes(pUpload->m_config, m_folder / "expected.record"));
    // The close of the upload's socket is what the server waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(RecordPath()); }, kWaitMs));
    // Holds the arguments the control program was started with, one of which has to be the reboot
    // switch.
    const std::string strRecord = ReadBytes(RecordPath());
    EXPECT_NE(strRecord.find("arg /b"), std::string::npos) << strRecord;
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConfigUploadServerTest, AServerThatRefusesTheUploaderAnswers5AndKeepsItsFile)
{
    StartServer(true);
    // Read once the server is running and before the upload, so it is the state the refusal has to
    // preserve.
    const std::string strOld = ReadBytes(ConfigPath());
    ForTheServer(m_config);
    CConfigUpload* pUpload = MakeUpload(m_pServer->Port());
    pUpload->Start();
    ASSERT_TRUE(WaitForEnd(pUpload));
    // The same text the fake server's 5 gives, this time from a real refusal.
    EXPECT_EQ(UploadStatusText(pUpload), "Fail:  category 5, socket error 0.");
    EXPECT_EQ(ReadBytes(ConfigPath()), strOld);
}

TEST_F(ConfigUploadServerTest, TheServerStartsWithALxcFileAsItsConfiguration)
{
    // Made but not started here: its root and port are needed for the file, and the file has to be
    // in place before Start().
    m_pServer = std::make_unique<e2e::CServerProcess>(m_folder / "server", "Test Server");
    ForTheServer(m_config);
    m_config.m_lxsServerName = CLXString(u"From the lxc file");
    ASSERT_EQ(WriteConfigFile(ConfigPath().string(), m_config, TRUE), 0u);
    ASSERT_TRUE(m_pServer->Start());
    // The server was made with the name "Test Server", so this name can only come from the file.
    EXPECT_EQ(ServerName(), "From the lxc file");
}

// ---- The General page's upload part, in the real editor ---------------------------------------

class ConfigGeneralUploadTest : public ConfigUploadTest {
protected:
    void SetUp() override
    {
        ConfigUploadTest::SetUp();
        // A failed assertion leaves only the base class's SetUp, not this one, and m_pDoc could
        // then be null below.
        if (HasFatalFailure())
            return;
        // A copy that the document's array holds from here on; no test deletes it. m_config itself
        // stays out of the workspace.
        m_pConfig = new CServerConfig(m_config);
        m_pConfig->m_lxsName = CLXString(u"Main");
        m_pDoc->m_aConfigs.Add(m_pConfig);
    }
    CLXConnection* AddConnection(const char16_t* pszName, unsigned nPort)
    {
        auto* pConnection = new CLXConnection(pszName, u"127.0.0.1", nPort);
        // The tests add their connections before they make the editor, and its list shows them in
        // this order, so row i belongs to m_aConnections[i].
        m_pDoc->m_aConnections.Add(pConnection);
        return pConnection;
    }
    static CConfigGeneralPage* General(CConfigDlg& dlg)
    {
        // Gives nullptr if the page at that tab is of another type.
        return dynamic_cast<CConfigGeneralPage*>(dlg.GetPage(CONFIG_TAB_GENERAL));
    }
    // 0 is a row not chosen, 1 a chosen one, and 2 a row whose upload has been started.
    static int Checks(CConfigGeneralPage* pPage, int iRow) { return pPage->m_listConnections.GetCheck(iRow); }
    // Column 1 has the upload's text; column 0 has the connection's name.
    static QString Status(CConfigGeneralPage* pPage, int iRow) { return pPage->m_listConnections.GetItemText(iRow, 1); }

    CServerConfig* m_pConfig = nullptr; // the workspace's
};

TEST_F(ConfigGeneralUploadTest, UploadGoesToTheChosenRowsAndTheTimerShowsTheirResults)
{
    CFakeServer serverA;
    CFakeServer serverB;
    AddConnection(u"Alpha", serverA.Port());
    AddConnection(u"Beta", serverB.Port());
    // Listens only so that the test can see that no connection arrives.
    CLoopbackListener unused;
    AddConnection(u"Gamma", unused.Port());
    CConfigDlg dlg(m_pApp->GetMainWnd(), m_pDoc);
    ShowActive(dlg);
    CConfigGeneralPage* pPage = General(dlg);
    ASSERT_NE(pPage, nullptr);
    CLXListCtrl& list = pPage->m_listConnections;
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(0, 0), "Alpha");
    EXPECT_EQ(list.GetItemText(2, 0), "Gamma");
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(Checks(pPage, i), 0) << i;
    // Upload needs a chosen row, while Save as works without one.
    EXPECT_FALSE(pPage->UploadButton()->isEnabled());
    EXPECT_TRUE(pPage->SaveAsButton()->isEnabled());

    // Choosing enables Upload, taking the choice back disables it.
    list.ToggleCheck(0);
    EXPECT_TRUE(pPage->UploadButton()->isEnabled());
    list.ToggleCheck(0);
    EXPECT_FALSE(pPage->UploadButton()->isEnabled());
    list.ToggleCheck(0);
    list.ToggleCheck(1);
    // A name edited meanwhile does not lose the row its connection.
    m_pDoc->m_aConnections[1]->m_strName = u"Beta renamed";
    QTest::mouseClick(pPage->UploadButton(), Qt::LeftButton);
    // The click starts both uploads before it returns, so the rows have changed already and no
    // waiting is needed.
    EXPECT_EQ(Checks(pPage, 0), 2);
    EXPECT_EQ(Checks(pPage, 1), 2);
    EXPECT_EQ(Checks(pPage, 2), 0);
    // Rows with a started upload no longer count as chosen, and the third row never was, so there
    // is nothing left to upload to.
    EXPECT_FALSE(pPage->UploadButton()->isEnabled());
    ASSERT_EQ(pPage->m_acc.GetSize(), 2u);
    // The upload belongs to the connection object and not to a name, so the rename just before the
    // click does not matter.
    EXPECT_EQ(pPage->m_acc[1]->m_pConnection, m_pDoc->m_aConnections[1]);
    EXPECT_FALSE(unused.Pending(0)) << "nothing goes to a row not chosen";

    // One server is served after the other, and the second connection simply waits its turn. The
    // results go out only after both have their configuration, so the two uploads are unfinished
    // at the same time.
    for (CFakeServer* pServer : {&serverA, &serverB}) {
        ASSERT_TRUE(pServer->Accept());
        ASSERT_TRUE(pServer->Receive(EX_VERSION::WIRE_SIZE));
        ASSERT_TRUE(pServer->SendVersion(EX_LI_VERSION));
        XHEADER xhdr{};
        CXStream xtrm(0, 0, 0);
        // This is the viewer's hello. The same stream is then reused for the configuration.
        ASSERT_TRUE(pServer->ReceiveStream(xhdr, xtrm));
        ASSERT_TRUE(pServer->SendServerInfo());
        ASSERT_TRUE(pServer->ReceiveStream(xhdr, xtrm));
        EXPECT_EQ(xhdr.ulType, XTYPE_CONFIG);
    }
    ASSERT_TRUE(serverA.SendResult(0));
    ASSERT_TRUE(serverB.SendResult(XERR_SAVE_FAILED));
    // The rows are refreshed by a timer and not by the arrival of a result, so the test has to
    // wait for the text.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Status(pPage, 0) == "Upload successful." && Status(pPage, 1) == "Save failed."; }, kWaitMs))
        << Status(pPage, 0).toStdString() << " / " << Status(pPage, 1).toStdString();
    EXPECT_EQ(Status(pPage, 2), "");
    // Nothing unfinished: Close closes at once.
    QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
    // Both uploads have their result, so there is no question to answer, unlike in the next test.
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ConfigGeneralUploadTest, CloseWithAnUnansweredUploadAsksAndOkEndsItsConversation)
{
    CFakeServer server; // accepts and never answers
    AddConnection(u"Silent", server.Port());
    // Kept outside the editor's block, to look the upload up after the editor has been destroyed.
    LXUPLOADID id = 0;
    {
        CConfigDlg dlg(m_pApp->GetMainWnd(), m_pDoc);
        ShowActive(dlg);
        CConfigGeneralPage* pPage = General(dlg);
        pPage->m_listConnections.ToggleCheck(0);
        QTest::mouseClick(pPage->UploadButton(), Qt::LeftButton);
        ASSERT_EQ(pPage->m_acc.GetSize(), 1u);
        id = pPage->m_acc[0]->GetId();
        ASSERT_TRUE(server.Accept());
        EXPECT_TRUE(QTest::qWaitFor([&] { return Status(pPage, 0) == "Connected..."; }, kWaitMs));

        // The answer has to be set before the click, because the question is asked and answered
        // while the click is being handled.
        m_boxes.Answer(IDCANCEL);
        QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
        ASSERT_EQ(m_boxes.Boxes().size(), 1u);
        EXPECT_EQ(m_boxes.Boxes()[0].nIDHelp, 5036u);
        EXPECT_TRUE(dlg.isVisible());
        m_boxes.Answer(IDOK);
        QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
        // The cancelled close left the upload running, so the second attempt asks again.
        EXPECT_EQ(m_boxes.Boxes().size(), 2u);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), IDOK);
        // The editor is hidden but its object lives until the end of the block, so its page and
        // uploads can still be read here.
        EXPECT_EQ(pPage->m_acc[0]->m_pxsock, nullptr) << "the conversation ended with the editor";
    }
    // The editor and its uploads are gone; what the server does now reaches nobody.
    EXPECT_EQ(CConfigUpload::FromId(id), nullptr);
    // The close would be a failure for a living upload; with the upload gone, the count of boxes
    // must stay at 2.
    server.Close();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_boxes.Boxes().size(), 2u);
}

TEST_F(ConfigGeneralUploadTest, CookieResetsAreConfirmedFirstAndCancelSendsNothing)
{
    // Either kind of reset is enough to be asked about: "Begin" on a message handler, "End" on a
    // forwarder. The handler without a reset is there to be missing from the list. The handlers
    // are listed before the forwarders.
    auto* pHandler = new CMessageHandlerConfig;
    pHandler->m_lxsName = CLXString(u"A");
    pHandler->m_lxsCookieReset = CLXString(u"Begin");
    m_pConfig->m_apHandlers.Add(pHandler);
    auto* pQuiet = new CMessageHandlerConfig;
    pQuiet->m_lxsName = CLXString(u"Quiet");
    m_pConfig->m_apHandlers.Add(pQuiet);
    auto* pForwarder = new CForwarderConfig;
    pForwarder->m_lxsName = CLXString(u"B");
    pForwarder->m_lxsCookieReset = CLXString(u"End");
    m_pConfig->m_apForwarders.Add(pForwarder);
    CLoopbackListener listener;
    AddConnection(u"Target", listener.Port());
    CConfigDlg dlg(m_pApp->GetMainWnd(), m_pDoc);
    ShowActive(dlg);
    CConfigGeneralPage* pPage = General(dlg);
    pPage->m_listConnections.ToggleCheck(0);
    m_boxes.Answer(IDCANCEL);
    QTest::mouseClick(pPage->UploadButton(), Qt::LeftButton);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    // (The viewer puts the box's number before every text.)
    EXPECT_TRUE(m_boxes.Boxes()[0].strText.endsWith(
        "The configuration change will reset the cookies for the listed message handlers or forwarders.\n\n"
        "\tA\n\tB\n"))
        << m_boxes.Boxes()[0].strText.toStdString();
    EXPECT_EQ(m_boxes.Boxes()[0].nIDHelp, 5040u);
    EXPECT_EQ(m_boxes.Boxes()[0].nButtons, static_cast<UINT>(MB_OKCANCEL));
    EXPECT_EQ(pPage->m_acc.GetSize(), 0u);
    // After Cancel the row is still chosen and no upload exists, so the user can press Upload
    // again without choosing anew.
    EXPECT_EQ(pPage->m_listConnections.GetCheck(0), 1);
    EXPECT_FALSE(listener.Pending(0));
    // Save as asks the same first.
    CFileDialogRecorder files;
    m_boxes.Answer(IDCANCEL);
    QTest::mouseClick(pPage->SaveAsButton(), Qt::LeftButton);
    EXPECT_EQ(m_boxes.Boxes().size(), 2u);
    // The question comes before the file dialog, so cancelling it means that no file name is ever
    // asked for.
    EXPECT_TRUE(files.Requests().empty());
    QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
}

TEST_F(ConfigGeneralUploadTest, SaveAsProposesTheNameWritesReadOnlyAndStampsTheWorkspacesConfiguration)
{
    CConfigDlg dlg(m_pApp->GetMainWnd(), m_pDoc);
    ShowActive(dlg);
    CConfigGeneralPage* pPage = General(dlg);
    const std::filesystem::path path = m_folder / "main.lxc";
    CFileDialogRecorder files;
    // The path the dialog gives back and whether its read-only box is ticked.
    files.Choose(QString::fromStdString(path.string()), true);
    const GUID guidBefore = m_pConfig->m_guidStamp;
    QTest::mouseClick(pPage->SaveAsButton(), Qt::LeftButton);
    ASSERT_EQ(files.Requests().size(), 1u);
    const FILEDIALOGREQUEST& request = files.Requests()[0];
    EXPECT_FALSE(request.bOpen);
    // The proposal is the configuration's name with the extension added: "Main" becomes
    // "Main.lxc".
    EXPECT_EQ(request.strFileName, "Main.lxc");
    EXPECT_TRUE(request.bShowReadOnly);
    EXPECT_TRUE(request.bReadOnly);
    EXPECT_EQ(request.astrNameFilters, (QStringList{"LX configurations (*.lxc)", "All files (*)"}));
    // Save as puts the new stamp on the workspace's own configuration, where an upload stamps only
    // its copy.
    EXPECT_NE(m_pConfig->m_guidStamp, guidBefore);
    // The expected bytes are made after the save, so they contain the new stamp.
    EXPECT_EQ(ReadBytes(path), RecordBytes(*m_pConfig, m_folder / "expected.record"));
    // Only the write bits are tested, which makes the check independent of the umask.
    EXPECT_EQ(ModeOf(path) & 0222, 0u);
    // Over the read-only file, read-only no longer ticked (the overwrite question answered).
    files.Choose(QString::fromStdString(path.string()), false);
    // Set in advance for the overwrite question, which appears during the click because the file
    // exists by now.
    m_boxes.Answer(IDYES);
    QTest::mouseClick(pPage->SaveAsButton(), Qt::LeftButton);
    EXPECT_EQ(ReadBytes(path), RecordBytes(*m_pConfig, m_folder / "expected.record"));
    // A file that cannot be written is reported, naming it; the editor stays.
    const size_t cBoxes = m_boxes.Boxes().size();
    // The folder in the path does not exist, so no file can be created there.
    files.Choose(QString::fromStdString((m_folder / "no such folder" / "x.lxc").string()), false);
    QTest::mouseClick(pPage->SaveAsButton(), Qt::LeftButton);
    EXPECT_GT(m_boxes.Boxes().size(), cBoxes);
    EXPECT_TRUE(dlg.isVisible());
    QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
}

TEST_F(ConfigGeneralUploadTest, DeletingAConfigurationWithUploadsThenNewGivesCleanRows)
{
    CFakeServer server;
    AddConnection(u"Silent", server.Port());
    CConfigDlg dlg(m_pApp->GetMainWnd(), m_pDoc);
    ShowActive(dlg);
    CConfigGeneralPage* pPage = General(dlg);
    pPage->m_listConnections.ToggleCheck(0);
    QTest::mouseClick(pPage->UploadButton(), Qt::LeftButton);
    ASSERT_TRUE(server.Accept());
    // The upload is running and unanswered when its configuration is deleted.
    ASSERT_EQ(pPage->m_listConnections.GetCheck(0), 2);
    QTest::mouseClick(dlg.DeleteButton(), Qt::LeftButton);
    ASSERT_EQ(m_pDoc->m_aConfigs.GetSize(), 0u);
    QTest::mouseClick(dlg.NewButton(), Qt::LeftButton);
    ASSERT_EQ(m_pDoc->m_aConfigs.GetSize(), 1u);
    // The new configuration is shown in the same row, so the deleted one's upload must leave
    // nothing behind: not the mark, not the text and not the data kept with the row.
    EXPECT_EQ(pPage->m_listConnections.GetCheck(0), 0);
    EXPECT_EQ(Status(pPage, 0), "");
    EXPECT_EQ(pPage->m_listConnections.GetItemData(0), 0u);
    // Gives Close an OK in advance, so that a question could not keep the editor open.
    m_boxes.Answer(IDOK);
    QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
}

} // namespace
