// lxviewershots: pictures of the viewer's windows, rendered offscreen, for people to look at
// (scripts/screenshots builds and runs it). It starts the viewer as LXViewer does, on Qt's
// offscreen platform and in the sandbox that LEXVAN_ROOT names (it refuses to run without one,
// so that no user's settings are read or written), grabs each window and writes it as a PNG
// into the folder given, printing each file's path.
//   lxviewershots FOLDER [WORKSPACE]
//       the pictures; with a workspace, the viewer opens it (re-connecting its marked
//       connections, as at a start) and the workspace's pictures are taken once its query
//       window shows messages
//   lxviewershots --make-workspace FILE PORT
//       writes a workspace file whose connection "Local" to 127.0.0.1:PORT is marked for
//       re-connect and whose one query "All messages" is open (the demo's workspace)
#include "core/MatchText.h"
#include "core/RetrySchedule.h"
#include "core/TimeScale.h"
#include "platform/qt/FileDialogRecorder.h"
#include "platform/qt/IdleUpdate.h"
#include "platform/qt/MDIChildWnd.h"
#include "platform/qt/MessageBoxService.h"
#include "viewer/FindDlg.h"
#include "platform/qt/TabPageHost.h"
#include "viewer/ConfigDetailPage.h"
#include "viewer/ConfigDlg.h"
#include "viewer/ConfigListPage.h"
#include "viewer/FilterDlg.h"
#include "viewer/LXConnection.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXListCtrl.h"
#include "viewer/LXQuery.h"
#include "viewer/LXView.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/MessageDetailsDlg.h"
#include "viewer/RetryDlg.h"
#include "viewer/ViewerCommandIds.h"
#include "viewer/ViewerStrings.h"
#include "viewer/WorkspaceStrings.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <functional>

namespace {

// One picture: what brings the window up and hands it to take (nullptr when it cannot be had).
// A modal window is taken from inside its own loop and then closed, so that the call returns.
struct SHOT {
    const char* pszName; // the file's name without ".png"
    std::function<void(CLXViewerApp& app, const std::function<void(QWidget*)>& take)> show;
};

// Takes the modal window that the call brings up, once its loop runs, and closes it. The timer
// lives as long as the call: it looks again at each turn of the call's loop until the window is
// up, and never fires after the call has returned.
void TakeModal(const std::function<void()>& call, const std::function<void(QWidget*)>& take)
{
    bool bTaken = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* pModal = QApplication::activeModalWidget();
        if (!pModal) {
            timer.start(0);
            return;
        }
        take(pModal);
        bTaken = true;
        pModal->close();
    });
    timer.start(0);
    call();
    if (!bTaken)
        take(nullptr);
}

// The filter editor over one selector, showing the page of the tab.
void TakeSelectorPage(CLXViewerApp& app, int iTab, const std::function<void(QWidget*)>& take)
{
    CLXDoc doc;
    auto* pSel = new CSelector;
    pSel->m_lxsName = u"Office hours";
    pSel->m_lxsComponent = u"Billing";
    pSel->m_lxsMessage = u"disk full";
    pSel->m_usMatchFlags = MATCH_CASE_SENSITIVE;
    pSel->m_bTimeFlags = SELTIME_FROM_DATE | SELTIME_FROM_TIME | SELTIME_TO_TIME;
    pSel->m_dwlFrom = 125343072000000000ull + 8 * 3600 * FILETIME_PER_SECOND;     // 3/14/1998 8:00:00
    pSel->m_dwlTo = 125343072000000000ull + 17 * 3600 * FILETIME_PER_SECOND + 9999999; // 17:00:00, that day
    pSel->m_bExcludedWeekdays = 0x41;
    doc.m_aSelectors.Add(pSel);
    CFilterDlg dlg(QString(), nullptr, app.GetMainWnd(), &doc);
    TakeModal([&dlg] { dlg.DoModal(); },
              [&dlg, iTab, &take](QWidget* pWindow) {
                  dlg.GetTabControl()->SetCurSel(iTab);
                  QApplication::processEvents();
                  take(pWindow);
              });
}

// The configuration editor over one configuration with settings of its own, showing the page
// of the tab.
void TakeConfigPage(CLXViewerApp& app, int iTab, const std::function<void(QWidget*)>& take)
{
    CLXDoc doc;
    auto* pConfig = new CServerConfig;
    pConfig->m_lxsName = u"Night servers";
    pConfig->m_lxsDescription = u"Restarted after the backup";
    pConfig->m_ulRestart = CONFIG_RESTART_SERVER;
    pConfig->m_lxsServerName = u"night";
    pConfig->m_lxsCacheDir = u"/var/cache/lexvan";
    doc.m_aConfigs.Add(pConfig);
    doc.m_aConnections.Add(new CLXConnection(u"Local", u"127.0.0.1", 2136));
    CConfigDlg dlg(app.GetMainWnd(), &doc);
    TakeModal([&dlg] { dlg.DoModal(); },
              [&dlg, iTab, &take](QWidget* pWindow) {
                  dlg.GetTabControl()->SetCurSel(iTab);
                  QApplication::processEvents();
                  take(pWindow);
              });
}

// The configuration editor's Message Handlers or Forwarders page (tab iTab) over a
// configuration with two handlers and two forwarders, the first one's view iView shown.
void TakeConfigItemsPage(CLXViewerApp& app, int iTab, int iView, const std::function<void(QWidget*)>& take)
{
    CLXDoc doc;
    auto* pErrors = new CSelector;
    pErrors->m_lxsName = u"Errors";
    doc.m_aSelectors.Add(pErrors);
    for (const char16_t* pszKey : {u"billing", u"audit"}) {
        doc.m_alxsKeys.Add(CLXString(pszKey));
        doc.m_alxsDescriptions.Add(CLXString(pszKey[0] == u'b' ? u"the nightly billing run" : u""));
    }
    RETRYSTEP step;
    step.Set(5, 60000, 1);
    auto* pConfig = new CServerConfig;
    pConfig->m_lxsName = u"Night servers";
    auto* pHandler = new CMessageHandlerConfig;
    pHandler->m_lxsName = u"Mail errors";
    pHandler->m_lxsDescription = u"Mails the errors to the operators";
    pHandler->m_lxsObjectId = u"Lexvan.SampleHandler";
    pHandler->m_lxsInitString = u"to=ops";
    pHandler->m_lxsCookieReset = u"End";
    pHandler->m_filter.m_blInclusion = TRUE;
    pHandler->m_filter.m_asMain.Add(pErrors);
    pHandler->m_alxsKeys.Add(CLXString(u"billing"));
    pHandler->m_rs.Add(step);
    pConfig->m_apHandlers.Add(pHandler);
    auto* pForwarder = new CForwarderConfig;
    pForwarder->m_lxsName = u"Upstream";
    pForwarder->m_lxsDescription = u"The day servers' messages";
    pForwarder->m_lxsAddress = u"logs.example";
    pForwarder->m_lxsCookieReset = u"Begin";
    pForwarder->m_filter.m_asExcept.Add(pErrors);
    pForwarder->m_rs.Add(step);
    pConfig->m_apForwarders.Add(pForwarder);
    for (const char16_t* pszName : {u"Archive", u"Backup"}) {
        auto* pOther = new CMessageHandlerConfig;
        pOther->m_lxsName = pszName;
        pConfig->m_apHandlers.Add(pOther);
    }
    auto* pBackup = new CForwarderConfig;
    pBackup->m_lxsName = u"Backup site";
    pConfig->m_apForwarders.Add(pBackup);
    doc.m_aConfigs.Add(pConfig);
    CConfigDlg dlg(app.GetMainWnd(), &doc);
    TakeModal([&dlg] { dlg.DoModal(); },
              [&dlg, iTab, iView, &take](QWidget* pWindow) {
                  dlg.GetTabControl()->SetCurSel(iTab);
                  if (auto* pPage = dynamic_cast<CConfigListPage*>(dlg.GetPage(iTab)))
                      pPage->GetDetailPage()->GetTabControl()->SetCurSel(iView);
                  QApplication::processEvents();
                  take(pWindow);
              });
}

const SHOT g_aShots[] = {
    {"main-window", [](CLXViewerApp& app, const auto& take) { take(app.GetMainWnd()); }},
    // A numbered box with the error icon over the main window.
    {"message-box",
     [](CLXViewerApp&, const auto& take) {
         TakeModal([] { AfxMessageBox(IDP_SOCKETS_INIT_FAILED, MB_ICONHAND); }, take);
     }},
    {"about-box", [](CLXViewerApp& app, const auto& take) { TakeModal([&app] { app.OnAppAbout(); }, take); }},
    // The details of the second of two messages, a warning with a text of two lines.
    {"message-details",
     [](CLXViewerApp& app, const auto& take) {
         CLXRefArray<CLogMsg> aplm;
         for (const char16_t* pszText : {u"Cache loaded", u"Disk almost full on /var\r\n(94 % used)"}) {
             auto* pMsg = new CLogMsg();
             pMsg->m_ulType = aplm.IsEmpty() ? _LX_INFO : _LX_WARNING;
             pMsg->m_ulLine = 412;
             pMsg->m_dwlGMT = 134100000000000000ull; // a day in 2025
             pMsg->m_sBias = -60;
             pMsg->m_ulPID = 0x1F40;
             pMsg->m_ulTID = 0x1F44;
             pMsg->m_lxsComponent = CLXString(u"Storage");
             pMsg->m_lxsMachine = CLXString(u"BUILD7");
             pMsg->m_lxsProcess = CLXString(u"C:\\Program Files\\Lexvan\\LXServer.exe");
             pMsg->m_lxsFile = CLXString(u"d:\\src\\server\\cache.cpp");
             pMsg->m_lxsMessage = CLXString(pszText);
             aplm.Add(pMsg);
         }
         CMessageDetailsDlg dialog(aplm, app.GetMainWnd());
         TakeModal([&dialog] {
             QTimer::singleShot(0, &dialog, [&dialog] { dialog.OnNext(); });
             dialog.DoModal();
         }, take);
     }},
    // The editors' list controls: the four check states under a heading with its mnemonic, the
    // current item selected, and a retry schedule.
    {"list-controls",
     [](CLXViewerApp& app, const auto& take) {
         QDialog dlg(app.GetMainWnd());
         auto* pLayout = new QHBoxLayout(&dlg);
         auto* pChecks = new CLXListCtrl(&dlg, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL);
         auto* pRetry = new CLXListCtrl(&dlg, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL);
         pLayout->addWidget(pChecks);
         pLayout->addWidget(pRetry);
         dlg.show();
         QApplication::processEvents();
         pChecks->Setup(nullptr, LXLVS_SINGLE_COLUMN | LXLVS_CHECKS | LXLVS_SEL | LXLVS_HOTKEY,
                        QStringLiteral("&Selectors:"), BS_AUTO3STATE_NOCHECK);
         for (int i = LXCHECK_UNCHECKED; i <= LXCHECK_GREY; ++i)
             pChecks->SetCheck(pChecks->AddItem(QStringLiteral("Check state %1").arg(i), 0), i);
         pChecks->SetCurrent(1);
         CRetrySchedule schedule;
         schedule.Add(RETRYSTEP{60000, RETRY_LOG_EACH, 5});
         schedule.Add(RETRYSTEP{600000, RETRY_LOG_ONCE, 0});
         pRetry->ShowRetrySchedule(&schedule);
         QApplication::processEvents();
         take(&dlg);
     }},
    {"preferences",
     [](CLXViewerApp& app, const auto& take) { TakeModal([&app] { app.GetMainWnd()->OnViewOptions(); }, take); }},
    // The filter editor for a query's filter over a workspace of three selectors.
    {"filter-editor",
     [](CLXViewerApp& app, const auto& take) {
         CLXDoc doc;
         for (const char16_t* pszName : {u"Errors", u"My component", u"Noise"}) {
             auto* pSel = new CSelector;
             pSel->m_lxsName = pszName;
             pSel->m_ulExcludedTypes = 0x2;
             doc.m_aSelectors.Add(pSel);
         }
         CFilter filter;
         filter.m_blInclusion = TRUE;
         filter.m_asMain.Add(doc.m_aSelectors[0]);
         filter.m_asExcept.Add(doc.m_aSelectors[2]);
         CFilterDlg dlg(FilterCaption(IDS_FILTER_QUERY_CAPTION, u"All messages"), &filter, app.GetMainWnd(), &doc);
         TakeModal([&dlg] { dlg.DoModal(); }, take);
     }},
    // The filter editor's Text Fields and Date/Time pages over a selector with patterns and a
    // range whose end date the page implied (shown in the warning colour).
    {"selector-text-page", [](CLXViewerApp& app, const auto& take) { TakeSelectorPage(app, FILTER_TAB_TEXT, take); }},
    {"selector-time-page", [](CLXViewerApp& app, const auto& take) { TakeSelectorPage(app, FILTER_TAB_TIME, take); }},
    // The configuration editor over a workspace of two configurations, the first current.
    {"config-editor",
     [](CLXViewerApp& app, const auto& take) {
         CLXDoc doc;
         for (const char16_t* pszName : {u"Production", u"Test lab"}) {
             auto* pConfig = new CServerConfig;
             pConfig->m_lxsName = pszName;
             doc.m_aConfigs.Add(pConfig);
         }
         CConfigDlg dlg(app.GetMainWnd(), &doc);
         TakeModal([&dlg] { dlg.DoModal(); }, take);
     }},
    // The configuration editor's Settings page over a configuration with settings of its own.
    {"config-settings-page", [](CLXViewerApp& app, const auto& take) { TakeConfigPage(app, CONFIG_TAB_SETTINGS, take); }},
    // The configuration editor's Message Handlers page (its filter and its keys) and
    // Forwarders page (its retry schedule).
    {"config-handlers-page",
     [](CLXViewerApp& app, const auto& take) { TakeConfigItemsPage(app, CONFIG_TAB_HANDLERS, PAGE_FILTER, take); }},
    {"config-handler-keys",
     [](CLXViewerApp& app, const auto& take) { TakeConfigItemsPage(app, CONFIG_TAB_HANDLERS, PAGE_KEYS, take); }},
    {"config-forwarders-page",
     [](CLXViewerApp& app, const auto& take) { TakeConfigItemsPage(app, CONFIG_TAB_FORWARDERS, PAGE_RETRIES, take); }},
    // The retry schedule dialog over three steps, the first current.
    {"retry-schedule",
     [](CLXViewerApp& app, const auto& take) {
         CRetrySchedule rs;
         const RETRYSTEP aSteps[] = {
             {RETRY_MS_PER_MINUTE, RETRY_LOG_EACH, 3},
             {15 * RETRY_MS_PER_MINUTE, RETRY_LOG_ONCE, 4},
             {60 * RETRY_MS_PER_MINUTE, RETRY_LOG_NEVER, 0},
         };
         for (const RETRYSTEP& step : aSteps)
             rs.Add(step);
         CRetryDlg dlg(rs, app.GetMainWnd());
         TakeModal([&dlg] { dlg.DoModal(); }, take);
     }},
};

// Qt's offscreen platform warns that it cannot hand size hints to a window manager it does not
// have, for every dialog: that warning says nothing about the pictures.
QtMessageHandler g_pfnQtMessages = nullptr;
void QuietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& strMessage)
{
    if (strMessage == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (g_pfnQtMessages)
        g_pfnQtMessages(type, context, strMessage);
}

int Usage(FILE* pf)
{
    std::fputs("usage: lxviewershots FOLDER [WORKSPACE]\n"
               "       lxviewershots --make-workspace FILE PORT\n"
               "Writes PNG pictures of the viewer's windows, rendered offscreen, into FOLDER (made\n"
               "when missing) and prints their paths; with WORKSPACE, also the pictures of that\n"
               "workspace once its query window shows the messages its connections receive.\n"
               "--make-workspace writes a workspace whose connection \"Local\" to 127.0.0.1:PORT is\n"
               "re-connected when it is opened. LEXVAN_ROOT must name a sandbox folder.\n",
               pf);
    return pf == stdout ? 0 : 2;
}

// The demo's workspace: one connection to the local server's port, marked so that opening the
// workspace connects it, and one open query that shows every message.
int MakeWorkspace(const char* pszFile, const char* pszPort)
{
    char* pszEnd = nullptr;
    const unsigned long ulPort = std::strtoul(pszPort, &pszEnd, 10);
    if (pszEnd == pszPort || *pszEnd != '\0' || ulPort == 0 || ulPort > 65535) {
        std::fprintf(stderr, "lxviewershots: %s is not a TCP port\n", pszPort);
        return 2;
    }
    CLXDoc doc;
    doc.m_aConnections.Add(new CLXConnection(u"Local", u"127.0.0.1", static_cast<UINT>(ulPort)));
    doc.m_aConnections[0]->m_dwConnectTick = 1;
    auto* pQuery = new CLXQuery();
    pQuery->m_strName = u"All messages";
    doc.m_aQueries.Add(pQuery);
    if (!doc.OnSaveDocument(QString::fromLocal8Bit(pszFile))) {
        std::fprintf(stderr, "lxviewershots: the workspace %s could not be written\n", pszFile);
        return 1;
    }
    std::printf("%s\n", pszFile);
    return 0;
}

// Runs the event loop until the active query window's workspace holds messages (they came
// from its connections) and a moment more for the batches that follow, or until the deadline.
bool AwaitMessages(CLXViewerApp& app, int nMilliseconds)
{
    QDeadlineTimer deadline(nMilliseconds);
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        const CLXDoc* pDoc = app.GetDocument();
        if (pDoc != nullptr && pDoc->m_aplmMessages.GetSize() != 0) {
            QDeadlineTimer settle(500);
            while (!settle.hasExpired())
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return Usage(stdout);
    const bool bMake = argc >= 2 && std::strcmp(argv[1], "--make-workspace") == 0;
    if (bMake ? argc != 4 : (argc != 2 && argc != 3) || argv[1][0] == '-')
        return Usage(stderr);
    const char* pszRoot = std::getenv("LEXVAN_ROOT");
    if (!pszRoot || !*pszRoot) {
        std::fputs("lxviewershots: LEXVAN_ROOT must name a sandbox folder\n", stderr);
        return 2;
    }
    // Never on the user's display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_pfnQtMessages = qInstallMessageHandler(QuietQtMessages);
    QApplication application(argc, argv);
    if (bMake) {
        CLXViewerApp theApp;
        theApp.SetArguments({QString::fromLocal8Bit(argv[0])});
        // A viewer that re-connects at load writes the marks of its connections.
        theApp.m_bReconnect = TRUE;
        return MakeWorkspace(argv[2], argv[3]);
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "lxviewershots: cannot make the folder %s\n", argv[1]);
        return 1;
    }

    CLXViewerApp theApp;
    // The folder is this program's word, not a workspace for the viewer to open.
    theApp.SetArguments({QString::fromLocal8Bit(argv[0])});
    if (!theApp.InitInstance()) {
        std::fputs("lxviewershots: the viewer did not start\n", stderr);
        return 1;
    }
    // What the windows show once their events (layout, polish, posted notices) are handled and
    // the idle moment after them has set the bars' items and panes.
    QApplication::processEvents();
    AfxKickIdle();
    QApplication::processEvents();
    int nStatus = 0;
    const auto save = [&](const char* pszName, QWidget* pWindow) {
        const QPixmap picture = pWindow ? pWindow->grab() : QPixmap();
        const QString strPath = folder.absoluteFilePath(QString::fromLatin1(pszName) + ".png");
        if (picture.isNull() || !picture.save(strPath, "PNG")) {
            std::fprintf(stderr, "lxviewershots: no picture of %s\n", pszName);
            nStatus = 1;
            return;
        }
        std::printf("%s (%dx%d)\n", strPath.toLocal8Bit().constData(), picture.width(), picture.height());
    };
    for (const SHOT& shot : g_aShots)
        shot.show(theApp, [&](QWidget* pWindow) { save(shot.pszName, pWindow); });
    if (argc == 3) {
        // The workspace as the viewer opens it at a start: its query windows, its connections.
        if (theApp.OpenDocumentFile(QString::fromLocal8Bit(argv[2])) == nullptr) {
            std::fprintf(stderr, "lxviewershots: the workspace %s did not open\n", argv[2]);
            nStatus = 1;
        } else if (!AwaitMessages(theApp, 20000)) {
            std::fprintf(stderr, "lxviewershots: no message reached the workspace %s\n", argv[2]);
            nStatus = 1;
        } else {
            CMainFrame* pMain = theApp.GetMainWnd();
            // The workspace's window with the query window filling it, as a person would look.
            if (CMDIChildWnd* pChild = pMain->MDIGetActive())
                pChild->showMaximized();
            QApplication::processEvents();
            // The status panes as the idle moment after the last batch sets them.
            AfxKickIdle();
            QApplication::processEvents();
            save("live-workspace", pMain);
            save("query-window", pMain->MDIGetActive());
            // The find dialog over that query window.
            if (auto* pFrame = dynamic_cast<CLXFrame*>(pMain->MDIGetActive()))
                TakeModal([pFrame] { CFindDlg(pFrame).DoModal(); }, [&](QWidget* pWindow) { save("find-dialog", pWindow); });
            // The display settings of that query window, on each of their pages.
            if (auto* pFrame = dynamic_cast<CLXFrame*>(pMain->MDIGetActive())) {
                const char* const apszPages[] = {"display-order", "sort-order", "column-widths", "time-display"};
                for (int nPage = 0; nPage < static_cast<int>(std::size(apszPages)); nPage++)
                    TakeModal([pFrame, nPage] { pFrame->EditDisplaySettings(nPage, nullptr); },
                              [&](QWidget* p) { save(apszPages[nPage], p); });
            }
            // The export of the query window, and the details of its first message.
            TakeModal([pMain] { pMain->SendCommand(ID_FILE_EXPORT); }, [&](QWidget* p) { save("export-dialog", p); });
            CMDIChildWnd* pActive = pMain->MDIGetActive();
            if (auto* pView = pActive != nullptr ? dynamic_cast<CLXView*>(pActive->GetActiveView()) : nullptr) {
                pView->MoveToRow(0);
                TakeModal([pMain] { pMain->SendCommand(ID_EDIT_PROPERTIES); },
                          [&](QWidget* p) { save("live-message-details", p); });
            }
            // The dialogs over the workspace and its query window.
            TakeModal([pMain] { pMain->SendCommand(ID_EDIT_GOTO); }, [&](QWidget* p) { save("go-to", p); });
            TakeModal([&theApp] { theApp.GetDocument()->OnFileMessageKeys(); },
                      [&](QWidget* p) { save("message-keys", p); });
            // The connections dialog over the live connection, its status shown.
            TakeModal([pMain] { pMain->SendCommand(ID_CONNECT_CONNECTIONS); },
                      [&](QWidget* pWindow) { save("connections-dialog", pWindow); });
            // The workspace's queries, the open one checked and selected.
            TakeModal([pMain] { pMain->SendCommand(ID_QUERY_QUERIES); }, [&](QWidget* p) { save("manage-queries", p); });
            // The import sheet over a copy of the live workspace: its objects under names of
            // their own.
            QTemporaryDir importDir;
            const QString strCopy = importDir.filePath(QStringLiteral("copy.lxw"));
            if (importDir.isValid() && QFile::copy(QString::fromLocal8Bit(argv[2]), strCopy)) {
                CFileDialogRecorder files;
                files.Choose(strCopy);
                TakeModal([pMain] { pMain->SendCommand(ID_FILE_IMPORT); },
                          [&](QWidget* pWindow) { save("import-sheet", pWindow); });
            }
        }
    }
    theApp.ExitInstance();
    return nStatus;
}
