// A window split into one or two panes stacked one above the other: the framework's dynamic
// splitter, on a QSplitter. The first pane is given when the splitter is made; SplitRow adds
// the second from a factory and DeleteRow takes it away again. A pane never gets smaller than
// the splitter's minimum height. Use on the UI thread.
#pragma once

#include <QSplitter>

#include <functional>

class CSplitterWnd : public QSplitter {
    Q_OBJECT

public:
    using PaneFactory = std::function<QWidget*()>;

    CSplitterWnd(int nMaxRows, int nMinPaneSize, QWidget* pParent = nullptr);

    // The first pane (the splitter takes it over).
    void SetFirstPane(QWidget* pPane);
    int GetRowCount() const { return count(); }
    int GetMaxRowCount() const { return m_nMaxRows; }
    // The pane of a row, nullptr for none.
    QWidget* GetPane(int nRow) const;
    // The row of a pane, -1 when it is none of them.
    int GetPaneRow(const QWidget* pPane) const;
    // A new last row from the factory, the panes sharing the height; FALSE at the maximum or
    // when the factory gives none.
    bool SplitRow(const PaneFactory& createPane);
    // Deletes the pane of the row (never the only one); FALSE when there is none to delete.
    bool DeleteRow(int nRow);

private:
    int m_nMaxRows;
    int m_nMinPaneSize;
};
