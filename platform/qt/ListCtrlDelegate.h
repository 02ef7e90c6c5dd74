// How a list-view control (CListCtrl) draws and lays out its cells: the state image before the
// text of column 0, drawn as it is (never tinted for the selection), and the selection shown
// only while the control has the focus unless its style always shows it. Part of CListCtrl.
#pragma once

#include <QStyledItemDelegate>

class CListCtrl;

class CListCtrlDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit CListCtrlDelegate(CListCtrl* pList);

    void paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The cell's option as it is painted.
    QStyleOptionViewItem CellOption(const QModelIndex& index) const;
    // The rectangles of the cell's state image and text, in the view's coordinates.
    QRect StateImageRect(const QModelIndex& index) const;
    QRect TextRect(const QModelIndex& index) const;

private:
    CListCtrl* m_pList;
};
