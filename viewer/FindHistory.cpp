/*
 * Keeps the list of searched texts free of repeats, with the latest in front.
 */
#include "viewer/FindHistory.h"

void AddToFindHistory(QStringList& astrHistory, const QString& strText)
{
    const qsizetype nIndex = astrHistory.indexOf(strText); // exact, case-sensitive
    if (nIndex >= 0) {
        astrHistory.move(nIndex, 0);
        return;
    }
    // Trimming comes before the insertion: 257 texts are cut to 256, and the new one makes 257
    // again.
    if (astrHistory.size() > FIND_HISTORY_KEPT)
        astrHistory.erase(astrHistory.begin() + FIND_HISTORY_KEPT, astrHistory.end());
    astrHistory.prepend(strText);
}
