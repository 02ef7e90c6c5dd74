#include "platform/qt/ReportItemDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace {

// Room left and right of a cell's text and decoration.
constexpr int kMargin = 3;

} // namespace

void CReportItemDelegate::paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* pWidget = opt.widget;
    QStyle* pStyle = pWidget ? pWidget->style() : QApplication::style();

    // The background (selection, alternate rows) and the focus frame as the style has them,
    // without its text and decoration.
    const QString strText = opt.text;
    const QIcon icon = opt.icon;
    const bool bDecoration = (opt.features & QStyleOptionViewItem::HasDecoration) != 0;
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    pStyle->drawControl(QStyle::CE_ItemViewItem, &opt, pPainter, pWidget);

    QRect rcText = opt.rect.adjusted(kMargin, 0, -kMargin, 0);
    if (bDecoration && !icon.isNull()) {
        // A pixmap's own size (the option has it), at the left, centred in the row's height.
        const QSize size = opt.decorationSize;
        const QRect rcIcon(QPoint(opt.rect.left() + 1, opt.rect.top() + (opt.rect.height() - size.height()) / 2), size);
        icon.paint(pPainter, rcIcon);
        rcText.setLeft(rcIcon.right() + 1 + kMargin);
    }
    if (strText.isEmpty() || rcText.width() <= 0)
        return;
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    pPainter->save();
    pPainter->setFont(opt.font);
    pPainter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                     : QPalette::Text));
    const QString strShown = opt.fontMetrics.horizontalAdvance(strText) <= rcText.width()
                                 ? strText
                                 : opt.fontMetrics.elidedText(strText, Qt::ElideRight, rcText.width());
    pPainter->drawText(rcText, static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), strShown);
    pPainter->restore();
}
