/*
 * Keeps a document's views, path and modified flag in step from creation to destruction. Views
 * join and leave through AddView and RemoveView, which both end in OnChangedViewList; there the
 * document either renumbers its frames or, with auto-delete and no view left, closes itself. Save
 * commands go through DoFileSave or straight to DoSave, which asks for a name if needed, writes
 * through OnSaveDocument and only then takes the new path. OnCloseDocument may delete the object,
 * so a caller must not touch the document after it.
 */
#include "platform/qt/Document.h"

#include "platform/qt/CommandIds.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/DocumentStrings.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MDIChildWnd.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/View.h"
#include "platform/qt/WaitCursor.h"
#include "platform/qt/WinApp.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

CDocument::CDocument()
{
    RegisterFrameworkStrings();
    RegisterDocumentStrings();
    // The handlers call virtual methods, so a derived class's override runs without registering
    // the command again.
    OnCommand(ID_FILE_CLOSE, [this] { OnFileClose(); });
    OnCommand(ID_FILE_SAVE, [this] { DoFileSave(); });
    OnCommand(ID_FILE_SAVE_AS, [this] { DoSave(QString()); });
}

void CDocument::OnFileClose()
{
    if (!SaveModified())
        return;
    OnCloseDocument();
}

CDocument::~CDocument()
{
    // Views that outlive their document forget it.
    for (CView* pView : m_viewList)
        pView->m_pDocument = nullptr;
    if (m_pDocTemplate != nullptr)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(const QString& strTitle)
{
    m_strTitle = strTitle;
    UpdateFrameCounts();
}

void CDocument::SetPathName(const QString& strPathName, BOOL bAddToMRU)
{
    m_strPathName = QDir::cleanPath(QFileInfo(strPathName).absoluteFilePath());
    // Goes through SetTitle so that the frames' captions follow the new name.
    SetTitle(QFileInfo(m_strPathName).fileName());
    if (bAddToMRU)
        if (CWinApp* pApp = AfxGetApp())
            pApp->AddToRecentFileList(m_strPathName);
}

BOOL CDocument::IsModified()
{
    return m_bModified;
}

void CDocument::SetModifiedFlag(BOOL bModified)
{
    m_bModified = bModified ? TRUE : FALSE;
}

void CDocument::AddView(CView* pView)
{
    if (pView == nullptr || std::find(m_viewList.begin(), m_viewList.end(), pView) != m_viewList.end())
        return;
    m_viewList.push_back(pView);
    pView->m_pDocument = this;
    OnChangedViewList();
}

void CDocument::RemoveView(CView* pView)
{
    const auto it = std::find(m_viewList.begin(), m_viewList.end(), pView);
    if (it == m_viewList.end())
        return;
    m_viewList.erase(it);
    pView->m_pDocument = nullptr;
    // Must stay the last step: if this was the last view of an auto-delete document, the call
    // destroys the document.
    OnChangedViewList();
}

POSITION CDocument::GetFirstViewPosition() const
{
    return m_viewList.empty() ? 0 : 1;
}

CView* CDocument::GetNextView(POSITION& rPosition) const
{
    if (rPosition == 0 || rPosition > m_viewList.size()) {
        rPosition = 0;
        return nullptr;
    }
    CView* pView = m_viewList[rPosition - 1];
    // A position is the view's index plus one, and 0 means the end. With two views it runs 1, 2,
    // 0.
    rPosition = rPosition < m_viewList.size() ? rPosition + 1 : 0;
    return pView;
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, void* pHint)
{
    // Works on a copy, so a view added or removed during OnUpdate does not invalidate the loop.
    const std::vector<CView*> views = m_viewList;
    for (CView* pView : views) {
        if (pView != pSender)
            pView->OnUpdate(pSender, lHint, pHint);
    }
}

void CDocument::UpdateFrameCounts()
{
    std::vector<CMDIChildWnd*> frames;
    for (CView* pView : m_viewList) {
        CMDIChildWnd* pFrame = pView->GetParentFrame();
        // A frame holding several views of the document is counted once.
        if (pFrame != nullptr && std::find(frames.begin(), frames.end(), pFrame) == frames.end())
            frames.push_back(pFrame);
    }
    // A single frame gets 0, meaning no number; three frames get 1, 2 and 3 in the order of their
    // first views.
    int nWindow = frames.size() > 1 ? 1 : 0;
    for (CMDIChildWnd* pFrame : frames) {
        pFrame->m_nWindow = nWindow > 0 ? nWindow++ : 0;
        pFrame->OnUpdateFrameTitle(TRUE);
    }
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.clear();
    // Comes after DeleteContents, so a flag set while the contents are deleted does not survive.
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const QString&)
{
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(const QString&)
{
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument()
{
    // The document stays while its frames close (each closing view would close it again).
    const BOOL bAutoDelete = m_bAutoDelete;
    // With the flag off, OnChangedViewList does not call back into this method when the last view
    // leaves, which would delete the document inside the loop.
    m_bAutoDelete = FALSE;
    while (!m_viewList.empty()) {
        // Takes the front view afresh each time because destroying a frame changes the list. The
        // loop ends only if DestroyWindow takes the frame's views out of it; a view without a live
        // frame is removed directly.
        CView* pView = m_viewList.front();
        CMDIChildWnd* pFrame = pView->GetParentFrame();
        if (pFrame != nullptr && !pFrame->IsDestroyed())
            pFrame->DestroyWindow();
        else
            RemoveView(pView);
    }
    m_bAutoDelete = bAutoDelete;
    DeleteContents();
    // Requires a document made with new; no member may be used after this.
    if (m_bAutoDelete)
        delete this;
}

void CDocument::DeleteContents() {}

BOOL CDocument::CanCloseFrame(CMDIChildWnd* pFrame)
{
    for (CView* pView : m_viewList) {
        if (pView->GetParentFrame() != pFrame)
            return TRUE;   // another frame still shows the document
    }
    return SaveModified();
}

BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    QString strName;
    if (m_strPathName.isEmpty()) {
        strName = m_strTitle.isEmpty() ? LoadQString(AFX_IDS_UNTITLED) : m_strTitle;
    } else {
        strName = QFileInfo(m_strPathName).fileName();
    }
    const QString strPrompt = LoadQString(AFX_IDP_ASK_TO_SAVE).arg(strName);
    switch (AfxMessageBox(strPrompt, MB_YESNOCANCEL, AFX_IDP_ASK_TO_SAVE)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        // A failed or cancelled save answers FALSE, which keeps the document open.
        return DoFileSave();
    default:
        // No leaves the modified flag set, so a later call asks again.
        return TRUE;
    }
}

BOOL CDocument::DoFileSave()
{
    const QFileInfo info(m_strPathName);
    // No name, a file that is gone or one that may not be written: ask for a name.
    if (m_strPathName.isEmpty() || !info.exists() || !info.isWritable())
        return DoSave(QString());
    return DoSave(m_strPathName);
}

BOOL CDocument::DoSave(const QString& strPathName, BOOL bReplace)
{
    QString strNewName = strPathName;
    if (strNewName.isEmpty()) {
        strNewName = m_strPathName;
        // A copy (bReplace FALSE) of a document without a path gets no proposed name.
        if (bReplace && strNewName.isEmpty()) {
            strNewName = m_strTitle;
            // A title is no path: cut it at a character that would make it one.
            const qsizetype bad = strNewName.indexOf(QRegularExpression(QStringLiteral("[:/\\\\]")));
            // With the extension ".txt", the title "Notes: a/b" is cut at index 5 and proposed as
            // "Notes.txt".
            if (bad >= 0)
                strNewName.truncate(bad);
            QString strExt;
            if (m_pDocTemplate != nullptr && m_pDocTemplate->GetDocString(strExt, CDocTemplate::filterExt) && !strExt.isEmpty())
                strNewName += strExt;
        }
        CWinApp* pApp = AfxGetApp();
        // Without an application object there is nobody to ask, so the save fails.
        if (pApp == nullptr || !pApp->DoPromptFileName(strNewName, AFX_IDS_SAVEFILE, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, FALSE, m_pDocTemplate))
            return FALSE;
    }
    {
        CWaitCursor wait;
        if (!OnSaveDocument(strNewName))
            return FALSE;
    }
    // Reached only after a successful save, so a failure leaves the old path and title in place.
    if (bReplace)
        SetPathName(strNewName);
    return TRUE;
}

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra)
{
    if (OnOwnCmdMsg(nID, nCode, pExtra))
        return TRUE;
    return m_pDocTemplate != nullptr && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra);
}

void CDocument::OnChangedViewList()
{
    if (m_bAutoDelete && m_viewList.empty()) {
        OnCloseDocument();
        // The document may be deleted by now, so UpdateFrameCounts must not run.
        return;
    }
    UpdateFrameCounts();
}
