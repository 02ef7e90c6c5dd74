// The workspace document: the viewer's one document. It owns everything a workspace holds (the
// received messages, the global selectors, the queries, the server connections, the message
// keys with their descriptions, the server configurations), decides when the workspace counts
// as modified, asks the save-and-close questions in the viewer's way (end of session, unattended
// mode, query windows with unsaved queries or deleted messages), hands newly received messages
// to the open query windows and carries the document-level commands.
//
// A path ending in ".lxw" (case-sensitive) opens as a workspace file (LXDocFile.cpp); any other
// path is read as an archive (LXDocArchive.cpp). Use on the UI thread only.
//
// Invariants: m_alxsKeys and m_alxsDescriptions have the same count; connections are
// disconnected before the document empties or is destroyed (the close paths call
// CloseConnections first), and destroying a connection never closes a socket.
#pragma once

#include "core/LXArray.h"
#include "core/LogMsg.h"
#include "core/Selector.h"
#include "core/ServerConfig.h"
#include "platform/qt/Document.h"

#include <QString>

#include <vector>

// The viewer's private notice to the main window: received messages were lost for want of
// memory (wParam and lParam 0).
inline constexpr UINT WM_LX_MESSAGES_LOST = 0x8002;

class CLXConnection;
class CLXFrame;
class CLXQuery;
class CMDIChildWnd;
class CXFile;
class CXStream;

class CLXDoc : public CDocument {
public:
    CLXDoc();
    ~CLXDoc() override;

    // The data model.
    CLXRefArray<CLogMsg> m_aplmMessages;        // every message, in order of arrival
    CLXRefArray<CSelector> m_aSelectors;        // the global selectors every filter indexes
    CLXPtrArray<CLXQuery> m_aQueries;           // owned
    CLXPtrArray<CLXConnection> m_aConnections;  // owned
    CLXStringArray m_alxsKeys;                  // message keys sent with every subscription
    CLXStringArray m_alxsDescriptions;          // one per key, same order
    CLXPtrArray<CServerConfig> m_aConfigs;      // owned
    BOOL m_bEndSession = FALSE;                 // the session is ending (set by the main frame)
    BOOL m_bAppClosing = FALSE;                 // the workspace is being closed

    // The framework's document steps.
    BOOL IsModified() override;
    void SetModifiedFlag(BOOL bModified = TRUE) override;
    // Updates the frame counts and titles only: the workspace stays open without any window.
    // (A document whose opening failed goes when the template destroys its first window.)
    void OnChangedViewList() override;
    // Queries, connections, keys and descriptions, messages and selectors, configurations.
    void DeleteContents() override;
    // The framework's new document, then the default connection.
    BOOL OnNewDocument() override;
    // ".lxw" (case-sensitive, at least four characters): OpenWorkspace; else OpenArchive.
    BOOL OnOpenDocument(const QString& strPathName) override;
    // Writes the workspace file (LXDocFile.cpp).
    BOOL OnSaveDocument(const QString& strPathName) override;
    // The main frame's default menu back, its title updated, then the framework's close.
    void OnCloseDocument() override;
    // Always TRUE: closing one query window never asks about the workspace.
    BOOL CanCloseFrame(CMDIChildWnd* pFrame) override;
    BOOL SaveModified() override;
    BOOL DoSave(const QString& strPathName, BOOL bReplace = TRUE) override;
    // File Close: CloseConnections, then m_bAppClosing and the framework's close.
    void OnFileClose() override;

    // The connection "Local" to the application's last-known-good address and port; nothing
    // when no such port is known. Not marked modified.
    void AddDefaultConnection();
    // Appends raplm (not empty) to the workspace and hands it to the open query windows other
    // than pExceptFrame whose query refreshes automatically (every window with bAll). A memory
    // failure is swallowed; the main frame is told that messages were lost.
    void AddMessages(const CLXRefArray<CLogMsg>& raplm, CLXFrame* pExceptFrame, BOOL bAll);
    // The query windows other than pExceptFrame show raplm deleted (or drop it, bRemove); the
    // workspace loses one element for each entry of raplm, as a multiset.
    void DeleteMessages(const CLXRefArray<CLogMsg>& raplm, CLXFrame* pExceptFrame, BOOL bRemove);
    // Disconnects every connected connection, keeping its re-connect mark. Always TRUE.
    BOOL CloseConnections();

    // The workspace file (LXDocFile.cpp). OpenWorkspace reads a ".lxw" file into the emptied
    // document and reports its failures. ReadWorkspace reads the open file's workspace record
    // (the path for messages; bAllowConvert: a 1.1 file may be converted, and an empty record
    // gets the default connection) and returns the file's
    // version; failures are thrown as record-file codes. ReadContent and WriteContent read and
    // write the record's body.
    BOOL OpenWorkspace(const QString& strPathName);
    ULONG ReadWorkspace(CXFile& file, const QString& strPathName, BOOL bAllowConvert);
    void ReadContent(CXStream& stream);
    void WriteContent(CXStream& stream);
    // The archive (".lxt" strings and ".lxa" messages of that name) read into this new, empty
    // document (LXDocArchive.cpp).
    BOOL OpenArchive(const QString& strPathName);

    // The workspace's name for a save: the file name's extension replaced by "lxw", or ".lxw"
    // appended to a file name without '.'; empty stays empty.
    static QString WorkspacePathFor(const QString& strPathName);

    // Message Keys...: the message-key dialog over the main window, for this workspace.
    void OnFileMessageKeys();

private:
    void OnEditDeleteAll();
    // The filter editor: the global selectors alone, or the active query's filter too.
    void OnFileSelectors();
    void OnFilter();
    // Configurations...: the configuration editor over the main window, for this workspace.
    void OnFileConfigurations();
    // Export...: the text export of a query window; enabled while one of this workspace's
    // query windows is active.
    void OnFileExport();
    // Import...: objects of another workspace file copied into this one (ImportSheet.h).
    void OnFileImport();
    void OnUpdateFileExport(CCmdUI* pCmdUI);
    // The status text of the main window.
    static void SetStatusText(UINT nID);
    // The open query windows in the order of m_aQueries (bLastFirst: the last query first).
    std::vector<CLXFrame*> GetQueryFrames(bool bLastFirst) const;
    // A failed or cancelled save while closing: the connections without a socket lose their
    // re-connect marks, and both flags are cleared.
    void EndCancelledClose();

    BOOL m_bOpenFailed = FALSE; // the opening or making failed: the template closes it
};
