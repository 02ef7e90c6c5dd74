/*
 * Keeps no pane list of its own: rows are the QSplitter's child widgets in order, so row numbers
 * and counts follow whatever the splitter holds.
 */
#include "platform/qt/SplitterWnd.h"

CSplitterWnd::CSplitterWnd(int nMaxRows, int nMinPaneSize, QWidget* pParent)
    : QSplitter(Qt::Vertical, pParent), m_nMaxRows(nMaxRows), m_nMinPaneSize(nMinPaneSize)
{
    setChildrenCollapsible(false);
}

void CSplitterWnd::SetFirstPane(QWidget* pPane)
{
    pPane->setMinimumSize(m_nMinPaneSize, m_nMinPaneSize);
    insertWidget(0, pPane);
}

QWidget* CSplitterWnd::GetPane(int nRow) const
{
    return nRow >= 0 && nRow < count() ? widget(nRow) : nullptr;
}

int CSplitterWnd::GetPaneRow(const QWidget* pPane) const
{
    for (int i = 0; i < count(); i++) {
        if (widget(i) == pPane)
            return i;
    }
    return -1;
}

bool CSplitterWnd::SplitRow(const PaneFactory& createPane)
{
    if (count() >= m_nMaxRows || !createPane)
        return false;
    QWidget* pPane = createPane();
    if (pPane == nullptr)
        return false;
    pPane->setMinimumSize(m_nMinPaneSize, m_nMinPaneSize);
    // The splitter becomes the pane's parent, and count() below already includes it.
    addWidget(pPane);
    // The panes share the height.
    const int nHeight = std::max(height(), count() * m_nMinPaneSize);
    QList<int> aSizes;
    // Equal shares by whole division: a height of 301 with two panes asks for 150 each, and
    // QSplitter spreads the odd pixel itself.
    for (int i = 0; i < count(); i++)
        aSizes.append(nHeight / count());
    setSizes(aSizes);
    return true;
}

bool CSplitterWnd::DeleteRow(int nRow)
{
    if (count() <= 1 || nRow < 0 || nRow >= count())
        return false;
    // Destroying the child also takes it out of the splitter, so later rows move up by one.
    delete widget(nRow);
    return true;
}
