// The base of the filter editor's tab pages (General, Text Fields, Date/Time): a dialog
// template shown as a child of the editor (CFilterDlg) on its tab control. The pages reach the
// selector being edited with m_pDlg->m_list.Current() (nullptr: none) and exchange its criteria
// in their DoDataExchange, which the editor calls in both directions (UpdateData) whenever the
// current selector changes, a tab is left, New, Copy or OK runs.
//
// The editor drives the pages: OnInitPage once, right after the editor made them and before
// any exchange (the page's own OnInitDialog loads nothing); SetTabFocus when the page's tab
// has been chosen, for the control that takes the focus then. Keys reach the editor first (its
// HandleTabKeys: Ctrl+Tab and Alt+G/T/D), then the page of the selected tab (PreTranslateKey).
#pragma once

#include "platform/qt/LXDialog.h"

class CFilterDlg;

class CFilterPage : public CLXDialog {
    Q_OBJECT

public:
    explicit CFilterPage(CFilterDlg* pDlg);

    // Once, after the editor made the pages: lists set up, rows filled. The base does nothing.
    virtual void OnInitPage();
    // The tab of the page has been chosen while there is a current selector: the focus goes to
    // the page's first control (the base), or to the one the page names.
    virtual void SetTabFocus();
    // A key press for a control of the page that the editor left; TRUE when the page took it.
    BOOL PreTranslateKey(QKeyEvent* pMsg) { return PreTranslateMessage(pMsg); }

    // Shown and hidden as a child widget: none of a dialog's window steps (its activation, the
    // focus handed back on hiding).
    void setVisible(bool bVisible) override;

    CFilterDlg* m_pDlg;

protected:
    // The editor loads the page's fields itself: nothing happens at the first show.
    void OnInitDialog() override;
    // Keys that no control took go on to the editor (Enter is its OK, Esc its Cancel).
    void keyPressEvent(QKeyEvent* pEvent) override;
};
