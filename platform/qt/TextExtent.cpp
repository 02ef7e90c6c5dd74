// The width of a text in the parent's font.
#include "platform/qt/TextExtent.h"

#include <QFontMetrics>
#include <QWidget>

int GetTextExtent(const QString& text, const QWidget* pCtrl)
{
    if (text.isEmpty() || pCtrl == nullptr)
        return 0;
    const QWidget* pParent = pCtrl->parentWidget();
    const QFontMetrics metrics(pParent != nullptr ? pParent->font() : pCtrl->font());
    return metrics.horizontalAdvance(text);
}
