// The viewer's application object: it starts the program on an existing QApplication (string
// tables, the application's name, the numbered message boxes, the fault report, the quit on
// SIGTERM, SIGINT and SIGHUP, the per-user settings, the local server's last-known-good values,
// the event loop as the notifier of the UI thread's sockets, the workspace's document template,
// the main window, the command line and the last workspace) and runs its event loop to the
// end, after which it saves the settings. Make one at a time, on the UI thread.
//
// The command line: a workspace path opens that workspace (and not the last one); a start
// without one opens the last workspace when the preference asks for it and there is one, and
// a last workspace that cannot be opened is forgotten. A recent file that is the open
// workspace's path does nothing; one that cannot be opened leaves the list.
//
// The per-user settings live in HKEY_CURRENT_USER\Software\Tandrel\LXViewer: the section
// "Settings" ("Flags", the main window's "Left", "Top", "Right", "Bottom", "Last workspace")
// and the recent-file list's section of nine entries.
#pragma once

#include "platform/base/Rect.h"
#include "platform/base/WinTypes.h"
#include "platform/qt/WinApp.h"
#include "platform/qt/QuitOnSignal.h"
#include "platform/registry/AppProfile.h"
#include "platform/registry/RecentFileList.h"

#include <QIcon>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class CDocTemplate;
class CLXDoc;
class CLXQuery;
class CMainFrame;
class CView;

// The bits of the "Flags" setting, one for each preference; 0x80 is not used.
inline constexpr DWORD LXF_MAXIMIZED = 0x1;
inline constexpr DWORD LXF_CHILD_MAXIMIZED = 0x2;
inline constexpr DWORD LXF_FULL_PATH_FILE = 0x4;
inline constexpr DWORD LXF_RECONNECT = 0x8;
inline constexpr DWORD LXF_LOAD_LAST_WORKSPACE = 0x10;
inline constexpr DWORD LXF_UNATTENDED = 0x20;
inline constexpr DWORD LXF_SHOW_ICONS = 0x40;
inline constexpr DWORD LXF_GRID_LINES = 0x100;
inline constexpr DWORD LXF_FULL_PATH_MODULE = 0x200;
inline constexpr DWORD LXF_FULL_PATH_PROCESS = 0x400;
inline constexpr DWORD LXF_HEX_USER_TYPES = 0x800;
// A first start: hexadecimal user types, type icons, load the last workspace, re-connect.
inline constexpr DWORD LXF_DEFAULT = LXF_HEX_USER_TYPES | LXF_SHOW_ICONS | LXF_LOAD_LAST_WORKSPACE | LXF_RECONNECT;

// The find options at start.
inline constexpr DWORD LX_DEFAULT_FIND_FLAGS = 0x87F;
// The places of the recent-file list.
inline constexpr int LX_RECENT_FILE_COUNT = 9;
// The longest local server address read, in UTF-16 units with its terminator.
inline constexpr int LX_LKG_ADDRESS_CHARS = 260;

class CLXViewerApp : public CWinApp {
public:
    CLXViewerApp();
    ~CLXViewerApp() override;

    // Starts the program and shows the main window; FALSE when it cannot start.
    BOOL InitInstance();
    // Runs the event loop until the main window closes or a signal asks the program to end;
    // the program's exit status (0).
    int Run();
    // What the program does at its end (the settings are saved); the exit status.
    int ExitInstance();

    // The main window; nullptr before InitInstance and after ExitInstance.
    CMainFrame* GetMainWnd() const;

    // The workspace's document template (the first and only one); nullptr before InitInstance.
    CDocTemplate* GetDocTemplate() const;
    // The open workspace; nullptr when none is open.
    CLXDoc* GetDocument() const;
    // The number of views of the open workspace (0 without one).
    int GetViewCount() const;
    // The view of the active query window; nullptr without a main window or an active one.
    CView* GetActiveView() const;
    // The query of the active query window; nullptr without one.
    CLXQuery* GetActiveQuery() const;
    // Repaints every view of the open workspace.
    void RedrawViews() const;

    // A recent file: nothing when it is the open workspace's path (compared exactly), else the
    // framework's opening.
    BOOL OnOpenRecentFile(UINT nID) override;

    // Every box's text: a box whose help id is from 5000 up to 5998 is numbered (the header
    // "Notification # <id>:" and an empty line before the text); any other as it is.
    static QString DoMessageBox(const QString& strText, UINT nType, UINT nIDHelp);

    // The short text of a socket error code (core/XErrors.h); "unknown socket error" for a
    // code without a text of its own.
    static void GetSocketErrorText(QString& strText, LONG lCode);
    // The about box's version line: "Version <major>.<minor>.<build>" from the top three
    // bytes, or the text for no version information when the version is 0.
    static QString GetVersionLine(DWORD dwVersion);

    // The fault report's text for an exception code: the program's own report of an
    // unhandled fault, with the code in hexadecimal, the program's name and the support
    // address.
    static std::string ViewerExceptionFilter(DWORD dwExceptionCode);
    // Where the fault report is written: beside the per-user settings of the registry.
    static std::string GetFaultReportPath();
    // A C++ exception that reached the event loop: the fault report's box (5003, error icon),
    // shown once however often this is called; then the event loop ends with exit code 1 (the
    // settings are still saved).
    static void OnUnhandledException();

    // Reads the settings of the section "Settings" and the recent files from the profile.
    void LoadSettings();
    // Writes them back.
    void SaveSettings() const;
    // Reads the local server's last-known-good port and address.
    void ReadLastKnownGood();

    // The icon of a message-type index (ETypeIndex, core/LogMsg.h): the own icons of verbose,
    // status, bug, internal, reg test, comment and user messages, the style's information,
    // warning and error icons; any other index (invalid messages) the invalid icon.
    static QIcon LoadTypeIcon(int nTypeIndex);
    // The about box, modal over the main window.
    void OnAppAbout();
    // The maker's help pages (viewer/HelpPages.h) in the desktop's web browser.
    void OnHelpHomePage();
    void OnHelpContact();
    void OnHelpSupport();
    // The page setup of the application's printer (platform/qt/PrintSetup.h).
    void OnFilePrintSetup();

    CAppProfile& GetProfile() { return m_profile; }
    CRecentFileList& GetRecentFileList() { return m_recentFiles; }

    RECT m_rcMain{-1, 0, 0, 0};
    BOOL m_bMaximized = FALSE;
    BOOL m_bChildMaximized = FALSE;
    BOOL m_bFullPathFile = FALSE;
    BOOL m_bFullPathModule = FALSE;
    BOOL m_bFullPathProcess = FALSE;
    BOOL m_bReconnect = FALSE;
    BOOL m_bLoadLastWorkspace = FALSE;
    BOOL m_bUnattended = FALSE;
    BOOL m_bShowIcons = FALSE;
    BOOL m_bGridLines = FALSE;
    BOOL m_bHexUserTypes = FALSE;
    std::u16string m_strLastWorkspace;
    DWORD m_cbReceived = 0;
    DWORD m_dwVersion = 0;
    DWORD m_dwFindFlags = LX_DEFAULT_FIND_FLAGS;
    DWORD m_dwLKGPort = 0;
    WCHAR m_szLKGAddress[LX_LKG_ADDRESS_CHARS] = {};
    QStringList m_astrFindHistory;

private:
    CQuitOnSignal m_quitOnSignal;
    CAppProfile m_profile;
    CRecentFileList m_recentFiles;
    std::unique_ptr<CMainFrame> m_pMainFrame;
};
