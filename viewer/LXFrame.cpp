#include "viewer/LXFrame.h"

#include "platform/qt/SplitterWnd.h"
#include "viewer/LXDoc.h"
#include "viewer/LXQuery.h"
#include "viewer/LXView.h"
#include "viewer/MessageListModel.h"
#include "viewer/MessageRowMap.h"

CLXFrame::CLXFrame(QWidget* pParent)
    : CMDIChildWnd(pParent), m_pModel(std::make_unique<CMessageListModel>(this)), m_pRowMap(std::make_unique<CMessageRowMap>())
{
}

CLXFrame::~CLXFrame()
{
    // The query stays in the workspace without a window.
    if (m_pQuery != nullptr && m_pQuery->m_pFrame == this)
        m_pQuery->m_pFrame = nullptr;
}

BOOL CLXFrame::PreCreateWindow() { return TRUE; }

BOOL CLXFrame::LoadFrame(UINT nIDResource, CDocument* pDocument, const ViewFactory& createView, CMDIFrameWnd* pParentFrame)
{
    return CMDIChildWnd::LoadFrame(nIDResource, pDocument, createView, pParentFrame);
}

void CLXFrame::InitialUpdateFrame(CDocument* pDocument, BOOL bMakeVisible) { CMDIChildWnd::InitialUpdateFrame(pDocument, bMakeVisible); }
void CLXFrame::OnUpdateFrameTitle(BOOL bAddToTitle) { CMDIChildWnd::OnUpdateFrameTitle(bAddToTitle); }
void CLXFrame::OnUpdateFrameMenu(BOOL) {}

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

void CLXFrame::Sort(BOOL) {}

void CLXFrame::RemoveAllMessages()
{
    m_mapDeleted.clear();
    m_setBookmarks.clear();
    m_mapMarks.clear();
    m_aplm.RemoveAll();
}

void CLXFrame::RemoveRows(const std::vector<ULONG>&) {}
ULONG CLXFrame::FindMessage(const CLogMsg* plm) const { return m_aplm.Find(plm); }
int CLXFrame::CompareMessages(const CLXQuery&, const CLogMsg* plmA, const CLogMsg* plmB) noexcept { return plmA < plmB ? -1 : (plmA == plmB ? 0 : 1); }
int CLXFrame::GetStateImage(const CLogMsg*) const { return 0; }
void CLXFrame::SetQueryChanged() {}
void CLXFrame::OnUpdateQueryField(CCmdUI*) {}
void CLXFrame::SetColumnHeadings() {}
void CLXFrame::OnColumnWidthChanged(CLXView*, int, int) {}
void CLXFrame::EditFilter(QWidget*) {}
void CLXFrame::EditDisplaySettings(int, QWidget*) {}
std::vector<CLXView*> CLXFrame::GetViews() const { return {}; }
CLXView* CLXFrame::GetActivePane() const { return nullptr; }
void CLXFrame::SetRedraw(BOOL) {}
void CLXFrame::InvalidateViews() {}
void CLXFrame::DeselectAllViews() {}
void CLXFrame::SaveViewSelections(BOOL) {}
void CLXFrame::RestoreViewSelections(BOOL) {}
void CLXFrame::ResetViews() {}
void CLXFrame::OnWindowSplit() {}
void CLXFrame::OnNextPane(BOOL) {}
BOOL CLXFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra) { return CMDIChildWnd::OnCmdMsg(nID, nCode, pExtra); }
void CLXFrame::resizeEvent(QResizeEvent* pEvent) { CMDIChildWnd::resizeEvent(pEvent); }
void CLXFrame::changeEvent(QEvent* pEvent) { CMDIChildWnd::changeEvent(pEvent); }
