// The base of the configuration editor's tab pages (General, Settings, Message Handlers,
// Forwarders): a dialog template shown as a child of the editor (CConfigDlg) on its tab
// control. Every page shows the same configuration, m_pDlg->Current() (nullptr: none), and
// exchanges its fields with it in its DoDataExchange, which the editor calls on every page in
// both directions (UpdateData) whenever the current configuration changes, and on New, Copy
// and Close; a page that is left is validated on its own. A page refuses its data the usual
// way (its one box, its field focused, pDX->Fail()).
//
// The editor drives the pages: OnInitPage once, right after it made them and before any
// exchange; SetTabFocus when the page's tab has been chosen. Keys reach the editor first (its
// HandleTabKeys), then the page of the selected tab (PreTranslateKey).
//
// What the editor asks of the work a page runs besides editing (the General page's uploads):
// HasUnfinishedWork before Close (5036 "Abort unfinished uploads?"), CancelBlockingCalls when
// it closes, and OnDeletingConfig before a configuration is deleted, so that nothing of the
// page stays tied to it (a later configuration may be made at the same address).
#pragma once

#include "platform/qt/LXDialog.h"

class CConfigDlg;
class CServerConfig;
class QKeyEvent;

class CConfigPage : public CLXDialog {
    Q_OBJECT

public:
    explicit CConfigPage(CConfigDlg* pDlg);

    // Once, after the editor made the pages: lists set up, rows filled. FALSE when the page
    // could not be set up: it has shown its box, and the editor ends with IDCANCEL. The base
    // does nothing.
    virtual BOOL OnInitPage();
    // The page's tab has been chosen while a configuration is current: the focus goes to the
    // page's first control (the base), or to the one the page names (an edit with its whole
    // text selected).
    virtual void SetTabFocus();
    // A key for the page's detail page (the handler and forwarder pages); TRUE when taken. The
    // base takes none.
    virtual BOOL HandleDetailTabKeys(QKeyEvent* pMsg);
    // TRUE while the page has work under way that Close would abort (uploads in progress).
    virtual BOOL HasUnfinishedWork() const;
    // The editor is closing: every blocking call the page's work is in is cancelled.
    virtual void CancelBlockingCalls();
    // pConfig is about to be removed from the workspace and destroyed: the page lets go of
    // everything tied to it (an upload keeps its state but belongs to no configuration then).
    virtual void OnDeletingConfig(const CServerConfig* pConfig);

    // A key press for a control of the page that the editor left; TRUE when the page took it.
    BOOL PreTranslateKey(QKeyEvent* pMsg) { return PreTranslateMessage(pMsg); }

    // Shown and hidden as a child widget: none of a dialog's window steps (its activation, the
    // focus handed back on hiding).
    void setVisible(bool bVisible) override;

    CConfigDlg* m_pDlg;

protected:
    // The editor loads the page's fields itself: nothing happens at the first show.
    void OnInitDialog() override;
    // Keys that no control took go on to the editor (Enter and Esc are its Close).
    void keyPressEvent(QKeyEvent* pEvent) override;
};
