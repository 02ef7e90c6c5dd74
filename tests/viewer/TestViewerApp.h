// The viewer as the window tests start it: started with no command line (no workspace named)
// and then without a local server's port (so that a new workspace has no "Local"
// connection). nullptr when it does not start.
#pragma once

#include "platform/qt/FrameWnd.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/MultiDocTemplate.h"
#include "platform/qt/QtSocketNotifier.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXView.h"
#include "viewer/LXViewerApp.h"
#include "viewer/ViewerStrings.h"

#include <memory>

inline std::unique_ptr<CLXViewerApp> StartTestViewer()
{
    auto pApp = std::make_unique<CLXViewerApp>();
    pApp->SetArguments({"LXViewer"});
    if (!pApp->InitInstance())
        return nullptr;
    pApp->m_dwLKGPort = 0;
    return pApp;
}

// The viewer's parts without its windows, for tests of a workspace and its connections: the
// strings, the box numbering and the sockets' notifier set up, the frame as the application's
// main window, and a workspace of the application's template, which it returns.
inline CLXDoc* StartWindowlessWorkspace(CLXViewerApp& app, CFrameWnd& frame)
{
    RegisterFrameworkStrings();
    RegisterViewerStrings();
    CMessageBoxService::SetTextFilter(&CLXViewerApp::DoMessageBox);
    CQtSocketNotifier::Install();
    app.m_pMainWnd = &frame;
    auto* pTemplate = new CMultiDocTemplate(
        IDR_LXTYPE, [] { return new CLXDoc; }, [] { return new CLXFrame; }, [] { return new CLXView; });
    app.AddDocTemplate(pTemplate);
    auto* pDoc = new CLXDoc;
    pTemplate->AddDocument(pDoc);
    return pDoc;
}
