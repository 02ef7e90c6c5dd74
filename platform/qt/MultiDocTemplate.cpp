/*
 * Keeps the open documents of one template in the order they were added, and runs the steps that
 * open or make a document. OpenDocumentFile makes the document, then its frame, then fills the
 * document from the path or as a new one, and only then has the frame do its first update. A
 * failure at any step returns nullptr.
 */
#include "platform/qt/MultiDocTemplate.h"

#include "platform/qt/Document.h"
#include "platform/qt/DocumentStrings.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MDIChildWnd.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/WaitCursor.h"

#include <algorithm>

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, DocumentFactory createDocument, FrameFactory createFrame,
                                     ViewFactory createView)
    : CDocTemplate(nIDResource, std::move(createDocument), std::move(createFrame), std::move(createView))
{
    RegisterFrameworkStrings();
    RegisterDocumentStrings();
}

CMultiDocTemplate::~CMultiDocTemplate()
{
    // The loop runs over a copy and the member is emptied first, so a RemoveDocument call made
    // while a document is deleted can't disturb the iteration.
    const std::vector<CDocument*> documents = m_docList;
    m_docList.clear();
    for (CDocument* pDocument : documents) {
        CDocTemplate::RemoveDocument(pDocument);
        if (pDocument->m_bAutoDelete)
            delete pDocument;
    }
}

void CMultiDocTemplate::AddDocument(CDocument* pDocument)
{
    CDocTemplate::AddDocument(pDocument);
    // Adding a document twice leaves one entry, so the iteration gives it once.
    if (std::find(m_docList.begin(), m_docList.end(), pDocument) == m_docList.end())
        m_docList.push_back(pDocument);
}

void CMultiDocTemplate::RemoveDocument(CDocument* pDocument)
{
    CDocTemplate::RemoveDocument(pDocument);
    m_docList.erase(std::remove(m_docList.begin(), m_docList.end(), pDocument), m_docList.end());
}

POSITION CMultiDocTemplate::GetFirstDocPosition() const
{
    return m_docList.empty() ? 0 : 1;
}

CDocument* CMultiDocTemplate::GetNextDoc(POSITION& rPosition) const
{
    // A position left too high by removals ends the iteration instead of reading past the list.
    if (rPosition == 0 || rPosition > m_docList.size()) {
        rPosition = 0;
        return nullptr;
    }
    // With two documents, position 1 gives element 0 and moves on to 2; position 2 gives element 1
    // and becomes 0, the end.
    CDocument* pDocument = m_docList[rPosition - 1];
    rPosition = rPosition < m_docList.size() ? rPosition + 1 : 0;
    return pDocument;
}

CDocument* CMultiDocTemplate::OpenDocumentFile(const QString& strPathName, BOOL bMakeVisible)
{
    CDocument* pDocument = CreateNewDocument();
    if (pDocument == nullptr) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        return nullptr;
    }
    // The document stays while its frame is made, whatever happens to the frame.
    const BOOL bAutoDelete = pDocument->m_bAutoDelete;
    pDocument->m_bAutoDelete = FALSE;
    CMDIChildWnd* pFrame = CreateNewFrame(pDocument, nullptr);
    // The document's own setting is back before any DestroyWindow below, which is to take the
    // document with the frame.
    pDocument->m_bAutoDelete = bAutoDelete;
    if (pFrame == nullptr) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        // No frame exists here to take the document with it, so it is deleted directly.
        delete pDocument;
        return nullptr;
    }
    if (strPathName.isEmpty()) {
        SetDefaultTitle(pDocument);
        if (!pDocument->OnNewDocument()) {
            pFrame->DestroyWindow();
            return nullptr;
        }
        // Counted only after OnNewDocument agrees: with a count of 2 the title gets number 3, and
        // a refusal leaves 3 for the next try.
        ++m_nUntitledCount;
    } else {
        BOOL bOpened = FALSE;
        {
            // The inner block ends the wait before a failed frame is destroyed or the first update
            // runs.
            CWaitCursor wait;
            bOpened = pDocument->OnOpenDocument(strPathName);
        }
        if (!bOpened) {
            pFrame->DestroyWindow();
            return nullptr;
        }
        pDocument->SetPathName(strPathName);
    }
    InitialUpdateFrame(pFrame, pDocument, bMakeVisible);
    return pDocument;
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    QString strDocName;
    if (GetDocString(strDocName, docName))
        strDocName += QString::number(m_nUntitledCount + 1);
    else
        strDocName = LoadQString(AFX_IDS_UNTITLED);
    pDocument->SetTitle(strDocName);
}
