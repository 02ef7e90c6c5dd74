/*
 * Runs a list beside a detail page, where each row carries its object as an LPARAM and the kind's
 * virtual methods turn that value into names, copies and array entries. The constructor builds the
 * controls, but the detail page waits for OnInitPage, because a base constructor cannot reach the
 * derived MakeDetailPage. Loads and saves go through DoDataExchange, which passes them on to the
 * detail page for the current object. New, Copy and Delete change the list and the configuration's
 * array together, in an order that keeps both usable while the list reacts.
 */
#include "viewer/ConfigListPage.h"

#include "platform/qt/DataExchange.h"
#include "platform/qt/ListCtrlCodes.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "viewer/ConfigDetailPage.h"
#include "viewer/ConfigDlg.h"
#include "viewer/ConfigDlgStrings.h"
#include "viewer/DialogHelpers.h"
#include "viewer/ConfigItemStrings.h"
#include "viewer/LXListCtrl.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QPushButton* MakeButton(QWidget* pParent, const char* pszText, const char* pszName)
{
    auto* pButton = new QPushButton(QString::fromLatin1(pszText), pParent);
    pButton->setObjectName(QLatin1String(pszName));
    // Qt clicks a focused auto-default button on Enter, but Enter belongs to the editor here.
    pButton->setAutoDefault(false);
    return pButton;
}

} // namespace

// m_list is a reference bound to a heap object for the page's whole life; the destructor deletes
// it explicitly instead of leaving it to Qt's child cleanup.
CConfigListPage::CConfigListPage(CConfigDlg* pDlg, const CONFIG_LIST_PAGE_IDS& ids)
    : CConfigPage(pDlg)
    , m_list(*new CLXListCtrl(this, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER))
    , m_nNameFormat(ids.nNameFormat)
{
    // The list's error box takes its text from the first table, the default names theirs from the
    // second.
    RegisterConfigDlgStrings();
    RegisterConfigItemStrings();
    setObjectName(QLatin1String(ids.pszPage));
    m_list.setObjectName(QLatin1String(ids.pszList));
    m_list.SetDlgCtrlID(ids.nList);
    m_pNew = MakeButton(this, "Ne&w", ids.pszNew);
    m_pCopy = MakeButton(this, "Cop&y", ids.pszCopy);
    m_pDelete = MakeButton(this, "Dele&te", ids.pszDelete);
    m_pNoSelection = new QLabel(QStringLiteral("No selection"), this);
    m_pNoSelection->setObjectName(QLatin1String(ids.pszNoSelection));
    m_pNoSelection->setAlignment(Qt::AlignCenter);

    connect(m_pNew, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(m_pCopy, &QPushButton::clicked, this, [this] { OnCopy(); });
    connect(m_pDelete, &QPushButton::clicked, this, [this] { OnDelete(); });

    // The list with its buttons on the left, the detail page (or "No selection") on the right.
    auto* pButtons = new QHBoxLayout;
    pButtons->addWidget(m_pNew);
    pButtons->addWidget(m_pCopy);
    pButtons->addWidget(m_pDelete);
    m_pLayout = new QGridLayout(this);
    m_pLayout->addWidget(&m_list, 0, 0);
    m_pLayout->addLayout(pButtons, 1, 0);
    m_pLayout->addWidget(m_pNoSelection, 0, 1, 2, 1);
    m_pLayout->setColumnStretch(0, 1);
    m_pLayout->setColumnStretch(1, 3);
    m_pLayout->setRowStretch(0, 1);

    setTabOrder(&m_list, m_pNew);
    setTabOrder(m_pNew, m_pCopy);
    setTabOrder(m_pCopy, m_pDelete);
}

CConfigListPage::~CConfigListPage()
{
    // The detail page goes first; the list's last notices then find no object to show.
    delete m_pDetailBase;
    m_pDetailBase = nullptr;
    // The derived part of the page is already gone here, so a notice that led to a load would end
    // in pure virtual calls such as ObjectCount. The stub answers the list without touching the
    // page.
    m_list.SetUpdateDataFunction([](BOOL) { return TRUE; });
    delete &m_list;
}

LPARAM CConfigListPage::CurrentObject() const
{
    return m_list.Current();
}

BOOL CConfigListPage::OnInitPage()
{
    if (!CConfigPage::OnInitPage())
        return FALSE;
    m_list.Setup(nullptr, LXLVS_SINGLE_COLUMN | LXLVS_SEL);
    m_pDetailBase = MakeDetailPage();
    // Hidden until a load finds an object; until then the label holds the place.
    m_pDetailBase->hide();
    // This is the label's own cell, over both rows. The two can share it because DoDataExchange
    // shows one and hides the other.
    m_pLayout->addWidget(m_pDetailBase, 0, 1, 2, 1);
    return m_pDetailBase->OnInitPage();
}

void CConfigListPage::SetTabFocus()
{
    m_list.setFocus(Qt::TabFocusReason);
}

BOOL CConfigListPage::PreTranslateMessage(QKeyEvent* pMsg)
{
    if (m_pDlg != nullptr && m_pDlg->HandleTabKeys(pMsg))
        return TRUE;
    return CConfigPage::PreTranslateMessage(pMsg);
}

BOOL CConfigListPage::HandleDetailTabKeys(QKeyEvent* pMsg)
{
    if (m_pDetailBase == nullptr || m_pDlg == nullptr || m_pDlg->Current() == nullptr || CurrentObject() == 0)
        return FALSE;
    return m_pDetailBase->HandleTabKeys(pMsg);
}

void CConfigListPage::ClearRows()
{
    // With no current row and the change marked as internal, deleting the rows does not make the
    // detail page store its fields into an object that may be about to go.
    m_list.m_iCurrent = -1;
    m_list.m_bInternalChange = TRUE;
    m_list.DeleteAllItems();
    m_list.m_bInternalChange = FALSE;
}

void CConfigListPage::OnDeletingConfig(const CServerConfig* pConfig)
{
    // The rows show the current configuration, so deleting another one leaves them alone.
    if (m_pDlg != nullptr && pConfig == m_pDlg->Current())
        ClearRows();
}

void CConfigListPage::DoDataExchange(CDataExchange* pDX)
{
    CServerConfig* pConfig = m_pDlg != nullptr ? m_pDlg->Current() : nullptr;
    if (!pDX->m_bSaveAndValidate) {
        // The configuration's object count decides what is shown, not the selection. Callers that
        // change the array must therefore do so before the list triggers a load.
        const bool bObjects = pConfig != nullptr && ObjectCount(*pConfig) > 0;
        m_pNoSelection->setVisible(!bObjects);
        if (m_pDetailBase != nullptr)
            m_pDetailBase->setVisible(bObjects);
        m_pDelete->setEnabled(bObjects);
        m_pCopy->setEnabled(bObjects);
        if (m_pDlg->m_bUpdatingPages && pConfig != nullptr) {
            // Other loads, such as the one after a change of row, skip this block, since a refill
            // would throw away the user's selection.
            ClearRows();
            for (ULONG i = 0; i < ObjectCount(*pConfig); ++i) {
                const LPARAM lObject = ObjectAt(*pConfig, i);
                // A partly filled list would no longer match the configuration, so the editor is
                // cancelled instead of staying open with it.
                if (m_list.AddItem(ObjectName(lObject), lObject) < 0) {
                    AfxMessageBox(IDP_CONFIG_LIST_ERROR, MB_ICONERROR);
                    m_pDlg->EndDialog(IDCANCEL);
                    pDX->Fail();
                }
            }
            // Once the first row is current, the step below loads its object into the detail page
            // in the same pass.
            if (m_list.GetItemCount() > 0)
                m_list.SetCurrent(0);
        }
    }
    // The detail page's own box has been shown when it refuses.
    if (CurrentObject() != 0 && m_pDetailBase != nullptr && !m_pDetailBase->UpdateData(pDX->m_bSaveAndValidate))
        pDX->Fail();
}

// Tries the numbers upwards and compares each text with the rows. With "Message Handler 1" and
// "Message Handler 3" in the list, 1 is taken and 2 is returned. The search ends because the
// pattern gives a new text for each number, so k rows need at most k + 1 tries.
QString CConfigListPage::MakeUniqueName() const
{
    for (int n = 1;; ++n) {
        const QString strName = FormatNumberedName(m_nNameFormat, n);
        bool bTaken = false;
        for (int iItem = 0; iItem < m_list.GetItemCount() && !bTaken; ++iItem)
            bTaken = m_list.GetItemText(iItem, 0) == strName;
        if (!bTaken)
            return strName;
    }
}

void CConfigListPage::OnNew()
{
    NewObject(0);
}

void CConfigListPage::OnCopy()
{
    // Without this test a 0 would reach NewObject, where it means a new object with defaults.
    if (const LPARAM lCurrent = CurrentObject(); lCurrent != 0)
        NewObject(lCurrent);
}

void CConfigListPage::NewObject(LPARAM lCopyFrom)
{
    CServerConfig* pConfig = m_pDlg != nullptr ? m_pDlg->Current() : nullptr;
    // Storing first lets a copy include what was just typed, and a refusal stops here, before
    // anything has been created.
    if (pConfig == nullptr || !UpdateData(TRUE))
        return;
    const QString strName = MakeUniqueName();
    const LPARAM lObject = MakeObject(lCopyFrom, strName);
    const int iItem = m_list.AddItem(strName, lObject);
    if (iItem < 0) {
        // The configuration does not hold the object yet, so it still has to be destroyed here.
        DestroyObject(lObject);
        AfxMessageBox(IDP_CONFIG_LIST_ERROR, MB_ICONERROR);
        m_pDlg->EndDialog(IDCANCEL);
        return;
    }
    // Must come before the row is selected: a load set off by the selection counts the array, and
    // for the first object it has to find 1, not 0, to show the detail page.
    AppendObject(*pConfig, lObject);
    m_list.SetItemState(iItem, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    m_list.EnsureVisible(iItem, FALSE);
    m_pDetailBase->FocusName();
}

void CConfigListPage::OnDelete()
{
    CServerConfig* pConfig = m_pDlg != nullptr ? m_pDlg->Current() : nullptr;
    const LPARAM lObject = CurrentObject();
    if (pConfig == nullptr || lObject == 0)
        return;
    // The object leaves the array before its row goes, so a load during DeleteCurrent counts
    // without it: deleting the last one gives 0 and brings back "No selection".
    RemoveObject(*pConfig, lObject);
    if (m_list.GetItemCount() == 1)
        m_list.setFocus(Qt::OtherFocusReason); // Delete and Copy are about to be disabled
    m_list.DeleteCurrent();
    // Destroyed last, because the row carries the object's address until DeleteCurrent has removed
    // it.
    DestroyObject(lObject);
}
