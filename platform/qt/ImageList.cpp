/*
 * Cuts bitmap strips into equally sized pixmaps and hands them out by index; the size set by
 * either Create must be there before Add accepts anything.
 */
#include "platform/qt/ImageList.h"

#include <QBitmap>

BOOL CImageList::Create(int cx, int cy, UINT /*nFlags*/, int /*nInitial*/, int /*nGrow*/)
{
    if (cx < 1 || cy < 1)
        return FALSE;
    m_images.clear();
    m_size = QSize(cx, cy);
    return TRUE;
}

BOOL CImageList::Create(const QPixmap& bitmap, int cx, int /*nGrow*/, const QColor& crMask)
{
    if (bitmap.isNull() || cx < 1)
        return FALSE;
    m_images.clear();
    m_size = QSize(cx, bitmap.height());
    return Add(bitmap, crMask) >= 0;
}

int CImageList::Add(const QPixmap& bitmap, const QColor& crMask)
{
    if (!IsValid() || bitmap.isNull())
        return -1;
    const int iFirst = GetImageCount();
    // Whole images only: a strip 50 wide with images 16 wide gives 3, and its last 2 columns are
    // dropped.
    const int nImages = bitmap.width() / m_size.width();
    for (int i = 0; i < nImages; ++i) {
        QPixmap image = bitmap.copy(i * m_size.width(), 0, m_size.width(), m_size.height());
        // An invalid colour means no masking.
        if (crMask.isValid())
            image.setMask(image.createMaskFromColor(crMask, Qt::MaskInColor));
        m_images.push_back(image);
    }
    // A strip narrower than one image adds nothing and gives -1, which the second Create reports
    // as FALSE.
    return nImages > 0 ? iFirst : -1;
}

void CImageList::DeleteImageList()
{
    m_images.clear();
    m_size = QSize();
}

QPixmap CImageList::GetImage(int nImage) const
{
    if (nImage < 0 || nImage >= GetImageCount())
        return {};
    return m_images[nImage];
}
