/*
 * Routes the application's own commands to the document templates and keeps the object that
 * AfxGetApp returns. The constructor registers strings and commands; the templates are added later
 * with AddDocTemplate, and their order decides which one File New uses. The open dialog, the
 * recent entries and the command line all end in OpenDocumentFile, which asks the templates to
 * rate the path and hands it to the best one. The templates are owned here, while the main window
 * is a weak pointer and the recent-file list a plain one, so either may be null.
 */
#include "platform/qt/WinApp.h"

#include "platform/qt/CmdUI.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/CommandLineInfo.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/Document.h"
#include "platform/qt/DocumentStrings.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MDIChildWnd.h"
#include "platform/qt/MDIFrameWnd.h"
#include "platform/qt/Menu.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/View.h"
#include "platform/registry/RecentFileList.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>
#include <QSessionManager>

#include <cstdio>

namespace {

CWinApp* g_pApp = nullptr;

// The longest path a recent-file entry shows.
constexpr int kRecentFileDisplayLength = 30;

} // namespace

CWinApp* AfxGetApp() noexcept
{
    return g_pApp;
}

CMDIFrameWnd* AfxGetMainMDIFrame() noexcept
{
    return g_pApp != nullptr ? dynamic_cast<CMDIFrameWnd*>(g_pApp->m_pMainWnd.data()) : nullptr;
}

CWinApp::CWinApp()
{
    RegisterFrameworkStrings();
    RegisterDocumentStrings();
    g_pApp = this;
    AfxSetAppCmdTarget(this);
    OnCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    OnCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    OnCommand(ID_APP_EXIT, [this] {
        if (m_pMainWnd != nullptr)
            m_pMainWnd->close();
    });
    OnCommandRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, [this](UINT nID) { OnOpenRecentFile(nID); });
    // The update is registered for the first id alone; that one handler fills in the entries of
    // the whole range.
    OnUpdate(ID_FILE_MRU_FIRST, [this](CCmdUI* pCmdUI) { OnUpdateRecentFileMenu(pCmdUI); });
    if (auto* pApplication = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The connection is kept because its context is the QGuiApplication, which may outlive
        // this object: without the disconnect in the destructor, the lambda would call through a
        // dangling this.
        m_commitData = QObject::connect(pApplication, &QGuiApplication::commitDataRequest, pApplication,
                                        [this](QSessionManager& manager) {
                                            // Boxes may be shown only when the session allows it.
                                            manager.allowsInteraction();
                                            if (!OnCommitDataRequest())
                                                manager.cancel();
                                        });
    }
}

CWinApp::~CWinApp()
{
    QObject::disconnect(m_commitData);
    // The templates go while g_pApp still points here, so that code run by their destruction can
    // still reach the application through AfxGetApp.
    m_templates.clear();
    if (AfxGetAppCmdTarget() == this)
        AfxSetAppCmdTarget(nullptr);
    if (g_pApp == this)
        g_pApp = nullptr;
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    if (pTemplate != nullptr)
        m_templates.emplace_back(pTemplate);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const
{
    // A position is the template's index plus one, which leaves 0 free to mean the end.
    return m_templates.empty() ? 0 : 1;
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& rPosition) const
{
    if (rPosition == 0 || rPosition > m_templates.size()) {
        rPosition = 0;
        return nullptr;
    }
    CDocTemplate* pTemplate = m_templates[rPosition - 1].get();
    // With two templates, position 1 gives the first and becomes 2, then 2 gives the second and
    // becomes 0.
    rPosition = rPosition < m_templates.size() ? rPosition + 1 : 0;
    return pTemplate;
}

void CWinApp::OnFileNew()
{
    if (m_templates.empty()) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        return;
    }
    m_templates.front()->OpenDocumentFile(QString());
}

void CWinApp::OnFileOpen()
{
    QString strNewName;
    if (!DoPromptFileName(strNewName, AFX_IDS_OPENFILE, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE, nullptr))
        return;
    OpenDocumentFile(strNewName);
}

CDocument* CWinApp::OpenDocumentFile(const QString& strFileName)
{
    if (strFileName.isEmpty())
        return nullptr;
    // Made absolute and cleaned before matching, so that different spellings of one path compare
    // equal: "/docs/old/../a.txt" becomes "/docs/a.txt". Symbolic links are not resolved.
    const QString strPath = QDir::cleanPath(QFileInfo(strFileName).absoluteFilePath());
    CDocTemplate* pBestTemplate = nullptr;
    CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
    for (const auto& pTemplate : m_templates) {
        CDocument* pOpen = nullptr;
        const CDocTemplate::Confidence match = pTemplate->MatchDocType(strPath, pOpen);
        if (match == CDocTemplate::yesAlreadyOpen && pOpen != nullptr) {
            // Already open: its first frame comes to the front.
            if (!pOpen->GetViews().empty())
                if (CMDIChildWnd* pFrame = pOpen->GetViews().front()->GetParentFrame())
                    pFrame->ActivateFrame();
            return pOpen;
        }
        // Only a strictly better match replaces the choice, so the template added first wins a
        // tie, and one that answers noAttempt is not chosen.
        if (match > bestMatch) {
            bestMatch = match;
            pBestTemplate = pTemplate.get();
        }
    }
    if (pBestTemplate == nullptr) {
        AfxMessageBox(AFX_IDP_FAILED_TO_OPEN_DOC);
        return nullptr;
    }
    return pBestTemplate->OpenDocumentFile(strPath);
}

BOOL CWinApp::OnOpenRecentFile(UINT nID)
{
    if (m_pRecentFileList == nullptr || nID < ID_FILE_MRU_FIRST)
        return FALSE;
    const int nIndex = static_cast<int>(nID - ID_FILE_MRU_FIRST);
    if (nIndex >= m_pRecentFileList->GetSize())
        return FALSE;
    const QString strPath = ToQString((*m_pRecentFileList)[nIndex]);
    if (strPath.isEmpty())
        return FALSE;
    if (OpenDocumentFile(strPath) == nullptr) {
        // The opening may have changed the list: the entry is looked for again.
        for (int i = 0; i < m_pRecentFileList->GetSize(); ++i) {
            if (ToQString((*m_pRecentFileList)[i]) == strPath) {
                m_pRecentFileList->Remove(i);
                break;
            }
        }
    }
    return TRUE;
}

QString CWinApp::AbbreviateName(const QString& strPath, int nMaxLength)
{
    if (strPath.size() <= nMaxLength)
        return strPath;
    const qsizetype slash = strPath.lastIndexOf(u'/');
    const QString strName = slash < 0 ? strPath : strPath.mid(slash + 1);
    // Without a folder there is nothing to shorten: the bare name is returned even when it is
    // longer than nMaxLength, and "/name" loses its slash.
    if (slash <= 0)
        return strName;
    // The root ("/" or the first folder of a relative path), "...", then as many of the last
    // folders as fit.
    const QString strRoot = strPath.startsWith(u'/') ? QStringLiteral("/") : QString();
    const QStringList astrParts = strPath.mid(strRoot.size()).split(u'/');
    // Drops one more leading folder per pass until the text fits. With nMaxLength 30,
    // "/home/work/projects/data/report.txt" (35 characters) first gives
    // "/.../work/projects/data/report.txt" (34), then "/.../projects/data/report.txt" (29), which
    // is returned. A relative path has an empty root, so its result begins with "...".
    for (qsizetype first = 1; first < astrParts.size(); ++first) {
        const QString strShort = strRoot + QStringLiteral("...") + u'/' + astrParts.mid(first).join(u'/');
        if (strShort.size() <= nMaxLength)
            return strShort;
    }
    return strName;
}

QString CWinApp::GetRecentFileMenuText(int nIndex) const
{
    if (m_pRecentFileList == nullptr || nIndex < 0 || nIndex >= m_pRecentFileList->GetSize())
        return QString();
    const QString strPath = ToQString((*m_pRecentFileList)[nIndex]);
    if (strPath.isEmpty())
        return QString();
    QString strName;
    // A file of the current folder shows its name alone.
    const QFileInfo info(strPath);
    if (info.absolutePath() == QDir::currentPath())
        strName = info.fileName();
    else
        strName = AbbreviateName(strPath, kRecentFileDisplayLength);
    // A single '&' in a menu text marks the shortcut key, so one in a file name must be doubled to
    // be shown. This follows the shortening, so the added characters do not count towards the
    // length limit.
    strName.replace(u'&', QStringLiteral("&&"));
    // The digit is the shortcut: index 0 gives "&1", index 8 "&9" and index 9 "&0".
    return u'&' + QString::number((nIndex + 1) % 10) + u' ' + strName;
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    const int nSize = m_pRecentFileList != nullptr ? m_pRecentFileList->GetSize() : 0;
    CMenu* pMenu = pCmdUI->m_pMenu;
    // A list whose first place is empty counts as empty, whatever its size; past this test the
    // loop below has at least one entry to insert.
    if (nSize == 0 || (*m_pRecentFileList)[0].empty()) {
        // The entries of a list that has emptied since the menu was last shown go too.
        if (pMenu != nullptr) {
            // The first id is spared because its item is the one being updated and carries the
            // placeholder text.
            for (UINT nID = ID_FILE_MRU_FIRST + 1; nID <= ID_FILE_MRU_LAST; ++nID)
                pMenu->DeleteMenu(nID, MF_BYCOMMAND);
            pCmdUI->m_nIndexMax = pMenu->GetMenuItemCount();
        }
        pCmdUI->SetText(LoadQString(AFX_IDS_RECENT_FILE));
        pCmdUI->Enable(FALSE);
        return;
    }
    if (pMenu == nullptr)
        return;
    // The entries shown before go (the first is the item being updated), the list's come in
    // their place.
    for (UINT nID = ID_FILE_MRU_FIRST; nID <= ID_FILE_MRU_LAST; ++nID)
        pMenu->DeleteMenu(nID, MF_BYCOMMAND);
    UINT nIndex = pCmdUI->m_nIndex;
    for (int i = 0; i < nSize && i <= static_cast<int>(ID_FILE_MRU_LAST - ID_FILE_MRU_FIRST); ++i) {
        const QString strText = GetRecentFileMenuText(i);
        if (strText.isEmpty())
            break;
        pMenu->InsertMenu(nIndex++, MF_STRING | MF_BYPOSITION, ID_FILE_MRU_FIRST + static_cast<UINT>(i), strText);
    }
    // Points at the last entry inserted, so that a walk over the menu goes on with the item after
    // it: three entries from position 5 fill 5 to 7, nIndex ends at 8 and m_nIndex becomes 7.
    pCmdUI->m_nIndex = nIndex - 1;
    pCmdUI->m_nIndexMax = pMenu->GetMenuItemCount();
    pCmdUI->m_bEnableChanged = TRUE;   // the entries are enabled
}

void CWinApp::AddToRecentFileList(const QString& strPathName)
{
    if (m_pRecentFileList != nullptr)
        m_pRecentFileList->Add(ToU16String(strPathName));
}

BOOL CWinApp::DoPromptFileName(QString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog, CDocTemplate* pTemplate)
{
    QString strFilter;
    QString strDefault;
    const auto appendFilter = [&](CDocTemplate* pFrom) {
        QString strExt;
        QString strName;
        // A template lacking either string adds no filter. One named "Text" with the extension
        // ".txt" adds "Text|*.txt|", and the first extension found becomes the dialog's default.
        if (!pFrom->GetDocString(strExt, CDocTemplate::filterExt) || !pFrom->GetDocString(strName, CDocTemplate::filterName))
            return;
        if (strDefault.isEmpty())
            strDefault = strExt;
        strFilter += strName + u'|' + u'*' + strExt + u'|';
    };
    if (pTemplate != nullptr) {
        appendFilter(pTemplate);
    } else {
        for (const auto& pEach : m_templates)
            appendFilter(pEach.get());
    }
    // The double bar ends the filter list, so this part must come last.
    strFilter += LoadQString(AFX_IDS_ALLFILTER) + QStringLiteral("|*.*||");

    CFileDialog dialog(bOpenFileDialog, strDefault, fileName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | lFlags, strFilter,
                       m_pMainWnd.data());
    dialog.SetTitle(LoadQString(nIDSTitle));
    if (dialog.DoModal() != IDOK)
        return FALSE;
    fileName = dialog.GetPathName();
    return TRUE;
}

BOOL CWinApp::SaveAllModified()
{
    for (const auto& pTemplate : m_templates) {
        if (!pTemplate->SaveAllModified())
            return FALSE;
    }
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession)
{
    for (const auto& pTemplate : m_templates)
        pTemplate->CloseAllDocuments(bEndSession);
}

int CWinApp::GetOpenDocumentCount() const
{
    int nCount = 0;
    for (const auto& pTemplate : m_templates) {
        // GetNextDoc is called only to move pos on; its document is ignored.
        for (POSITION pos = pTemplate->GetFirstDocPosition(); pos != 0; pTemplate->GetNextDoc(pos))
            ++nCount;
    }
    return nCount;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    rCmdInfo.ParseWords(m_astrArguments.isEmpty() ? QCoreApplication::arguments() : m_astrArguments);
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo)
{
    if (!rCmdInfo.GetError().isEmpty()) {
        const QByteArray line = (QCoreApplication::applicationName() + QStringLiteral(": unknown option ") +
                                 rCmdInfo.GetError() + u'\n')
                                    .toLocal8Bit();
        std::fputs(line.constData(), stderr);
        return FALSE;
    }
    switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        // Goes through the command routing first, so that a handler registered for ID_FILE_NEW is
        // used; OnFileNew is the fallback when none took it.
        if (!OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr))
            OnFileNew();
        // Success here means that a main window exists, not that a document was made.
        return m_pMainWnd != nullptr ? TRUE : FALSE;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr ? TRUE : FALSE;
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo:
        // Printed (by whoever handles the print command), then the program ends.
        if (OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr)
            if (CMDIFrameWnd* pFrame = AfxGetMainMDIFrame())
                pFrame->OnCmdMsg(ID_FILE_PRINT, CN_COMMAND, nullptr);
        return FALSE;
    case CCommandLineInfo::FileNothing:
        break;
    }
    return TRUE;
}

BOOL CWinApp::OnIdle(LONG)
{
    return FALSE;
}

BOOL CWinApp::OnCommitDataRequest()
{
    CMDIFrameWnd* pFrame = AfxGetMainMDIFrame();
    // Without an MDI frame the documents are asked directly, and no window is told of the end.
    if (pFrame == nullptr)
        return SaveAllModified();
    // OnEndSession is called only after the frame agreed; a refusal returns before it, and the
    // caller then cancels the session's end.
    if (!pFrame->OnQueryEndSession())
        return FALSE;
    pFrame->OnEndSession(TRUE);
    return TRUE;
}
