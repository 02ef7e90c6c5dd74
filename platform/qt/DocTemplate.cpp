/*
 * Builds documents and their frames from the given factories and answers for the template's
 * strings and open documents. The base holds no document list: it walks the one a derived class
 * supplies through GetFirstDocPosition and GetNextDoc, and AddDocument and RemoveDocument here
 * only keep the document's back pointer.
 */
#include "platform/qt/DocTemplate.h"

#include "platform/qt/Document.h"
#include "platform/qt/MDIChildWnd.h"
#include "platform/qt/QtString.h"

#include <QFileInfo>

#include <memory>
#include <vector>

CDocTemplate::CDocTemplate(UINT nIDResource, DocumentFactory createDocument, FrameFactory createFrame, ViewFactory createView)
    : m_nIDResource(nIDResource),
      m_createDocument(std::move(createDocument)),
      m_createFrame(std::move(createFrame)),
      m_createView(std::move(createView))
{
    CDocTemplate::LoadTemplate();
}

CDocTemplate::~CDocTemplate() = default;

void CDocTemplate::LoadTemplate()
{
    m_astrDocStrings = LoadQString(m_nIDResource).split(u'\n');
    m_menuShared.DestroyMenu();
    // Cleared before the lookup, so a reload that finds no menu leaves nullptr and not a pointer
    // to the destroyed one.
    m_hMenuShared = nullptr;
    if (FindMenuResource(m_nIDResource) != nullptr && m_menuShared.LoadMenu(m_nIDResource))
        m_hMenuShared = m_menuShared.GetSafeQMenu();
}

BOOL CDocTemplate::GetDocString(QString& rString, DocStringIndex index) const
{
    rString.clear();
    // Empty parts keep their place in the split: "\nText\nText" gives three parts, so docName is
    // "Text", windowTitle is empty and filterExt (4) is past the end; the last two both answer
    // FALSE.
    if (index < 0 || index >= m_astrDocStrings.size())
        return FALSE;
    rString = m_astrDocStrings[index];
    return rString.isEmpty() ? FALSE : TRUE;
}

void CDocTemplate::AddDocument(CDocument* pDocument)
{
    pDocument->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* pDocument)
{
    if (pDocument->m_pDocTemplate == this)
        pDocument->m_pDocTemplate = nullptr;
}

CDocument* CDocTemplate::CreateNewDocument()
{
    if (!m_createDocument)
        return nullptr;
    CDocument* pDocument = m_createDocument();
    if (pDocument != nullptr)
        AddDocument(pDocument);
    return pDocument;
}

CMDIChildWnd* CDocTemplate::CreateNewFrame(CDocument* pDocument, CMDIChildWnd*)
{
    if (!m_createFrame)
        return nullptr;
    std::unique_ptr<CMDIChildWnd> pFrame(m_createFrame());
    // On failure the unique_ptr deletes the half-made frame.
    if (!pFrame || !pFrame->LoadFrame(m_nIDResource, pDocument, m_createView))
        return nullptr;
    return pFrame.release();   // the MDI area holds it now
}

void CDocTemplate::InitialUpdateFrame(CMDIChildWnd* pFrame, CDocument* pDocument, BOOL bMakeVisible)
{
    pFrame->InitialUpdateFrame(pDocument, bMakeVisible);
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(const QString& strPathName, CDocument*& rpDocMatch)
{
    rpDocMatch = nullptr;
    for (POSITION pos = GetFirstDocPosition(); pos != 0;) {
        CDocument* pDocument = GetNextDoc(pos);
        // The comparison is exact, case included, and SetPathName stores absolute, cleaned paths,
        // so the caller must pass the same form.
        if (!pDocument->GetPathName().isEmpty() && pDocument->GetPathName() == strPathName) {
            rpDocMatch = pDocument;
            return yesAlreadyOpen;
        }
    }
    QString strExt;
    // GetDocString answers FALSE for an empty extension, which would otherwise match every path.
    if (GetDocString(strExt, filterExt) && strPathName.endsWith(strExt, Qt::CaseInsensitive))
        return yesAttemptNative;
    return maybeAttemptForeign;
}

BOOL CDocTemplate::SaveAllModified()
{
    for (POSITION pos = GetFirstDocPosition(); pos != 0;) {
        // Documents asked before the refusal may already be saved; none is closed here.
        if (!GetNextDoc(pos)->SaveModified())
            return FALSE;
    }
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    // Closing can delete a document and take it off the template's list, so the pointers are
    // collected before the first one closes.
    std::vector<CDocument*> documents;
    for (POSITION pos = GetFirstDocPosition(); pos != 0;)
        documents.push_back(GetNextDoc(pos));
    for (CDocument* pDocument : documents)
        pDocument->OnCloseDocument();
}
