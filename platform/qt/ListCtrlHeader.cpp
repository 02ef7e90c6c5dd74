/*
 * Splits the painting of sections between the base class and the control: paintSection looks the
 * section up in the set that SetOwnerDraw keeps and passes owner-drawn ones to OnDrawHeaderItem.
 */
#include "platform/qt/ListCtrlHeader.h"

#include "platform/qt/ListCtrl.h"

#include <QPainter>

CListCtrlHeader::CListCtrlHeader(CListCtrl* pList)
    : QHeaderView(Qt::Horizontal, pList)
    , m_pList(pList)
{
}

void CListCtrlHeader::SetOwnerDraw(int nSection, bool bOwnerDraw)
{
    if (bOwnerDraw)
        m_ownerDrawn.insert(nSection);
    else
        m_ownerDrawn.remove(nSection);
    viewport()->update();
}

int CListCtrlHeader::HeadingWidth(int nSection) const
{
    if (nSection < 0 || nSection >= count())
        return 0;
    return sectionSizeFromContents(nSection).width();
}

void CListCtrlHeader::paintSection(QPainter* pPainter, const QRect& rect, int nSection) const
{
    if (!IsOwnerDraw(nSection)) {
        QHeaderView::paintSection(pPainter, rect, nSection);
        return;
    }
    // Whatever pen, font or clipping OnDrawHeaderItem sets is undone before returning.
    pPainter->save();
    m_pList->OnDrawHeaderItem(pPainter, rect, nSection);
    pPainter->restore();
}
