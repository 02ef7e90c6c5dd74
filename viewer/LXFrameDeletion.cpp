// The query window's deletion, restore, refresh and closing: messages deleted here and in the
// other windows, the deleted, bookmark and mark sets, and the save-query question.
//
// A message shown as deleted has left the workspace already (the window that deleted it took
// it out): a refresh that does not keep the deleted set loses it for good, and a restore gives
// it back to the workspace and to every window.
#include "viewer/LXFrame.h"

#include "platform/qt/CmdUI.h"
#include "platform/qt/MDIFrameWnd.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/WaitCursor.h"
#include "platform/qt/WinApp.h"
#include "viewer/LXDoc.h"
#include "viewer/LXQuery.h"
#include "viewer/LXView.h"
#include "viewer/SaveQueryDlg.h"
#include "viewer/WorkspaceStrings.h"

#include <QMetaObject>

#include <algorithm>
#include <new>

namespace {

// "Operation cancelled." in the main window's status bar.
void ShowCancelled()
{
    if (CMDIFrameWnd* pMainFrame = AfxGetMainMDIFrame())
        pMainFrame->SetMessageText(LoadQString(IDS_OPERATION_CANCELLED));
}

// The question before deleted messages are lost: IDYES (restore them first), IDNO or IDCANCEL.
int AskRestoreDeleted()
{
    return AfxMessageBox(IDP_RESTORE_DELETED_FIRST, MB_YESNOCANCEL | MB_ICONQUESTION);
}

// The messages of a set, each with a reference, so that they outlive the window's array.
CLXRefArray<CLogMsg> KeepSet(const CLXFrame::MessageSet& rSet)
{
    CLXRefArray<CLogMsg> aplm;
    aplm.ReserveForAppend(static_cast<ULONG>(rSet.size()));
    for (const auto& entry : rSet)
        aplm.Add(const_cast<CLogMsg*>(entry.first));
    return aplm;
}

// A pane's saved focus and selection, carried across the window's emptying.
struct SAVEDPANE {
    CLogMsg* plmFocus = nullptr;
    BOOL bFocusVisible = FALSE;
    CLXRefArray<CLogMsg> aplmSelected;
};

// The window goes, and with it its query unless the workspace keeps it.
void DestroyQueryWindow(CLXFrame* pFrame)
{
    pFrame->OnDestroyQuery();
    pFrame->DestroyWindow();
}

} // namespace

void CLXFrame::OnClose()
{
    CloseQuery(TRUE);
}

void CLXFrame::DeleteRows(const std::vector<ULONG>& aRowsDescending)
{
    if (aRowsDescending.empty())
        return;
    CLXRefArray<CLogMsg> aplmDeleted;
    SetRedraw(FALSE);
    try {
        aplmDeleted.ReserveForAppend(static_cast<ULONG>(aRowsDescending.size()));
        for (ULONG ulRow : aRowsDescending) {
            if (ulRow < m_aplm.GetSize())
                aplmDeleted.Add(m_aplm[ulRow]);
        }
        RemoveRows(aRowsDescending);
    } catch (const std::bad_alloc&) {
        // The window cannot be trusted to show its rows any more: it closes, and the failure is
        // reported as the program reports any.
        SetRedraw(TRUE);
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        throw;
    }
    SetRedraw(TRUE);
    if (CLXDoc* pDoc = GetWorkspace())
        pDoc->DeleteMessages(aplmDeleted, this, FALSE);
}

void CLXFrame::DeleteMessages(const CLXRefArray<CLogMsg>& raplm, BOOL bRemove)
{
    const BOOL bAutoDelete = m_pQuery != nullptr && m_pQuery->m_bAutoDelete;
    if (!bAutoDelete && !bRemove) {
        BOOL bMarked = FALSE;
        for (ULONG i = 0; i < raplm.GetSize(); i++) {
            if (FindMessage(raplm[i]) != LX_INVALID_ULONG) {
                m_mapDeleted[raplm[i]] = 1;
                bMarked = TRUE;
            }
        }
        if (bMarked)
            InvalidateViews();
        return;
    }
    SetRedraw(FALSE);
    try {
        std::vector<ULONG> aRows;
        for (ULONG i = 0; i < raplm.GetSize(); i++) {
            const ULONG ulRow = FindMessage(raplm[i]);
            if (ulRow != LX_INVALID_ULONG)
                aRows.push_back(ulRow);
        }
        // Highest first, each row once (a message may be given twice).
        std::sort(aRows.begin(), aRows.end(), std::greater<ULONG>());
        aRows.erase(std::unique(aRows.begin(), aRows.end()), aRows.end());
        if (!aRows.empty())
            RemoveRows(aRows);
    } catch (const std::bad_alloc&) {
        SetRedraw(TRUE);
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        throw;
    }
    SetRedraw(TRUE);
}

void CLXFrame::RestoreDeleted(BOOL bAllWindows)
{
    CLXDoc* pDoc = GetWorkspace();
    if (m_mapDeleted.empty() || pDoc == nullptr)
        return;
    CLXRefArray<CLogMsg> aplmDeleted;
    try {
        // In the window's order, so that they come back as they were.
        std::vector<ULONG> aRows;
        aRows.reserve(m_mapDeleted.size());
        for (const auto& entry : m_mapDeleted) {
            const ULONG ulRow = FindMessage(entry.first);
            if (ulRow != LX_INVALID_ULONG)
                aRows.push_back(ulRow);
        }
        std::sort(aRows.begin(), aRows.end());
        aplmDeleted.ReserveForAppend(static_cast<ULONG>(aRows.size()));
        for (ULONG ulRow : aRows)
            aplmDeleted.Add(m_aplm[ulRow]);
    } catch (const std::bad_alloc&) {
        return;
    }
    CLXFrame* pExcept = bAllWindows ? nullptr : this;
    pDoc->DeleteMessages(aplmDeleted, pExcept, TRUE);
    pDoc->AddMessages(aplmDeleted, pExcept, TRUE);
}

void CLXFrame::OnRestore()
{
    CLXView* pPane = GetActivePane();
    CLXDoc* pDoc = GetWorkspace();
    CLXRefArray<CLogMsg> aplmRestore;
    if (pPane != nullptr && pDoc != nullptr && pPane->GetSelectedMessages() != 0) {
        for (ULONG i = 0; i < pPane->m_aplmSelected.GetSize(); i++) {
            CLogMsg* plm = pPane->m_aplmSelected[i];
            if (m_mapDeleted.count(plm) != 0)
                aplmRestore.Add(plm);
        }
    }
    if (aplmRestore.IsEmpty()) {
        MessageBeep(MB_OK);
        return;
    }
    // Every window, this one too: they come back as ordinary rows, sorted in or at the end.
    pDoc->DeleteMessages(aplmRestore, nullptr, TRUE);
    pDoc->AddMessages(aplmRestore, nullptr, TRUE);
}

void CLXFrame::OnUpdateRestore(CCmdUI* pCmdUI)
{
    CLXView* pPane = GetActivePane();
    pCmdUI->Enable(!m_mapDeleted.empty() && pPane != nullptr && pPane->GetSelectedCount() != 0);
}

namespace {

// Toggles the set for the pane's selected messages: when one of them is in the set they all
// leave it, else they all join it. FALSE when nothing was selected.
BOOL ToggleSelected(CLXView* pPane, CLXFrame::MessageSet& rSet)
{
    if (pPane == nullptr || pPane->GetSelectedMessages() == 0)
        return FALSE;
    const CLXRefArray<CLogMsg>& raplm = pPane->m_aplmSelected;
    BOOL bAnyInSet = FALSE;
    for (ULONG i = 0; i < raplm.GetSize() && !bAnyInSet; i++)
        bAnyInSet = rSet.count(raplm[i]) != 0 ? TRUE : FALSE;
    for (ULONG i = 0; i < raplm.GetSize(); i++) {
        if (bAnyInSet)
            rSet.erase(raplm[i]);
        else
            rSet[raplm[i]] = 1;
    }
    return TRUE;
}

} // namespace

void CLXFrame::OnToggleBookmarks()
{
    if (ToggleSelected(GetActivePane(), m_setBookmarks))
        InvalidateViews();
}

void CLXFrame::OnUpdateToggleBookmarks(CCmdUI* pCmdUI)
{
    CLXView* pPane = GetActivePane();
    pCmdUI->Enable(pPane != nullptr && pPane->GetSelectedCount() != 0);
}

void CLXFrame::OnClearBookmarks()
{
    m_setBookmarks.clear();
    InvalidateViews();
}

void CLXFrame::OnUpdateClearBookmarks(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!m_setBookmarks.empty());
}

void CLXFrame::OnToggleMarks()
{
    if (ToggleSelected(GetActivePane(), m_mapMarks))
        InvalidateViews();
}

void CLXFrame::OnUpdateToggleMarks(CCmdUI* pCmdUI)
{
    CLXView* pPane = GetActivePane();
    pCmdUI->Enable(pPane != nullptr && pPane->GetSelectedCount() != 0);
}

void CLXFrame::OnClearMarks()
{
    m_mapMarks.clear();
    InvalidateViews();
}

void CLXFrame::OnUpdateClearMarks(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!m_mapMarks.empty());
}

void CLXFrame::OnRefresh()
{
    Refresh(REFRESH_COMMAND);
}

void CLXFrame::OnUpdateRefresh(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
}

void CLXFrame::Refresh(DWORD dwFlags)
{
    if ((dwFlags & REFRESH_ASK_DELETED) != 0 && !m_mapDeleted.empty()) {
        switch (AskRestoreDeleted()) {
        case IDCANCEL:
            return;
        case IDYES:
            RestoreDeleted(FALSE);
            break;
        default:
            break;
        }
    }
    CLXDoc* pDoc = GetWorkspace();
    const BOOL bKeepFocus = (dwFlags & REFRESH_KEEP_FOCUS) != 0 ? TRUE : FALSE;
    const BOOL bKeepSelection = bKeepFocus && (dwFlags & REFRESH_KEEP_SELECTION) != 0 ? TRUE : FALSE;

    CWaitCursor wait;
    SetRedraw(FALSE);
    if (bKeepFocus)
        SaveViewSelections(bKeepSelection);
    ResetViews();

    // What stays across the emptying: the panes' saved focus and selection, the deleted set
    // (with REFRESH_KEEP_DELETED), the bookmarks and the marks, each message with a reference.
    const std::vector<CLXView*> views = GetViews();
    std::vector<SAVEDPANE> aSaved(views.size());
    for (size_t i = 0; i < views.size(); i++) {
        aSaved[i].plmFocus = views[i]->m_plmFocus;
        aSaved[i].bFocusVisible = views[i]->m_bFocusVisible;
        aSaved[i].aplmSelected = std::move(views[i]->m_aplmSelected);
    }
    CLXRefArray<CLogMsg> aplmDeleted;
    if ((dwFlags & REFRESH_KEEP_DELETED) != 0)
        aplmDeleted = KeepSet(m_mapDeleted);
    const CLXRefArray<CLogMsg> aplmBookmarks = KeepSet(m_setBookmarks);
    const CLXRefArray<CLogMsg> aplmMarks = KeepSet(m_mapMarks);
    // The focused message is compared by identity only; keep it alive for that too.
    CLXRefArray<CLogMsg> aplmFocus;
    for (const SAVEDPANE& saved : aSaved) {
        if (saved.plmFocus != nullptr)
            aplmFocus.Add(saved.plmFocus);
    }
    RemoveAllMessages();
    for (size_t i = 0; i < views.size(); i++) {
        views[i]->m_plmFocus = aSaved[i].plmFocus;
        views[i]->m_bFocusVisible = aSaved[i].bFocusVisible;
        views[i]->m_aplmSelected = std::move(aSaved[i].aplmSelected);
    }

    if (pDoc != nullptr && !pDoc->m_aplmMessages.IsEmpty())
        AddMessages(pDoc->m_aplmMessages, FALSE, FALSE);
    if (!aplmDeleted.IsEmpty()) {
        AddMessages(aplmDeleted, FALSE, FALSE);
        for (ULONG i = 0; i < aplmDeleted.GetSize(); i++) {
            if (FindMessage(aplmDeleted[i]) != LX_INVALID_ULONG)
                m_mapDeleted[aplmDeleted[i]] = 1;
        }
    }
    if ((dwFlags & REFRESH_NO_SORT) == 0 && m_pQuery != nullptr && m_pQuery->IsSorted())
        Sort(FALSE);
    for (ULONG i = 0; i < aplmBookmarks.GetSize(); i++) {
        if (FindMessage(aplmBookmarks[i]) != LX_INVALID_ULONG)
            m_setBookmarks[aplmBookmarks[i]] = 1;
    }
    for (ULONG i = 0; i < aplmMarks.GetSize(); i++) {
        if (FindMessage(aplmMarks[i]) != LX_INVALID_ULONG)
            m_mapMarks[aplmMarks[i]] = 1;
    }
    if (bKeepFocus)
        RestoreViewSelections(bKeepSelection);
    SetRedraw(TRUE);
    InvalidateViews();
}

void CLXFrame::CloseQuery(BOOL bActivate)
{
    if (m_nQueryState == QUERY_STATE_CHANGED) {
        if (PromptSaveQuery(HasDeletedMessages(), bActivate) == IDCANCEL) {
            ShowCancelled();
            return;
        }
    } else if (HasDeletedMessages()) {
        if (bActivate)
            MDIActivate();
        switch (AskRestoreDeleted()) {
        case IDCANCEL:
            ShowCancelled();
            return;
        case IDYES:
            RestoreDeleted(TRUE);
            break;
        default:
            break;
        }
    }
    if (m_nQueryState == QUERY_STATE_SAVED && m_pQuery != nullptr) {
        // The query stays in the workspace, to be opened again from its menu.
        m_pQuery->m_bOpen = FALSE;
        if (CLXDoc* pDoc = GetWorkspace())
            pDoc->SetModifiedFlag();
    }
    DestroyQueryWindow(this);
}

int CLXFrame::PromptSaveQuery(BOOL bAskRestore, BOOL bActivate)
{
    if (m_nQueryState != QUERY_STATE_CHANGED || m_pQuery == nullptr)
        return IDYES;
    if (bActivate)
        MDIActivate();
    CSaveQueryDlg dialog(QString::fromStdU16String(m_pQuery->m_strName), bActivate ? this : nullptr, bAskRestore,
                         GetWorkspace());
    const int nResult = dialog.DoModal();
    if (nResult == IDYES) {
        m_pQuery->m_strName = dialog.GetName().toStdU16String();
        if (bAskRestore && dialog.GetRestore())
            RestoreDeleted(TRUE);
        m_nQueryState = QUERY_STATE_SAVED;
        OnUpdateFrameTitle(TRUE);
    }
    return nResult;
}

BOOL CLXFrame::CanCloseQuery(BOOL bAllowClose, BOOL bAskDeleted, BOOL bActivate)
{
    if (m_nQueryState == QUERY_STATE_CHANGED) {
        switch (PromptSaveQuery(bAskDeleted && HasDeletedMessages(), bActivate)) {
        case IDCANCEL:
            return FALSE;
        case IDNO:
            // The user does not keep the query: its window goes, and the query with it.
            if (bAllowClose)
                DestroyQueryWindow(this);
            return TRUE;
        default:
            return TRUE;
        }
    }
    if (!bAskDeleted || !HasDeletedMessages())
        return TRUE;
    if (bActivate)
        MDIActivate();
    switch (AskRestoreDeleted()) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        RestoreDeleted(TRUE);
        return TRUE;
    default:
        return TRUE;
    }
}

void CLXFrame::OnDestroyQuery()
{
    CLXQuery* pQuery = m_pQuery;
    if (pQuery == nullptr)
        return;
    m_pQuery = nullptr;
    if (pQuery->m_pFrame == this)
        pQuery->m_pFrame = nullptr;
    if (m_nQueryState == QUERY_STATE_SAVED)
        return;
    // A query never saved lives only as long as its window.
    CLXDoc* pDoc = m_pWorkspace != nullptr ? m_pWorkspace : GetWorkspace();
    const ULONG ulIndex = pDoc != nullptr ? pDoc->m_aQueries.Find(pQuery) : LX_INVALID_ULONG;
    if (ulIndex != LX_INVALID_ULONG) {
        pDoc->m_aQueries.RemoveAt(ulIndex);
        delete pQuery;
    }
}
