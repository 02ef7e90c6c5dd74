/*
 * Ties one document view to a sub-window of the MDI area, from creation to deferred deletion.
 * LoadFrame makes the view and enters the area still hidden; InitialUpdateFrame, meant to follow
 * it, gives the view its first update and can show the frame. Closing runs from closeEvent through
 * OnClose to DestroyWindow, and from then on m_bDestroyed keeps the object from being shown or
 * activated until the event loop deletes it.
 */
#include "platform/qt/MDIChildWnd.h"

#include "platform/qt/Document.h"
#include "platform/qt/MDIFrameWnd.h"
#include "platform/qt/View.h"
#include "platform/qt/WinApp.h"

#include <QCloseEvent>
#include <QMdiArea>

CMDIChildWnd::CMDIChildWnd(QWidget* pParent)
    : QMdiSubWindow(pParent)
{
}

CMDIChildWnd::~CMDIChildWnd()
{
    // The view leaves its document while the frame is still whole.
    CView* pView = m_pView;
    // Cleared before the delete, so that calls arriving while the view goes find no view and no
    // document.
    m_pView = nullptr;
    delete pView;
}

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, CDocument* pDocument, const ViewFactory& createView, CMDIFrameWnd* pParentFrame)
{
    if (m_pView != nullptr || m_bDestroyed)
        return FALSE;
    if (pParentFrame == nullptr)
        pParentFrame = AfxGetMainMDIFrame();
    if (pParentFrame == nullptr || !createView)
        return FALSE;
    CView* pView = createView();
    if (pView == nullptr)
        return FALSE;
    // Nothing is stored before the view exists, so a call that failed can be repeated.
    m_nIDResource = nIDResource;
    m_pMDIFrame = pParentFrame;
    m_pView = pView;
    setWidget(pView);
    pParentFrame->MDIGetArea()->addSubWindow(this);
    // An explicit hide keeps Qt from showing the frame along with the area.
    hide();
    if (pDocument != nullptr)
        pDocument->AddView(pView);
    OnUpdateFrameTitle(TRUE);
    return TRUE;
}

void CMDIChildWnd::InitialUpdateFrame(CDocument* pDocument, BOOL bMakeVisible)
{
    if (m_pView != nullptr)
        m_pView->OnInitialUpdate();
    if (bMakeVisible)
        ActivateFrame();
    if (pDocument != nullptr)
        pDocument->UpdateFrameCounts();
    // Comes after the count, so that a frame number changed there gets into the title.
    OnUpdateFrameTitle(TRUE);
}

void CMDIChildWnd::ActivateFrame()
{
    if (m_bDestroyed)
        return;
    CMDIChildWnd* pActive = m_pMDIFrame != nullptr ? m_pMDIFrame->MDIGetActive() : nullptr;
    if (pActive != nullptr && pActive != this && pActive->isMaximized())
        showMaximized();
    else
        show();
    MDIActivate();
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    CDocument* pDocument = GetActiveDocument();
    if (!bAddToTitle || pDocument == nullptr)
        return;
    QString strTitle = pDocument->GetTitle();
    // The title "Log" becomes "Log:2" for m_nWindow 2 and stays "Log" for 0.
    if (m_nWindow > 0)
        strTitle += u':' + QString::number(m_nWindow);
    setWindowTitle(strTitle);
    if (m_pMDIFrame != nullptr && m_pMDIFrame->MDIGetActive() == this)
        m_pMDIFrame->OnUpdateFrameTitle(TRUE);
}

CDocument* CMDIChildWnd::GetActiveDocument() const
{
    return m_pView != nullptr ? m_pView->GetDocument() : nullptr;
}

void CMDIChildWnd::MDIActivate()
{
    if (m_pMDIFrame != nullptr && !m_bDestroyed)
        m_pMDIFrame->MDIActivate(this);
}

void CMDIChildWnd::MDIMaximize()
{
    if (!m_bDestroyed)
        showMaximized();
}

void CMDIChildWnd::MDIRestore()
{
    if (!m_bDestroyed)
        showNormal();
}

void CMDIChildWnd::DestroyWindow()
{
    if (m_bDestroyed)
        return;
    // Set first: hide can move the activation and so call back into the MDI frame, which must
    // already pass this child over.
    m_bDestroyed = true;
    hide();
    if (m_pView != nullptr) {
        if (CDocument* pDocument = m_pView->GetDocument())
            pDocument->RemoveView(m_pView);
    }
    // Only queued, so this object is still whole for the call to the MDI frame below.
    deleteLater();
    if (m_pMDIFrame != nullptr)
        m_pMDIFrame->OnChildDestroyed(this);
}

BOOL CMDIChildWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra)
{
    if (m_pView != nullptr && m_pView->OnCmdMsg(nID, nCode, pExtra))
        return TRUE;
    return OnOwnCmdMsg(nID, nCode, pExtra);
}

void CMDIChildWnd::OnClose()
{
    CDocument* pDocument = GetActiveDocument();
    if (pDocument != nullptr && !pDocument->CanCloseFrame(this))
        return;
    if (pDocument != nullptr && pDocument->m_bAutoDelete) {
        bool bOtherFrame = false;
        // A view in another frame keeps the document open; then only this frame goes.
        for (CView* pView : pDocument->GetViews()) {
            if (pView->GetParentFrame() != this)
                bOtherFrame = true;
        }
        if (!bOtherFrame) {
            pDocument->OnCloseDocument();
            return;
        }
    }
    DestroyWindow();
}

void CMDIChildWnd::closeEvent(QCloseEvent* pEvent)
{
    // The frame goes through DestroyWindow, or stays.
    pEvent->ignore();
    if (!m_bDestroyed)
        OnClose();
}
