#include "platform/qt/SplitterWnd.h"

CSplitterWnd::CSplitterWnd(int nMaxRows, int nMinPaneSize, QWidget* pParent)
    : QSplitter(Qt::Vertical, pParent), m_nMaxRows(nMaxRows), m_nMinPaneSize(nMinPaneSize)
{
}

void CSplitterWnd::SetFirstPane(QWidget* pPane) { insertWidget(0, pPane); }
QWidget* CSplitterWnd::GetPane(int nRow) const { return nRow >= 0 && nRow < count() ? widget(nRow) : nullptr; }
int CSplitterWnd::GetPaneRow(const QWidget* pPane) const { return indexOf(const_cast<QWidget*>(pPane)); }
bool CSplitterWnd::SplitRow(const PaneFactory&) { return false; }
bool CSplitterWnd::DeleteRow(int) { return false; }
