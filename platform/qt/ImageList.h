// The framework's image list: images of one size, by index, each with the parts of one colour
// (the mask colour) transparent. A list-view control draws its state images from one.
// UI thread only.
#pragma once

#include "platform/base/WinTypes.h"

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QVector>

class CImageList {
public:
    CImageList() = default;

    // An empty list of images cx by cy (nInitial and nGrow are the framework's storage hints).
    // FALSE for a size below 1.
    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    // A strip of images cx wide (the strip's height is theirs), cut from bitmap, with the
    // pixels of crMask transparent. FALSE for an empty bitmap or a width below 1.
    BOOL Create(const QPixmap& bitmap, int cx, int nGrow, const QColor& crMask);
    // Adds the images of a strip as wide as a multiple of the image width, crMask transparent;
    // the index of the first, -1 when the list has no size or the bitmap is empty.
    int Add(const QPixmap& bitmap, const QColor& crMask);
    // Drops every image and the size.
    void DeleteImageList();

    BOOL IsValid() const { return m_size.isValid() && !m_size.isEmpty(); }
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    QSize GetImageSize() const { return m_size; }
    // Image nImage; a null pixmap for an index out of range.
    QPixmap GetImage(int nImage) const;

private:
    QSize m_size;
    QVector<QPixmap> m_images;
};
