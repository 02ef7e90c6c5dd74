// The viewer as the window tests start it: started with no command line (no workspace named)
// and then without a local server's port (so that a new workspace has no "Local"
// connection). nullptr when it does not start.
#pragma once

#include "viewer/LXViewerApp.h"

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
