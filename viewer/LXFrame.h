// The query window: the MDI child frame of one query of the workspace. It keeps the messages of
// its query (m_aplm) and the set of those shown as deleted, and takes part in the workspace's
// adding, deleting and restoring of messages and in its save and close questions. For now the
// window takes every message it is given, in the order given; its filter, sort order, splitter
// panes and commands are to come.
#pragma once

#include "core/LXArray.h"
#include "core/LogMsg.h"
#include "platform/qt/MDIChildWnd.h"

#include <unordered_map>

class CLXDoc;
class CLXQuery;

class CLXFrame : public CMDIChildWnd {
    Q_OBJECT

public:
    explicit CLXFrame(QWidget* pParent = nullptr);
    ~CLXFrame() override;

    // The query state: nothing to save (as created); changed and not saved in the workspace
    // (closing asks); saved in the workspace (its changes go with the workspace).
    enum { QUERY_STATE_NEW = 0, QUERY_STATE_CHANGED = 1, QUERY_STATE_SAVED = 2 };
    int m_nQueryState = QUERY_STATE_NEW;
    // The query shown in this window (the workspace owns it); nullptr until one is linked.
    CLXQuery* m_pQuery = nullptr;
    // The query's messages in display order, each holding a reference.
    CLXRefArray<CLogMsg> m_aplm;
    // The messages of m_aplm shown as deleted (value 1); no references: every operation that
    // drops a message from m_aplm drops it here.
    std::unordered_map<const CLogMsg*, WORD> m_mapDeleted;

    // The workspace document of this window, or nullptr.
    CLXDoc* GetWorkspace() const;

    // Appends the given messages (bNotify: bring the last into view; bAll: the document hands
    // them to every window, not only the automatically refreshed ones).
    void AddMessages(const CLXRefArray<CLogMsg>& raplm, BOOL bNotify, BOOL bAll);
    // Messages deleted in another window: shown as deleted here, or (bRemove, or a query that
    // deletes automatically) dropped from the window.
    void DeleteMessages(const CLXRefArray<CLogMsg>& raplm, BOOL bRemove);
    // Empties the window.
    void RemoveAllMessages();
    // Gives the deleted messages back to the workspace and to every window (this one too with
    // bAllWindows); nothing when none is deleted.
    void RestoreDeleted(BOOL bAllWindows);
    // Before the workspace is saved or closed: TRUE when it may go on. bAllowClose: a query
    // the user chose not to keep closes its window; bAskDeleted: deleted messages are asked
    // about (restore them, lose them, or cancel); bActivate: the window comes to the front
    // for its question.
    BOOL CanCloseQuery(BOOL bAllowClose, BOOL bAskDeleted, BOOL bActivate);
    // Some message of this window is shown as deleted.
    BOOL HasDeletedMessages() const { return m_mapDeleted.empty() ? FALSE : TRUE; }

protected:
    // Closing a query window closes that window only: the workspace stays open without any.
    void OnClose() override;
};
