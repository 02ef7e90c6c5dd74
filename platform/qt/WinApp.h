// The framework's application object: the document templates, the File New and File Open
// commands, the opening of a document by path, the recent-file list's menu entries, the save
// question for every document, the command line at start, and the end of the desktop session.
// One lives at a time (AfxGetApp); make it on the UI thread after the QApplication, and
// destroy it before.
//
// Commands it handles: ID_FILE_NEW, ID_FILE_OPEN, ID_APP_EXIT (the main window is asked to
// close), and ID_FILE_MRU_FILE1 up to the list's size
// (each opens its entry; an entry that cannot be opened is removed from the list). The
// update of ID_FILE_MRU_FILE1 fills the menu with the list's entries ("&1 path" ...; paths
// shortened the framework's way, '&' doubled), or shows the disabled "Recent File" for an
// empty list.
//
// The end of the desktop session (QGuiApplication::commitDataRequest) asks the main window
// (CMDIFrameWnd::OnQueryEndSession, which asks every document SaveModified); a refusal cancels
// the session's end, otherwise the main window is told that the session ends
// (OnEndSession(TRUE)).
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/CmdTarget.h"
#include "platform/qt/Position.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CCmdUI;
class CCommandLineInfo;
class CDocTemplate;
class CDocument;
class CMDIFrameWnd;
class CRecentFileList;
class QWidget;

class CWinApp : public CCmdTarget {
public:
    CWinApp();
    // Deletes the templates (and the documents they still hold).
    ~CWinApp() override;

    // Takes the template; the first added is the one File New makes.
    void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& rPosition) const;

    // File New: a new document of the first template ("Failed to create empty document."
    // without one).
    void OnFileNew();
    // File Open: the open dialog with every template's filter and "All Files", then the file.
    void OnFileOpen();
    // Opens the file by its whole path: a document that has it already is activated; else the
    // template whose extension it has (or the first) opens it. The document, or nullptr.
    virtual CDocument* OpenDocumentFile(const QString& strFileName);
    // The recent-file entry of the command (ID_FILE_MRU_FILE1 + index): opened; when that
    // fails it is removed from the list. TRUE when the command named an entry.
    virtual BOOL OnOpenRecentFile(UINT nID);
    // The menu text of the recent-file entry (from 0): "&<n> <shortened path>"; empty for an
    // unused place.
    QString GetRecentFileMenuText(int nIndex) const;
    // The path shortened to at most nMaxLength characters the framework's way: the root and
    // the file name kept, the folders between replaced by "..." from the root's side; the file
    // name alone when even that is too long.
    static QString AbbreviateName(const QString& strPath, int nMaxLength);
    // The update of ID_FILE_MRU_FILE1: the list's entries in the menu in its place.
    void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
    virtual void AddToRecentFileList(const QString& strPathName);
    // The list the application keeps (it owns it); nullptr: none.
    void SetRecentFileList(CRecentFileList* pList) { m_pRecentFileList = pList; }
    CRecentFileList* GetRecentFileList() const { return m_pRecentFileList; }

    // The save dialog or the open dialog for a document: fileName proposes a name and gets the
    // chosen path. pTemplate: its filter (with its default extension) and "All Files"; nullptr:
    // every template's. FALSE when cancelled.
    virtual BOOL DoPromptFileName(QString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                  CDocTemplate* pTemplate);

    // Every template's SaveAllModified; FALSE at the first document that refuses.
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    // The number of open documents of every template.
    int GetOpenDocumentCount() const;

    // Reads the program's words into rCmdInfo: QCoreApplication::arguments, or those given to
    // SetArguments (the program's name first).
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    void SetArguments(const QStringList& astrWords) { m_astrArguments = astrWords; }
    // Does what the command line asks: FileNew runs File New, FileOpen opens the file,
    // FilePrint and FilePrintTo open it and ask it to print and then end the start (FALSE, as
    // the framework does); FileNothing does nothing. An option that was not understood is
    // reported on standard error and fails the start. FALSE when the start must end.
    virtual BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);

    // The idle hook, called by the main window's idle update (CMDIFrameWnd::OnIdleUpdateCmdUI)
    // with lCount 0, after the bars were updated; the base does nothing more and answers FALSE.
    virtual BOOL OnIdle(LONG lCount);

    // The desktop session asks whether it may end: TRUE to let it end (the main window was
    // asked and told), FALSE to cancel it.
    BOOL OnCommitDataRequest();

    // The main window (a CMDIFrameWnd for MDI programs); the application sets it.
    QPointer<QWidget> m_pMainWnd;

private:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    CRecentFileList* m_pRecentFileList = nullptr;
    QStringList m_astrArguments;
    QMetaObject::Connection m_commitData;
};

// The application object; nullptr when none lives.
CWinApp* AfxGetApp() noexcept;
// Its main window as an MDI frame; nullptr when there is none.
CMDIFrameWnd* AfxGetMainMDIFrame() noexcept;
