/*
 * Links a widget to its document and its child frame: commands go to the view's own table first,
 * then to the document, and both update hooks end in a repaint.
 */
#include "platform/qt/View.h"

#include "platform/qt/Document.h"
#include "platform/qt/MDIChildWnd.h"

CView::CView(QWidget* pParent)
    : QWidget(pParent)
{
    setFocusPolicy(Qt::StrongFocus);
}

CView::~CView()
{
    // Without this the document would keep a pointer to a destroyed view.
    if (m_pDocument != nullptr)
        m_pDocument->RemoveView(this);
}

CMDIChildWnd* CView::GetParentFrame() const
{
    for (QWidget* pParent = parentWidget(); pParent != nullptr; pParent = pParent->parentWidget()) {
        if (auto* pFrame = dynamic_cast<CMDIChildWnd*>(pParent))
            return pFrame;
    }
    return nullptr;
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, void*)
{
    update();
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra)
{
    if (OnOwnCmdMsg(nID, nCode, pExtra))
        return TRUE;
    return m_pDocument != nullptr && m_pDocument->OnCmdMsg(nID, nCode, pExtra);
}
