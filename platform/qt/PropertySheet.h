// A modal property sheet: a dialog of pages (CPropertyPage) under a tab bar, with OK and Cancel
// and no other buttons (no Apply, no Help).
//
// The page shown first is the one given to the constructor or to SetActivePage before the
// sheet runs; it is initialised when the sheet is, the others when first activated. The user
// switches pages with a click on a tab, Ctrl+Tab / Ctrl+Shift+Tab, Ctrl+PgDn / Ctrl+PgUp (all
// wrapping around) and Alt with the mnemonic letter of a page's title; every switch, and
// SetActivePage, first asks the page being left (OnKillActive): a page that refuses keeps the
// user on it, with its tab. OK asks the active page's OnKillActive, then runs OnOK of every
// initialised page and ends the sheet with IDOK; Cancel (Esc) runs their OnCancel and ends it
// with IDCANCEL.
//
// A derived sheet takes keys before the sheet's own handling by overriding PreTranslateMessage
// and calling the sheet's for the keys it leaves.
#pragma once

#include "platform/qt/LXDialog.h"

class CPropertyPage;
class CTabPageHost;
class QDialogButtonBox;
class QPushButton;
class QTabBar;

class CPropertySheet : public CLXDialog {
    Q_OBJECT

public:
    explicit CPropertySheet(const QString& strCaption = {}, QWidget* pParent = nullptr, UINT iSelectPage = 0);

    // Appends a page (its tab text is the page's title); the sheet becomes its parent.
    void AddPage(CPropertyPage* pPage);
    int GetPageCount() const;
    CPropertyPage* GetPage(int nPage) const;
    // The index of pPage, -1 when it is not one of the sheet's pages.
    int GetPageIndex(const CPropertyPage* pPage) const;
    int GetActiveIndex() const;
    CPropertyPage* GetActivePage() const;
    // Makes page nPage active, through the active page's OnKillActive once the sheet runs;
    // before that it names the page shown first. FALSE when the page stays as it was.
    BOOL SetActivePage(int nPage);
    BOOL SetActivePage(CPropertyPage* pPage);

    void SetTitle(const QString& strCaption) { setWindowTitle(strCaption); }
    QTabBar* GetTabControl() const;
    QPushButton* GetOKButton() const;
    QPushButton* GetCancelButton() const;

protected:
    // Initialises and activates the first page.
    void OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // The sheet's keys: Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn, Ctrl+PgUp and Alt+a title's
    // mnemonic switch pages (consumed also when the page being left refuses).
    BOOL PreTranslateMessage(QKeyEvent* pMsg) override;

private:
    // The switch from page iFrom to iTo: the leaving page's veto, then the new page's first
    // initialisation and activation. TRUE when the new page may be shown.
    BOOL ChangePage(int iFrom, int iTo);

    CTabPageHost* m_pTabs;
    QDialogButtonBox* m_pButtons;
    int m_iStartPage;
    bool m_bStarted = false;
};
