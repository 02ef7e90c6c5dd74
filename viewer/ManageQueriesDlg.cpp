/*
 * Runs a modal dialog that mirrors the workspace's queries as rows of a check list and carries out
 * the user's operations on them. An operation starts from the selected row, goes from its id
 * through m_mapQueries to a query that the workspace confirms, and then works on the query, its
 * window or the main frame. Such work can destroy queries and windows, so rows and pointers are
 * looked up again afterwards by id. The handlers then drop or re-add rows, set the checks from the
 * windows and set the buttons from the selection, as far as the operation can have changed them.
 */
#include "viewer/ManageQueriesDlg.h"

#include "platform/qt/CommandIds.h"
#include "platform/qt/ControlCodes.h"
#include "platform/qt/MDIFrameWnd.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/WinApp.h"
#include "viewer/LXCheckListBox.h"
#include "viewer/LXDoc.h"
#include "viewer/LXDocTemplate.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/ManageQueriesStrings.h"
#include "viewer/RenameQueryDlg.h"
#include "viewer/ViewerCommandIds.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

constexpr const char* kTitle = "Manage Queries";
// The display settings open on their first page, the display order.
constexpr int kDisplayOrderPage = 0;

// The parent owns the button, so nothing here deletes it. Auto-default is turned off because a
// focused button in a dialog would otherwise take over the Enter key; this way Enter goes to
// Close, the default button.
QPushButton* MakeButton(QWidget* pParent, const char* pszText, const char* pszName)
{
    auto* pButton = new QPushButton(QString::fromUtf8(pszText), pParent);
    pButton->setObjectName(QString::fromLatin1(pszName));
    pButton->setAutoDefault(false);
    return pButton;
}

} // namespace

CManageQueriesDlg::CManageQueriesDlg(CLXDoc* pDoc, CLXDocTemplate* pTemplate, QWidget* pParent)
    : CLXDialog(pParent)
    , m_pDoc(pDoc)
    , m_pTemplate(pTemplate)
{
    // Comes first so that the text of the list failure box is known before any row is added.
    RegisterManageQueriesStrings();
    setObjectName(QStringLiteral("IDD_MANAGE_QUERIES"));
    setWindowTitle(QString::fromLatin1(kTitle));

    m_pLabel = new QLabel(QStringLiteral("&Queries (check indicates open):"), this);
    m_pList = new CLXCheckListBox(this, LBS_SORT);
    m_pList->setObjectName(QStringLiteral("IDC_MANAGE_QUERIES_LIST"));
    m_pLabel->setBuddy(m_pList);
    m_pActivate = MakeButton(this, "&Activate", "IDC_MANAGE_QUERIES_ACTIVATE");
    m_pRename = MakeButton(this, "&Rename...", "IDC_MANAGE_QUERIES_RENAME");
    m_pSettings = MakeButton(this, "&Settings...", "IDC_MANAGE_QUERIES_SETTINGS");
    m_pFilter = MakeButton(this, "&Filter...", "IDC_MANAGE_QUERIES_FILTER");
    m_pNew = MakeButton(this, "&New", "IDC_MANAGE_QUERIES_NEW");
    m_pCopy = MakeButton(this, "&Copy", "IDC_MANAGE_QUERIES_COPY");
    m_pDelete = MakeButton(this, "&Delete", "IDC_MANAGE_QUERIES_DELETE");
    m_pClose = new QPushButton(QStringLiteral("Close"), this);
    m_pClose->setObjectName(QStringLiteral("IDCANCEL"));
    m_pClose->setDefault(true);
    // New and Close are left out because they work without a selection. The array can be filled
    // only after the buttons exist, and OnSelchangeList relies on it.
    m_apButtons = {m_pActivate, m_pRename, m_pSettings, m_pFilter, m_pCopy, m_pDelete};

    auto* pListColumn = new QVBoxLayout;
    pListColumn->addWidget(m_pLabel);
    pListColumn->addWidget(m_pList, 1);
    auto* pButtonColumn = new QVBoxLayout;
    for (QPushButton* pButton : {m_pActivate, m_pRename, m_pSettings, m_pFilter, m_pNew, m_pCopy, m_pDelete})
        pButtonColumn->addWidget(pButton);
    pButtonColumn->addStretch(1);
    pButtonColumn->addWidget(m_pClose);
    auto* pLayout = new QHBoxLayout(this);
    pLayout->addLayout(pListColumn, 1);
    pLayout->addLayout(pButtonColumn);
    // The tab order follows the column from top to bottom. A new button has to be linked into this
    // chain as well as into the layout.
    setTabOrder(m_pList, m_pActivate);
    setTabOrder(m_pActivate, m_pRename);
    setTabOrder(m_pRename, m_pSettings);
    setTabOrder(m_pSettings, m_pFilter);
    setTabOrder(m_pFilter, m_pNew);
    setTabOrder(m_pNew, m_pCopy);
    setTabOrder(m_pCopy, m_pDelete);
    setTabOrder(m_pDelete, m_pClose);
    m_pList->setMinimumWidth(m_pList->fontMetrics().averageCharWidth() * 36);

    connect(m_pList, &QListWidget::itemSelectionChanged, this, &CManageQueriesDlg::OnSelchangeList);
    // The signal brings the item, while the handlers work with row numbers, so it is translated
    // here.
    connect(m_pList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* pItem) { OnDblclkList(m_pList->row(pItem)); });
    connect(m_pList, &CCheckListBox::CheckChanged, this, &CManageQueriesDlg::OnCheckChange);
    connect(m_pActivate, &QPushButton::clicked, this, &CManageQueriesDlg::OnActivate);
    connect(m_pRename, &QPushButton::clicked, this, &CManageQueriesDlg::OnRename);
    connect(m_pSettings, &QPushButton::clicked, this, &CManageQueriesDlg::OnSettings);
    connect(m_pFilter, &QPushButton::clicked, this, &CManageQueriesDlg::OnFilter);
    connect(m_pNew, &QPushButton::clicked, this, &CManageQueriesDlg::OnNew);
    connect(m_pCopy, &QPushButton::clicked, this, &CManageQueriesDlg::OnCopy);
    connect(m_pDelete, &QPushButton::clicked, this, &CManageQueriesDlg::OnDelete);
    connect(m_pClose, &QPushButton::clicked, this, &CManageQueriesDlg::reject);
}

CManageQueriesDlg::~CManageQueriesDlg() = default;

// Fills the list, selects the row of the active query window if there is one, then sets checks,
// buttons and focus. The rows must exist before the search for the active window, and the
// selection must be settled before the buttons are set.
void CManageQueriesDlg::OnInitDialog()
{
    CLXDialog::OnInitDialog();
    if (m_pDoc != nullptr) {
        for (ULONG i = 0; i < m_pDoc->m_aQueries.GetSize(); i++) {
            if (AddItem(m_pDoc->m_aQueries[i]) < 0) {
                EndDialog(IDCANCEL);
                return;
            }
        }
    }
    const CMDIFrameWnd* pMainFrame = AfxGetMainMDIFrame();
    // The active window may be none or of another class; the cast then gives nullptr, the loop
    // below does not run and no row is preselected.
    const auto* pActive = dynamic_cast<const CLXFrame*>(pMainFrame != nullptr ? pMainFrame->MDIGetActive() : nullptr);
    for (int i = 0; pActive != nullptr && i < m_pList->GetCount(); i++) {
        CLXQuery* pQuery = nullptr;
        if (QueryOfItem(i, pQuery) == Read::Done && pQuery != nullptr && pQuery->m_pFrame == pActive) {
            m_pList->SetCurSel(i);
            break;
        }
    }
    if (!RefreshChecks())
        return;
    // Called directly because without a preselected row there is no selection change to trigger
    // it, and the buttons would stay enabled.
    OnSelchangeList();
    m_pList->setFocus();
}

// --- the rows

void CManageQueriesDlg::ListError()
{
    AfxMessageBox(IDP_MANAGE_QUERIES_LIST_ERROR, MB_OK | MB_ICONERROR);
}

// A pointer in the map may be stale, so it is compared only as an address with the workspace's
// entries and returned when found there. An unknown id or a missing document gives nullptr.
CLXQuery* CManageQueriesDlg::QueryOfId(DWORD dwId) const
{
    const auto it = m_mapQueries.find(dwId);
    if (it == m_mapQueries.end() || m_pDoc == nullptr)
        return nullptr;
    // Only an address the workspace still holds is a query; a freed one is never followed.
    return m_pDoc->m_aQueries.Find(it->second) != LX_INVALID_ULONG ? it->second : nullptr;
}

// Failed means an index outside the list, and the box has then been shown. A row whose query is
// gone is still Done with nullptr, so callers have to test both the result and the pointer.
CManageQueriesDlg::Read CManageQueriesDlg::QueryOfItem(int nIndex, CLXQuery*& rpQuery)
{
    rpQuery = nullptr;
    if (nIndex < 0 || nIndex >= m_pList->GetCount()) {
        ListError();
        return Read::Failed;
    }
    rpQuery = QueryOfId(static_cast<DWORD>(m_pList->GetItemData(nIndex)));
    return Read::Done;
}

CManageQueriesDlg::Read CManageQueriesDlg::SelectedQuery(CLXQuery*& rpQuery)
{
    rpQuery = nullptr;
    const int nIndex = m_pList->GetCurSel();
    // No selection is an ordinary state and shows no box, unlike a bad index.
    if (nIndex < 0)
        return Read::Done;
    return QueryOfItem(nIndex, rpQuery);
}

int CManageQueriesDlg::AddItem(CLXQuery* pQuery, DWORD dwId)
{
    // Zero asks for a new id; the counter starts at 1, so the first row gets 1. Passing an
    // existing id lets a row be removed and added again while callers go on finding it by that id.
    if (dwId == 0)
        dwId = m_dwNextId++;
    // The list is sorted, so the new row can land anywhere: adding "C" to "B" and "D" gives index
    // 1, not 2. Callers must use the returned index, and indices they held before may have moved.
    const int nIndex = m_pList->AddString(ToQString(pQuery->m_strName), dwId);
    if (nIndex < 0) {
        ListError();
        return -1;
    }
    // Entered only after the row exists, so a failed insertion leaves no id without a row.
    m_mapQueries[dwId] = pQuery;
    return nIndex;
}

int CManageQueriesDlg::FindItem(DWORD dwId) const
{
    for (int i = 0; i < m_pList->GetCount(); i++) {
        if (static_cast<DWORD>(m_pList->GetItemData(i)) == dwId)
            return i;
    }
    return -1;
}

void CManageQueriesDlg::DeleteItem(int nIndex)
{
    // The id is read from the row, so the map entry must go before the row does. The query itself
    // is not touched.
    m_mapQueries.erase(static_cast<DWORD>(m_pList->GetItemData(nIndex)));
    m_pList->DeleteString(static_cast<UINT>(nIndex));
}

void CManageQueriesDlg::DropGoneQueries()
{
    // Runs from the end because a deletion moves the later rows up: going forward, deleting row 1
    // would put old row 2 in its place and the next step would skip it.
    for (int i = m_pList->GetCount(); i-- > 0;) {
        if (QueryOfId(static_cast<DWORD>(m_pList->GetItemData(i))) == nullptr)
            DeleteItem(i);
    }
}

BOOL CManageQueriesDlg::RefreshChecks()
{
    for (int i = 0; i < m_pList->GetCount(); i++) {
        CLXQuery* pQuery = nullptr;
        if (QueryOfItem(i, pQuery) == Read::Failed) {
            EndDialog(IDCANCEL);
            return FALSE;
        }
        // Rows without a live query are unchecked but stay; removing them is left to
        // DropGoneQueries.
        m_pList->SetCheck(i, pQuery != nullptr && pQuery->m_pFrame != nullptr ? BST_CHECKED : BST_UNCHECKED);
    }
    return TRUE;
}

// Relies on the command having appended its query before it returned. With 3 rows, 4 queries in
// the workspace mean that index 3 is new; still 3 mean that nothing was created, and the list
// stays as it is.
void CManageQueriesDlg::AddNewQuery()
{
    // Stale rows would spoil the count: one gone query and one new one would leave both sizes
    // equal, and the new query would be missed.
    DropGoneQueries();
    if (m_pDoc == nullptr || m_pDoc->m_aQueries.GetSize() != static_cast<ULONG>(m_pList->GetCount()) + 1)
        return;
    CLXQuery* pQuery = m_pDoc->m_aQueries[m_pDoc->m_aQueries.GetSize() - 1];
    const bool bListed = std::any_of(m_mapQueries.begin(), m_mapQueries.end(),
                                     [pQuery](const auto& entry) { return entry.second == pQuery; });
    if (bListed)
        return;
    const int nIndex = AddItem(pQuery);
    if (nIndex < 0)
        return;
    m_pList->SetCurSel(nIndex);
    m_pList->SetCheck(nIndex, pQuery->m_pFrame != nullptr ? BST_CHECKED : BST_UNCHECKED);
}

// --- the list's notices

void CManageQueriesDlg::OnSelchangeList()
{
    const bool bSelected = m_pList->GetCurSel() >= 0;
    // The focus as it was: a button that is disabled hands it on by itself.
    const QWidget* pFocus = focusWidget();
    const bool bFocusOnButton = std::find(m_apButtons.begin(), m_apButtons.end(), pFocus) != m_apButtons.end();
    for (QPushButton* pButton : m_apButtons)
        pButton->setEnabled(bSelected);
    m_pNew->setEnabled(true);
    if (!bSelected && (bFocusOnButton || pFocus == nullptr))
        m_pList->setFocus();
}

void CManageQueriesDlg::OnDblclkList(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_pList->GetCount())
        return;
    m_pList->SetCurSel(nIndex);
    OnActivate();
}

// Opens the query's window when it has none and closes it otherwise; the window decides, not the
// new check mark. The final RefreshChecks therefore also puts the mark back when the window did
// not open or close.
void CManageQueriesDlg::OnCheckChange(int nIndex)
{
    // The toggled item is the one acted on, whatever its new check.
    if (nIndex >= 0 && nIndex < m_pList->GetCount() && m_pList->GetCurSel() != nIndex)
        m_pList->SetCurSel(nIndex);
    DropGoneQueries();
    // Dropped rows can shift the item, so the index passed in is no longer used.
    nIndex = m_pList->GetCurSel();
    CLXQuery* pQuery = nullptr;
    if (nIndex < 0 || SelectedQuery(pQuery) == Read::Failed || pQuery == nullptr) {
        RefreshChecks();
        return;
    }
    const DWORD dwId = static_cast<DWORD>(m_pList->GetItemData(nIndex));
    if (pQuery->m_pFrame == nullptr) {
        if (m_pTemplate != nullptr)
            m_pTemplate->ActivateQuery(pQuery);
    } else {
        // Copied before the close, because afterwards the query may be gone and its name may have
        // changed. A changed name needs a new sorted place, so the row is then removed and added
        // again under the same id.
        const std::u16string strName = pQuery->m_strName;
        pQuery->m_pFrame->CloseQuery(FALSE);
        // The close may have destroyed the query with its window: from here on it is reached
        // only through the workspace's list.
        pQuery = QueryOfId(dwId);
        nIndex = FindItem(dwId);
        if (pQuery == nullptr) {
            if (nIndex >= 0)
                DeleteItem(nIndex);
            OnSelchangeList();
        } else if (pQuery->m_strName != strName && nIndex >= 0) {
            DeleteItem(nIndex);
            nIndex = AddItem(pQuery, dwId);
            if (nIndex < 0) {
                EndDialog(IDCANCEL);
                return;
            }
            m_pList->SetCurSel(nIndex);
        }
    }
    RefreshChecks();
}

// --- the buttons

void CManageQueriesDlg::OnActivate()
{
    CLXQuery* pQuery = nullptr;
    if (SelectedQuery(pQuery) == Read::Done && pQuery != nullptr && m_pTemplate != nullptr)
        m_pTemplate->ActivateQuery(pQuery);
    EndDialog(IDCANCEL);
}

void CManageQueriesDlg::OnRename()
{
    CLXQuery* pQuery = nullptr;
    if (SelectedQuery(pQuery) == Read::Failed || pQuery == nullptr)
        return;
    // A non-null query implies a selected row, so the index is valid here. The id is kept because
    // it still finds the row and the query after the modal dialog, where an index or pointer might
    // not.
    const DWORD dwId = static_cast<DWORD>(m_pList->GetItemData(m_pList->GetCurSel()));
    CRenameQueryDlg dlg(pQuery, this, m_pDoc);
    if (dlg.DoModal() != IDOK)
        return;
    // The item goes and comes again under the new name, to take its sorted place.
    pQuery = QueryOfId(dwId);
    const int nOld = FindItem(dwId);
    if (nOld >= 0)
        DeleteItem(nOld);
    if (pQuery != nullptr) {
        const int nIndex = AddItem(pQuery, dwId);
        if (nIndex < 0) {
            EndDialog(IDCANCEL);
            return;
        }
        m_pList->SetCurSel(nIndex);
    }
    // The row was added anew, so its check has to be set from the query's window again.
    RefreshChecks();
}

CLXFrame* CManageQueriesDlg::FrameForSelection()
{
    CLXQuery* pQuery = nullptr;
    if (SelectedQuery(pQuery) == Read::Failed || pQuery == nullptr)
        return nullptr;
    // A window is opened only when the query has none; an existing one is returned without being
    // activated. Callers get nullptr for no selection, for a missing template and for a window
    // that failed to open.
    if (pQuery->m_pFrame == nullptr && (m_pTemplate == nullptr || !m_pTemplate->ActivateQuery(pQuery)))
        return nullptr;
    return pQuery->m_pFrame;
}

void CManageQueriesDlg::OnSettings()
{
    // QPointer turns to nullptr by itself if the window is destroyed, where a plain pointer would
    // dangle.
    QPointer<CLXFrame> pFrame = FrameForSelection();
    if (pFrame == nullptr)
        return;
    // A window opened for it shows at once in the checks.
    RefreshChecks();
    pFrame->EditDisplaySettings(kDisplayOrderPage, this);
    DropGoneQueries();
}

void CManageQueriesDlg::OnFilter()
{
    QPointer<CLXFrame> pFrame = FrameForSelection();
    if (pFrame == nullptr)
        return;
    RefreshChecks();
    pFrame->EditFilter(this);
    // The rows are checked against the workspace again, since a query may have left it while the
    // filter was being edited.
    DropGoneQueries();
}

void CManageQueriesDlg::OnNew()
{
    CMDIFrameWnd* pMainFrame = AfxGetMainMDIFrame();
    if (pMainFrame == nullptr)
        return;
    pMainFrame->SendCommand(ID_QUERY_NEW);
    AddNewQuery();
    // The first query of an empty list brings the first selection, which is what enables the other
    // buttons.
    OnSelchangeList();
}

void CManageQueriesDlg::OnCopy()
{
    CLXQuery* pQuery = nullptr;
    CMDIFrameWnd* pMainFrame = AfxGetMainMDIFrame();
    if (SelectedQuery(pQuery) == Read::Failed || pQuery == nullptr || pMainFrame == nullptr || m_pTemplate == nullptr)
        return;
    if (!m_pTemplate->ActivateQuery(pQuery) || pQuery->m_pFrame == nullptr)
        return;
    // The copy is made of the active window: a restored window is made active too, and
    // nothing is copied unless it is this query's.
    CLXFrame* pFrame = pQuery->m_pFrame;
    // ID_WINDOW_NEW names no query, so the right window has to be active before it is sent. The
    // second test confirms that the activation took effect.
    if (pMainFrame->MDIGetActive() != pFrame)
        pMainFrame->MDIActivate(pFrame);
    if (pMainFrame->MDIGetActive() != pFrame) {
        RefreshChecks();
        return;
    }
    pMainFrame->SendCommand(ID_WINDOW_NEW);
    AddNewQuery();
    RefreshChecks();
    OnSelchangeList();
}

void CManageQueriesDlg::OnDelete()
{
    CLXQuery* pQuery = nullptr;
    const int nIndex = m_pList->GetCurSel();
    if (SelectedQuery(pQuery) == Read::Failed || pQuery == nullptr)
        return;
    // The id and the row go first, while the index is still valid; from here on the query is
    // reached through pQuery alone.
    const DWORD dwId = static_cast<DWORD>(m_pList->GetItemData(nIndex));
    DeleteItem(nIndex);
    if (CLXFrame* pFrame = pQuery->m_pFrame) {
        // At once and without the close's questions; a query not saved in the workspace goes
        // with its window.
        pFrame->OnDestroyQuery();
        pFrame->DestroyWindow();
    }
    m_mapQueries.erase(dwId);
    if (m_pDoc != nullptr) {
        // Destroying the window may already have freed the query, so the pointer is only compared
        // as an address. It is deleted only if the workspace still lists it, which avoids a second
        // delete, and it leaves the list before it is freed.
        const ULONG ulIndex = m_pDoc->m_aQueries.Find(pQuery);
        if (ulIndex != LX_INVALID_ULONG) {
            m_pDoc->m_aQueries.RemoveAt(ulIndex);
            delete pQuery;
            m_pDoc->SetModifiedFlag(TRUE);
        }
    }
    // The selected row was removed, so the buttons are set for whatever selection is left.
    OnSelchangeList();
}
