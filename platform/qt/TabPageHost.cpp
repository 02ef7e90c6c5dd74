/*
 * Keeps a tab bar and a page stack on the same index, with m_iCurrent as the record of the
 * selected tab. Key handlers, clicks and the bar's own changes lead to SetCurSel, which asks the
 * veto handler, moves both widgets, places the focus and reports the change. The tab bar's signals
 * are blocked while this code moves it, so OnTabBarChanged hears of the changes the bar made by
 * itself. Indexes match because AddPage appends to both widgets.
 */
#include "platform/qt/TabPageHost.h"

#include "platform/qt/TabOrder.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Leaves out flags such as KeypadModifier, so that a key on the keypad compares equal to its twin.
constexpr Qt::KeyboardModifiers kModifierMask =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// The mnemonic letter of a text ("&General": 'G'; "&&" is a literal '&'), upper case; a null
// character when there is none.
QChar MnemonicOf(const QString& strText)
{
    // Stops one short of the end, so a lone '&' there marks nothing. "A&&B&Cd" gives 'C'.
    for (qsizetype i = 0; i + 1 < strText.size(); ++i) {
        if (strText[i] != u'&')
            continue;
        if (strText[i + 1] != u'&')
            return strText[i + 1].toUpper();
        // Skips the second '&' of the pair, which would otherwise mark the character after it.
        ++i;
    }
    return {};
}

} // namespace

CTabPageHost::CTabPageHost(QWidget* pParent)
    : QWidget(pParent)
    , m_pTabBar(new QTabBar(this))
    , m_pStack(new QStackedWidget(this))
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    pLayout->addWidget(m_pTabBar);
    pLayout->addWidget(m_pStack, 1);
    m_pTabBar->setDrawBase(true);
    m_pTabBar->setExpanding(false);
    m_pStack->setFrameShape(QFrame::StyledPanel);
    // The filter sees a mouse press before the tab bar acts on it.
    m_pTabBar->installEventFilter(this);
    connect(m_pTabBar, &QTabBar::currentChanged, this, &CTabPageHost::OnTabBarChanged);
}

int CTabPageHost::AddPage(QWidget* pPage, const QString& strTitle)
{
    int iTab = 0;
    {
        const QSignalBlocker blocker(m_pTabBar); // the first tab selects itself
        iTab = m_pTabBar->addTab(strTitle);
    }
    m_pStack->addWidget(pPage);
    // The first page is selected directly: no handler runs and the focus stays put.
    if (m_iCurrent < 0) {
        m_iCurrent = iTab;
        m_pStack->setCurrentIndex(iTab);
    }
    return iTab;
}

int CTabPageHost::GetPageCount() const
{
    return m_pTabBar->count();
}

QWidget* CTabPageHost::GetPage(int iTab) const
{
    return m_pStack->widget(iTab);
}

BOOL CTabPageHost::SetCurSel(int iTab, BOOL bAskVeto)
{
    // m_bChanging is set while the veto handler runs, so a nested call is refused even for the
    // current tab.
    if (iTab < 0 || iTab >= GetPageCount() || m_bChanging)
        return FALSE;
    if (iTab == m_iCurrent)
        return TRUE;
    if (bAskVeto && m_selChanging) {
        m_bChanging = true; // a change asked for while the handler's box is up is refused
        const BOOL bGoOn = m_selChanging(m_iCurrent, iTab);
        m_bChanging = false;
        if (!bGoOn)
            return FALSE;
    }
    // Read before the stack switches, since hiding the page that holds the focus makes Qt move it
    // elsewhere.
    const bool bTabBarFocused = m_pTabBar->hasFocus();
    m_iCurrent = iTab;
    {
        const QSignalBlocker blocker(m_pTabBar);
        m_pTabBar->setCurrentIndex(iTab);
    }
    // Must come before the search for a first control, because CanTakeFocus turns down controls on
    // a hidden page.
    m_pStack->setCurrentIndex(iTab);
    if (!bTabBarFocused) {
        if (QWidget* pFirst = CTabOrder::FirstIn(m_pStack->widget(iTab)))
            pFirst->setFocus(Qt::TabFocusReason);
        else if (CTabOrder::CanTakeFocus(m_pTabBar))
            m_pTabBar->setFocus(Qt::TabFocusReason);
    }
    // Bar, stack and m_iCurrent agree by now and m_bChanging is clear, so the handler can itself
    // select a tab.
    if (m_selChange)
        m_selChange(iTab);
    return TRUE;
}

BOOL CTabPageHost::SelectNext(int nDelta)
{
    const int nCount = GetPageCount();
    if (nCount == 0)
        return FALSE;
    const int iFrom = m_iCurrent < 0 ? 0 : m_iCurrent;
    // Adding nCount keeps the result from going negative: with 3 tabs, one back from tab 0 is (-1
    // % 3 + 3) % 3 = 2.
    return SetCurSel(((iFrom + nDelta) % nCount + nCount) % nCount);
}

BOOL CTabPageHost::HandleCtrlTab(const QKeyEvent* pKey)
{
    const Qt::KeyboardModifiers modifiers = pKey->modifiers() & kModifierMask;
    // Qt reports Shift+Tab as Key_Backtab, so both key codes are accepted, and either Backtab or
    // Shift means backwards.
    if ((pKey->key() != Qt::Key_Tab && pKey->key() != Qt::Key_Backtab) ||
        (modifiers & ~Qt::ShiftModifier) != Qt::ControlModifier)
        return FALSE;
    SelectNext(pKey->key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier) ? -1 : 1);
    return TRUE;
}

BOOL CTabPageHost::HandleAltKeys(const QKeyEvent* pKey, std::span<const int> aKeys)
{
    if ((pKey->modifiers() & kModifierMask) != Qt::AltModifier)
        return FALSE;
    for (size_t i = 0; i < aKeys.size(); ++i) {
        if (pKey->key() == aKeys[i]) {
            // The result is dropped: the key counts as handled even if there is no page i or the
            // change was vetoed.
            SetCurSel(static_cast<int>(i));
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CTabPageHost::HandleCtrlPage(const QKeyEvent* pKey)
{
    if ((pKey->key() != Qt::Key_PageDown && pKey->key() != Qt::Key_PageUp) ||
        (pKey->modifiers() & kModifierMask) != Qt::ControlModifier)
        return FALSE;
    SelectNext(pKey->key() == Qt::Key_PageUp ? -1 : 1);
    return TRUE;
}

int CTabPageHost::FindMnemonic(const QKeyEvent* pKey) const
{
    const Qt::KeyboardModifiers modifiers = pKey->modifiers() & kModifierMask;
    // Qt's codes for keys without a character lie above 0xFFFF and would not fit the char16_t
    // below.
    if ((modifiers & ~Qt::ShiftModifier) != Qt::AltModifier || pKey->key() <= 0 || pKey->key() > 0xFFFF)
        return -1;
    const QChar chKey = QChar(static_cast<char16_t>(pKey->key())).toUpper();
    if (!chKey.isLetterOrNumber())
        return -1;
    const int nCount = GetPageCount();
    // Starts after the selected tab and ends on it: with 3 tabs and tab 1 selected, the order is
    // 2, 0, 1. With no tabs the loop does not run, so nothing is divided by zero.
    for (int i = 1; i <= nCount; ++i) {
        const int iTab = (m_iCurrent + i) % nCount; // a mnemonic shared by tabs goes round them
        if (MnemonicOf(m_pTabBar->tabText(iTab)) == chKey)
            return iTab;
    }
    return -1;
}

// A click on another tab asks before the tab bar changes.
bool CTabPageHost::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_pTabBar && pEvent->type() == QEvent::MouseButtonPress) {
        auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        const int iTab = m_pTabBar->tabAt(pMouse->position().toPoint());
        if (pMouse->button() == Qt::LeftButton && iTab >= 0 && iTab != m_iCurrent) {
            SetCurSel(iTab);
            // Swallows the press whether or not the change went through, so the bar cannot select
            // the tab by itself after a veto.
            return true;
        }
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

// The tab bar changed by itself (its arrow keys, the wheel, a tab's mnemonic): the change is
// taken back and asked for as any other.
void CTabPageHost::OnTabBarChanged(int iTab)
{
    {
        const QSignalBlocker blocker(m_pTabBar);
        // Back to the old tab first, so that a veto in SetCurSel leaves nothing to undo.
        m_pTabBar->setCurrentIndex(m_iCurrent);
    }
    SetCurSel(iTab);
}
