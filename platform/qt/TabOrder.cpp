/*
 * Searches Qt's focus chain, which is a ring, so each walk ends on coming back to its starting
 * widget.
 */
#include "platform/qt/TabOrder.h"

#include <QWidget>

bool CTabOrder::CanTakeFocus(const QWidget* pWidget)
{
    // isVisibleTo asks whether the control would show once its window does, so the test also works
    // before the window is shown.
    return (pWidget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && pWidget->isEnabled() &&
           pWidget->isVisibleTo(pWidget->window()) && pWidget->focusProxy() == nullptr;
}

QWidget* CTabOrder::FirstIn(QWidget* pContainer)
{
    for (QWidget* pWidget = pContainer->nextInFocusChain(); pWidget != nullptr && pWidget != pContainer;
         pWidget = pWidget->nextInFocusChain())
        if (pContainer->isAncestorOf(pWidget) && CanTakeFocus(pWidget))
            return pWidget;
    return nullptr;
}

QWidget* CTabOrder::NextAfter(QWidget* pFrom)
{
    const QWidget* pWindow = pFrom->window();
    // Widgets inside pFrom follow it in the chain and are passed over, so the search leaves a
    // container instead of entering it.
    for (QWidget* pWidget = pFrom->nextInFocusChain(); pWidget != nullptr && pWidget != pFrom;
         pWidget = pWidget->nextInFocusChain())
        if (pWidget->window() == pWindow && !pFrom->isAncestorOf(pWidget) && CanTakeFocus(pWidget))
            return pWidget;
    return nullptr;
}
