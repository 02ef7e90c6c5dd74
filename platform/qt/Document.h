// The framework's document: the data behind one or more views, with its title, path name,
// modified flag and its template. The framework creates it through its template, gives it its
// views, asks it before it closes (SaveModified) and closes it (OnCloseDocument).
//
// Auto-delete: a document with m_bAutoDelete (the default) destroys itself when it is closed,
// and is closed when its last view goes away (OnChangedViewList); a class that keeps its
// document open without views overrides OnChangedViewList.
//
// Commands reach a document from its views (and from a frame that routes to it); what it does
// not handle goes on to its template. It handles File Close (SaveModified, then
// OnCloseDocument), File Save (DoFileSave) and File Save As (DoSave with no name). Use on the
// UI thread.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/CmdTarget.h"
#include "platform/qt/Position.h"

#include <QString>

#include <vector>

class CDocTemplate;
class CMDIChildWnd;
class CView;

class CDocument : public CCmdTarget {
public:
    CDocument();
    ~CDocument() override;

    // The title shown in its frames' captions; setting it updates them.
    const QString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const QString& strTitle);
    // The file's whole path; empty for a document never saved.
    const QString& GetPathName() const { return m_strPathName; }
    // Makes the path whole (absolute, cleaned), takes it as the path name, the file's name as
    // the title and, with bAddToMRU, enters it in the application's recent-file list.
    virtual void SetPathName(const QString& strPathName, BOOL bAddToMRU = TRUE);

    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    virtual BOOL IsModified();
    virtual void SetModifiedFlag(BOOL bModified = TRUE);

    // The views, in the order they were added.
    void AddView(CView* pView);
    void RemoveView(CView* pView);
    POSITION GetFirstViewPosition() const;
    CView* GetNextView(POSITION& rPosition) const;
    const std::vector<CView*>& GetViews() const { return m_viewList; }
    // Calls OnUpdate of every view but pSender.
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0, void* pHint = nullptr);
    // Numbers the frames of this document (":1", ":2", ... when it has more than one) and
    // updates their titles.
    virtual void UpdateFrameCounts();

    // The framework's steps. OnNewDocument: contents deleted, no path, not modified.
    // OnOpenDocument: the base keeps nothing in a file (contents deleted, not modified; a
    // class with a file reads it here and reports its own failures). OnSaveDocument: the base
    // writes nothing and clears the modified flag. OnCloseDocument: closes every frame of the
    // document, deletes its contents and, with auto-delete, the document itself.
    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(const QString& strPathName);
    virtual BOOL OnSaveDocument(const QString& strPathName);
    virtual void OnCloseDocument();
    virtual void DeleteContents();
    // May the frame close? The base asks SaveModified when it is the document's last frame.
    virtual BOOL CanCloseFrame(CMDIChildWnd* pFrame);
    // Before the document closes: unmodified, TRUE; otherwise the question "Save changes to
    // <title>?" (Yes/No/Cancel): Yes saves (DoFileSave) and answers whether that worked, No
    // answers TRUE, Cancel FALSE.
    virtual BOOL SaveModified();
    // Saves under the path name when there is one and the file may be written there, else
    // asks for a name (DoSave with none).
    virtual BOOL DoFileSave();
    // Saves at strPathName; with none, asks for a name in the save dialog first (proposed:
    // the path name, else the title with the template's extension). bReplace: the document
    // takes the new path name (Save As); otherwise it is a copy. FALSE when cancelled or the
    // save failed; a file that existed before is never removed for a failed save.
    virtual BOOL DoSave(const QString& strPathName, BOOL bReplace = TRUE);

    // Commands go to the document's own table, then its template.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;

    // File Close: SaveModified, then OnCloseDocument when it allowed.
    virtual void OnFileClose();
    // After its views changed: a document with auto-delete and no view left is closed.
    virtual void OnChangedViewList();

    BOOL m_bAutoDelete = TRUE;

protected:
    friend class CDocTemplate;

    QString m_strTitle;
    QString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    std::vector<CView*> m_viewList;
    BOOL m_bModified = FALSE;
};
