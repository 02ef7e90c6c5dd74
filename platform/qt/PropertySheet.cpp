/*
 * Runs a set of pages in a tab host and ends the dialog with OK or Cancel. Until OnInitDialog sets
 * m_bStarted, the active page is just the index in m_iStartPage; after that it is the tab host's
 * selection. Page switches come back from the host through ChangePage, where the old page can
 * refuse and the new one is initialised and activated. Pages never visited stay uninitialised and
 * are passed over when the sheet closes.
 */
#include "platform/qt/PropertySheet.h"

#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/PropertyPage.h"
#include "platform/qt/TabOrder.h"
#include "platform/qt/TabPageHost.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

CPropertySheet::CPropertySheet(const QString& strCaption, QWidget* pParent, UINT iSelectPage)
    : CLXDialog(pParent)
    , m_pTabs(new CTabPageHost(this))
    , m_pButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
    , m_iStartPage(static_cast<int>(iSelectPage))
{
    setWindowTitle(strCaption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pTabs, 1);
    pLayout->addWidget(m_pButtons);
    connect(m_pButtons, &QDialogButtonBox::accepted, this, &CPropertySheet::accept);
    connect(m_pButtons, &QDialogButtonBox::rejected, this, &CPropertySheet::reject);
    // The host asks this function about a switch, so the page rules stay in the sheet and apply to
    // clicks and keys alike.
    m_pTabs->SetSelChanging([this](int iFrom, int iTo) { return ChangePage(iFrom, iTo); });
}

void CPropertySheet::AddPage(CPropertyPage* pPage)
{
    m_pTabs->AddPage(pPage, pPage->GetTitle());
}

int CPropertySheet::GetPageCount() const
{
    return m_pTabs->GetPageCount();
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const
{
    return static_cast<CPropertyPage*>(m_pTabs->GetPage(nPage));
}

int CPropertySheet::GetPageIndex(const CPropertyPage* pPage) const
{
    for (int i = 0; i < GetPageCount(); ++i)
        if (GetPage(i) == pPage)
            return i;
    return -1;
}

int CPropertySheet::GetActiveIndex() const
{
    // Before the start this is the index as given, which may lie outside the pages until
    // OnInitDialog corrects it.
    return m_bStarted ? m_pTabs->GetCurSel() : m_iStartPage;
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
    return GetPage(GetActiveIndex());
}

BOOL CPropertySheet::SetActivePage(int nPage)
{
    if (nPage < 0 || nPage >= GetPageCount())
        return FALSE;
    if (!m_bStarted) { // before the sheet runs: the page shown first
        m_iStartPage = nPage;
        return TRUE;
    }
    return m_pTabs->SetCurSel(nPage);
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* pPage)
{
    // A page that isn't in the sheet gives -1, which the range check turns into FALSE.
    return SetActivePage(GetPageIndex(pPage));
}

QTabBar* CPropertySheet::GetTabControl() const
{
    return m_pTabs->GetTabBar();
}

QPushButton* CPropertySheet::GetOKButton() const
{
    return m_pButtons->button(QDialogButtonBox::Ok);
}

QPushButton* CPropertySheet::GetCancelButton() const
{
    return m_pButtons->button(QDialogButtonBox::Cancel);
}

void CPropertySheet::OnInitDialog()
{
    // Set before any page code runs, so a page that calls SetActivePage while it is initialised
    // reaches the tab host and not the start index.
    m_bStarted = true;
    // The tab order runs from the tab bar through the pages to OK and Cancel: the pages came
    // into the window after the buttons, which move to the end of its tab order again.
    m_pButtons->setParent(nullptr);
    m_pButtons->setParent(this);
    layout()->addWidget(m_pButtons);
    if (GetPageCount() == 0)
        return;
    // The index was stored unchecked, perhaps before the pages were added: 5 in a sheet of three
    // pages falls back to 0.
    if (m_iStartPage < 0 || m_iStartPage >= GetPageCount())
        m_iStartPage = 0;
    CPropertyPage* pPage = GetPage(m_iStartPage);
    pPage->EnsureInitialized(); // may end the sheet (a page that cannot fill its lists)
    // A sheet that has ended must not activate a page or move the focus.
    if (EndedDuringInit())
        return;
    pPage->OnSetActive();
    m_pTabs->SetCurSel(m_iStartPage, FALSE);
    if (QWidget* pFirst = CTabOrder::FirstIn(pPage))
        pFirst->setFocus(Qt::TabFocusReason);
}

void CPropertySheet::OnOK()
{
    // Asked before any page's OnOK, so a refusal leaves the sheet open with no page's OnOK run.
    // The other visited pages were asked when they were left.
    if (GetActivePage() != nullptr && !GetActivePage()->OnKillActive())
        return;
    for (int i = 0; i < GetPageCount(); ++i)
        if (GetPage(i)->IsInitialized())
            GetPage(i)->OnOK();
    EndDialog(IDOK);
}

// No page is asked for its consent here, and fields are not validated.
void CPropertySheet::OnCancel()
{
    for (int i = 0; i < GetPageCount(); ++i)
        if (GetPage(i)->IsInitialized())
            GetPage(i)->OnCancel();
    EndDialog(IDCANCEL);
}

BOOL CPropertySheet::PreTranslateMessage(QKeyEvent* pMsg)
{
    if (GetPageCount() == 0)
        return FALSE;
    if (m_pTabs->HandleCtrlTab(pMsg) || m_pTabs->HandleCtrlPage(pMsg))
        return TRUE;
    const int iPage = m_pTabs->FindMnemonic(pMsg);
    // A key that matches no title goes on to its usual handling.
    if (iPage < 0)
        return FALSE;
    m_pTabs->SetCurSel(iPage);
    return TRUE;
}

BOOL CPropertySheet::ChangePage(int iFrom, int iTo)
{
    // A negative iFrom means that no page is being left, so nobody is asked.
    if (iFrom >= 0 && !GetPage(iFrom)->OnKillActive())
        return FALSE;
    CPropertyPage* pPage = GetPage(iTo);
    pPage->EnsureInitialized();
    // When the new page refuses, the old one has already saved its fields in OnKillActive, though
    // the switch doesn't take place.
    return pPage->OnSetActive();
}
