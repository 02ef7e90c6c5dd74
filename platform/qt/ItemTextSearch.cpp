// The order and the searches of the list-box and combo-box items.
#include "platform/qt/ItemTextSearch.h"

// Binary search for the first item that sorts after the text. Putting "B" into a, b, b, c goes
// from 0..4 to 3..4 to 3..3 and returns 3, behind its equals. The items must already be in this
// order.
int SortedInsertIndex(int nCount, const ItemTextFunction& itemText, const QString& text)
{
    int low = 0;
    int high = nCount;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (QString::compare(itemText(middle), text, Qt::CaseInsensitive) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

int FindItemText(int nCount, int nStartAfter, const ItemTextFunction& itemText, const QString& text, bool bExact)
{
    if (nStartAfter < 0 || nStartAfter >= nCount)
        nStartAfter = -1;
    for (int step = 1; step <= nCount; ++step) {
        // Wraps round and reaches the start item last: 5 items after 3 are tried as 4, 0, 1, 2, 3.
        const int index = (nStartAfter + step) % nCount;
        const QString item = itemText(index);
        const bool bMatch = bExact ? QString::compare(item, text, Qt::CaseInsensitive) == 0
                                   : item.startsWith(text, Qt::CaseInsensitive);
        if (bMatch)
            return index;
    }
    return -1;
}
