/*
 * Brings the viewer up, holds its preferences while it runs, and shuts it down in a fixed order.
 * InitInstance registers the string tables, installs the process-wide hooks and loads the settings
 * before it makes the document template and the main window, because the later steps read what the
 * earlier ones set. Run then turns the event loop and hands over to ExitInstance, which closes the
 * documents, drops the window and saves the settings last. The public fields are the state shared
 * in between: LoadSettings fills the stored ones and SaveSettings writes them back.
 */
#include "viewer/LXViewerApp.h"

#include "core/LogMsg.h"
#include "core/PresentationStrings.h"
#include "core/XErrors.h"
#include "platform/base/OSVersion.h"
#include "platform/base/StringResource.h"
#include "platform/base/TimeText.h"
#include "platform/base/WinError.h"
#include "platform/files/FaultReport.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/CommandLineInfo.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/LocaleTimeText.h"
#include "platform/qt/MDIChildWnd.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/PrintSetup.h"
#include "platform/qt/QtSocketNotifier.h"
#include "platform/qt/QtString.h"
#include "platform/qt/View.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryHelpers.h"
#include "viewer/AboutDlg.h"
#include "viewer/HelpPages.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXView.h"
#include "viewer/LXDocTemplate.h"
#include "viewer/MainFrame.h"
#include "viewer/ViewerCommandIds.h"
#include "viewer/ViewerIcons.h"
#include "viewer/ViewerMenus.h"
#include "viewer/ViewerStrings.h"

#include <QApplication>
#include <QStyle>

#include <atomic>
#include <csignal>

#ifndef LX_VIEWER_SUPPORT_ADDRESS
// Ends up in the text of the fault report and its box; a build can define the macro beforehand to
// put another address there.
#define LX_VIEWER_SUPPORT_ADDRESS "support@tandrel.example"
#endif

namespace {

constexpr const char16_t* kMaker = u"Tandrel";
// These names are the stored format of the settings: LoadSettings and SaveSettings both use them,
// and after a rename an existing profile would read as if the value were missing.
constexpr const char16_t* kSettings = u"Settings";
constexpr const char16_t* kFlags = u"Flags";
constexpr const char16_t* kLeft = u"Left";
constexpr const char16_t* kTop = u"Top";
constexpr const char16_t* kRight = u"Right";
constexpr const char16_t* kBottom = u"Bottom";
constexpr const char16_t* kLastWorkspace = u"Last workspace";

// The local server's last-known-good values, which the server writes.
constexpr const char16_t* kLKGKey = u"SOFTWARE\\Tandrel\\Lexvan\\LKG";
constexpr const char16_t* kLKGPort = u"Port";
constexpr const char16_t* kLKGAddress = u"IP address";
constexpr const char16_t* kLocalAddress = u"127.0.0.1";

// The fault report's file, in the folder that holds the per-user registry.
constexpr const char* kFaultReportName = "lxviewer-fault-report.txt";

// Each preference and its bit of "Flags".
struct CFlagMember {
    // A pointer to member, so that loading and saving can go through the same table for whichever
    // application object they are called on.
    BOOL CLXViewerApp::*pMember;
    DWORD dwBit;
};
// Drives both LoadSettings and SaveSettings, so one new row makes a preference persistent. For
// example, Flags 0x48 is LXF_SHOW_ICONS (0x40) with LXF_RECONNECT (0x8): those two members become
// TRUE and the others FALSE.
constexpr CFlagMember kFlagMembers[] = {
    {&CLXViewerApp::m_bMaximized, LXF_MAXIMIZED},
    {&CLXViewerApp::m_bChildMaximized, LXF_CHILD_MAXIMIZED},
    {&CLXViewerApp::m_bFullPathFile, LXF_FULL_PATH_FILE},
    {&CLXViewerApp::m_bFullPathModule, LXF_FULL_PATH_MODULE},
    {&CLXViewerApp::m_bFullPathProcess, LXF_FULL_PATH_PROCESS},
    {&CLXViewerApp::m_bReconnect, LXF_RECONNECT},
    {&CLXViewerApp::m_bLoadLastWorkspace, LXF_LOAD_LAST_WORKSPACE},
    {&CLXViewerApp::m_bUnattended, LXF_UNATTENDED},
    {&CLXViewerApp::m_bShowIcons, LXF_SHOW_ICONS},
    {&CLXViewerApp::m_bGridLines, LXF_GRID_LINES},
    {&CLXViewerApp::m_bHexUserTypes, LXF_HEX_USER_TYPES},
};

struct CSocketErrorText {
    LONG lCode;
    UINT nID;
};
// Several codes may share one text, as the header, corrupt and signature errors do; a code without
// a row gets the unknown-error text in GetSocketErrorText.
constexpr CSocketErrorText kSocketErrorTexts[] = {
    {XERR_HEADER, IDS_SOCKET_CORRUPT_DATA},    {XERR_CORRUPT, IDS_SOCKET_CORRUPT_DATA},
    {XERR_SIGNATURE, IDS_SOCKET_CORRUPT_DATA}, {XERR_MEMORY, IDS_SOCKET_OUT_OF_MEMORY},
    {XERR_SEND, IDS_SOCKET_SEND_ERROR},        {XERR_PROTOCOL, IDS_SOCKET_PROTOCOL_ERROR},
    {XERR_VERSION, IDS_SOCKET_BAD_VERSION},    {XERR_RECEIVE, IDS_SOCKET_RECEIVE_ERROR},
    {XERR_CONNECT, IDS_SOCKET_CONNECT_ERROR},  {XERR_CREATE, IDS_SOCKET_CREATE_ERROR},
};

// The code a C++ exception is reported with.
constexpr DWORD kCppExceptionCode = 0xE06D7363;

// Set by the first OnUnhandledException and not cleared afterwards, so it holds for the rest of
// the process.
std::atomic_flag g_bExceptionShown = ATOMIC_FLAG_INIT;

// The application's name (the string table's), the tables registered first.
std::u16string ApplicationName()
{
    // The constructor needs the name for m_profile before InitInstance has run, so the tables are
    // registered here too; registering therefore happens more than once and must bear repetition.
    RegisterFrameworkStrings();
    RegisterViewerStrings();
    return LoadStringText(AFX_IDS_APP_TITLE);
}

} // namespace

CLXViewerApp::CLXViewerApp() : m_profile(kMaker, ApplicationName()), m_recentFiles(LX_RECENT_FILE_COUNT)
{
    // The base class keeps a pointer to a member of this class. Members are destroyed before the
    // base, which is why the destructor takes the pointer back.
    SetRecentFileList(&m_recentFiles);
    OnCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    OnCommand(ID_HELP_HOME_PAGE, [this] { OnHelpHomePage(); });
    OnCommand(ID_HELP_CONTACT, [this] { OnHelpContact(); });
    OnCommand(ID_HELP_SUPPORT, [this] { OnHelpSupport(); });
    OnCommand(ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
}

CLXViewerApp::~CLXViewerApp()
{
    // The window goes first, while the settings, the recent files and the hooks it may use still
    // exist. After a normal ExitInstance the pointer is already null and this does nothing.
    m_pMainFrame.reset();
    SetRecentFileList(nullptr);
    CMessageBoxService::SetTextFilter(nullptr);
    SetDefaultTimeTextFunction(nullptr);
}

BOOL CLXViewerApp::InitInstance()
{
    // The tables come before everything else, since the application name, the box texts and the
    // menus below are loaded from them.
    RegisterFrameworkStrings();
    RegisterViewerStrings();
    // The short type names and the other texts of a message's fields.
    RegisterPresentationStrings();
    // The fault report first; then a signal that ends the program is caught from the start
    // (without the pipe the program still runs, ended by the signal's own action).
    InstallFaultReport(&CLXViewerApp::ViewerExceptionFilter, GetFaultReportPath());
    m_quitOnSignal.Open({SIGTERM, SIGINT, SIGHUP});
    QCoreApplication::setApplicationName(LoadQString(AFX_IDS_APP_TITLE));
    QApplication::setWindowIcon(LoadViewerIcon(IDR_MAINFRAME));
    // Set before the steps that may fail and show a box, so that their boxes are numbered as well.
    CMessageBoxService::SetTextFilter(&CLXViewerApp::DoMessageBox);
    SetDefaultTimeTextFunction(&LocaleTimeText);
    // The UI thread's sockets are served by the event loop.
    CQtSocketNotifier::Install();
    m_dwVersion = GetOwnVersion();
    // Must come before the command line and the showing of the window: both the decision to open
    // the last workspace and the maximized state below depend on it.
    LoadSettings();
    ReadLastKnownGood();

    // The workspace's template: its strings and shared menu are resource IDR_LXTYPE's.
    RegisterViewerMenus();
    // The template gets three factories, so a document, its frame and its view are made when a
    // workspace or window is opened, not here.
    AddDocTemplate(new CLXDocTemplate(
        IDR_LXTYPE, [] { return new CLXDoc; }, [] { return new CLXFrame; }, [] { return new CLXView; }));

    // The main window, which takes dropped files.
    m_pMainFrame = std::make_unique<CMainFrame>();
    if (!m_pMainFrame->LoadFrame(IDR_MAINFRAME)) {
        m_pMainFrame.reset();
        return FALSE;
    }
    // The base class gets a plain pointer; m_pMainFrame remains the owner.
    m_pMainWnd = m_pMainFrame.get();

    // The command line: a plain start opens no new workspace but may open the last one.
    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    bool bOpenLast = false;
    // FileNew without an error text is a start with nothing to open. It is turned into FileNothing
    // so that ProcessShellCommand makes no empty workspace; a command line with an error keeps its
    // command.
    if (cmdInfo.m_nShellCommand == CCommandLineInfo::FileNew && cmdInfo.GetError().isEmpty()) {
        cmdInfo.m_nShellCommand = CCommandLineInfo::FileNothing;
        bOpenLast = m_bLoadLastWorkspace && !m_strLastWorkspace.empty();
    }
    if (!ProcessShellCommand(cmdInfo))
        return FALSE;

    if (m_bMaximized)
        m_pMainFrame->showMaximized();
    else
        m_pMainFrame->show();

    // Opened only once the window is on screen. On failure the name is emptied, and unless another
    // workspace replaces it, SaveSettings stores it empty and the next start does not try again.
    if (bOpenLast && OpenDocumentFile(ToQString(m_strLastWorkspace)) == nullptr)
        m_strLastWorkspace.clear();
    return TRUE;
}

int CLXViewerApp::Run()
{
    // ExitInstance runs whatever the loop returned, but a nonzero loop result wins: the exit code
    // queued by OnUnhandledException reaches the caller, while a loop result of 0 gives way to the
    // result of ExitInstance.
    const int nLoop = QApplication::exec();
    const int nExit = ExitInstance();
    return nLoop != 0 ? nLoop : nExit;
}

int CLXViewerApp::ExitInstance()
{
    // The documents go before their windows (a signal may end the program with them open).
    CloseAllDocuments(TRUE);
    m_pMainFrame.reset();
    SetThreadSocketNotifier(nullptr);
    // Last, so that changes made to the settings fields while the documents and the window close
    // are still written.
    SaveSettings();
    return 0;
}

CMainFrame* CLXViewerApp::GetMainWnd() const
{
    return m_pMainFrame.get();
}

CDocTemplate* CLXViewerApp::GetDocTemplate() const
{
    POSITION pos = GetFirstDocTemplatePosition();
    return GetNextDocTemplate(pos);
}

CLXDoc* CLXViewerApp::GetDocument() const
{
    CDocTemplate* pTemplate = GetDocTemplate();
    if (pTemplate == nullptr)
        return nullptr;
    // Only the template's first document is looked at; the cast yields nullptr for a document of
    // another class.
    POSITION pos = pTemplate->GetFirstDocPosition();
    return dynamic_cast<CLXDoc*>(pTemplate->GetNextDoc(pos));
}

int CLXViewerApp::GetViewCount() const
{
    const CLXDoc* pDoc = GetDocument();
    return pDoc != nullptr ? static_cast<int>(pDoc->GetViews().size()) : 0;
}

CView* CLXViewerApp::GetActiveView() const
{
    CMDIChildWnd* pChild = m_pMainFrame ? m_pMainFrame->MDIGetActive() : nullptr;
    return pChild != nullptr ? pChild->GetActiveView() : nullptr;
}

CLXQuery* CLXViewerApp::GetActiveQuery() const
{
    // The cast also covers an active child window that is not a CLXFrame: it has no query, so the
    // result is nullptr.
    const auto* pFrame = dynamic_cast<const CLXFrame*>(m_pMainFrame ? m_pMainFrame->MDIGetActive() : nullptr);
    return pFrame != nullptr ? pFrame->m_pQuery : nullptr;
}

void CLXViewerApp::RedrawViews() const
{
    if (const CLXDoc* pDoc = GetDocument()) {
        // A view's own update leaves the opaque widgets inside it (a list's rows) as they are
        // drawn: each is asked to repaint.
        for (CView* pView : pDoc->GetViews()) {
            // update() only queues a repaint, so several calls before the next turn of the event
            // loop cost a single painting.
            pView->update();
            for (QWidget* pChild : pView->findChildren<QWidget*>())
                pChild->update();
        }
    }
}

BOOL CLXViewerApp::OnOpenRecentFile(UINT nID)
{
    const int nIndex = static_cast<int>(nID - ID_FILE_MRU_FIRST);
    // The first test is needed because the subtraction is unsigned: an id below the range could
    // turn into a negative index, which would pass the size test. ID_FILE_MRU_FIRST + 2 gives
    // index 2, the third entry.
    if (nID >= ID_FILE_MRU_FIRST && nIndex < m_recentFiles.GetSize()) {
        const CLXDoc* pDoc = GetDocument();
        // Returning TRUE here reports the command as handled without reaching the base class, so
        // the open workspace is not loaded again. An unsaved workspace has an empty path and never
        // matches.
        if (pDoc != nullptr && !pDoc->GetPathName().isEmpty() && pDoc->GetPathName() == ToQString(m_recentFiles[nIndex]))
            return TRUE;
    }
    return CWinApp::OnOpenRecentFile(nID);
}

void CLXViewerApp::LoadSettings()
{
    // Without a stored position the rectangle becomes -1, 0, 0, 0, the same as the initial value
    // of m_rcMain.
    m_rcMain.left = m_profile.GetProfileInt(kSettings, kLeft, -1);
    m_rcMain.top = m_profile.GetProfileInt(kSettings, kTop, 0);
    m_rcMain.right = m_profile.GetProfileInt(kSettings, kRight, 0);
    m_rcMain.bottom = m_profile.GetProfileInt(kSettings, kBottom, 0);
    m_strLastWorkspace = m_profile.GetProfileString(kSettings, kLastWorkspace);
    // LXF_DEFAULT (0x858) stands in only when the whole value is missing; once Flags is stored, a
    // clear bit means off, even for a preference that is on by default.
    const auto dwFlags = static_cast<DWORD>(m_profile.GetProfileInt(kSettings, kFlags, static_cast<int>(LXF_DEFAULT)));
    for (const CFlagMember& flag : kFlagMembers)
        this->*flag.pMember = (dwFlags & flag.dwBit) != 0 ? TRUE : FALSE;
    m_recentFiles.ReadList(m_profile);
}

void CLXViewerApp::SaveSettings() const
{
    // Built from zero, not from the stored value, so a bit without a row in kFlagMembers is lost
    // at the first save.
    DWORD dwFlags = 0;
    for (const CFlagMember& flag : kFlagMembers) {
        // Only a value above zero counts as on; a negative one is saved as off.
        if (this->*flag.pMember > 0)
            dwFlags |= flag.dwBit;
    }
    m_profile.WriteProfileInt(kSettings, kFlags, static_cast<int>(dwFlags));
    m_profile.WriteProfileInt(kSettings, kLeft, m_rcMain.left);
    m_profile.WriteProfileInt(kSettings, kTop, m_rcMain.top);
    m_profile.WriteProfileInt(kSettings, kRight, m_rcMain.right);
    m_profile.WriteProfileInt(kSettings, kBottom, m_rcMain.bottom);
    m_profile.WriteProfileString(kSettings, kLastWorkspace, m_strLastWorkspace);
    m_recentFiles.WriteList(m_profile);
}

void CLXViewerApp::ReadLastKnownGood()
{
    m_dwLKGPort = 0;
    m_szLKGAddress[0] = 0;
    // The port decides: without it the address is not read at all, and the result is port 0 with
    // an empty address. With a port but no address, the address becomes the local machine's.
    if (GetRegValue(&m_dwLKGPort, HKEY_LOCAL_MACHINE, kLKGKey, kLKGPort) != ERROR_SUCCESS) {
        m_dwLKGPort = 0;
        return;
    }
    // The size is in bytes, not characters: 260 UTF-16 units make 520.
    DWORD cb = sizeof m_szLKGAddress;
    if (GetRegStringW(m_szLKGAddress, HKEY_LOCAL_MACHINE, kLKGKey, kLKGAddress, &cb) != ERROR_SUCCESS)
        m_szLKGAddress[0] = 0;
    // Ends the text inside the buffer even if the stored value came without a terminator or filled
    // it completely.
    m_szLKGAddress[LX_LKG_ADDRESS_CHARS - 1] = 0;
    if (m_szLKGAddress[0] == 0)
        std::char_traits<char16_t>::copy(m_szLKGAddress, kLocalAddress, std::char_traits<char16_t>::length(kLocalAddress) + 1);
}

QString CLXViewerApp::DoMessageBox(const QString& strText, UINT, UINT nIDHelp)
{
    // The end of the range is exclusive: a box whose help id equals NUMBERED_HELP_ID_END keeps its
    // plain text.
    if (nIDHelp < NUMBERED_HELP_ID_FIRST || nIDHelp >= NUMBERED_HELP_ID_END)
        return strText;
    // The string resource is the format and must take an int and then a string, in that order.
    // asprintf reads %s as UTF-8, hence the conversions; their temporaries live until the call is
    // done.
    return QString::asprintf(LoadQString(IDS_NOTIFICATION_HEADER).toUtf8().constData(), static_cast<int>(nIDHelp),
                             strText.toUtf8().constData());
}

void CLXViewerApp::GetSocketErrorText(QString& strText, LONG lCode)
{
    UINT nID = IDS_SOCKET_UNKNOWN_ERROR;
    // The loop does not stop at a hit, so if a code were listed twice, its last row would give the
    // text.
    for (const CSocketErrorText& entry : kSocketErrorTexts) {
        if (entry.lCode == lCode)
            nID = entry.nID;
    }
    strText = LoadQString(nID);
}

QString CLXViewerApp::GetVersionLine(DWORD dwVersion)
{
    if (dwVersion == 0)
        return LoadQString(IDS_NO_VERSION_INFO);
    // One byte for each part, from the top: 0x02050100 gives 2, 5 and 1. The lowest byte is not
    // shown.
    return QString::asprintf(LoadQString(IDS_VERSION_FORMAT).toUtf8().constData(), (dwVersion >> 24) & 0xFFu,
                             (dwVersion >> 16) & 0xFFu, (dwVersion >> 8) & 0xFFu);
}

std::string CLXViewerApp::ViewerExceptionFilter(DWORD dwExceptionCode)
{
    // Comes before the format is loaded, because ApplicationName also registers the string tables;
    // the report thus has its text even when a fault strikes before InitInstance registered them.
    const QString strName = ToQString(ApplicationName());
    return QString::asprintf(LoadQString(IDP_UNHANDLED_EXCEPTION).toUtf8().constData(), static_cast<unsigned>(dwExceptionCode),
                             strName.toUtf8().constData(), LX_VIEWER_SUPPORT_ADDRESS)
        .toStdString();
}

std::string CLXViewerApp::GetFaultReportPath()
{
    std::string strFolder = RegRootDirectory(HKEY_CURRENT_USER);
    const size_t slash = strFolder.rfind('/');
    // Cuts off the last folder, so a registry root of /a/b/reg gives a report in /a/b. A folder
    // directly under the root, such as /reg, is kept whole and the report goes inside it.
    if (slash != std::string::npos && slash > 0)
        strFolder.resize(slash);
    return strFolder + '/' + kFaultReportName;
}

void CLXViewerApp::OnUnhandledException()
{
    // test_and_set returns the earlier value, so only the first call goes on. The box below runs
    // its own event loop, and another exception arriving during it returns here instead of
    // stacking a second box.
    if (g_bExceptionShown.test_and_set())
        return;
    AfxMessageBox(QString::fromStdString(ViewerExceptionFilter(kCppExceptionCode)), MB_OK | MB_ICONSTOP, IDP_UNHANDLED_EXCEPTION);
    // Queued, so that the event loop ends also when it has not started yet; called now with no
    // loop running, the exit would be lost and would end every modal loop until it starts.
    if (QCoreApplication* pApplication = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            pApplication, [] { QCoreApplication::exit(FAULT_REPORT_EXIT_CODE); }, Qt::QueuedConnection);
}

QIcon CLXViewerApp::LoadTypeIcon(int nTypeIndex)
{
    switch (nTypeIndex) {
    case typeIndexVerbose: return LoadViewerIcon(IDI_TYPE_VERBOSE);
    // The style's icons follow the desktop's look and need the QApplication to exist.
    case typeIndexInfo: return QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
    case typeIndexStatus: return LoadViewerIcon(IDI_TYPE_STATUS);
    case typeIndexWarning: return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    case typeIndexError: return QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
    case typeIndexBug: return LoadViewerIcon(IDI_TYPE_BUG);
    case typeIndexInternal: return LoadViewerIcon(IDI_TYPE_INTERNAL);
    case typeIndexRegTest: return LoadViewerIcon(IDI_TYPE_REGTEST);
    case typeIndexComment: return LoadViewerIcon(IDI_TYPE_COMMENT);
    case typeIndexUser: return LoadViewerIcon(IDI_TYPE_USER);
    default: return LoadViewerIcon(IDI_TYPE_INVALID);
    }
}

void CLXViewerApp::OnAppAbout()
{
    CAboutDlg dlg(m_dwVersion, m_pMainFrame.get());
    // Returns only when the box is closed, so the dialog can live on the stack.
    dlg.exec();
}

void CLXViewerApp::OnHelpHomePage()
{
    CHelpPages::Open(CHelpPages::HomePage());
}

void CLXViewerApp::OnHelpContact()
{
    CHelpPages::Open(CHelpPages::ContactPage());
}

void CLXViewerApp::OnHelpSupport()
{
    CHelpPages::Open(CHelpPages::SupportPage());
}

void CLXViewerApp::OnFilePrintSetup()
{
    CPrintSetup::OnFilePrintSetup(m_pMainFrame.get());
}
