/*
 * Keeps one workspace document open at a time and links its queries and connections to windows and
 * menus. OpenDocumentFile closes the old workspace, makes and reads the new one, builds a window
 * for its open queries and then reconnects. A query window is made in CreateQueryFrame, which ties
 * query and frame to each other; CreateNewFrame and ActivateQuery build on it. The menu handlers
 * look the workspace up anew at each call, since the document they would otherwise hold may have
 * been replaced. g_pMasterSelectorArray points into the open document, so it is set before reading
 * starts and cleared once no document is left.
 */
#include "viewer/LXDocTemplate.h"

#include "core/MasterSelectors.h"
#include "platform/qt/CmdUI.h"
#include "platform/qt/DocumentStrings.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MDIFrameWnd.h"
#include "platform/qt/Menu.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/WaitCursor.h"
#include "viewer/ConnectDlg.h"
#include "viewer/LXConnection.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/MainFrameStrings.h"
#include "viewer/ManageQueriesDlg.h"
#include "viewer/ViewerCommandIds.h"
#include "viewer/WorkspaceStrings.h"

#include <QPointer>

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

namespace {

// The mnemonics of the dynamic menus' elements, one for each of the sixteen.
constexpr char16_t kMnemonics[] = u"1234567890abcdef";
// The size of the array counts the terminating null, hence the minus one.
static_assert(std::size(kMnemonics) - 1 == LX_DYNAMIC_MENU_ITEMS, "one mnemonic for each element");

CLXViewerApp* ViewerApp()
{
    return dynamic_cast<CLXViewerApp*>(AfxGetApp());
}

CMainFrame* MainFrame()
{
    const CLXViewerApp* pApp = ViewerApp();
    return pApp != nullptr ? pApp->GetMainWnd() : nullptr;
}

// Without a main window the text is dropped.
void SetStatusText(UINT nID)
{
    if (CMainFrame* pMainFrame = MainFrame())
        pMainFrame->SetMessageText(LoadQString(nID));
}

// Fills a dynamic menu from its placeholder's update: nCount elements, each with its name and
// check state.
template <typename TName, typename TChecked>
void BuildDynamicMenu(CCmdUI* pCmdUI, UINT nFirst, UINT nLast, ULONG nCount, TName name, TChecked checked)
{
    if (pCmdUI == nullptr || pCmdUI->m_pMenu == nullptr)
        return;
    CMenu* pMenu = pCmdUI->m_pMenu;
    // The elements of the previous update go first, or they would pile up. nFirst itself stays,
    // because it is the placeholder this update is working on and marks where the list begins.
    for (UINT nID = nFirst + 1; nID <= nLast; ++nID)
        pMenu->DeleteMenu(nID, MF_BYCOMMAND);
    if (nCount == 0) {
        pCmdUI->SetText(LoadQString(IDS_LIST_OF_ITEMS));
        pCmdUI->SetCheck(0);
        pCmdUI->Enable(FALSE);
    } else {
        // More names than the menu has room for are cut off at the end; they remain reachable only
        // outside this menu.
        nCount = std::min(nCount, LX_DYNAMIC_MENU_ITEMS);
        for (ULONG i = 0; i < nCount; ++i) {
            const QString strText = CLXDocTemplate::DynamicMenuText(i, name(i));
            if (i == 0) {
                pCmdUI->SetText(strText);
                pCmdUI->Enable(TRUE);
                pCmdUI->SetCheck(checked(i) ? 1 : 0);
                continue;
            }
            // Element i has the ID nFirst + i, from which the command handlers get the list index
            // back. With the placeholder at position 5 and three names, the new elements go to
            // positions 6 and 7.
            const UINT nID = nFirst + static_cast<UINT>(i);
            pMenu->InsertMenu(pCmdUI->m_nIndex + static_cast<UINT>(i), MF_BYPOSITION | MF_STRING, nID, strText);
            pMenu->CheckMenuItem(nID, MF_BYCOMMAND | (checked(i) ? MF_CHECKED : MF_UNCHECKED));
        }
        // Leaves the index on the last element of the list, so that an update loop goes on behind
        // it: 5 becomes 7 for three names. The item count below has to be taken again for the same
        // reason, as elements were deleted and inserted.
        pCmdUI->m_nIndex += static_cast<UINT>(nCount - 1);
    }
    pCmdUI->m_nIndexMax = pMenu->GetMenuItemCount();
    pCmdUI->m_bEnableChanged = TRUE;
}

} // namespace

CLXDocTemplate::CLXDocTemplate(UINT nIDResource, DocumentFactory createDocument, FrameFactory createFrame,
                               ViewFactory createView)
    : CMultiDocTemplate(nIDResource, std::move(createDocument), std::move(createFrame), std::move(createView))
{
    RegisterMainFrameStrings();
    RegisterWorkspaceStrings();
    OnCommand(ID_QUERY_NEW, [this] { OnQueryNew(); });
    OnCommand(ID_WINDOW_CLOSE, [this] { OnWindowClose(); });
    OnUpdate(ID_WINDOW_CLOSE, [](CCmdUI* pCmdUI) {
        const CMainFrame* pMainFrame = MainFrame();
        pCmdUI->Enable(pMainFrame != nullptr && pMainFrame->MDIGetActive() != nullptr ? TRUE : FALSE);
    });
    OnCommand(ID_WINDOW_CLOSE_ALL, [this] { OnWindowCloseAll(); });
    OnUpdate(ID_WINDOW_CLOSE_ALL, [this](CCmdUI* pCmdUI) {
        const CLXDoc* pDoc = GetWorkspace();
        pCmdUI->Enable(pDoc != nullptr && !pDoc->GetViews().empty() ? TRUE : FALSE);
    });
    OnCommandRange(ID_QUERY_SAVED_FIRST, ID_QUERY_SAVED_LAST, [this](UINT nID) { OnQuerySaved(nID); });
    // Only the first ID of the range has an update handler: it is the placeholder, and its update
    // makes the elements for the other IDs.
    OnUpdate(ID_QUERY_SAVED_FIRST, [this](CCmdUI* pCmdUI) {
        const CLXDoc* pDoc = GetWorkspace();
        BuildQueryMenu(pDoc != nullptr ? &pDoc->m_aQueries : nullptr, pCmdUI);
    });
    OnCommandRange(ID_CONNECT_SAVED_FIRST, ID_CONNECT_SAVED_LAST, [this](UINT nID) { OnConnectSaved(nID); });
    OnUpdate(ID_CONNECT_SAVED_FIRST, [this](CCmdUI* pCmdUI) {
        const CLXDoc* pDoc = GetWorkspace();
        BuildConnectionMenu(pDoc != nullptr ? &pDoc->m_aConnections : nullptr, pCmdUI);
    });
    OnCommand(ID_QUERY_QUERIES, [this] { OnQueryQueries(); });
    OnUpdate(ID_QUERY_QUERIES, [this](CCmdUI* pCmdUI) { pCmdUI->Enable(GetWorkspace() != nullptr ? TRUE : FALSE); });
    OnCommand(ID_CONNECT_CONNECTIONS, [this] { OnConnectConnections(); });
    OnUpdate(ID_CONNECT_CONNECTIONS, [this](CCmdUI* pCmdUI) { pCmdUI->Enable(GetWorkspace() != nullptr ? TRUE : FALSE); });
}

CLXDocTemplate::~CLXDocTemplate() = default;

// Looking at the first document is enough, as OpenDocumentFile allows no second one. Callers take
// null as "no workspace open".
CLXDoc* CLXDocTemplate::GetWorkspace() const
{
    POSITION pos = GetFirstDocPosition();
    return dynamic_cast<CLXDoc*>(GetNextDoc(pos));
}

void CLXDocTemplate::RemoveDocument(CDocument* pDocument)
{
    // The document has to leave the base class's list first, since the test below asks whether any
    // is left.
    CMultiDocTemplate::RemoveDocument(pDocument);
    // The workspace is gone: its selector list is no master list any more.
    if (GetFirstDocPosition() == 0)
        g_pMasterSelectorArray = nullptr;
}

// Returns null when the open workspace stays open or the new one fails. In the second case the old
// workspace is already closed and is not brought back.
CDocument* CLXDocTemplate::OpenDocumentFile(const QString& strPathName, BOOL bMakeVisible)
{
    // One workspace at a time: the open one is closed as File Close does.
    if (CLXDoc* pOpen = GetWorkspace()) {
        // The close can be refused, which shows only in the workspace still being there
        // afterwards. pOpen must not be used after this call, because a successful close may have
        // deleted it.
        pOpen->OnFileClose();
        if (GetWorkspace() != nullptr) {
            SetStatusText(IDS_OPERATION_CANCELLED);
            return nullptr;
        }
    }
    auto* pDoc = dynamic_cast<CLXDoc*>(CreateNewDocument());
    if (pDoc == nullptr) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC, MB_OK | MB_ICONERROR);
        return nullptr;
    }
    g_pMasterSelectorArray = &pDoc->m_aSelectors;
    // A QPointer, as it becomes null by itself should the window be destroyed while the document
    // is being opened.
    QPointer<CMainFrame> pMainFrame = MainFrame();

    BOOL bOpened = FALSE;
    if (!strPathName.isEmpty()) {
        try {
            CWaitCursor wait;
            bOpened = pDoc->OnOpenDocument(strPathName);
        } catch (...) {
            // The reader has reported what it could; the workspace is not opened.
            bOpened = FALSE;
        }
        if (!bOpened) {
            pDoc->OnCloseDocument();
            return nullptr;
        }
        pDoc->SetPathName(strPathName);
    } else {
        SetDefaultTitle(pDoc);
        if (!pDoc->OnNewDocument()) {
            pDoc->OnCloseDocument();
            return nullptr;
        }
        // Counted only after success, so a failed new document uses up no number.
        ++m_nUntitledCount;
    }

    // The query windows; the document stays while they are made, whatever happens to them.
    const BOOL bAutoDelete = pDoc->m_bAutoDelete;
    // In the MFC manner a document with this flag is deleted with its last view, so a window
    // failing half way could take pDoc away under the loop. The old value is put back on the way
    // out, before a failure closes the document.
    pDoc->m_bAutoDelete = FALSE;
    BOOL bFramesMade = TRUE;
    if (pDoc->m_aQueries.GetSize() > 0) {
        BOOL bAnyOpen = FALSE;
        // A copy: a window's making may not change the list, but the list is walked safely.
        std::vector<CLXQuery*> queries;
        for (ULONG i = 0; i < pDoc->m_aQueries.GetSize(); i++)
            queries.push_back(pDoc->m_aQueries[i]);
        for (CLXQuery* pQuery : queries) {
            if (!pQuery->m_bOpen)
                continue;
            bAnyOpen = TRUE;
            CLXFrame* pFrame = CreateQueryFrame(pDoc, pQuery);
            if (pFrame == nullptr) {
                bFramesMade = FALSE;
                // One failed window fails the whole opening: the document is closed below,
                // together with the windows made so far.
                break;
            }
            // WriteContent leaves out a query whose window is in the new state. A query that came
            // from the file must therefore be marked as saved, or the next save would lose it.
            pFrame->m_nQueryState = CLXFrame::QUERY_STATE_SAVED;
            pQuery->m_bOpen = TRUE;
            InitialUpdateFrame(pFrame, pDoc, bMakeVisible);
        }
        // All stored queries are closed, so no child window brings its menu and title along; the
        // main frame gets them here.
        if (bFramesMade && !bAnyOpen && pMainFrame) {
            pMainFrame->SetDefaultMenu(m_hMenuShared);
            pMainFrame->OnUpdateFrameTitle(TRUE);
        }
    } else {
        // A workspace without any query, whether new or read from a file, starts with one new
        // query window.
        CMDIChildWnd* pFrame = CreateNewFrame(pDoc, nullptr);
        if (pFrame != nullptr)
            InitialUpdateFrame(pFrame, pDoc, bMakeVisible);
        else
            bFramesMade = FALSE;
    }
    pDoc->m_bAutoDelete = bAutoDelete;
    if (!bFramesMade) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC, MB_OK | MB_ICONERROR);
        pDoc->OnCloseDocument();
        return nullptr;
    }

    // The connections that were connected when the workspace was saved.
    const CLXViewerApp* pApp = ViewerApp();
    if (pApp != nullptr && pApp->m_bReconnect) {
        for (ULONG i = 0; i < pDoc->m_aConnections.GetSize(); i++) {
            CLXConnection* pConnection = pDoc->m_aConnections[i];
            // A tick other than zero in the stored connection is the mark that it was connected.
            if (pConnection->m_dwConnectTick == 0)
                continue;
            std::u16string strAddress;
            pConnection->ResolveAddress(strAddress);
            if (strAddress.empty())
                continue;
            // The stored mark is cleared before the attempt, so that a value found later does not
            // stem from the file. A failed attempt is cleaned up by Disconnect and does not stop
            // the opening or the connections after it.
            pConnection->m_dwConnectTick = 0;
            if (!pConnection->Connect())
                pConnection->Disconnect(TRUE);
        }
    }
    return pDoc;
}

// The caller keeps ownership of the query. Both pointers are set before LoadFrame, so the link
// already stands while the view is being made. The caller still has to set the query state and
// call InitialUpdateFrame.
CLXFrame* CLXDocTemplate::CreateQueryFrame(CLXDoc* pDoc, CLXQuery* pQuery)
{
    if (!m_createFrame)
        return nullptr;
    std::unique_ptr<CLXFrame> pFrame;
    try {
        pFrame.reset(dynamic_cast<CLXFrame*>(m_createFrame()));
        if (!pFrame)
            return nullptr;
        pFrame->m_pQuery = pQuery;
        pQuery->m_pFrame = pFrame.get();
        if (pFrame->LoadFrame(m_nIDResource, pDoc, m_createView))
            return pFrame.release(); // the MDI area holds it now
    } catch (const std::bad_alloc&) {
        // Reported as the window that could not be made.
    }
    // The frame is destroyed on return, so the query must let go of it: a non-null m_pFrame counts
    // as an open window in the menus and in ActivateQuery.
    if (pQuery->m_pFrame == pFrame.get())
        pQuery->m_pFrame = nullptr;
    return nullptr;
}

// With pOther a query window, the new query starts as a copy of that window's query; otherwise it
// is a blank one. Null means that nothing was made, and the caller reports it.
CMDIChildWnd* CLXDocTemplate::CreateNewFrame(CDocument* pDocument, CMDIChildWnd* pOther)
{
    auto* pDoc = dynamic_cast<CLXDoc*>(pDocument);
    if (pDoc == nullptr)
        return nullptr;
    std::unique_ptr<CLXQuery> pQuery;
    try {
        pQuery = std::make_unique<CLXQuery>();
        const auto* pOtherFrame = dynamic_cast<const CLXFrame*>(pOther);
        if (pOtherFrame != nullptr && pOtherFrame->m_pQuery != nullptr)
            *pQuery = *pOtherFrame->m_pQuery;
        // The name and the frame pointer are set after the copying, which could otherwise leave
        // the other query's values in them.
        pQuery->m_strName = ToU16String(MakeUniqueQueryName(pDoc));
        pQuery->m_pFrame = nullptr;
        CLXFrame* pFrame = CreateQueryFrame(pDoc, pQuery.get());
        if (pFrame == nullptr)
            return nullptr;
        // The query joins the list, which owns it from here on, only once its window exists. A
        // window that fails leaves the workspace as it was.
        pDoc->m_aQueries.Add(pQuery.get());
        pQuery.release();
        if (pOtherFrame != nullptr) {
            pDoc->SetModifiedFlag(TRUE);
            // A copy has content worth keeping, and in the new state WriteContent would skip it.
            // As changed it is written.
            if (pFrame->m_nQueryState == CLXFrame::QUERY_STATE_NEW)
                pFrame->m_nQueryState = CLXFrame::QUERY_STATE_CHANGED;
        }
        return pFrame;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CLXDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    QString strDocName;
    if (!GetDocString(strDocName, docName))
        strDocName = LoadQString(AFX_IDS_UNTITLED);
    pDocument->SetTitle(strDocName);
}

// Tries the numbers from 1 upwards and takes the first free one: with the names for 1 and 3 in
// use, the result is the name for 2. Gaps left by deleted queries are thus filled again. The
// comparison is exact, and without a document the first name is free.
QString CLXDocTemplate::MakeUniqueQueryName(const CLXDoc* pDoc)
{
    const QString strFormat = LoadQString(IDS_QUERY_NAME_FORMAT);
    for (ULONG n = 1;; ++n) {
        const QString strName = QString(strFormat).replace(QStringLiteral("%d"), QString::number(n));
        const std::u16string strWanted = ToU16String(strName);
        bool bTaken = false;
        for (ULONG i = 0; pDoc != nullptr && i < pDoc->m_aQueries.GetSize() && !bTaken; i++)
            bTaken = pDoc->m_aQueries[i]->m_strName == strWanted;
        if (!bTaken)
            return strName;
    }
}

// A query has at most one window here: an existing one is brought forward, and only a query
// without one gets a new frame. TRUE means that the query has a window.
BOOL CLXDocTemplate::ActivateQuery(CLXQuery* pQuery)
{
    if (pQuery == nullptr)
        return FALSE;
    if (CLXFrame* pFrame = pQuery->m_pFrame) {
        if (pFrame->isMinimized())
            pFrame->showNormal();
        else if (CMainFrame* pMainFrame = MainFrame())
            pMainFrame->MDIActivate(pFrame);
        return TRUE;
    }
    CLXDoc* pDoc = GetWorkspace();
    CLXFrame* pFrame = pDoc != nullptr ? CreateQueryFrame(pDoc, pQuery) : nullptr;
    if (pFrame == nullptr) {
        AfxMessageBox(IDP_CREATE_FRAME_FAILED, MB_OK | MB_ICONERROR);
        return FALSE;
    }
    pFrame->m_nQueryState = CLXFrame::QUERY_STATE_SAVED;
    pQuery->m_bOpen = TRUE;
    InitialUpdateFrame(pFrame, pDoc, TRUE);
    // m_bOpen decides which windows OpenDocumentFile makes, so opening a window changes the
    // workspace.
    pDoc->SetModifiedFlag(TRUE);
    return TRUE;
}

QString CLXDocTemplate::DynamicMenuText(ULONG nIndex, const QString& strName)
{
    // The name is cut before its ampersands are doubled, so the limit counts characters of the
    // name and no doubled pair is split.
    QString strShown = strName.size() > LX_DYNAMIC_MENU_NAME_CHARS
                           ? strName.left(LX_DYNAMIC_MENU_NAME_CHARS) + QStringLiteral("...")
                           : strName;
    strShown.replace(QStringLiteral("&"), QStringLiteral("&&"));
    // Index 1 and the name "A&B" give "&2 A&&B", shown as "2 A&B" with the 2 underlined; index 9
    // gets 0 and index 10 gets a. An index beyond the sixteen gets a blank.
    const QChar chMnemonic = nIndex < LX_DYNAMIC_MENU_ITEMS ? QChar(kMnemonics[nIndex]) : QChar(u' ');
    return QStringLiteral("&") + chMnemonic + QStringLiteral(" ") + strShown;
}

void CLXDocTemplate::BuildQueryMenu(const CLXPtrArray<CLXQuery>* paQueries, CCmdUI* pCmdUI)
{
    // A null list counts as empty, so the functions below, called only for indexes under nCount,
    // never follow the null pointer. A query is checked while it has a window.
    const ULONG nCount = paQueries != nullptr ? paQueries->GetSize() : 0;
    BuildDynamicMenu(
        pCmdUI, ID_QUERY_SAVED_FIRST, ID_QUERY_SAVED_LAST, nCount,
        [paQueries](ULONG i) { return ToQString((*paQueries)[i]->m_strName); },
        [paQueries](ULONG i) { return (*paQueries)[i]->m_pFrame != nullptr; });
}

void CLXDocTemplate::BuildConnectionMenu(const CLXPtrArray<CLXConnection>* paConnections, CCmdUI* pCmdUI)
{
    const ULONG nCount = paConnections != nullptr ? paConnections->GetSize() : 0;
    BuildDynamicMenu(
        pCmdUI, ID_CONNECT_SAVED_FIRST, ID_CONNECT_SAVED_LAST, nCount,
        [paConnections](ULONG i) { return ToQString((*paConnections)[i]->m_strName); },
        [paConnections](ULONG i) { return (*paConnections)[i]->IsConnected() != FALSE; });
}

void CLXDocTemplate::OnQueryNew()
{
    CLXDoc* pDoc = GetWorkspace();
    CMDIChildWnd* pFrame = pDoc != nullptr ? CreateNewFrame(pDoc, nullptr) : nullptr;
    if (pFrame == nullptr) {
        AfxMessageBox(IDP_CREATE_FRAME_FAILED, MB_OK | MB_ICONERROR);
        return;
    }
    // The workspace is not marked as modified, because an untouched new query is not written.
    InitialUpdateFrame(pFrame, pDoc, TRUE);
}

void CLXDocTemplate::OnQueryQueries()
{
    CLXDoc* pDoc = GetWorkspace();
    if (pDoc == nullptr)
        return;
    CManageQueriesDlg dlg(pDoc, this, MainFrame());
    dlg.DoModal();
}

void CLXDocTemplate::OnConnectConnections()
{
    CLXDoc* pDoc = GetWorkspace();
    if (pDoc == nullptr)
        return;
    CConnectDlg dlg(pDoc, MainFrame());
    dlg.DoModal();
}

void CLXDocTemplate::OnWindowClose()
{
    CMainFrame* pMainFrame = MainFrame();
    if (CMDIChildWnd* pChild = pMainFrame != nullptr ? pMainFrame->MDIGetActive() : nullptr)
        pChild->close();
}

void CLXDocTemplate::OnWindowCloseAll()
{
    CLXDoc* pDoc = GetWorkspace();
    if (pDoc == nullptr)
        return;
    // The windows as they are now, the last query's first; each asks about its own query.
    std::vector<QPointer<CLXFrame>> frames;
    // Counts down with an unsigned index: the test comes before the decrement takes effect in the
    // body, so an empty list ends at once. Three queries are visited as 2, 1, 0.
    for (ULONG i = pDoc->m_aQueries.GetSize(); i-- > 0;) {
        if (CLXFrame* pFrame = pDoc->m_aQueries[i]->m_pFrame)
            frames.emplace_back(pFrame);
    }
    for (const QPointer<CLXFrame>& pFrame : frames) {
        // Closing one window may destroy others or change the query list, which is why the loop
        // walks guarded pointers. A window that refuses to close does not keep the remaining ones
        // from being asked.
        if (pFrame != nullptr && !pFrame->IsDestroyed())
            pFrame->close();
    }
}

void CLXDocTemplate::OnQuerySaved(UINT nID)
{
    const CLXDoc* pDoc = GetWorkspace();
    // The third element's ID gives index 2. It is checked against the list as it is now, which may
    // be shorter than when the menu was built.
    const ULONG nIndex = nID - ID_QUERY_SAVED_FIRST;
    if (pDoc != nullptr && nIndex < pDoc->m_aQueries.GetSize())
        ActivateQuery(pDoc->m_aQueries[nIndex]);
}

void CLXDocTemplate::OnConnectSaved(UINT nID)
{
    CLXDoc* pDoc = GetWorkspace();
    const ULONG nIndex = nID - ID_CONNECT_SAVED_FIRST;
    if (pDoc == nullptr || nIndex >= pDoc->m_aConnections.GetSize())
        return;
    CLXConnection* pConnection = pDoc->m_aConnections[nIndex];
    // The command is a toggle that goes by the socket, while the menu's check mark goes by
    // IsConnected. A connection that has a socket but is not connected is therefore disconnected.
    if (pConnection->m_pxsock == nullptr) {
        if (!pConnection->Connect())
            return;
    } else {
        pConnection->Disconnect(TRUE);
    }
    const CLXViewerApp* pApp = ViewerApp();
    // The connection state matters to the next opening only when reconnecting is switched on;
    // otherwise the toggle is no reason to save. A failed Connect has returned before this point.
    if (pApp != nullptr && pApp->m_bReconnect)
        pDoc->SetModifiedFlag(TRUE);
}
