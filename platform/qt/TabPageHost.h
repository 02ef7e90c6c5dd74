// A tab control with its child pages: a tab bar over a stack in which the page of the selected
// tab is shown. Every change of the selected tab (a click on a tab, the arrow keys or the wheel
// on the tab bar, a tab's mnemonic, SetCurSel, the keys a dialog maps to it) first asks the
// changing handler, which may veto it: the tab and the page then stay as they were. After a
// change the focus moves into the new page (to its first control in the tab order), unless it
// is on the tab bar, and the change handler runs.
//
// A plain dialog with a tab control holds one of these and maps its keys (Ctrl+Tab, its
// Alt+letters) in its PreTranslateMessage; the property sheet is built on it.
#pragma once

#include "platform/base/WinTypes.h"

#include <QWidget>

#include <functional>
#include <span>

class QKeyEvent;
class QStackedWidget;
class QTabBar;

class CTabPageHost : public QWidget {
    Q_OBJECT

public:
    // Before a change from tab iFrom to iTo: TRUE lets it go on, FALSE vetoes it.
    using SELCHANGING = std::function<BOOL(int iFrom, int iTo)>;
    // After the change to tab iTo.
    using SELCHANGE = std::function<void(int iTo)>;

    explicit CTabPageHost(QWidget* pParent = nullptr);

    // Appends a page with its tab text (a mnemonic marked by '&'); the host becomes the page's
    // parent. The first page added is selected. The page's index.
    int AddPage(QWidget* pPage, const QString& strTitle);
    int GetPageCount() const;
    QWidget* GetPage(int iTab) const;
    int GetCurSel() const { return m_iCurrent; }
    QTabBar* GetTabBar() const { return m_pTabBar; }

    void SetSelChanging(SELCHANGING handler) { m_selChanging = std::move(handler); }
    void SetSelChange(SELCHANGE handler) { m_selChange = std::move(handler); }

    // Selects tab iTab: the changing handler is asked first when bAskVeto is TRUE. FALSE when
    // the index is out of range, the change was vetoed, or another change is under way.
    BOOL SetCurSel(int iTab, BOOL bAskVeto = TRUE);
    // The tab nDelta places on from the selected one, wrapping around (-1 the previous).
    BOOL SelectNext(int nDelta);

    // Ctrl+Tab (the next tab) and Ctrl+Shift+Tab (the previous one), wrapping: TRUE when the
    // key was one of them (vetoed or not).
    BOOL HandleCtrlTab(const QKeyEvent* pKey);
    // Alt alone with the letter aKeys[i] selects tab i (a key code of Qt's): TRUE when the key
    // was one of them (vetoed or not).
    BOOL HandleAltKeys(const QKeyEvent* pKey, std::span<const int> aKeys);
    // Ctrl+PgDn (the next tab) and Ctrl+PgUp (the previous one), wrapping: the same.
    BOOL HandleCtrlPage(const QKeyEvent* pKey);
    // The tab whose text's mnemonic is the letter pressed with Alt (Shift allowed, Ctrl not),
    // searching on from the selected tab; -1 when the key is no such mnemonic.
    int FindMnemonic(const QKeyEvent* pKey) const;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void OnTabBarChanged(int iTab);

    QTabBar* m_pTabBar;
    QStackedWidget* m_pStack;
    int m_iCurrent = -1;
    bool m_bChanging = false;
    SELCHANGING m_selChanging;
    SELCHANGE m_selChange;
};
