// The framework's document template: what a kind of document is made of (the document, its
// child frame and its view, each from a factory the application gives) and its strings, the
// string-table text of the resource id: seven parts separated by '\n' (window title, document
// name, file-new name, filter name, filter extension, file type id, file type name); a missing
// part is empty. The template also carries the resource's shared menu (the registered menu of
// the id, CMenu::LoadMenu), which the MDI frame shows with the resource's accelerators while
// one of the template's documents is active.
//
// Commands reach a template from its documents (CDocument::OnCmdMsg). Use on the UI thread.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/CmdTarget.h"
#include "platform/qt/Menu.h"
#include "platform/qt/Position.h"

#include <QString>
#include <QStringList>

#include <functional>

class CDocument;
class CMDIChildWnd;
class CView;
class QMenu;

class CDocTemplate : public CCmdTarget {
public:
    enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
    // How well a path suits the template (MatchDocType).
    enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign, yesAttemptNative, yesAlreadyOpen };

    using DocumentFactory = std::function<CDocument*()>;
    using FrameFactory = std::function<CMDIChildWnd*()>;
    using ViewFactory = std::function<CView*()>;

    CDocTemplate(UINT nIDResource, DocumentFactory createDocument, FrameFactory createFrame, ViewFactory createView);
    // Closes the documents that are still open.
    ~CDocTemplate() override;

    UINT GetResourceId() const { return m_nIDResource; }
    // Reads the document strings from the string table and builds the shared menu (the
    // constructor does it once).
    virtual void LoadTemplate();
    // The part; FALSE (and empty) when the strings have no such part or it is empty.
    virtual BOOL GetDocString(QString& rString, DocStringIndex index) const;

    // The documents, in the order they were made.
    virtual void AddDocument(CDocument* pDocument);
    virtual void RemoveDocument(CDocument* pDocument);
    virtual POSITION GetFirstDocPosition() const = 0;
    virtual CDocument* GetNextDoc(POSITION& rPosition) const = 0;

    // A new document of the template (not yet new or opened), listed; nullptr when the factory
    // gives none.
    virtual CDocument* CreateNewDocument();
    // A new child frame with its view for the document, hidden; nullptr on failure. pOther, a
    // frame to copy, is for templates that make a copy's frame (the base ignores it).
    virtual CMDIChildWnd* CreateNewFrame(CDocument* pDocument, CMDIChildWnd* pOther);
    // The frame's first showing (CMDIChildWnd::InitialUpdateFrame).
    virtual void InitialUpdateFrame(CMDIChildWnd* pFrame, CDocument* pDocument, BOOL bMakeVisible = TRUE);

    // Opens the file (empty: a new document) and shows it; the document, or nullptr when it
    // failed (the failure has been reported).
    virtual CDocument* OpenDocumentFile(const QString& strPathName, BOOL bMakeVisible = TRUE) = 0;
    // The title of a new document.
    virtual void SetDefaultTitle(CDocument* pDocument) = 0;
    // yesAlreadyOpen (with the document) when one of the documents has the path, yesAttemptNative
    // when its extension is the template's, else maybeAttemptForeign.
    virtual Confidence MatchDocType(const QString& strPathName, CDocument*& rpDocMatch);

    // Asks every document SaveModified; FALSE at the first that refuses.
    virtual BOOL SaveAllModified();
    // Closes every document.
    virtual void CloseAllDocuments(BOOL bEndSession);

    // The shared menu of the resource; nullptr: none (the MDI frame keeps its default menu).
    QMenu* m_hMenuShared = nullptr;

protected:
    UINT m_nIDResource;
    DocumentFactory m_createDocument;
    FrameFactory m_createFrame;
    ViewFactory m_createView;
    QStringList m_astrDocStrings;
    CMenu m_menuShared;
};
