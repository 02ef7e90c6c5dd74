/*
 * Runs a workspace document from opening to closing and keeps its messages in step with the open
 * query windows. Commands arrive through handlers bound in the constructor, and most of them open
 * a modal dialog on the main window. Message changes reach the windows through each query's frame
 * pointer, which is null or marked destroyed when no window is open. Closing depends on order:
 * connections are dropped first, then the closing flag is set, and the save steps read that flag
 * together with the end-of-session flag to choose their questions. A refused or failed save clears
 * both flags, so the workspace carries on as an open one.
 */
#include "viewer/LXDoc.h"

#include "platform/qt/CmdUI.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/NoticeQueue.h"
#include "platform/qt/QtString.h"
#include "platform/qt/WaitCursor.h"
#include "viewer/ConfigDlg.h"
#include "viewer/ExportDlg.h"
#include "viewer/FilterDlg.h"
#include "viewer/ImportSheet.h"
#include "viewer/LXConnection.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/MessageCountMap.h"
#include "viewer/MessageKeysDlg.h"
#include "viewer/ViewerCommandIds.h"
#include "viewer/WorkspaceStrings.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <new>

namespace {

CLXViewerApp* ViewerApp()
{
    // Null when the running application is not the viewer's class, so callers test the result
    // before using it.
    return dynamic_cast<CLXViewerApp*>(AfxGetApp());
}

CMainFrame* MainFrame()
{
    CLXViewerApp* pApp = ViewerApp();
    return pApp != nullptr ? pApp->GetMainWnd() : nullptr;
}

BOOL IsUnattendedEndSession(BOOL bEndSession)
{
    // Both conditions are needed: an unattended viewer still asks its questions when the user
    // merely closes the workspace.
    const CLXViewerApp* pApp = ViewerApp();
    return bEndSession && pApp != nullptr && pApp->m_bUnattended;
}

} // namespace

CLXDoc::CLXDoc()
{
    RegisterWorkspaceStrings();
    OnCommand(ID_EDIT_DELETE_ALL, [this] { OnEditDeleteAll(); });
    OnUpdate(ID_EDIT_DELETE_ALL, [this](CCmdUI* pCmdUI) { pCmdUI->Enable(m_aplmMessages.IsEmpty() ? FALSE : TRUE); });
    OnCommand(ID_FILE_EXPORT, [this] { OnFileExport(); });
    OnUpdate(ID_FILE_EXPORT, [this](CCmdUI* pCmdUI) { OnUpdateFileExport(pCmdUI); });
    OnCommand(ID_FILE_MESSAGE_KEYS, [this] { OnFileMessageKeys(); });
    OnCommand(ID_FILE_SELECTORS, [this] { OnFileSelectors(); });
    OnCommand(ID_FILTER, [this] { OnFilter(); });
    OnCommand(ID_FILE_CONFIGURATIONS, [this] { OnFileConfigurations(); });
    OnCommand(ID_FILE_IMPORT, [this] { OnFileImport(); });
}

void CLXDoc::OnFileExport()
{
    CMainFrame* pMainFrame = MainFrame();
    CExportDlg dialog(pMainFrame, this);
    dialog.DoModal();
}

void CLXDoc::OnUpdateFileExport(CCmdUI* pCmdUI)
{
    CMainFrame* pMainFrame = MainFrame();
    auto* pFrame = pMainFrame != nullptr ? dynamic_cast<CLXFrame*>(pMainFrame->MDIGetActive()) : nullptr;
    pCmdUI->Enable(pFrame != nullptr && pFrame->GetActiveDocument() == this ? TRUE : FALSE);
}

void CLXDoc::OnFileImport()
{
    CImportSheet sheet(IMPORT_PAGE_SELECTORS, this, MainFrame());
    if (sheet.ChooseSource() && sheet.DoModal() == IDOK)
        sheet.ApplyImport();
}

CLXDoc::~CLXDoc()
{
    // The qualified name states that this class's own version runs. Contents that were already
    // emptied do no harm here, because every array is then empty.
    CLXDoc::DeleteContents();
}

BOOL CLXDoc::IsModified()
{
    return CDocument::IsModified();
}

void CLXDoc::SetModifiedFlag(BOOL bModified)
{
    CDocument::SetModifiedFlag(bModified);
}

void CLXDoc::OnChangedViewList()
{
    // After a failed opening the framework's own handling runs; otherwise a workspace that loses
    // its last window only has its frame counts updated.
    if (m_bOpenFailed) {
        CDocument::OnChangedViewList();
        return;
    }
    UpdateFrameCounts();
}

void CLXDoc::DeleteContents()
{
    for (CLXQuery* pQuery : m_aQueries) {
        // A window can outlive its query, so its back pointer is cleared before the query is
        // deleted; otherwise the frame would keep a dangling pointer.
        if (pQuery->m_pFrame != nullptr)
            pQuery->m_pFrame->m_pQuery = nullptr;
        delete pQuery;
    }
    m_aQueries.RemoveAll();
    for (CLXConnection* pConnection : m_aConnections)
        delete pConnection;
    m_aConnections.RemoveAll();
    m_alxsKeys.RemoveAll();
    m_alxsDescriptions.RemoveAll();
    m_aplmMessages.RemoveAll();
    m_aSelectors.RemoveAll();
    for (CServerConfig* pConfig : m_aConfigs)
        delete pConfig;
    m_aConfigs.RemoveAll();
}

BOOL CLXDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument()) {
        m_bOpenFailed = TRUE;
        return FALSE;
    }
    // Added only once the framework's step has succeeded, so a failed new document gets no
    // connection.
    AddDefaultConnection();
    m_bOpenFailed = FALSE;
    return TRUE;
}

BOOL CLXDoc::OnOpenDocument(const QString& strPathName)
{
    // The comparison is exact: "day.lxw" opens as a workspace, while "day.LXW" goes to the archive
    // reader.
    const bool bWorkspace = strPathName.size() >= 4 && strPathName.endsWith(QStringLiteral(".lxw"), Qt::CaseSensitive);
    m_bOpenFailed = !(bWorkspace ? OpenWorkspace(strPathName) : OpenArchive(strPathName));
    return m_bOpenFailed ? FALSE : TRUE;
}

void CLXDoc::OnCloseDocument()
{
    // A guarded pointer, because the framework's close may take the main window with it. Nothing
    // after that call may touch this document's members, which is why the timer's function
    // captures only the window pointer.
    QPointer<CMainFrame> pMainFrame = MainFrame();
    CDocument::OnCloseDocument();
    // The document is gone: the main window's default menu, and its title once the frames
    // have gone too.
    if (pMainFrame) {
        pMainFrame->OnUpdateFrameMenu(nullptr);
        QTimer::singleShot(0, pMainFrame, [pMainFrame] {
            if (pMainFrame)
                pMainFrame->OnUpdateFrameTitle(TRUE);
        });
    }
}

BOOL CLXDoc::CanCloseFrame(CMDIChildWnd*)
{
    return TRUE;
}

void CLXDoc::OnFileClose()
{
    // Connections go first, while the document still holds its contents. The flag set afterwards
    // tells SaveModified and DoSave that this is a close and not an ordinary save.
    if (!CloseConnections())
        return;
    m_bAppClosing = TRUE;
    CDocument::OnFileClose();
}

void CLXDoc::AddDefaultConnection()
{
    const CLXViewerApp* pApp = ViewerApp();
    // Port 0 means that no address is known, and the workspace then starts without a connection.
    if (pApp == nullptr || pApp->m_dwLKGPort == 0)
        return;
    try {
        auto pConnection = std::make_unique<CLXConnection>(ToU16String(LoadQString(IDS_LOCAL_CONNECTION)),
                                                           std::u16string(pApp->m_szLKGAddress),
                                                           static_cast<UINT>(pApp->m_dwLKGPort));
        // The smart pointer keeps ownership until the array has taken the pointer: if Add throws,
        // the connection is freed, and releasing it afterwards prevents a double delete.
        m_aConnections.Add(pConnection.get());
        pConnection.release();
    } catch (const std::bad_alloc&) {
        // The workspace goes on without it.
    }
}

void CLXDoc::AddMessages(const CLXRefArray<CLogMsg>& raplm, CLXFrame* pExceptFrame, BOOL bAll)
{
    try {
        // Room for the whole batch is requested before the first append, so that a shortage of
        // memory shows up before part of the batch is in the workspace.
        m_aplmMessages.ReserveForAppend(raplm.GetSize());
        for (ULONG i = 0; i < raplm.GetSize(); i++)
            m_aplmMessages.Add(raplm[i]);
        SetModifiedFlag();
        // The windows come after the workspace's own list. If one of them runs out of memory, the
        // workspace keeps the messages, the remaining windows are skipped and the same notice is
        // posted.
        for (CLXQuery* pQuery : m_aQueries) {
            CLXFrame* pFrame = pQuery->m_pFrame;
            if (pFrame != nullptr && !pFrame->IsDestroyed() && pFrame != pExceptFrame && (bAll || pQuery->m_bAutoRefresh))
                pFrame->AddMessages(raplm, TRUE, bAll);
        }
    } catch (const std::bad_alloc&) {
        if (CMainFrame* pMainFrame = MainFrame())
            PostNotice(pMainFrame->NoticeId(), WM_LX_MESSAGES_LOST);
    }
}

void CLXDoc::DeleteMessages(const CLXRefArray<CLogMsg>& raplm, CLXFrame* pExceptFrame, BOOL bRemove)
{
    for (CLXFrame* pFrame : GetQueryFrames(false)) {
        if (pFrame != pExceptFrame)
            pFrame->DeleteMessages(raplm, bRemove);
    }
    // How often each message is still to be removed: one workspace element per entry.
    CMessageCountMap mapPending(raplm);
    // Compacts the list in place, keeping its order. With A, B, A, C in the workspace and a single
    // A to delete, the first A is taken, then B, A and C move down to slots 0 to 2, and the size
    // drops from 4 to 3.
    CLXRefPtr<CLogMsg>* pKept = m_aplmMessages.begin();
    for (CLXRefPtr<CLogMsg>* p = m_aplmMessages.begin(); p != m_aplmMessages.end(); ++p) {
        if (mapPending.Take(p->Get()))
            continue;
        // Until the first removal both pointers are equal, and the test avoids moving an element
        // onto itself.
        if (pKept != p)
            *pKept = std::move(*p);
        ++pKept;
    }
    const ULONG ulKept = static_cast<ULONG>(pKept - m_aplmMessages.begin());
    // Entries that the workspace does not hold change nothing, so the document is not marked
    // modified for them.
    if (ulKept < m_aplmMessages.GetSize()) {
        m_aplmMessages.SetSize(ulKept);
        SetModifiedFlag();
    }
}

BOOL CLXDoc::CloseConnections()
{
    bool bConnected = false;
    for (const CLXConnection* pConnection : m_aConnections)
        bConnected = bConnected || pConnection->IsConnected();
    // With nothing connected, the status text is left alone.
    if (!bConnected)
        return TRUE;
    SetStatusText(IDS_CLOSING_CONNECTIONS);
    for (CLXConnection* pConnection : m_aConnections) {
        if (pConnection->IsConnected())
            pConnection->Disconnect(FALSE);
    }
    SetStatusText(AFX_IDS_IDLEMESSAGE);
    return TRUE;
}

void CLXDoc::OnEditDeleteAll()
{
    if (AfxMessageBox(IDP_DELETE_ALL_MESSAGES, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    CWaitCursor wait;
    for (CLXFrame* pFrame : GetQueryFrames(false))
        pFrame->RemoveAllMessages();
    m_aplmMessages.RemoveAll();
    SetModifiedFlag();
}

void CLXDoc::OnFileSelectors()
{
    CFilterDlg dlg(QString(), nullptr, MainFrame(), this);
    dlg.DoModal();
}

void CLXDoc::OnFilter()
{
    CLXViewerApp* pApp = ViewerApp();
    CLXQuery* pQuery = pApp != nullptr ? pApp->GetActiveQuery() : nullptr;
    if (pQuery == nullptr) {
        CFilterDlg dlg(QString(), nullptr, MainFrame(), this);
        dlg.DoModal();
        return;
    }
    // The dialog gets the address of the active query's own filter, not a copy made here.
    CFilterDlg dlg(FilterCaption(IDS_FILTER_QUERY_CAPTION, pQuery->m_strName), &pQuery->m_filter, MainFrame(), this);
    dlg.DoModal();
}

void CLXDoc::OnFileConfigurations()
{
    CConfigDlg dlg(MainFrame(), this);
    dlg.DoModal();
}

void CLXDoc::OnFileMessageKeys()
{
    CMessageKeysDlg dlg(MainFrame(), this);
    dlg.DoModal();
}

BOOL CLXDoc::SaveModified()
{
    // Messages deleted only in a query window do not count as a change while the workspace stays
    // open. When it closes they do, so that the save step gets to deal with them.
    if (!IsModified() && (m_bEndSession || m_bAppClosing)) {
        for (CLXFrame* pFrame : GetQueryFrames(false)) {
            if (pFrame->HasDeletedMessages()) {
                SetModifiedFlag();
                break;
            }
        }
    }
    if (!IsModified())
        return TRUE;
    BOOL bSaved = FALSE;
    try {
        // The unattended end of session saves directly; otherwise the framework's step decides,
        // with its question to the user.
        bSaved = IsUnattendedEndSession(m_bEndSession) ? DoFileSave() : CDocument::SaveModified();
    } catch (...) {
        EndCancelledClose();
        throw;
    }
    if (bSaved)
        return TRUE;
    EndCancelledClose();
    return FALSE;
}

void CLXDoc::EndCancelledClose()
{
    // The close disconnected them: they are not to be connected again with this workspace.
    if (m_bAppClosing) {
        // Must run before the flags below are cleared, since only a cancelled close drops the
        // marks. Connections that still have a socket keep theirs.
        for (CLXConnection* pConnection : m_aConnections) {
            if (!pConnection->IsConnected())
                pConnection->m_dwConnectTick = 0;
        }
    }
    m_bAppClosing = FALSE;
    m_bEndSession = FALSE;
}

BOOL CLXDoc::DoSave(const QString& strPathNameGiven, BOOL bReplace)
{
    // A copy: the framework's save passes the document's own path name, which changes below.
    const QString strPathName = strPathNameGiven;
    try {
        // A separate list, so that queries leaving with their windows do not disturb the loops
        // below.
        const std::vector<CLXFrame*> frames = GetQueryFrames(true);
        if (IsUnattendedEndSession(m_bEndSession)) {
            // No questions: unsaved queries close, deleted messages go back into the workspace.
            for (CLXFrame* pFrame : frames) {
                if (pFrame->m_nQueryState == CLXFrame::QUERY_STATE_CHANGED) {
                    // The query goes with its window.
                    pFrame->OnDestroyQuery();
                    pFrame->DestroyWindow();
                }
                else
                    pFrame->RestoreDeleted(TRUE);
            }
        } else {
            for (CLXFrame* pFrame : frames) {
                // The first refusal stops the save before anything is written. The flags stay set
                // here, and SaveModified clears them through EndCancelledClose.
                if (!pFrame->CanCloseQuery(TRUE, m_bEndSession || m_bAppClosing, TRUE)) {
                    SetStatusText(IDS_OPERATION_CANCELLED);
                    return FALSE;
                }
            }
        }

        BOOL bSaved = FALSE;
        const QString strOldPath = m_strPathName;
        if (strOldPath.isEmpty()) {
            bSaved = CDocument::DoSave(strPathName, bReplace);
        } else {
            const QString strWorkspace = WorkspacePathFor(strOldPath);
            const QFileInfo workspace(strWorkspace);
            // Canonical paths are compared so that a link to the document's own file does not
            // count as another file.
            if (strWorkspace != strOldPath && workspace.exists() &&
                workspace.canonicalFilePath() != QFileInfo(strOldPath).canonicalFilePath()) {
                // Another file has the workspace's name: it is replaced only when the user
                // chooses it in Save As.
                m_strPathName = strWorkspace;
                // The empty path makes the framework ask for a name, with the workspace's name as
                // the current one. If the user backs out, the old name returns.
                bSaved = CDocument::DoSave(QString(), bReplace);
                if (!bSaved)
                    m_strPathName = strOldPath;
            } else {
                // For a document opened as "/a/log.lxa" with no "/a/log.lxw" present, the name
                // becomes "/a/log.lxw". A plain save passes the old path and is redirected there,
                // while any other path is used as given.
                SetPathName(strWorkspace);
                // A save to the document's own file goes to the workspace's name.
                bSaved = CDocument::DoSave(strPathName == strOldPath ? m_strPathName : strPathName, bReplace);
            }
        }
        if (!bSaved) {
            m_bEndSession = FALSE;
            m_bAppClosing = FALSE;
            return FALSE;
        }
        return TRUE;
    } catch (...) {
        m_bEndSession = FALSE;
        m_bAppClosing = FALSE;
        throw;
    }
}

QString CLXDoc::WorkspacePathFor(const QString& strPathName)
{
    if (strPathName.isEmpty())
        return QString();
    const qsizetype nNameStart = strPathName.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype nDot = strPathName.lastIndexOf(QLatin1Char('.'));
    // A name starting with '.' (a hidden file) has no extension in that '.'.
    if (nDot > nNameStart)
        return strPathName.left(nDot + 1) + QStringLiteral("lxw");
    return strPathName + QStringLiteral(".lxw");
}

void CLXDoc::SetStatusText(UINT nID)
{
    if (CMainFrame* pMainFrame = MainFrame()) {
        // The idle message is passed on by its number, while other texts are loaded first and
        // passed as strings.
        if (nID == AFX_IDS_IDLEMESSAGE)
            pMainFrame->SetMessageText(nID);
        else
            pMainFrame->SetMessageText(LoadQString(nID));
    }
}

std::vector<CLXFrame*> CLXDoc::GetQueryFrames(bool bLastFirst) const
{
    // Returns a snapshot, so callers may close windows while walking it; the frames themselves are
    // not owned by the list.
    std::vector<CLXFrame*> frames;
    for (CLXQuery* pQuery : m_aQueries) {
        if (pQuery->m_pFrame != nullptr && !pQuery->m_pFrame->IsDestroyed())
            frames.push_back(pQuery->m_pFrame);
    }
    if (bLastFirst)
        std::reverse(frames.begin(), frames.end());
    return frames;
}
