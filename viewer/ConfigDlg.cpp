/*
 * Runs the dialog in which server configurations are listed on the left and edited on four tab
 * pages on the right. The list is the shared state: each row carries the pointer of its
 * configuration as item data, and Current() turns the current row's data back into the object the
 * pages work on. A load exchange sets visibility and buttons and then fills the pages; a save
 * exchange lets the pages store their fields or refuse. Pages are created in OnInitDialog, not in
 * the constructor, so the methods that walk m_apDlgs skip null slots. New objects pass to the
 * workspace's array once they have a row, and deletion undoes these ties before freeing the
 * object.
 */
#include "viewer/ConfigDlg.h"

#include "core/ServerConfig.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/TabPageHost.h"
#include "platform/qt/WinApp.h"
#include "viewer/ConfigDlgStrings.h"
#include "viewer/DialogHelpers.h"
#include "viewer/ConfigFwdsPage.h"
#include "viewer/ConfigGeneralPage.h"
#include "viewer/ConfigMHsPage.h"
#include "viewer/ConfigSettingsPage.h"
#include "viewer/LXDoc.h"
#include "viewer/LXListCtrl.h"
#include "viewer/LXViewerApp.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <memory>
#include <new>

namespace {

constexpr const char* kTitle = "Edit / Save / Upload Configurations";

// The Alt letters of the tabs, in tab order.
constexpr int kTabKeys[CONFIG_TAB_COUNT] = {Qt::Key_G, Qt::Key_S, Qt::Key_M, Qt::Key_F};

// Rows store the configuration's address in their item data, so this cast is valid only while the
// object lives; item data of 0 stands for no configuration.
CServerConfig* ConfigOf(LPARAM lParam)
{
    return reinterpret_cast<CServerConfig*>(lParam);
}

QString ConfigName(const CServerConfig& config)
{
    return QString::fromStdU16String(std::u16string(config.m_lxsName.View()));
}

// Gives nullptr when the application object is of another class. The editor then has no array: the
// list stays empty and NewConfig returns at once.
CLXDoc* OpenWorkspace()
{
    const auto* pApp = dynamic_cast<CLXViewerApp*>(AfxGetApp());
    return pApp != nullptr ? pApp->GetDocument() : nullptr;
}

} // namespace

CConfigDlg::CConfigDlg(QWidget* pParent, CLXDoc* pDoc)
    : CLXDialog(pParent)
    , m_paConfigs(nullptr)
    , m_listConfigs(*new CLXListCtrl(this, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS))
    , m_pDoc(pDoc != nullptr ? pDoc : OpenWorkspace())
{
    // Done before any LoadQString call of the editor, since OnInitDialog takes the list's heading
    // and the tab texts by string id.
    RegisterConfigDlgStrings();
    // Set here and not in the initializer list because m_paConfigs is declared before m_pDoc and
    // so would be initialized before it.
    if (m_pDoc != nullptr)
        m_paConfigs = &m_pDoc->m_aConfigs;
    setObjectName(QStringLiteral("IDD_CONFIG"));
    setWindowTitle(QString::fromLatin1(kTitle));
    setSizeGripEnabled(true);

    m_listConfigs.setObjectName(QStringLiteral("IDC_CONFIG_LIST"));
    m_pNew = new QPushButton(QStringLiteral("&New"), this);
    m_pNew->setObjectName(QStringLiteral("IDC_CONFIG_NEW"));
    m_pCopy = new QPushButton(QStringLiteral("&Copy"), this);
    m_pCopy->setObjectName(QStringLiteral("IDC_CONFIG_COPY"));
    m_pDelete = new QPushButton(QStringLiteral("De&lete"), this);
    m_pDelete->setObjectName(QStringLiteral("IDC_CONFIG_DELETE"));
    // An auto-default button becomes the dialog's default while it has the focus. Turning that off
    // keeps Enter from creating, copying or deleting a configuration by that route.
    for (QPushButton* pButton : {m_pNew, m_pCopy, m_pDelete})
        pButton->setAutoDefault(false);
    m_pClose = new QPushButton(QStringLiteral("Close"), this);
    m_pClose->setObjectName(QStringLiteral("IDOK"));
    m_pClose->setDefault(true);

    m_pTabs = new CTabPageHost(this);
    m_pTabs->setObjectName(QStringLiteral("IDC_CONFIG_TABS"));
    // Every tab's whole text stays in view: the pages' area is at least as wide as the tabs.
    m_pTabs->GetTabBar()->setUsesScrollButtons(false);
    m_pTabs->GetTabBar()->setElideMode(Qt::ElideNone);
    m_pNoSelection = new QLabel(QStringLiteral("No selection"), m_pTabs);
    m_pNoSelection->setObjectName(QStringLiteral("IDC_CONFIG_NO_SELECTION"));
    m_pNoSelection->setAlignment(Qt::AlignCenter);
    m_pNoSelection->hide();
    m_pTabs->installEventFilter(this);

    connect(m_pNew, &QPushButton::clicked, this, &CConfigDlg::OnNew);
    connect(m_pCopy, &QPushButton::clicked, this, &CConfigDlg::OnCopy);
    connect(m_pDelete, &QPushButton::clicked, this, &CConfigDlg::OnDelete);
    connect(m_pClose, &QPushButton::clicked, this, &CConfigDlg::accept);

    // The configurations on the left with their buttons, the pages of the current one on the
    // right, Close below them.
    auto* pLeft = new QVBoxLayout;
    pLeft->addWidget(&m_listConfigs, 1);
    auto* pListButtons = new QHBoxLayout;
    pListButtons->addWidget(m_pNew);
    pListButtons->addWidget(m_pCopy);
    pListButtons->addWidget(m_pDelete);
    pLeft->addLayout(pListButtons);
    auto* pRight = new QVBoxLayout;
    pRight->addWidget(m_pTabs, 1);
    auto* pClose = new QHBoxLayout;
    pClose->addStretch(1);
    pClose->addWidget(m_pClose);
    pRight->addLayout(pClose);
    auto* pLayout = new QHBoxLayout(this);
    pLayout->addLayout(pLeft, 1);
    pLayout->addLayout(pRight, 3);

    // The list, its buttons, Close, then the pages.
    setTabOrder(&m_listConfigs, m_pNew);
    setTabOrder(m_pNew, m_pCopy);
    setTabOrder(m_pCopy, m_pDelete);
    setTabOrder(m_pDelete, m_pClose);
    setTabOrder(m_pClose, m_pTabs);
}

CConfigDlg::~CConfigDlg()
{
    // The pages and the list go while the editor is whole: the list's last notices reach the
    // editor's exchange, which reaches the pages.
    for (CConfigPage*& pPage : m_apDlgs) {
        // The loop variable is a reference to the slot, so clearing it here lets an exchange
        // started while the later pages go skip the page already freed.
        delete pPage;
        pPage = nullptr;
    }
    // From here on the list gets a plain TRUE in place of the editor's exchange, so destroying it
    // cannot run code on pages that are gone.
    m_listConfigs.SetUpdateDataFunction([](BOOL) { return TRUE; });
    delete &m_listConfigs;
}

CServerConfig* CConfigDlg::Current() const
{
    return ConfigOf(m_listConfigs.Current());
}

CConfigPage* CConfigDlg::GetPage(int iTab) const
{
    return iTab >= 0 && iTab < CONFIG_TAB_COUNT ? m_apDlgs[iTab] : nullptr;
}

// The order matters: the list is set up, all pages exist and are initialized, the tab callbacks
// are installed, and only then are rows added and one selected, since a current row makes the
// exchange reach every page. A failure on the way ends the dialog with IDCANCEL, and the
// destructor frees whatever pages were made.
void CConfigDlg::OnInitDialog()
{
    try {
        m_listConfigs.Setup(nullptr, LXLVS_SINGLE_COLUMN | LXLVS_SEL | LXLVS_HOTKEY, LoadQString(IDS_CONFIG_CONFIGS));

        m_apDlgs[CONFIG_TAB_GENERAL] = new CConfigGeneralPage(this);
        m_apDlgs[CONFIG_TAB_SETTINGS] = new CConfigSettingsPage(this);
        m_apDlgs[CONFIG_TAB_HANDLERS] = new CConfigMHsPage(this);
        m_apDlgs[CONFIG_TAB_FORWARDERS] = new CConfigFwdsPage(this);
        for (int iTab = 0; iTab < CONFIG_TAB_COUNT; ++iTab) {
            // The tab texts have consecutive string ids in tab order, so tab 2 takes
            // IDS_CONFIG_TAB_GENERAL + 2. The returned index must equal iTab because m_apDlgs is
            // indexed by tab everywhere else.
            if (m_pTabs->AddPage(m_apDlgs[iTab], LoadQString(IDS_CONFIG_TAB_GENERAL + static_cast<UINT>(iTab))) !=
                iTab) {
                AfxMessageBox(IDP_CONFIG_SYSTEM_ERROR, MB_ICONERROR);
                EndDialog(IDCANCEL);
                return;
            }
        }
        for (CConfigPage* pPage : m_apDlgs) {
            if (!pPage->OnInitPage()) {
                EndDialog(IDCANCEL);
                return;
            }
        }
        m_pTabs->SetSelChanging([this](int iFrom, int) { return OnSelchangingTab(iFrom, TRUE); });
        m_pTabs->SetSelChange([this](int iTo) { OnSelchangeTab(iTo); });
        m_pTabs->SetCurSel(CONFIG_TAB_GENERAL, FALSE);

        if (m_paConfigs != nullptr) {
            for (CServerConfig* pConfig : *m_paConfigs) {
                if (m_listConfigs.AddItem(ConfigName(*pConfig), reinterpret_cast<LPARAM>(pConfig)) < 0) {
                    AfxMessageBox(IDP_CONFIG_LIST_ERROR, MB_ICONERROR);
                    EndDialog(IDCANCEL);
                    return;
                }
            }
        }

        // Selecting the first row makes it current. An empty list has no row to select, so the
        // exchange is run by hand to show "No selection" and disable Copy and Delete.
        if (m_listConfigs.GetItemCount() > 0) {
            m_pTabs->SetCurSel(CONFIG_TAB_GENERAL, FALSE);
            m_listConfigs.SetItemState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
        } else {
            UpdateData(FALSE);
        }
        m_listConfigs.setFocus(Qt::OtherFocusReason);
        if (m_pDoc != nullptr)
            m_pDoc->SetModifiedFlag(TRUE);
    } catch (const std::bad_alloc&) {
        AfxMessageBox(AFX_IDS_MEMORY_EXCEPTION, MB_OK | MB_ICONHAND);
        EndDialog(IDCANCEL);
        if (m_pDoc != nullptr)
            m_pDoc->SetModifiedFlag(TRUE);
    }
}

// Loading first adjusts the editor's own controls, which is needed even without a current
// configuration; the pages are reached only when there is one. Saving without a current
// configuration therefore succeeds with nothing to check.
void CConfigDlg::DoDataExchange(CDataExchange* pDX)
{
    const CServerConfig* pCurrent = Current();
    if (!pDX->m_bSaveAndValidate) {
        const int iTab = m_pTabs->GetCurSel();
        for (int i = 0; i < CONFIG_TAB_COUNT; ++i) {
            // At most one page is visible: with tab 2 selected and a configuration current, only
            // m_apDlgs[2] is shown; with none current, all four are hidden.
            if (m_apDlgs[i] != nullptr)
                m_apDlgs[i]->setVisible(i == iTab && pCurrent != nullptr);
        }
        m_pNoSelection->setVisible(pCurrent == nullptr);
        m_pNoSelection->raise();
        m_pCopy->setEnabled(pCurrent != nullptr);
        m_pDelete->setEnabled(pCurrent != nullptr);
    }
    if (pCurrent == nullptr)
        return;
    m_bUpdatingPages = TRUE;
    for (CConfigPage* pPage : m_apDlgs) {
        // Pages are asked in tab order and the first refusal fails the whole exchange. The flag is
        // cleared before Fail so that it cannot stay TRUE if Fail leaves by an exception.
        if (pPage != nullptr && !pPage->UpdateData(pDX->m_bSaveAndValidate)) {
            m_bUpdatingPages = FALSE;
            pDX->Fail();
        }
    }
    m_bUpdatingPages = FALSE;
}

BOOL CConfigDlg::OnSelchangingTab(int iFrom, BOOL bValidate)
{
    CConfigPage* pPage = GetPage(iFrom);
    if (Current() == nullptr || pPage == nullptr)
        return TRUE;
    // Only the page being left is checked here, unlike the editor's own UpdateData(TRUE), which
    // asks all four. The page is hidden only after it has accepted, so a refusal leaves it on
    // screen.
    if (bValidate && !pPage->UpdateData(TRUE))
        return FALSE;
    pPage->hide();
    return TRUE;
}

void CConfigDlg::OnSelchangeTab(int iTo)
{
    CConfigPage* pPage = GetPage(iTo);
    // Without a configuration the page has nothing to show, so it is hidden again and the focus
    // goes to the list.
    if (Current() == nullptr || pPage == nullptr) {
        if (pPage != nullptr)
            pPage->hide();
        m_listConfigs.setFocus(Qt::OtherFocusReason);
        return;
    }
    pPage->show();
    pPage->SetTabFocus();
}

BOOL CConfigDlg::HandleTabKeys(QKeyEvent* pMsg)
{
    if (pMsg == nullptr || pMsg->type() != QEvent::KeyPress || m_pTabs == nullptr)
        return FALSE;
    const int iTab = m_pTabs->GetCurSel();
    // The handler and forwarder pages have tabs of their own inside, so they are offered the key
    // before the editor's tabs are.
    if (Current() != nullptr && (iTab == CONFIG_TAB_HANDLERS || iTab == CONFIG_TAB_FORWARDERS)) {
        if (CConfigPage* pPage = GetPage(iTab); pPage != nullptr && pPage->HandleDetailTabKeys(pMsg))
            return TRUE;
    }
    if (m_pTabs->HandleCtrlTab(pMsg))
        return TRUE;
    // kTabKeys is indexed by tab: Alt+M matches entry 2 and so means the Message Handlers tab.
    return m_pTabs->HandleAltKeys(pMsg, kTabKeys);
}

BOOL CConfigDlg::PreTranslateMessage(QKeyEvent* pMsg)
{
    if (HandleTabKeys(pMsg))
        return TRUE;
    // With the focus inside the visible page, that page's answer is final and the dialog's own
    // handling is not tried. Keys pressed in the list or on the editor's buttons go to the base
    // class.
    if (CConfigPage* pPage = GetPage(m_pTabs->GetCurSel()); pPage != nullptr && pPage->isVisible() &&
                                                            pPage->isAncestorOf(QApplication::focusWidget()))
        return pPage->PreTranslateKey(pMsg);
    return CLXDialog::PreTranslateMessage(pMsg);
}

// Tries numbers upward from 1 and takes the first gap: with rows numbered 1 and 3 the result is
// number 2. The names are read from the configurations behind the rows, not from the row texts,
// and the search ends because the rows are finite.
QString CConfigDlg::MakeUniqueName() const
{
    for (int n = 1;; ++n) {
        const QString strName = FormatNumberedName(IDS_CONFIG_NEW_NAME, n);
        const std::u16string strWanted = strName.toStdU16String();
        bool bTaken = false;
        for (int iItem = 0; iItem < m_listConfigs.GetItemCount() && !bTaken; ++iItem) {
            const CServerConfig* pConfig = ConfigOf(m_listConfigs.GetItemData(iItem));
            bTaken = pConfig != nullptr && pConfig->m_lxsName.View() == strWanted;
        }
        if (!bTaken)
            return strName;
    }
}

void CConfigDlg::OnNew()
{
    NewConfig(nullptr);
}

void CConfigDlg::OnCopy()
{
    if (const CServerConfig* pCurrent = Current())
        NewConfig(pCurrent);
}

// The exchange comes first, so that a copy includes what was just typed on the pages, and a
// refusal leaves the list and the array untouched.
void CConfigDlg::NewConfig(const CServerConfig* pCopyFrom)
{
    if (m_paConfigs == nullptr || !UpdateData(TRUE))
        return;
    auto pNew = pCopyFrom != nullptr ? std::make_unique<CServerConfig>(*pCopyFrom) : std::make_unique<CServerConfig>();
    const QString strName = MakeUniqueName();
    // A copy arrives with the source's name, which is replaced here so that the two rows differ.
    pNew->m_lxsName = CLXString(std::u16string_view(strName.toStdU16String()));
    const int iItem = m_listConfigs.AddItem(strName, reinterpret_cast<LPARAM>(pNew.get()));
    if (iItem < 0) {
        // No row took the pointer and the array has not been changed, so the new object is simply
        // freed.
        pNew.reset();
        AfxMessageBox(IDP_CONFIG_LIST_ERROR, MB_ICONERROR);
        EndDialog(IDCANCEL);
        return;
    }
    // The row exists now, so ownership moves from the smart pointer to the workspace's array. This
    // comes before the row is selected, so the new configuration is already in the workspace when
    // it becomes current.
    CServerConfig* pConfig = pNew.release();
    m_paConfigs->Add(pConfig);
    m_listConfigs.SetItemState(iItem, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    m_listConfigs.EnsureVisible(iItem, FALSE);
    // Passes FALSE because the pages accepted their data at the top and the current row has
    // changed since; the old page is only hidden.
    OnSelchangingTab(m_pTabs->GetCurSel(), FALSE);
    // With General already selected there is no change of tab to bring back the page just hidden,
    // so it is entered directly.
    if (m_pTabs->GetCurSel() == CONFIG_TAB_GENERAL)
        OnSelchangeTab(CONFIG_TAB_GENERAL);
    else
        m_pTabs->SetCurSel(CONFIG_TAB_GENERAL, FALSE);
}

// Does not validate the pages, since their data is about to go. The object is freed last, after
// the pages, the array and the row have let go of it, because removing the row can still start an
// exchange.
void CConfigDlg::OnDelete()
{
    CServerConfig* pConfig = Current();
    if (pConfig == nullptr || m_paConfigs == nullptr)
        return;
    // Nothing of the pages stays tied to it (its uploads included).
    for (CConfigPage* pPage : m_apDlgs) {
        if (pPage != nullptr)
            pPage->OnDeletingConfig(pConfig);
    }
    const ULONG ulIndex = m_paConfigs->Find(pConfig);
    // An object not found in the array skips this step only; its row is still removed and the
    // object freed.
    if (ulIndex != LX_INVALID_ULONG)
        m_paConfigs->RemoveAt(ulIndex);
    if (m_listConfigs.GetItemCount() == 1)
        m_listConfigs.setFocus(Qt::OtherFocusReason); // Delete and Copy are about to be disabled
    m_listConfigs.DeleteCurrent();
    delete pConfig;
}

void CConfigDlg::OnOK()
{
    // One page with unfinished work is enough to ask, and the question is asked once for all
    // pages. Any answer but OK keeps the editor open.
    for (const CConfigPage* pPage : m_apDlgs) {
        if (pPage != nullptr && pPage->HasUnfinishedWork()) {
            if (AfxMessageBox(IDP_CONFIG_ABORT_UPLOADS, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
                return;
            break;
        }
    }
    if (!UpdateData(TRUE))
        return;
    // Calls are cancelled only after the pages have accepted their data, so a refused close leaves
    // running work alone.
    for (CConfigPage* pPage : m_apDlgs) {
        if (pPage != nullptr)
            pPage->CancelBlockingCalls();
    }
    EndDialog(IDOK);
}

void CConfigDlg::OnCancel()
{
    OnOK();
}

bool CConfigDlg::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // "No selection" stays centred on the pages' area.
    if (pWatched == m_pTabs && pEvent->type() == QEvent::Resize) {
        // The area leaves out the tab bar on top: a 600 by 400 control with a bar 30 high gives an
        // area from y 30 to 399, and the label's centre lands at (299, 214).
        const QRect rcArea = m_pTabs->rect().adjusted(0, m_pTabs->GetTabBar()->height(), 0, 0);
        m_pNoSelection->adjustSize();
        QRect rc = m_pNoSelection->rect();
        rc.moveCenter(rcArea.center());
        m_pNoSelection->setGeometry(rc);
    }
    // The resize is only observed, not consumed, so the tab control still gets to lay out its
    // pages.
    return CLXDialog::eventFilter(pWatched, pEvent);
}
