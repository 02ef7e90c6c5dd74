/*
 * Lays out and paints a cell from one kind of style option, so that the rectangles StateImageRect
 * and TextRect report match what paint draws. CellOption builds that option outside a paint pass,
 * while paint starts from the one the view hands it. Both let initStyleOption fill in the index's
 * text and image.
 */
#include "platform/qt/ListCtrlDelegate.h"

#include "platform/qt/ListCtrl.h"

#include <QPainter>
#include <QStyle>

CListCtrlDelegate::CListCtrlDelegate(CListCtrl* pList)
    : QStyledItemDelegate(pList)
    , m_pList(pList)
{
}

QStyleOptionViewItem CListCtrlDelegate::CellOption(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    m_pList->initViewItemOption(&option);
    // The cell's rectangle must be in the option before the style is asked, because the image and
    // text rectangles are measured inside it.
    option.rect = m_pList->visualRect(index);
    initStyleOption(&option, index);
    return option;
}

QRect CListCtrlDelegate::StateImageRect(const QModelIndex& index) const
{
    const QStyleOptionViewItem option = CellOption(index);
    if ((option.features & QStyleOptionViewItem::HasDecoration) == 0)
        return {};
    QStyle* pStyle = option.widget != nullptr ? option.widget->style() : m_pList->style();
    return pStyle->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, option.widget);
}

QRect CListCtrlDelegate::TextRect(const QModelIndex& index) const
{
    const QStyleOptionViewItem option = CellOption(index);
    QStyle* pStyle = option.widget != nullptr ? option.widget->style() : m_pList->style();
    return pStyle->subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget);
}

void CListCtrlDelegate::paint(QPainter* pPainter, const QStyleOptionViewItem& optionIn, const QModelIndex& index) const
{
    QStyleOptionViewItem option = optionIn;
    initStyleOption(&option, index);
    // Only this copy loses the flag; the selection itself stays and shows again once the focus
    // returns.
    if ((m_pList->GetStyle() & LVS_SHOWSELALWAYS) == 0 && !m_pList->hasFocus())
        option.state &= ~QStyle::State_Selected;
    // The state image keeps its room but is drawn here, untinted.
    QPixmap image;
    QRect rcImage;
    if ((option.features & QStyleOptionViewItem::HasDecoration) != 0) {
        QStyle* pStyle = option.widget != nullptr ? option.widget->style() : m_pList->style();
        // Measured while the icon is still set. Clearing only the icon leaves HasDecoration and
        // the decoration size in place, so the text does not move into the image's room.
        rcImage = pStyle->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, option.widget);
        image = index.data(Qt::DecorationRole).value<QPixmap>();
        option.icon = QIcon();
    }
    QStyle* pStyle = option.widget != nullptr ? option.widget->style() : m_pList->style();
    pStyle->drawControl(QStyle::CE_ItemViewItem, &option, pPainter, option.widget);
    if (!image.isNull())
        pPainter->drawPixmap(rcImage.topLeft(), image);
}
