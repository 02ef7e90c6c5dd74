#include "viewer/FilterPage.h"

#include "viewer/FilterDlg.h"

#include <QKeyEvent>
#include <QWidget>

CFilterPage::CFilterPage(CFilterDlg* pDlg)
    : CLXDialog(pDlg)
    , m_pDlg(pDlg)
{
    // A child of the editor, never a window of its own.
    setWindowFlags(Qt::Widget);
}

void CFilterPage::OnInitPage() {}

void CFilterPage::SetTabFocus()
{
    // The first control of the page that takes the focus by Tab.
    for (QWidget* pNext = nextInFocusChain(); pNext != nullptr && pNext != this; pNext = pNext->nextInFocusChain()) {
        if (isAncestorOf(pNext) && pNext->isVisibleTo(this) && pNext->isEnabled() && (pNext->focusPolicy() & Qt::TabFocus)) {
            pNext->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void CFilterPage::OnInitDialog() {}

void CFilterPage::setVisible(bool bVisible)
{
    QWidget::setVisible(bVisible); // NOLINT(bugprone-parent-virtual-call): a page is no window
}

void CFilterPage::keyPressEvent(QKeyEvent* pEvent)
{
    // Enter and Esc are the editor's (OK, Cancel): a page never closes itself.
    pEvent->ignore();
}
