#include "viewer/ConfigPage.h"

#include "viewer/ConfigDlg.h"

#include <QKeyEvent>
#include <QWidget>

CConfigPage::CConfigPage(CConfigDlg* pDlg)
    : CLXDialog(pDlg)
    , m_pDlg(pDlg)
{
    // A child of the editor, never a window of its own.
    setWindowFlags(Qt::Widget);
}

BOOL CConfigPage::OnInitPage()
{
    return TRUE;
}

void CConfigPage::SetTabFocus()
{
    // The first control of the page that takes the focus by Tab.
    for (QWidget* pNext = nextInFocusChain(); pNext != nullptr && pNext != this; pNext = pNext->nextInFocusChain()) {
        if (isAncestorOf(pNext) && pNext->isVisibleTo(this) && pNext->isEnabled() && (pNext->focusPolicy() & Qt::TabFocus)) {
            pNext->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

BOOL CConfigPage::HandleDetailTabKeys(QKeyEvent*)
{
    return FALSE;
}

BOOL CConfigPage::HasUnfinishedWork() const
{
    return FALSE;
}

void CConfigPage::CancelBlockingCalls() {}

void CConfigPage::OnDeletingConfig(const CServerConfig*) {}

void CConfigPage::OnInitDialog() {}

void CConfigPage::setVisible(bool bVisible)
{
    QWidget::setVisible(bVisible); // NOLINT(bugprone-parent-virtual-call): a page is no window
}

void CConfigPage::keyPressEvent(QKeyEvent* pEvent)
{
    // Enter and Esc are the editor's (Close): a page never closes itself.
    pEvent->ignore();
}
