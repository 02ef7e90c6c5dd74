/*
 * Imports parts of another workspace file into the open one. ChooseSource asks for the file, and
 * ReadSource loads it through a temporary document whose objects the sheet takes over. The pages
 * then show those source lists and fill the import lists with the checked entries. ApplyImport
 * comes last: it completes the import lists with the selectors and keys they depend on and adds
 * everything to the workspace. The import lists borrow from the source lists, so the source has to
 * outlive them.
 */
#include "viewer/ImportSheet.h"

#include "core/MasterSelectors.h"
#include "core/XException.h"
#include "core/XFile.h"
#include "core/XTypes.h"
#include "platform/files/File.h"
#include "platform/files/FileIdentity.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/WinApp.h"
#include "viewer/ImportConfigsPage.h"
#include "viewer/ImportConnectionsPage.h"
#include "viewer/ImportKeysPage.h"
#include "viewer/ImportQueriesPage.h"
#include "viewer/ImportSelectorsPage.h"
#include "viewer/ImportStrings.h"
#include "viewer/LXConnection.h"
#include "viewer/LXDoc.h"
#include "viewer/LXQuery.h"
#include "viewer/LXViewerApp.h"
#include "viewer/WorkspaceFileReport.h"

#include <QFileInfo>
#include <QKeyEvent>

#include <memory>

namespace {

// The Alt letters of the pages, in tab order.
constexpr int kPageKeys[IMPORT_PAGE_COUNT] = {Qt::Key_S, Qt::Key_Q, Qt::Key_C, Qt::Key_K, Qt::Key_O};

// The keypad modifier is left out on purpose of the mask, so it does not affect the comparison in
// PreTranslateMessage.
constexpr Qt::KeyboardModifiers kModifierMask =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Null when the application is of another type or has no document; the sheet then has no workspace
// and ChooseSource refuses.
CLXDoc* OpenWorkspace()
{
    auto* pApp = dynamic_cast<CLXViewerApp*>(AfxGetApp());
    return pApp != nullptr ? pApp->GetDocument() : nullptr;
}

// A text of the string table with its first "%s" replaced.
QString FormatText(UINT nID, const QString& strArg)
{
    QString str = LoadQString(nID);
    // A text without "%s" comes back unchanged.
    const qsizetype i = str.indexOf(QStringLiteral("%s"));
    if (i >= 0)
        str.replace(i, 2, strArg);
    return str;
}

// The filter lists of a filter, main list first.
template <class Fn>
void ForEachSelector(const CFilter& filter, Fn fn)
{
    for (CSelector* pSel : filter.m_asMain)
        fn(pSel);
    for (CSelector* pSel : filter.m_asExcept)
        fn(pSel);
}

} // namespace

CImportSheet::CImportSheet(UINT iSelectPage, CLXDoc* pWorkspace, QWidget* pParent)
    : CLXPropertySheet(QString(), pParent, iSelectPage)
    , m_pWorkspace(pWorkspace != nullptr ? pWorkspace : OpenWorkspace())
{
    RegisterImportStrings();
    setObjectName(QStringLiteral("IDD_IMPORT"));
    m_apPages[IMPORT_PAGE_SELECTORS] = new CImportSelectorsPage(this);
    m_apPages[IMPORT_PAGE_QUERIES] = new CImportQueriesPage(this);
    m_apPages[IMPORT_PAGE_CONNECTIONS] = new CImportConnectionsPage(this);
    m_apPages[IMPORT_PAGE_KEYS] = new CImportKeysPage(this);
    m_apPages[IMPORT_PAGE_CONFIGS] = new CImportConfigsPage(this);
    // Added in array order, so the IMPORT_PAGE_ index, the tab position and the entry in kPageKeys
    // are the same number. A new page has to keep all three in step.
    for (CImportPage* pPage : m_apPages)
        AddPage(pPage);
}

CImportSheet::~CImportSheet()
{
    // The pages' items point at the source objects: the pages go first.
    for (CImportPage*& pPage : m_apPages) {
        // Each entry is cleared through the reference, so the array holds no dangling pointer
        // while the source is freed.
        delete pPage;
        pPage = nullptr;
    }
    FreeSource();
}

// Empties the import lists before deleting, as they point at the same objects as the source lists.
// Queries, connections and configurations are owned here and deleted one by one. Selectors are
// only taken off the list: after ApplyImport the workspace may hold the same ones.
void CImportSheet::FreeSource()
{
    m_apImportQueries.RemoveAll();
    m_apImportConnections.RemoveAll();
    m_apImportConfigs.RemoveAll();
    m_aImportSelectors.RemoveAll();
    m_alxsImportKeys.RemoveAll();
    m_alxsImportDescriptions.RemoveAll();
    for (CLXQuery* pQuery : m_apSrcQueries)
        delete pQuery;
    m_apSrcQueries.RemoveAll();
    for (CLXConnection* pConnection : m_apSrcConnections)
        delete pConnection;
    m_apSrcConnections.RemoveAll();
    for (CServerConfig* pConfig : m_apSrcConfigs)
        delete pConfig;
    m_apSrcConfigs.RemoveAll();
    m_aSrcSelectors.RemoveAll();
    m_alxsSrcKeys.RemoveAll();
    m_alxsSrcDescriptions.RemoveAll();
}

// A linear search for an exact match. It gives the first index when a text occurs twice and
// LX_INVALID_ULONG when it is absent or the list is empty.
ULONG CImportSheet::FindText(const CLXStringArray& alxs, const CLXString& lxs) noexcept
{
    for (ULONG i = 0; i < alxs.GetSize(); i++) {
        if (alxs[i] == lxs)
            return i;
    }
    return LX_INVALID_ULONG;
}

// Each kind has its own names, so a query and a connection may share one. The comparison is exact,
// with case counting. Without a workspace no name is taken.
bool CImportSheet::WorkspaceHasName(NameKind kind, const std::u16string& strName) const
{
    if (m_pWorkspace == nullptr)
        return false;
    switch (kind) {
    case nameSelector:
        for (const CSelector* pSel : m_pWorkspace->m_aSelectors) {
            if (pSel->m_lxsName.View() == strName)
                return true;
        }
        return false;
    case nameQuery:
        for (const CLXQuery* pQuery : m_pWorkspace->m_aQueries) {
            if (pQuery->m_strName == strName)
                return true;
        }
        return false;
    case nameConnection:
        for (const CLXConnection* pConnection : m_pWorkspace->m_aConnections) {
            if (pConnection->m_strName == strName)
                return true;
        }
        return false;
    case nameConfig:
        for (const CServerConfig* pConfig : m_pWorkspace->m_aConfigs) {
            if (pConfig->m_lxsName.View() == strName)
                return true;
        }
        return false;
    case nameKindCount:
        break;
    }
    return false;
}

// Returns the name itself when it is free, else the first free numbered one. If the format were
// "%s (%d)" and the workspace had "Disk" and "Disk (0)", then "Disk" would fail, try 0 would fail
// and try 1 would give "Disk (1)". Each try starts from strName, so numbers do not pile up. The
// format needs its "%d", or each try would produce the same text.
std::u16string CImportSheet::UniqueName(NameKind kind, const std::u16string& strName)
{
    std::set<std::u16string>& given = m_astrGiven[kind];
    const QString strFormat = LoadQString(IDS_IMPORT_UNIQUE_NAME);
    std::u16string strCandidate = strName;
    for (int nTry = 0; WorkspaceHasName(kind, strCandidate) || given.count(strCandidate) != 0; nTry++) {
        QString str = strFormat;
        const qsizetype iName = str.indexOf(QStringLiteral("%s"));
        if (iName >= 0)
            str.replace(iName, 2, ToQString(strName));
        const qsizetype iNumber = str.indexOf(QStringLiteral("%d"));
        if (iNumber >= 0)
            str.replace(iNumber, 2, QString::number(nTry));
        strCandidate = ToU16String(str);
    }
    // Remembered per kind, so two source objects of one name also get different names, though
    // neither is in the workspace yet.
    given.insert(strCandidate);
    return strCandidate;
}

BOOL CImportSheet::PreTranslateMessage(QKeyEvent* pMsg)
{
    // Alt has to be the only modifier: Ctrl+Alt+S goes on to the base class. A page key is
    // consumed by returning TRUE.
    if (pMsg->type() == QEvent::KeyPress && (pMsg->modifiers() & kModifierMask) == Qt::AltModifier) {
        for (int i = 0; i < IMPORT_PAGE_COUNT; i++) {
            if (pMsg->key() == kPageKeys[i]) {
                SetActivePage(i);
                return TRUE;
            }
        }
    }
    return CLXPropertySheet::PreTranslateMessage(pMsg);
}

// TRUE means the source lists are filled and the sheet can be shown. A missing workspace or
// template and a cancelled file dialog give FALSE without a box; a refused or unreadable file has
// been reported by then.
BOOL CImportSheet::ChooseSource()
{
    if (m_pWorkspace == nullptr)
        return FALSE;
    CDocTemplate* pTemplate = m_pWorkspace->GetDocTemplate();
    if (pTemplate == nullptr) {
        // A workspace without a template of its own falls back to the application's.
        auto* pApp = dynamic_cast<CLXViewerApp*>(AfxGetApp());
        pTemplate = pApp != nullptr ? pApp->GetDocTemplate() : nullptr;
    }
    QString strFilterName;
    QString strFilterExt;
    if (pTemplate == nullptr || !pTemplate->GetDocString(strFilterName, CDocTemplate::filterName) ||
        !pTemplate->GetDocString(strFilterExt, CDocTemplate::filterExt) || strFilterName.isEmpty() ||
        strFilterExt.isEmpty())
        return FALSE;

    // The default extension is the last three characters and the filter is built as name, bar,
    // pattern: ".abc" would give "abc" and "*.abc". The double bar ends the filter list.
    CFileDialog dialog(TRUE, strFilterExt.right(3), QString(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                       strFilterName + QStringLiteral("|*") + strFilterExt + QStringLiteral("||"), parentWidget());
    dialog.SetTitle(LoadQString(IDS_IMPORT_CHOOSE_SOURCE));
    if (dialog.DoModal() != IDOK)
        return FALSE;
    const QString strPathName = dialog.GetPathName();

    // The same file under any name: another spelling, a symbolic or a hard link.
    const QString strOwnPath = m_pWorkspace->GetPathName();
    // Checked before anything is read. A workspace that was never saved has an empty path and
    // cannot be the chosen file.
    if (!strOwnPath.isEmpty() && CFileIdentity::IsSameFile(strPathName.toStdString(), strOwnPath.toStdString())) {
        AfxMessageBox(IDP_IMPORT_SAME_FILE, MB_OK | MB_ICONERROR, IDP_IMPORT_SAME_FILE);
        return FALSE;
    }
    if (!ReadSource(strPathName))
        return FALSE;
    // Set only after a successful read, with the file name and not the whole path.
    SetTitle(FormatText(IDS_IMPORT_CAPTION, QFileInfo(strPathName).fileName()));
    return TRUE;
}

BOOL CImportSheet::ReadSource(const QString& strPathName)
{
    // An earlier source is dropped first, so a failed open leaves the lists empty.
    FreeSource();
    // The temporary document and its messages go whatever happens. Each of its object lists
    // is emptied as soon as the sheet has taken it: every object has one owner at every step.
    auto pSource = std::make_unique<CLXDoc>();
    CFile file;
    CFileException e;
    // Others may read the file meanwhile but not write to it, so its content cannot change halfway
    // through.
    if (!file.Open(strPathName.toStdString(), CFile::modeRead | CFile::shareDenyWrite, &e)) {
        CWorkspaceFileReport::FileException(e, strPathName, IDP_IMPORT_OPEN_FAILED);
        return FALSE;
    }
    try {
        {
            // The inner block ends the CXFile before the file under it is closed.
            CXFile xf(&file);
            pSource->ReadWorkspace(xf, strPathName, FALSE);
        }
        file.Close();
        for (CSelector* pSel : pSource->m_aSelectors)
            m_aSrcSelectors.Add(pSel);
        // Each list is taken whole before the next, so that every object has one owner.
        m_apSrcQueries = pSource->m_aQueries;
        // Without this the temporary document and the sheet would both hold the queries when the
        // document is destroyed at the end of the function.
        pSource->m_aQueries.RemoveAll();
        m_apSrcConnections = pSource->m_aConnections;
        pSource->m_aConnections.RemoveAll();
        m_apSrcConfigs = pSource->m_aConfigs;
        pSource->m_aConfigs.RemoveAll();
        // The two lists run in parallel: description i belongs to key i, which ApplyImport relies
        // on.
        m_alxsSrcKeys = pSource->m_alxsKeys;
        m_alxsSrcDescriptions = pSource->m_alxsDescriptions;
        return TRUE;
    } catch (const CXException& x) {
        // Abort and not Close, because it closes the file without throwing from inside the
        // handler.
        file.Abort();
        const LONG lCode = x.GetCode();
        // A cancelled read or an unsupported version is reported as incompatible, other codes as
        // corrupt.
        AfxMessageBox(lCode == XERR_CANCELLED || lCode == XERR_VERSION ? IDP_IMPORT_INCOMPATIBLE : IDP_IMPORT_CORRUPT,
                      MB_OK | MB_ICONERROR,
                      lCode == XERR_CANCELLED || lCode == XERR_VERSION ? IDP_IMPORT_INCOMPATIBLE : IDP_IMPORT_CORRUPT);
    } catch (const CFileException& fe) {
        // A file that ends inside what it announces is damaged, not a failure of the file system.
        file.Abort();
        if (fe.m_cause == CFileException::endOfFile)
            AfxMessageBox(IDP_IMPORT_CORRUPT, MB_OK | MB_ICONERROR, IDP_IMPORT_CORRUPT);
        else
            CWorkspaceFileReport::FileException(fe, strPathName, IDP_IMPORT_OPEN_FAILED);
    } catch (...) {
        file.Abort();
        CWorkspaceFileReport::OpenFailure(strPathName);
    }
    // Reached from the handlers only; it drops whatever was taken before the failure.
    FreeSource();
    return FALSE;
}

void CImportSheet::AddFilterSelectors(const CFilter& filter)
{
    ForEachSelector(filter, [this](CSelector* pSel) {
        // Skips selectors that the user checked or that an earlier filter brought in.
        if (m_aImportSelectors.Find(pSel) == LX_INVALID_ULONG)
            m_aImportSelectors.Add(pSel);
    });
}

// Works in two stages: first the import lists are completed, then the workspace is changed. The
// pages' collections must be over by then, as they would empty those lists again. The lists are
// not cleared here, so a second call would add everything once more.
void CImportSheet::ApplyImport()
{
    if (m_pWorkspace == nullptr)
        return;
    try {
        // Every selector the imported objects' filters use comes with them, once.
        for (const CLXQuery* pQuery : m_apImportQueries)
            AddFilterSelectors(pQuery->m_filter);
        for (const CLXConnection* pConnection : m_apImportConnections)
            AddFilterSelectors(pConnection->m_filter);
        for (const CServerConfig* pConfig : m_apImportConfigs) {
            for (const CMessageHandlerConfig* pHandler : pConfig->m_apHandlers)
                AddFilterSelectors(pHandler->m_filter);
            for (const CForwarderConfig* pForwarder : pConfig->m_apForwarders)
                AddFilterSelectors(pForwarder->m_filter);
            // The configuration's own filter list is saved with it, against the same selectors.
            for (const CFilter* pFilter : pConfig->m_apFilters)
                AddFilterSelectors(*pFilter);
        }
        // Every key the imported handlers receive, unless the workspace or the import has it;
        // a key missing from the source's own list comes with an empty description.
        for (const CServerConfig* pConfig : m_apImportConfigs) {
            for (const CMessageHandlerConfig* pHandler : pConfig->m_apHandlers) {
                for (const CLXString& lxsKey : pHandler->m_alxsKeys) {
                    if (FindText(m_alxsImportKeys, lxsKey) != LX_INVALID_ULONG ||
                        FindText(m_pWorkspace->m_alxsKeys, lxsKey) != LX_INVALID_ULONG)
                        continue;
                    // The key's place in the source list also finds its description: a key at
                    // index 2 takes description 2.
                    const ULONG ulSrc = FindText(m_alxsSrcKeys, lxsKey);
                    m_alxsImportKeys.Add(lxsKey);
                    m_alxsImportDescriptions.Add(ulSrc != LX_INVALID_ULONG && ulSrc < m_alxsSrcDescriptions.GetSize()
                                                     ? m_alxsSrcDescriptions[ulSrc]
                                                     : CLXString());
                }
            }
        }

        if (!m_aImportSelectors.IsEmpty()) {
            // The selector objects themselves go in, ahead of the copied queries, connections and
            // configurations whose filters use them.
            for (CSelector* pSel : m_aImportSelectors)
                m_pWorkspace->m_aSelectors.Add(pSel);
            // The flag is set only within a group that added something, so an import with nothing
            // chosen leaves the workspace unmodified.
            m_pWorkspace->SetModifiedFlag(TRUE);
        }
        if (!m_alxsImportKeys.IsEmpty()) {
            for (ULONG i = 0; i < m_alxsImportKeys.GetSize(); i++) {
                m_pWorkspace->m_alxsKeys.Add(m_alxsImportKeys[i]);
                // A key always gets a description, empty if need be, which keeps the workspace's
                // two lists the same length.
                m_pWorkspace->m_alxsDescriptions.Add(i < m_alxsImportDescriptions.GetSize() ? m_alxsImportDescriptions[i]
                                                                                              : CLXString());
            }
            m_pWorkspace->SetModifiedFlag(TRUE);
        }
        if (!m_apImportQueries.IsEmpty()) {
            for (const CLXQuery* pQuery : m_apImportQueries) {
                // The workspace gets a copy, while the original stays with the sheet for
                // FreeSource. The smart pointer lets go only after Add has returned, so a copy is
                // freed if Add throws.
                auto pCopy = std::make_unique<CLXQuery>(*pQuery);
                m_pWorkspace->m_aQueries.Add(pCopy.get());
                pCopy.release();
            }
            m_pWorkspace->SetModifiedFlag(TRUE);
        }
        if (!m_apImportConnections.IsEmpty()) {
            for (const CLXConnection* pConnection : m_apImportConnections) {
                auto pCopy = std::make_unique<CLXConnection>(*pConnection);
                m_pWorkspace->m_aConnections.Add(pCopy.get());
                pCopy.release();
            }
            m_pWorkspace->SetModifiedFlag(TRUE);
        }
        if (!m_apImportConfigs.IsEmpty()) {
            for (const CServerConfig* pConfig : m_apImportConfigs) {
                // Copied with the names given on the Configurations page; ownership passes as for
                // the queries above.
                auto pCopy = std::make_unique<CServerConfig>(*pConfig);
                m_pWorkspace->m_aConfigs.Add(pCopy.get());
                pCopy.release();
            }
            m_pWorkspace->SetModifiedFlag(TRUE);
        }
    } catch (const std::bad_alloc&) {
        // What was added stays; the rest of the import is given up.
        m_pWorkspace->SetModifiedFlag(TRUE);
        // There is no rollback. If the third query runs out of memory, the selectors, the keys and
        // two queries remain, and no connection or configuration is added.
        AfxMessageBox(AFX_IDS_MEMORY_EXCEPTION, MB_OK | MB_ICONHAND);
    }
}
