/*
 * Measures texts with Qt's font metrics. The search for the widest item measures the items one by
 * one and keeps the largest result.
 */
#include "viewer/ListBoxWidths.h"

#include "platform/qt/ControlCodes.h"
#include "platform/qt/ListBox.h"

#include <QFontMetrics>

#include <algorithm>
#include <new>

int GetTextWidth(const QString& strText, const CListBox* pList)
{
    if (strText.isEmpty() || pList == nullptr)
        return 0;
    const QWidget* pParent = pList->parentWidget();
    // The metrics are built on each call, so a changed font counts from the next measurement.
    const QFontMetrics metrics(pParent != nullptr ? pParent->font() : pList->font());
    return metrics.horizontalAdvance(strText);
}

int GetItemTextWidth(int i, const CListBox* pList)
{
    if (pList == nullptr)
        return 0;
    QString strText;
    // A text that cannot be read counts as 0 and so never raises the maximum.
    if (pList->GetText(i, strText) == LB_ERR)
        return 0;
    return GetTextWidth(strText, pList);
}

int GetMaxItemWidth(const CListBox* pList)
{
    if (pList == nullptr)
        return 0;
    int nWidest = 0;
    try {
        const int nCount = pList->GetCount();
        for (int i = 0; i < nCount; ++i)
            nWidest = std::max(nWidest, GetItemTextWidth(i, pList));
    } catch (const std::bad_alloc&) {
        // Out of memory while reading a text: the widest found so far.
    }
    return nWidest;
}
