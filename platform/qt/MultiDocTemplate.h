// The framework's template of several documents at once, each in child frames of the MDI
// frame. A new document is titled with the template's document name and its number
// ("Untitled Log1", "Untitled Log2": the untitled count + 1), or "Untitled" without a document
// name; opening and making a document follow the framework's steps (OpenDocumentFile), which
// a derived template may replace. Use on the UI thread.
#pragma once

#include "platform/qt/DocTemplate.h"

#include <vector>

class CMultiDocTemplate : public CDocTemplate {
public:
    CMultiDocTemplate(UINT nIDResource, DocumentFactory createDocument, FrameFactory createFrame, ViewFactory createView);
    // Documents still open are deleted (those that delete themselves) or let go.
    ~CMultiDocTemplate() override;

    void AddDocument(CDocument* pDocument) override;
    void RemoveDocument(CDocument* pDocument) override;
    POSITION GetFirstDocPosition() const override;
    CDocument* GetNextDoc(POSITION& rPosition) const override;

    // The framework's steps: a new document ("Failed to create empty document." when none can
    // be made), a frame for it (the same report when none can be made; the document is
    // deleted), then with a path OnOpenDocument under the wait cursor and the path name, or
    // without one SetDefaultTitle, OnNewDocument and the untitled count grown by one; a failure
    // destroys the frame (and with it the document). Then the frame's initial update.
    CDocument* OpenDocumentFile(const QString& strPathName, BOOL bMakeVisible = TRUE) override;
    void SetDefaultTitle(CDocument* pDocument) override;

    // The number of new documents made so far.
    UINT m_nUntitledCount = 0;

protected:
    std::vector<CDocument*> m_docList;
};
