/*
 * Edits copies of the workspace's selectors, shown in a list with three pages for the current one,
 * and optionally a filter made of them. The constructor makes the copies and translates the filter
 * to them, so Cancel leaves the originals alone. UpdateData moves data between the pages and the
 * current copy. On OK, CollectFilter reads the rows and checks, then Apply carries the result
 * back, pairing copies and originals by index; the order of m_asSelectors must therefore match the
 * workspace's. Without m_pFilter only the selectors are managed.
 */
#include "viewer/FilterDlg.h"

#include "core/ForwarderConfig.h"
#include "core/MessageHandlerConfig.h"
#include "core/ServerConfig.h"
#include "core/TimeScale.h"
#include "platform/qt/ControlCodes.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MDIFrameWnd.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/TabPageHost.h"
#include "platform/qt/WinApp.h"
#include "viewer/DialogHelpers.h"
#include "viewer/FilterGeneralPage.h"
#include "viewer/FilterStrings.h"
#include "viewer/FilterTextPage.h"
#include "viewer/FilterTimePage.h"
#include "viewer/LXConnection.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXListCtrl.h"
#include "viewer/LXQuery.h"
#include "viewer/QueryNameRule.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <new>
#include <vector>

namespace {

constexpr const char* kTitle = "Create / Edit Global Selectors";

// The time flags that make a criterion (a begin or end date or time); the others only say how
// the bounds are read.
constexpr BYTE kCriterionTimeFlags = 0x01 | 0x02 | 0x04 | 0x08;

// The Alt letters of the tabs, in tab order.
constexpr int kTabKeys[FILTER_TAB_COUNT] = {Qt::Key_G, Qt::Key_T, Qt::Key_D};

// A row's item data is its selector's address. Zero, which stands for no current row, becomes
// nullptr.
CSelector* SelectorOf(LPARAM lParam)
{
    return reinterpret_cast<CSelector*>(lParam);
}

// Appends pItem to the list unless it is there already.
template <class T>
void AddOnce(std::vector<T*>& rList, T* pItem)
{
    for (T* p : rList) {
        if (p == pItem)
            return;
    }
    rList.push_back(pItem);
}

} // namespace

// The text is spliced in, not used as a format, so percent signs in the owner's name stay as they
// are: "A %s B" with owner "x%d" gives "A x%d B". Only the first "%s" is replaced, and a text
// without one comes back unchanged.
QString FilterCaption(UINT nID, const std::u16string& strOwner)
{
    QString str = LoadQString(nID);
    const qsizetype i = str.indexOf(QStringLiteral("%s"));
    if (i >= 0)
        str.replace(i, 2, QString::fromStdU16String(strOwner));
    return str;
}

CFilterDlg::CFilterDlg(const QString& strCaption, CFilter* pFilter, QWidget* pParent, CLXDoc* pDoc)
    : CLXDialog(pParent)
    , m_strCaption(strCaption)
    , m_pFilter(pFilter)
    , m_list(*new CLXListCtrl(this, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SORTASCENDING))
    , m_pDoc(pDoc != nullptr ? pDoc : GetActiveWorkspace())
{
    RegisterFilterStrings();
    setObjectName(QStringLiteral("IDD_FILTER"));
    setWindowTitle(QString::fromLatin1(kTitle));
    setSizeGripEnabled(true);

    // The copies, and the working filter made of them.
    if (m_pDoc != nullptr) {
        // Copy i stands for the workspace's selector i. CFilterDlg::Apply depends on this pairing,
        // so m_asSelectors is not reordered or shortened afterwards, even when a row is deleted.
        for (const CSelector* pSel : m_pDoc->m_aSelectors)
            m_asSelectors.Add(new CSelector(*pSel));
    }
    if (m_pFilter != nullptr) {
        m_filter.m_blInclusion = m_pFilter->m_blInclusion;
        // Replaces each original by its copy through the index: a filter entry found at workspace
        // index 2 becomes m_asSelectors[2]. An entry the workspace does not list is left out of
        // the working filter, and without a workspace that applies to every entry.
        const auto copyList = [this](const CLXRefArray<CSelector>& raFrom, CLXRefArray<CSelector>& raTo) {
            for (const CSelector* pSel : raFrom) {
                const ULONG ulIndex = m_pDoc != nullptr ? m_pDoc->m_aSelectors.Find(pSel) : LX_INVALID_ULONG;
                if (ulIndex != LX_INVALID_ULONG)
                    raTo.Add(m_asSelectors[ulIndex]);
            }
        };
        copyList(m_pFilter->m_asMain, m_filter.m_asMain);
        copyList(m_pFilter->m_asExcept, m_filter.m_asExcept);
    }

    // The controls.
    m_pTypeGroup = new QGroupBox(QStringLiteral("Filter type"), this);
    m_pTypeGroup->setObjectName(QStringLiteral("IDC_FILTER_TYPE_GROUP"));
    m_pInclusion = new QRadioButton(QStringLiteral("&Inclusion"), m_pTypeGroup);
    m_pInclusion->setObjectName(QStringLiteral("IDC_FILTER_INCLUSION"));
    m_pExclusion = new QRadioButton(QStringLiteral("E&xclusion"), m_pTypeGroup);
    m_pExclusion->setObjectName(QStringLiteral("IDC_FILTER_EXCLUSION"));
    m_pTypeButtons = new QButtonGroup(this);
    m_pTypeButtons->addButton(m_pInclusion, 0);
    m_pTypeButtons->addButton(m_pExclusion, 1);
    auto* pTypeLayout = new QVBoxLayout(m_pTypeGroup);
    pTypeLayout->addWidget(m_pInclusion);
    pTypeLayout->addWidget(m_pExclusion);

    m_pExplanation = new QLabel(this);
    m_pExplanation->setObjectName(QStringLiteral("IDC_FILTER_EXPLANATION"));
    m_pExplanation->setWordWrap(true);
    m_pExplanation->setMinimumWidth(300);

    m_list.setObjectName(QStringLiteral("IDC_FILTER_LIST"));
    m_pNew = new QPushButton(QStringLiteral("&New"), this);
    m_pNew->setObjectName(QStringLiteral("IDC_FILTER_NEW"));
    m_pCopy = new QPushButton(QStringLiteral("&Copy"), this);
    m_pCopy->setObjectName(QStringLiteral("IDC_FILTER_COPY"));
    m_pDelete = new QPushButton(QStringLiteral("De&lete"), this);
    m_pDelete->setObjectName(QStringLiteral("IDC_FILTER_DELETE"));
    // Keeps OK the default button when one of these has the focus.
    for (QPushButton* pButton : {m_pNew, m_pCopy, m_pDelete})
        pButton->setAutoDefault(false);

    m_pTabs = new CTabPageHost(this);
    m_pTabs->setObjectName(QStringLiteral("IDC_FILTER_TABS"));
    // The label is a child of the tab host but belongs to no layout; eventFilter places it
    // whenever the host is resized.
    m_pNoSelection = new QLabel(QStringLiteral("No selection"), m_pTabs);
    m_pNoSelection->setObjectName(QStringLiteral("IDC_FILTER_NO_SELECTION"));
    m_pNoSelection->setAlignment(Qt::AlignCenter);
    m_pNoSelection->hide();
    m_pTabs->installEventFilter(this);

    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_pOK = pButtons->button(QDialogButtonBox::Ok);
    m_pOK->setObjectName(QStringLiteral("IDOK"));
    m_pOK->setDefault(true);
    m_pCancel = pButtons->button(QDialogButtonBox::Cancel);
    m_pCancel->setObjectName(QStringLiteral("IDCANCEL"));
    connect(pButtons, &QDialogButtonBox::accepted, this, &CFilterDlg::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &CFilterDlg::reject);
    connect(m_pNew, &QPushButton::clicked, this, &CFilterDlg::OnNew);
    connect(m_pCopy, &QPushButton::clicked, this, &CFilterDlg::OnCopy);
    connect(m_pDelete, &QPushButton::clicked, this, &CFilterDlg::OnDelete);
    connect(m_pInclusion, &QRadioButton::clicked, this, &CFilterDlg::OnFilterType);
    connect(m_pExclusion, &QRadioButton::clicked, this, &CFilterDlg::OnFilterType);

    // The filter type and its explanation on top; the selectors on the left with their
    // buttons, the pages of the current one on the right; OK and Cancel below.
    auto* pTop = new QHBoxLayout;
    pTop->addWidget(m_pTypeGroup);
    pTop->addWidget(m_pExplanation, 1);
    auto* pLeft = new QVBoxLayout;
    pLeft->addWidget(&m_list, 1);
    auto* pListButtons = new QHBoxLayout;
    pListButtons->addWidget(m_pNew);
    pListButtons->addWidget(m_pCopy);
    pListButtons->addWidget(m_pDelete);
    pLeft->addLayout(pListButtons);
    auto* pMiddle = new QHBoxLayout;
    pMiddle->addLayout(pLeft, 2);
    pMiddle->addWidget(m_pTabs, 3);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pTop);
    pLayout->addLayout(pMiddle, 1);
    pLayout->addWidget(pButtons);
}

CFilterDlg::~CFilterDlg()
{
    // The pages and the list go while the dialog is whole: the list's last notices reach the
    // dialog's exchange, which reaches the pages.
    for (CFilterPage*& pPage : m_apDlgs) {
        delete pPage;
        // Cleared at once because GetPage and DoDataExchange test these pointers, and an exchange
        // may still arrive while the remaining pages are deleted.
        pPage = nullptr;
    }
    // With the pages gone there is nothing left to exchange, so the list gets a function that
    // merely reports success.
    m_list.SetUpdateDataFunction([](BOOL) { return TRUE; });
    // The list is held by reference but was created with new. Deleting it here also removes it
    // from the dialog's children, so Qt does not delete it again.
    delete &m_list;
}

CFilterPage* CFilterDlg::GetPage(int iTab) const
{
    // An index outside the tabs, such as -1 for no current tab, gives nullptr, so callers can pass
    // GetCurSel's result directly.
    return iTab >= 0 && iTab < FILTER_TAB_COUNT ? m_apDlgs[iTab] : nullptr;
}

void CFilterDlg::OnInitDialog()
{
    try {
        // The caption decides whether the filter type is offered, m_pFilter whether the rows'
        // checks are collected. A filter needs a caption as well: without one neither radio button
        // gets checked, and CollectFilter would read that as exclusion.
        if (!m_strCaption.isEmpty())
            setWindowTitle(m_strCaption);
        else
            m_pExplanation->hide();

        m_list.Setup(nullptr, LXLVS_SINGLE_COLUMN | LXLVS_CHECKS | LXLVS_SEL | LXLVS_HOTKEY, LoadQString(IDS_FILTER_SELECTORS),
                     m_pFilter != nullptr ? BS_AUTO3STATE_NOCHECK : BS_CHECKBOX, m_pExplanation);

        m_apDlgs[FILTER_TAB_GENERAL] = new CFilterGeneralPage(this);
        m_apDlgs[FILTER_TAB_TEXT] = new CFilterTextPage(this);
        m_apDlgs[FILTER_TAB_TIME] = new CFilterTimePage(this);
        for (int iTab = 0; iTab < FILTER_TAB_COUNT; ++iTab) {
            // The tab's index, its place in m_apDlgs and its title's id offset are the same
            // number, so a page that lands elsewhere ends the dialog as cancelled.
            if (m_pTabs->AddPage(m_apDlgs[iTab], LoadQString(IDS_FILTER_TAB_GENERAL + static_cast<UINT>(iTab))) != iTab) {
                AfxMessageBox(IDP_FILTER_PAGE_FAILED, MB_ICONERROR);
                EndDialog(IDCANCEL);
                return;
            }
        }
        // Runs after the loop above, so each page is in the host and every entry of m_apDlgs is
        // set before the first page initialises.
        for (CFilterPage* pPage : m_apDlgs)
            pPage->OnInitPage();
        setTabOrder(m_pCancel, m_pTabs);
        m_pTabs->SetSelChanging([this](int iFrom, int iTo) { return OnSelChanging(iFrom, iTo); });
        m_pTabs->SetSelChange([this](int iTo) { OnSelChange(iTo); });
        m_pTabs->SetCurSel(FILTER_TAB_GENERAL, FALSE);

        for (CSelector* pSel : m_asSelectors) {
            // A selector found in both lists is shown as a main one, because that list is searched
            // first.
            int iCheck = FILTER_CHECK_NONE;
            if (m_filter.m_asMain.Find(pSel) != LX_INVALID_ULONG)
                iCheck = FILTER_CHECK_MAIN;
            else if (m_filter.m_asExcept.Find(pSel) != LX_INVALID_ULONG)
                iCheck = FILTER_CHECK_EXCEPT;
            const int iItem = m_list.AddItem(QString::fromStdU16String(std::u16string(pSel->m_lxsName.View())),
                                             reinterpret_cast<LPARAM>(pSel));
            if (iItem < 0) {
                AfxMessageBox(IDP_FILTER_LIST_ERROR, MB_ICONERROR);
                EndDialog(IDCANCEL);
                return;
            }
            m_list.SetCheck(iItem, iCheck);
        }

        if (!m_strCaption.isEmpty()) {
            (m_filter.m_blInclusion ? m_pInclusion : m_pExclusion)->setChecked(true);
            // Called by hand because setChecked does not raise the clicked signal that
            // OnFilterType is connected to.
            OnFilterType();
        } else {
            m_pTypeGroup->setEnabled(false);
        }

        // Selecting the first row makes it the current selector. With an empty list there is no
        // row to select, so UpdateData(FALSE) is called to show "No selection" and disable Copy
        // and Delete.
        if (m_list.GetItemCount() > 0)
            m_list.SetItemState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
        else
            UpdateData(FALSE);
        m_list.setFocus(Qt::OtherFocusReason);
    } catch (const std::bad_alloc&) {
        AfxMessageBox(AFX_IDS_MEMORY_EXCEPTION, MB_OK | MB_ICONHAND);
        EndDialog(IDCANCEL);
    }
}

void CFilterDlg::DoDataExchange(CDataExchange* pDX)
{
    // Read once at the start, so the visibility, the button states and the check for an empty
    // selector all refer to the same row.
    CSelector* pCurrent = SelectorOf(m_list.Current());
    if (!pDX->m_bSaveAndValidate) {
        const int iTab = m_pTabs->GetCurSel();
        // At most one page is visible, that of the current tab, and none without a current
        // selector. The null test covers the time before the pages are created.
        for (int i = 0; i < FILTER_TAB_COUNT; ++i) {
            if (m_apDlgs[i] != nullptr)
                m_apDlgs[i]->setVisible(i == iTab && pCurrent != nullptr);
        }
        m_pNoSelection->setVisible(pCurrent == nullptr);
        // The label shares its parent with the pages and would otherwise lie beneath them.
        m_pNoSelection->raise();
        m_pCopy->setEnabled(pCurrent != nullptr);
        m_pDelete->setEnabled(pCurrent != nullptr);
    }
    // Hidden pages take part as well, so a save covers the selector's settings on all three tabs.
    for (CFilterPage* pPage : m_apDlgs) {
        if (pPage != nullptr && !pPage->UpdateData(pDX->m_bSaveAndValidate))
            pDX->Fail();
    }
    // Tested after the pages have stored their input, so it judges what the user has just entered.
    if (pDX->m_bSaveAndValidate && pCurrent != nullptr && IsNullSelector(*pCurrent)) {
        pDX->PrepareCtrl(&m_list);
        AfxMessageBox(IDP_FILTER_NULL_SELECTOR, MB_ICONERROR);
        pDX->Fail();
    }
    // Only OnOK sets m_bCollect. Saves made on the way, such as the one in AddSelector, therefore
    // do not demand a complete filter.
    if (m_bCollect)
        CollectFilter(pDX);
}

// TRUE when the selector restricts nothing; its name does not count. Time flags outside the mask
// do not count either: 0x10 alone leaves 0x10 & 0x0F = 0 and is still null, while 0x11 leaves 1
// and is not.
BOOL CFilterDlg::IsNullSelector(const CSelector& sel) const
{
    return sel.m_ulExcludedTypes == 0 && sel.m_lxsProcess.IsEmpty() && sel.m_lxsModule.IsEmpty() &&
                   sel.m_lxsMachine.IsEmpty() && sel.m_lxsComponent.IsEmpty() && sel.m_lxsContext.IsEmpty() &&
                   sel.m_lxsFile.IsEmpty() && sel.m_lxsMessage.IsEmpty() && sel.m_ulPID == SELECTOR_ANY_ID &&
                   sel.m_ulTID == SELECTOR_ANY_ID && (sel.m_bTimeFlags & kCriterionTimeFlags) == 0 &&
                   sel.m_bExcludedWeekdays == 0
               ? TRUE
               : FALSE;
}

// Rebuilds the working filter and m_asList from the rows, in row order, and then refuses filters
// that lack a main selector where one is needed.
void CFilterDlg::CollectFilter(CDataExchange* pDX)
{
    if (m_pFilter != nullptr) {
        m_filter.m_blInclusion = m_pInclusion->isChecked() ? TRUE : FALSE;
        // Emptied first because OK can be pressed again after a refusal, and the second pass would
        // otherwise add the selectors twice.
        m_filter.m_asMain.RemoveAll();
        m_filter.m_asExcept.RemoveAll();
    }
    m_asList.RemoveAll();
    for (int iItem = 0; iItem < m_list.GetItemCount(); ++iItem) {
        CSelector* pSel = SelectorOf(m_list.GetItemData(iItem));
        // Every remaining row is recorded, checked or not: Apply recognises a deleted selector by
        // its absence from this list.
        m_asList.Add(pSel);
        if (m_pFilter == nullptr)
            continue;
        const int iCheck = m_list.GetCheck(iItem);
        if (iCheck == FILTER_CHECK_MAIN)
            m_filter.m_asMain.Add(pSel);
        else if (iCheck == FILTER_CHECK_EXCEPT)
            m_filter.m_asExcept.Add(pSel);
    }
    // One main selector is enough for either filter type, and without a filter there is nothing
    // more to check.
    if (m_pFilter == nullptr || !m_filter.m_asMain.IsEmpty())
        return;
    if (m_filter.m_blInclusion) {
        pDX->PrepareCtrl(m_pNew);
        AfxMessageBox(IDP_FILTER_NO_INCLUSION, MB_ICONERROR);
        pDX->Fail();
    }
    // An exclusion filter may have no selectors at all; exceptions without a main selector are
    // refused.
    if (!m_filter.m_asExcept.IsEmpty()) {
        pDX->PrepareCtrl(m_pNew);
        AfxMessageBox(IDP_FILTER_NO_EXCLUSION, MB_ICONERROR);
        pDX->Fail();
    }
}

void CFilterDlg::OnNew()
{
    AddSelector(nullptr);
}

void CFilterDlg::OnCopy()
{
    // Without a current row this would pass nullptr and create a blank selector, but
    // DoDataExchange keeps Copy disabled then.
    AddSelector(SelectorOf(m_list.Current()));
}

void CFilterDlg::AddSelector(const CSelector* pSource)
{
    // Saves the current selector first, so that a copy includes the latest input. If that input is
    // refused, nothing is added.
    if (!UpdateData(TRUE))
        return;
    CLXRefPtr<CSelector> pNew(pSource != nullptr ? new CSelector(*pSource) : new CSelector);
    // The first "Selector n" that no row carries (case-sensitive).
    for (int n = 1;; ++n) {
        const std::u16string strName = FormatNumberedName(IDS_FILTER_NEW_SELECTOR, n).toStdU16String();
        bool bTaken = false;
        for (int iItem = 0; iItem < m_list.GetItemCount() && !bTaken; ++iItem) {
            const CSelector* pSel = SelectorOf(m_list.GetItemData(iItem));
            bTaken = pSel != nullptr && pSel->m_lxsName.View() == strName;
        }
        if (!bTaken) {
            pNew->m_lxsName = CLXString(std::u16string_view(strName));
            break;
        }
    }
    // The row stores only an address, so m_asNew keeps the selector. It is also what sets new
    // selectors apart from the copies in m_asSelectors.
    m_asNew.Add(pNew.Get());
    const int iItem = m_list.AddItem(QString::fromStdU16String(std::u16string(pNew->m_lxsName.View())),
                                     reinterpret_cast<LPARAM>(pNew.Get()));
    if (iItem < 0) {
        AfxMessageBox(IDP_FILTER_LIST_ERROR, MB_ICONERROR);
        EndDialog(IDCANCEL);
        return;
    }
    m_list.SetCheck(iItem, FILTER_CHECK_NONE);
    // Makes the new row the current one, which has to happen before the tab code below, since
    // OnSelChange shows a page only for a current selector.
    m_list.SetItemState(iItem, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    m_list.EnsureVisible(iItem, FALSE);
    // When the General tab is already current there is no tab change to react to, so its page is
    // shown and given the focus directly.
    if (m_pTabs->GetCurSel() == FILTER_TAB_GENERAL)
        OnSelChange(FILTER_TAB_GENERAL);
    else
        m_pTabs->SetCurSel(FILTER_TAB_GENERAL, FALSE);
}

void CFilterDlg::OnDelete()
{
    if (m_list.GetItemCount() == 1)
        m_list.setFocus(Qt::OtherFocusReason); // the button is about to be disabled
    // Only the row goes. The selector stays in m_asSelectors or m_asNew, and the workspace learns
    // of the deletion in Apply.
    m_list.DeleteCurrent();
}

void CFilterDlg::OnFilterType()
{
    m_pExplanation->setText(
        LoadQString(m_pInclusion->isChecked() ? IDS_FILTER_EXPLAIN_INCLUSION : IDS_FILTER_EXPLAIN_EXCLUSION));
}

// Stores the page being left before the tab changes; FALSE refuses the change when its input is
// not accepted. With no current selector there is nothing to store.
BOOL CFilterDlg::OnSelChanging(int iFrom, int)
{
    if (m_list.Current() == 0)
        return TRUE;
    CFilterPage* pPage = GetPage(iFrom);
    return pPage == nullptr || pPage->UpdateData(TRUE) ? TRUE : FALSE;
}

void CFilterDlg::OnSelChange(int iTo)
{
    CFilterPage* pPage = GetPage(iTo);
    // Without a selector the page has nothing to show, so it is hidden and the focus goes to the
    // list.
    if (m_list.Current() == 0 || pPage == nullptr) {
        if (pPage != nullptr)
            pPage->hide();
        m_list.setFocus(Qt::OtherFocusReason);
        return;
    }
    pPage->show();
    pPage->SetTabFocus();
}

BOOL CFilterDlg::HandleTabKeys(QKeyEvent* pMsg)
{
    if (pMsg == nullptr || pMsg->type() != QEvent::KeyPress || m_pTabs == nullptr)
        return FALSE;
    if (m_pTabs->HandleCtrlTab(pMsg))
        return TRUE;
    return m_pTabs->HandleAltKeys(pMsg, kTabKeys);
}

// Tab keys come first, so they work wherever the focus is. A visible page containing the focus
// then gets the key, and its answer is final; the dialog's own handling runs only when the focus
// is elsewhere.
BOOL CFilterDlg::PreTranslateMessage(QKeyEvent* pMsg)
{
    if (HandleTabKeys(pMsg))
        return TRUE;
    if (CFilterPage* pPage = GetPage(m_pTabs->GetCurSel()); pPage != nullptr && pPage->isVisible() &&
                                                            pPage->isAncestorOf(QApplication::focusWidget()))
        return pPage->PreTranslateKey(pMsg);
    return CLXDialog::PreTranslateMessage(pMsg);
}

void CFilterDlg::OnOK()
{
    // Makes this one save also collect the filter. It is reset on failure, because the dialog
    // stays open and later saves must not collect; after success the dialog closes and it can stay
    // set.
    m_bCollect = TRUE;
    if (!UpdateData(TRUE)) {
        m_bCollect = FALSE;
        return;
    }
    // Works on the lists that the UpdateData call above has just filled, so it must not run before
    // it or after a failed one.
    Apply();
    EndDialog(IDOK);
}

bool CFilterDlg::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // "No selection" stays centred on the pages' area.
    if (pWatched == m_pTabs && pEvent->type() == QEvent::Resize) {
        // The tab bar's height is cut off the top. A host of 400 by 300 with a bar 30 high leaves
        // rows 30 to 299, and the label's centre goes to (199, 164).
        const QRect rcArea = m_pTabs->rect().adjusted(0, m_pTabs->GetTabBar()->height(), 0, 0);
        m_pNoSelection->adjustSize();
        QRect rc = m_pNoSelection->rect();
        rc.moveCenter(rcArea.center());
        m_pNoSelection->setGeometry(rc);
    }
    return CLXDialog::eventFilter(pWatched, pEvent);
}

void CFilterDlg::Apply()
{
    // Without a workspace nothing is written back, not even the edited filter.
    if (m_pDoc == nullptr)
        return;
    CLXDoc& doc = *m_pDoc;

    // The workspace's selectors: deleted ones collected, changed ones take the copies'
    // criteria (every filter that holds one sees the change at once).
    CLXRefArray<CSelector> asDeleted;
    CLXRefArray<CSelector> asChanged;
    // Pairs are matched by index while the workspace's list is still untouched. If the second of
    // three rows was deleted, its copy is missing from m_asList and the second original goes to
    // asDeleted.
    for (ULONG i = 0; i < m_asSelectors.GetSize() && i < doc.m_aSelectors.GetSize(); ++i) {
        CSelector* pCopy = m_asSelectors[i];
        CSelector* pWork = doc.m_aSelectors[i];
        if (m_asList.Find(pCopy) == LX_INVALID_ULONG) {
            asDeleted.Add(pWork);
        } else if (pCopy->Differs(*pWork)) {
            *pWork = *pCopy;
            asChanged.Add(pWork);
        }
    }
    // The new ones, in list order.
    for (CSelector* pSel : m_asList) {
        // Added behind the existing ones, so the indexes of the originals stay valid for
        // workspaceSelector below.
        if (m_asSelectors.Find(pSel) == LX_INVALID_ULONG)
            doc.m_aSelectors.Add(pSel);
    }
    // The edited filter, of the workspace's selectors.
    const auto workspaceSelector = [this, &doc](CSelector* pSel) {
        // A copy leads to the original at the same index; a new selector is not among the copies
        // and stands for itself. This must run before the deletions below shift the workspace's
        // indexes.
        const ULONG ulIndex = m_asSelectors.Find(pSel);
        return ulIndex != LX_INVALID_ULONG ? doc.m_aSelectors[ulIndex] : pSel;
    };
    // The filter is put together separately and then assigned whole. Deleted selectors are already
    // absent from it, so the deletion loop no longer finds them here; the block for the edited
    // filter further down marks its owner instead.
    if (m_pFilter != nullptr) {
        CFilter filter;
        filter.m_blInclusion = m_filter.m_blInclusion;
        for (CSelector* pSel : m_filter.m_asMain)
            filter.m_asMain.Add(workspaceSelector(pSel));
        for (CSelector* pSel : m_filter.m_asExcept)
            filter.m_asExcept.Add(workspaceSelector(pSel));
        *m_pFilter = filter;
    }

    // The loops below gather the queries whose windows need a refresh, each once, and note whether
    // a live connection is affected. The refreshes and the warning wait until all the data have
    // been changed.
    std::vector<CLXQuery*> apMarked;
    BOOL bWarn = FALSE;
    for (CSelector* pSel : asDeleted) {
        for (CLXQuery* pQuery : doc.m_aQueries) {
            // Asked before Remove, which would take away the evidence. A query without a window
            // still loses the selector but needs no refresh.
            if (!pQuery->m_filter.Contains(pSel))
                continue;
            pQuery->m_filter.Remove(pSel);
            if (pQuery->m_pFrame != nullptr)
                AddOnce(apMarked, pQuery);
        }
        for (CLXConnection* pConnection : doc.m_aConnections) {
            if (!pConnection->m_filter.Contains(pSel))
                continue;
            pConnection->m_filter.Remove(pSel);
            if (pConnection->IsConnected())
                bWarn = TRUE;
        }
        // The configurations' filters refer to the workspace's selectors too: one left behind
        // could never be written again.
        for (CServerConfig* pConfig : doc.m_aConfigs) {
            for (CMessageHandlerConfig* pHandler : pConfig->m_apHandlers)
                pHandler->m_filter.Remove(pSel);
            for (CForwarderConfig* pForwarder : pConfig->m_apForwarders)
                pForwarder->m_filter.Remove(pSel);
            for (CFilter* pFilter : pConfig->m_apFilters)
                pFilter->Remove(pSel);
            pConfig->m_aSelectors.Remove(pSel);
        }
        // The workspace gives the selector up only after the filters of its queries, connections
        // and configurations have.
        doc.m_aSelectors.Remove(pSel);
    }
    // Changed selectors were updated in place, so no filter has to be altered here; the loop only
    // finds out who uses them.
    for (CSelector* pSel : asChanged) {
        for (CLXQuery* pQuery : doc.m_aQueries) {
            if (pQuery->m_pFrame != nullptr && pQuery->m_filter.Contains(pSel))
                AddOnce(apMarked, pQuery);
        }
        // One affected connection is enough for the warning, so the search stops once the flag is
        // set.
        if (!bWarn) {
            for (CLXConnection* pConnection : doc.m_aConnections) {
                if (pConnection->IsConnected() && pConnection->m_filter.Contains(pSel)) {
                    bWarn = TRUE;
                    break;
                }
            }
        }
    }
    if (m_pFilter != nullptr) {
        CLXQuery* pOwner = nullptr;
        for (CLXQuery* pQuery : doc.m_aQueries) {
            // The owner is recognised by the address of its filter member. If neither a query nor
            // a connection owns the filter, this block marks nothing.
            if (&pQuery->m_filter == m_pFilter)
                pOwner = pQuery;
        }
        if (pOwner != nullptr) {
            if (pOwner->m_pFrame != nullptr)
                AddOnce(apMarked, pOwner);
        } else if (!bWarn) {
            for (CLXConnection* pConnection : doc.m_aConnections) {
                if (&pConnection->m_filter == m_pFilter && pConnection->IsConnected())
                    bWarn = TRUE;
            }
        }
    }

    if (!apMarked.empty()) {
        CMDIFrameWnd* pMainFrame = AfxGetMainMDIFrame();
        if (pMainFrame != nullptr)
            pMainFrame->SetMessageText(LoadQString(IDS_FILTER_APPLYING));
        for (CLXQuery* pQuery : apMarked) {
            if (CLXFrame* pFrame = pQuery->m_pFrame) {
                // The windows are refreshed one by one after all removals and changes, so each
                // sees the final filters, and a query affected by several selectors is refreshed
                // once.
                pFrame->SetQueryChanged();
                pFrame->Refresh(CLXFrame::REFRESH_FILTER_CHANGED);
            }
        }
        if (pMainFrame != nullptr)
            pMainFrame->SetMessageText(AFX_IDS_IDLEMESSAGE);
    }
    // Shown once, however many connections are affected.
    if (bWarn)
        AfxMessageBox(IDP_FILTER_ACTIVE_CONNECTIONS, MB_ICONINFORMATION);
    // Set on every OK with a workspace, whether or not anything differed.
    doc.SetModifiedFlag(TRUE);
}
