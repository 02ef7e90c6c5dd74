/*
 * Turns a list of indicator ids into a row of labels and keeps the id, style, width and text of
 * each in a pane record. SetIndicators builds records and labels together; the setters change a
 * record and hand it to ShowPane, which writes text, frame and width to the label. At command
 * update the bar walks its panes with one CStatusCmdUI, whose calls come back through SetPaneStyle
 * and SetPaneText.
 */
#include "platform/qt/StatusBar.h"

#include "platform/qt/CommandIds.h"
#include "platform/qt/FrameWnd.h"
#include "platform/qt/QtString.h"
#include "platform/qt/StatusCmdUI.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>

CStatusBar::CStatusBar(QWidget* pParent) : QStatusBar(pParent)
{
}

CStatusBar::~CStatusBar() = default;

BOOL CStatusBar::Create(CFrameWnd* pParentWnd)
{
    if (pParentWnd == nullptr)
        return FALSE;
    pParentWnd->setStatusBar(this);
    AttachToFrame(pParentWnd);
    return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount)
{
    std::vector<UINT> ids;
    // A null array or a count of zero or less becomes an empty list, which clears the bar and
    // still succeeds.
    if (lpIDArray != nullptr && nIDCount > 0)
        ids.assign(lpIDArray, lpIDArray + nIDCount);
    return SetIndicators(ids);
}

BOOL CStatusBar::SetIndicators(const std::vector<UINT>& ids)
{
    RemovePanes();
    // Filled before any label is made, so returning FALSE for a missing string leaves no stray
    // labels in the bar.
    std::vector<CPane> panes;
    for (UINT nID : ids) {
        CPane pane;
        pane.nID = nID;
        if (nID != ID_SEPARATOR) {
            pane.strText = LoadQString(nID);
            if (pane.strText.isEmpty())
                return FALSE;
        } else if (panes.empty()) {
            // Stretching is given to a separator in first place; a later one keeps the normal
            // style and, having no text, gets width 0.
            pane.nStyle = SBPS_NOBORDERS | SBPS_STRETCH;
        }
        panes.push_back(pane);
    }
    const QFontMetrics metrics(font());
    for (std::size_t i = 0; i < panes.size(); ++i) {
        CPane& pane = panes[i];
        pane.pLabel = new QLabel(this);
        pane.pLabel->setTextFormat(Qt::PlainText);
        pane.pLabel->setObjectName(QStringLiteral("pane%1").arg(pane.nID));
        if ((pane.nStyle & SBPS_STRETCH) != 0) {
            // A stretching label goes on the left, where QStatusBar's temporary messages may cover
            // it; the others are permanent widgets on the right.
            addWidget(pane.pLabel, 1);
        } else {
            pane.cxWidth = metrics.horizontalAdvance(pane.strText);
            addPermanentWidget(pane.pLabel);
        }
    }
    m_panes = std::move(panes);
    for (const CPane& pane : m_panes)
        ShowPane(pane);
    return TRUE;
}

// With repeated ids the first pane wins.
int CStatusBar::CommandToIndex(UINT nIDFind) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (m_panes[static_cast<std::size_t>(i)].nID == nIDFind)
            return i;
    }
    return -1;
}

UINT CStatusBar::GetItemID(int nIndex) const
{
    return IsValidIndex(nIndex) ? m_panes[static_cast<std::size_t>(nIndex)].nID : 0;
}

void CStatusBar::GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const
{
    // The outputs are written for a bad index too, so a caller need not set them beforehand.
    if (!IsValidIndex(nIndex)) {
        nID = 0;
        nStyle = 0;
        cxWidth = 0;
        return;
    }
    const CPane& pane = m_panes[static_cast<std::size_t>(nIndex)];
    nID = pane.nID;
    nStyle = pane.nStyle;
    cxWidth = pane.cxWidth;
}

void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth)
{
    if (!IsValidIndex(nIndex))
        return;
    CPane& pane = m_panes[static_cast<std::size_t>(nIndex)];
    // The text and the label's object name stay as they were; the new id counts for lookups and
    // the next command update.
    pane.nID = nID;
    // Whether the pane stretches is fixed by its place in the bar.
    pane.nStyle = (nStyle & ~SBPS_STRETCH) | (pane.nStyle & SBPS_STRETCH);
    pane.cxWidth = cxWidth < 0 ? 0 : cxWidth;
    ShowPane(pane);
}

UINT CStatusBar::GetPaneStyle(int nIndex) const
{
    return IsValidIndex(nIndex) ? m_panes[static_cast<std::size_t>(nIndex)].nStyle : 0;
}

void CStatusBar::SetPaneStyle(int nIndex, UINT nStyle)
{
    if (!IsValidIndex(nIndex))
        return;
    CPane& pane = m_panes[static_cast<std::size_t>(nIndex)];
    // For a stretching pane, a request for SBPS_POPOUT (0x0200) is stored as 0x08000200; for a
    // fixed pane, 0x08000200 is stored as 0x0200.
    const UINT nNewStyle = (nStyle & ~SBPS_STRETCH) | (pane.nStyle & SBPS_STRETCH);
    // Updates repeat often with the same result, so an unchanged style leaves the label alone.
    if (pane.nStyle == nNewStyle)
        return;
    pane.nStyle = nNewStyle;
    ShowPane(pane);
}

QString CStatusBar::GetPaneText(int nIndex) const
{
    return IsValidIndex(nIndex) ? m_panes[static_cast<std::size_t>(nIndex)].strText : QString();
}

BOOL CStatusBar::SetPaneText(int nIndex, const QString& strText)
{
    if (!IsValidIndex(nIndex))
        return FALSE;
    CPane& pane = m_panes[static_cast<std::size_t>(nIndex)];
    if (pane.strText == strText)
        return TRUE;
    // The width is not measured again: a text wider than the pane is cut off until SetPaneInfo
    // widens it.
    pane.strText = strText;
    ShowPane(pane);
    return TRUE;
}

QLabel* CStatusBar::GetPaneLabel(int nIndex) const
{
    return IsValidIndex(nIndex) ? m_panes[static_cast<std::size_t>(nIndex)].pLabel : nullptr;
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL)
{
    // Panes are never disabled for want of a handler: most show state, not commands.
    CStatusCmdUI state(this);
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    // m_nIndex tells the update object which pane to change, so it must be set before DoUpdate.
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = GetItemID(static_cast<int>(state.m_nIndex));
        if (state.m_nID != ID_SEPARATOR)
            state.DoUpdate(pTarget, FALSE);
    }
}

BOOL CStatusBar::IsBarVisible() const
{
    return isVisible();
}

UINT CStatusBar::GetBarId() const
{
    return AFX_IDW_STATUS_BAR;
}

void CStatusBar::RemovePanes()
{
    for (CPane& pane : m_panes) {
        // removeWidget takes the label out of the bar but does not destroy it, hence the delete.
        removeWidget(pane.pLabel);
        delete pane.pLabel;
    }
    m_panes.clear();
}

void CStatusBar::ShowPane(const CPane& pane)
{
    QLabel* pLabel = pane.pLabel;
    if (pLabel == nullptr)
        return;
    // Disabling blanks just the label; the record keeps the text, so enabling the pane brings it
    // back.
    pLabel->setText((pane.nStyle & SBPS_DISABLED) != 0 ? QString() : pane.strText);
    if ((pane.nStyle & SBPS_POPOUT) != 0)
        pLabel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    else
        pLabel->setFrameStyle(QFrame::NoFrame);
    if ((pane.nStyle & SBPS_STRETCH) == 0) {
        const QMargins margins = pLabel->contentsMargins();
        // The frame style is set first because frameWidth depends on it. With no margins and a
        // 1-pixel frame, a text width of 40 gives a label 42 wide.
        pLabel->setFixedWidth(pane.cxWidth + margins.left() + margins.right() + 2 * pLabel->margin() +
                              2 * pLabel->frameWidth());
    }
}
