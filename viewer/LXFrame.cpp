#include "viewer/LXFrame.h"

#include "platform/qt/MessageBoxService.h"
#include "viewer/LXDoc.h"
#include "viewer/LXQuery.h"
#include "viewer/WorkspaceStrings.h"

CLXFrame::CLXFrame(QWidget* pParent)
    : CMDIChildWnd(pParent)
{
}

CLXFrame::~CLXFrame()
{
    // The query stays in the workspace without a window.
    if (m_pQuery != nullptr && m_pQuery->m_pFrame == this)
        m_pQuery->m_pFrame = nullptr;
}

CLXDoc* CLXFrame::GetWorkspace() const
{
    return dynamic_cast<CLXDoc*>(GetActiveDocument());
}

void CLXFrame::AddMessages(const CLXRefArray<CLogMsg>& raplm, BOOL, BOOL)
{
    m_aplm.ReserveForAppend(raplm.GetSize());
    for (ULONG i = 0; i < raplm.GetSize(); i++)
        m_aplm.Add(raplm[i]);
}

void CLXFrame::RemoveAllMessages()
{
    m_mapDeleted.clear();
    m_aplm.RemoveAll();
}
