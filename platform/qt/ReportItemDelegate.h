// How a report list draws its cells: a cell's background and focus frame as the style draws
// them, its decoration at the left, and its text on one line, cut with "..." at the right when
// it does not fit. The style's own item drawing lays every cell's text out anew at each paint
// (with word-wrap and rich-text cases a list of plain one-line cells never has), which made a
// full repaint of a large list a matter of tens of milliseconds. Use on the UI thread.
#pragma once

#include <QStyledItemDelegate>

class CReportItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit CReportItemDelegate(QObject* pParent = nullptr) : QStyledItemDelegate(pParent) {}

    void paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
