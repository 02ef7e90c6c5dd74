// The viewer's one document template: the workspace document in query windows (CLXFrame) with
// their list views (CLXView). It keeps the program to one workspace at a time (every new or
// open request closes the open one first), reopens the query windows that were open when the
// workspace was saved (one new window "Query 1" for a workspace without queries), re-connects
// the connections that carry the re-connect mark, and makes query windows with a new, copied or
// reopened query. Its commands reach it through the workspace document: New Query, Copy Query,
// Queries..., Connections..., Close, Close All and the dynamic "Saved queries" and "Saved
// connections" items (the query or connection n of the workspace is the command
// ID_QUERY_SAVED_FIRST + n or ID_CONNECT_SAVED_FIRST + n, for the first sixteen).
//
// The workspace's selector list is the master selector list (g_pMasterSelectorArray) from the
// document's making on, for as long as it is open. Use on the UI thread.
#pragma once

#include "core/LXArray.h"
#include "platform/base/WinTypes.h"
#include "platform/qt/MultiDocTemplate.h"

#include <QString>

class CCmdUI;
class CLXConnection;
class CLXDoc;
class CLXFrame;
class CLXQuery;

// The number of items a dynamic menu lists at most, and the longest name it shows whole (a
// longer one is cut there and followed by "...").
inline constexpr ULONG LX_DYNAMIC_MENU_ITEMS = 16;
inline constexpr int LX_DYNAMIC_MENU_NAME_CHARS = 40;

class CLXDocTemplate : public CMultiDocTemplate {
public:
    CLXDocTemplate(UINT nIDResource, DocumentFactory createDocument, FrameFactory createFrame, ViewFactory createView);
    ~CLXDocTemplate() override;

    // A new (empty path) or opened workspace, after the open one was closed (a cancelled close:
    // "Operation cancelled." in the status bar, nothing opened, nullptr). The query windows of
    // the queries that were open come back in the saved state; a workspace without queries gets
    // one new query window. Failures are reported; nullptr then.
    CDocument* OpenDocumentFile(const QString& strPathName, BOOL bMakeVisible = TRUE) override;
    // A query window with a new query, or with a copy of pOther's query (the workspace is then
    // marked modified and the window's query counts as changed); the query is named
    // MakeUniqueQueryName and appended to the workspace's queries. Hidden; nullptr on failure
    // (the query is not kept).
    CMDIChildWnd* CreateNewFrame(CDocument* pDocument, CMDIChildWnd* pOther) override;
    // "Untitled Log", without a number.
    void SetDefaultTitle(CDocument* pDocument) override;
    // The workspace leaves the template; its selector list stops being the master list.
    void RemoveDocument(CDocument* pDocument) override;

    // The first "Query %d" from 1 up that no query of the workspace bears (compared exactly).
    static QString MakeUniqueQueryName(const CLXDoc* pDoc);
    // Shows the query's window: a minimised one is restored, another made active; a query
    // without a window gets one (its query saved in the workspace, the workspace marked
    // modified). FALSE when no window could be made ("Unable to create frame window.").
    BOOL ActivateQuery(CLXQuery* pQuery);

    // Fill the dynamic menus on the update of their placeholder item (paQueries or
    // paConnections nullptr: no workspace): the first sixteen names, "&1 " to "&f " before
    // each, '&' doubled, names cut after 40 characters; checked while the query's window is
    // open or the connection is connected. Nothing for a tool bar.
    static void BuildQueryMenu(const CLXPtrArray<CLXQuery>* paQueries, CCmdUI* pCmdUI);
    static void BuildConnectionMenu(const CLXPtrArray<CLXConnection>* paConnections, CCmdUI* pCmdUI);

    // The item text of element nIndex (0-15) named strName: "&" + its mnemonic + " " + the name
    // with '&' doubled and cut after 40 characters.
    static QString DynamicMenuText(ULONG nIndex, const QString& strName);

private:
    // The open workspace (the template's one document), or nullptr.
    CLXDoc* GetWorkspace() const;
    // A window for pQuery (created, linked both ways, loaded); nullptr on failure, the query
    // unlinked again.
    CLXFrame* CreateQueryFrame(CLXDoc* pDoc, CLXQuery* pQuery);

    void OnQueryNew();
    void OnWindowNew();
    void OnQueryQueries();
    void OnConnectConnections();
    void OnWindowClose();
    void OnWindowCloseAll();
    void OnQuerySaved(UINT nID);
    void OnConnectSaved(UINT nID);
};
