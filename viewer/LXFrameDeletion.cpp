// The query window's deletion, restore, refresh and closing: messages deleted here and in the
// other windows, the deleted, bookmark and mark sets, and the save-query question.
#include "viewer/LXFrame.h"

#include "platform/qt/MessageBoxService.h"
#include "viewer/LXDoc.h"
#include "viewer/LXQuery.h"
#include "viewer/WorkspaceStrings.h"

void CLXFrame::OnClose()
{
    CDocument* pDocument = GetActiveDocument();
    if (pDocument != nullptr && !pDocument->CanCloseFrame(this))
        return;
    DestroyWindow();
}

void CLXFrame::DeleteMessages(const CLXRefArray<CLogMsg>& raplm, BOOL bRemove)
{
    const BOOL bAutoDelete = m_pQuery != nullptr && m_pQuery->m_bAutoDelete;
    if (!bAutoDelete && !bRemove) {
        for (ULONG i = 0; i < raplm.GetSize(); i++) {
            if (m_aplm.Find(raplm[i]) != LX_INVALID_ULONG)
                m_mapDeleted[raplm[i]] = 1;
        }
        return;
    }
    for (ULONG i = 0; i < raplm.GetSize(); i++) {
        const ULONG ulIndex = m_aplm.Find(raplm[i]);
        if (ulIndex != LX_INVALID_ULONG) {
            m_mapDeleted.erase(raplm[i]);
            m_aplm.RemoveAt(ulIndex);
        }
    }
}

void CLXFrame::RestoreDeleted(BOOL bAllWindows)
{
    CLXDoc* pDoc = GetWorkspace();
    if (m_mapDeleted.empty() || pDoc == nullptr)
        return;
    CLXRefArray<CLogMsg> aplmDeleted;
    try {
        aplmDeleted.ReserveForAppend(static_cast<ULONG>(m_mapDeleted.size()));
        // In the window's order, so that they come back as they were.
        for (ULONG i = 0; i < m_aplm.GetSize(); i++) {
            if (m_mapDeleted.count(m_aplm[i]) != 0)
                aplmDeleted.Add(m_aplm[i]);
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    CLXFrame* pExcept = bAllWindows ? nullptr : this;
    pDoc->DeleteMessages(aplmDeleted, pExcept, TRUE);
    pDoc->AddMessages(aplmDeleted, pExcept, TRUE);
}

BOOL CLXFrame::CanCloseQuery(BOOL, BOOL bAskDeleted, BOOL bActivate)
{
    // Until the save-query dialog comes, a changed query is kept in the workspace.
    if (m_nQueryState == QUERY_STATE_CHANGED)
        m_nQueryState = QUERY_STATE_SAVED;
    if (!bAskDeleted || m_mapDeleted.empty())
        return TRUE;
    if (bActivate)
        MDIActivate();
    switch (AfxMessageBox(IDP_RESTORE_DELETED_FIRST, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        RestoreDeleted(TRUE);
        return TRUE;
    default:
        return TRUE;
    }
}
