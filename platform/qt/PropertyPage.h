// One page of a property sheet (CPropertySheet) or of a dialog's tab control (CTabPageHost): a
// child widget with its own controls, its own exchange of fields and its own initialisation.
// The page is initialised once, when it is first activated or shown (OnInitDialog: the fields
// are loaded). Leaving it asks OnKillActive, which saves and validates its fields and may keep
// the user on the page; coming back to it reloads them (OnSetActive). The sheet's OK and
// Cancel reach every page that has been initialised (OnOK, OnCancel).
#pragma once

#include "platform/base/WinTypes.h"

#include <QString>
#include <QWidget>

class CDataExchange;

class CPropertyPage : public QWidget {
    Q_OBJECT

public:
    // strTitle is the page's tab text, its mnemonic marked by '&' ("&General").
    explicit CPropertyPage(const QString& strTitle = {}, QWidget* pParent = nullptr);

    const QString& GetTitle() const { return m_strTitle; }

    // One exchange of the page's fields (TRUE: save and validate; FALSE: load); FALSE when it
    // failed (its one box has been shown and its field focused).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    // Runs OnInitDialog the first time; then nothing.
    void EnsureInitialized();
    BOOL IsInitialized() const { return m_bInitialized; }

    // The page becomes the active one: the base reloads the fields, except at the first
    // activation (OnInitDialog has just loaded them). FALSE keeps the sheet on the page it
    // was leaving (the sheet's first page is shown whatever it answers).
    virtual BOOL OnSetActive();
    // The page is about to be left (another page, OK): the base saves and validates the fields;
    // FALSE keeps the user on the page.
    virtual BOOL OnKillActive();
    // The sheet is closing with OK, after the active page's OnKillActive; the base does nothing.
    virtual void OnOK();
    // The sheet is closing with Cancel; the base does nothing.
    virtual void OnCancel();

protected:
    // The page's exchange of its fields; the base exchanges nothing.
    virtual void DoDataExchange(CDataExchange* pDX);
    // The first activation or show: loads the fields.
    virtual void OnInitDialog();

    void showEvent(QShowEvent* pEvent) override;

private:
    QString m_strTitle;
    bool m_bInitialized = false;
    bool m_bFirstSetActive = true;
};
